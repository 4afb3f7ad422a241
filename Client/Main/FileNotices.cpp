#include "FileNotices.h"

#include <QString>
#include <QWidget>

#include "AtomicFile.h"
#include "KnownFile.h"
#include "Prompt.h"
#include "RegularFile.h"

namespace NBRClient {

namespace {
constexpr char kTitle[] = "Your files";
// One notice a paragraph in the waiting file: notices hold no empty line of their own.
constexpr char kBetween[] = "\n\n";
}  // namespace

FileNotices::FileNotices(Prompt& prompt, std::filesystem::path unseen) : prompt_(prompt), unseen_(std::move(unseen)) {}

void FileNotices::Tell(const std::string& text) {
  if (Platform::FileNoticeHeld()) return;
  if (ending_) {
    // Nobody reads the screen now; the next start shows it.
    try {
      std::error_code ec;
      std::string kept = std::filesystem::exists(unseen_, ec) ? Platform::ReadRegularFile(unseen_) : std::string();
      kept += text + kBetween;
      Platform::WriteFileAtomically(unseen_, kept);
    } catch (...) {
      // The console and the error log have it.
    }
    return;
  }
  if (!window_) {
    waiting_.push_back(text);
    return;
  }
  Show({text});
}

void FileNotices::ShowOver(QWidget* window) {
  window_ = window;
  std::vector<std::string> texts;
  std::error_code ec;
  if (std::filesystem::exists(unseen_, ec)) {
    try {
      const std::string kept = Platform::ReadRegularFile(unseen_);
      for (std::size_t from = 0; from < kept.size();) {
        const std::size_t end = kept.find(kBetween, from);
        const std::string text = kept.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (!text.empty()) texts.push_back(text);
        if (end == std::string::npos) break;
        from = end + 2;
      }
    } catch (...) {
    }
    std::filesystem::remove(unseen_, ec);
  }
  texts.insert(texts.end(), waiting_.begin(), waiting_.end());
  waiting_.clear();
  if (!texts.empty()) Show(texts);
}

void FileNotices::KeepForNextStart() { ending_ = true; }

void FileNotices::Show(const std::vector<std::string>& texts) {
  QString all;
  for (const std::string& text : texts) all += (all.isEmpty() ? "" : "\n\n") + QString::fromStdString(text);
  try {
    prompt_.Notify(window_, kTitle, all);
  } catch (...) {
  }
}

}  // namespace NBRClient
