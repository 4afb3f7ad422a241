#include "FileNotices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QString>
#include <QWidget>

#include "AtomicFile.h"
#include "ClientContext.h"
#include "Error.h"
#include "KnownFile.h"
#include "Paths.h"
#include "Prompt.h"
#include "SaveSteps.h"

namespace NBRClient {

namespace fs = std::filesystem;

namespace {
constexpr char kTitle[] = "Your files";
// One notice a paragraph in the waiting file: notices hold no empty line of their own.
constexpr char kBetween[] = "\n\n";
// A copy announced before it is made, until the notice that names it is kept: the copy's
// name, a tab and the file's.
constexpr char kCopyMark = '\x1e';

// The notices of a session fill a few lines; a file far larger is no file of ours.
constexpr off_t kMaxKeptBytes = 256 * 1024;

// Where an earlier version kept the notices of every machine that shares the program folder.
constexpr char kEarlierVersionsFile[] = "unseen-notices.txt";
constexpr char kEarlierVersions[] =
    "The notices that follow were kept for the next start by an earlier version of this program, on this "
    "machine or on another one that shares this program folder:";

// The notices kept in `file`; `unreadable` says why one that is there is not read.
std::string ReadKept(const fs::path& file, std::string& unreadable) {
  // Only this user's own file, never through a link: in a shared program folder another
  // user's text would read as this program's.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) unreadable = errno == ELOOP ? "it is a link" : std::strerror(errno);
    return {};
  }
  std::string kept;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    unreadable = "it is not a file of yours";
  } else if (info.st_size > kMaxKeptBytes) {
    unreadable = "it is too large to be notices of this program";
  } else {
    kept.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < kept.size()) {
      const ssize_t n = ::read(fd, kept.data() + got, kept.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) unreadable = std::strerror(errno);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    kept.resize(unreadable.empty() ? got : 0);
  }
  ::close(fd);
  return kept;
}

std::vector<std::string> Paragraphs(const std::string& kept) {
  std::vector<std::string> texts;
  for (std::size_t from = 0; from < kept.size();) {
    const std::size_t end = kept.find(kBetween, from);
    const std::string text = kept.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (!text.empty()) texts.push_back(text);
    if (end == std::string::npos) break;
    from = end + 2;
  }
  return texts;
}

// A copy a session ended before its notice: named when it is there.
std::optional<std::string> NamedCopy(const std::string& mark) {
  const std::size_t tab = mark.find('\t');
  if (tab == std::string::npos) return std::nullopt;
  const fs::path copy = mark.substr(1, tab - 1);
  const std::string file = mark.substr(tab + 1);
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(copy, ec))) return std::nullopt;
  return "The file '" + file +
         "' was being saved when the program was ended; that session's version is kept whole beside it as " +
         copy.filename().string() + ".";
}

// What a waiting file tells: its notices, and the copies announced in it that are there.
std::vector<std::string> ToTell(const std::string& kept) {
  std::vector<std::string> texts;
  for (const std::string& text : Paragraphs(kept)) {
    if (text.front() != kCopyMark)
      texts.push_back(text);
    else if (const auto named = NamedCopy(text))
      texts.push_back(*named);
  }
  return texts;
}
}  // namespace

fs::path UnseenNoticesFile(const fs::path& programFolder) {
  return programFolder / ("unseen-notices-" + Platform::ThisMachineId() + ".txt");
}

FileNotices::FileNotices(Prompt& prompt, fs::path unseen) : prompt_(prompt), unseen_(std::move(unseen)) {
  Platform::SetCopyAnnouncer([this](const fs::path& copy, const fs::path& file) { Announce(copy, file); });
}

FileNotices::~FileNotices() { Platform::SetCopyAnnouncer({}); }

std::string FileNotices::Kept() const {
  std::string unreadable;
  return ReadKept(unseen_, unreadable);
}

void FileNotices::Keep(const std::string& kept) {
  // Another user's notices in a shared program folder are theirs: never written over.
  if (struct stat info {}; ::lstat(unseen_.c_str(), &info) == 0 && (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())) {
    WriteLine("The notices for the next start could not be kept in " + unseen_.string() +
              " (it is not a file of yours; it is left as it is).");
    return;
  }
  Platform::AtSaveStep(Platform::SaveStep::Notice, unseen_);
  try {
    static_cast<void>(Platform::WriteFileAtomically(unseen_, kept));  // no check: written or raised
  } catch (...) {
    WriteLine("The notices for the next start could not be kept in " + unseen_.string() + " (" +
              Platform::AsError(std::current_exception()).Description() + ").");
  }
}

void FileNotices::Announce(const fs::path& copy, const fs::path& file) {
  if (!ending_) return;
  const std::string kept = Kept();
  // A later version going into a copy a kept notice names already: that notice names it.
  for (const std::string& told : Paragraphs(kept))
    if (told.front() != kCopyMark && told.find("'" + file.string() + "'") != std::string::npos &&
        told.find(" as " + copy.filename().string() + ".") != std::string::npos)
      return;
  Keep(kept + kCopyMark + copy.string() + '\t' + file.string() + kBetween);
}

void FileNotices::Tell(const std::string& text) {
  if (Platform::FileNoticeHeld()) return;
  if (ending_) {
    // Nobody reads the screen now; the next start shows it. It names the copies announced
    // before it.
    std::string kept;
    for (const std::string& told : Paragraphs(Kept()))
      if (told.front() != kCopyMark) kept += told + kBetween;
    Keep(kept + text + kBetween);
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
  // The earliest first: an earlier version's, told as such, for it may be another machine's.
  const fs::path earlier = unseen_.parent_path() / kEarlierVersionsFile;
  std::string unreadable;
  std::vector<std::string> texts = ToTell(ReadKept(earlier, unreadable));
  if (!texts.empty()) texts.insert(texts.begin(), kEarlierVersions);
  const bool earlierRead = unreadable.empty();
  if (!earlierRead)
    WriteLine("The notices an earlier version kept in " + earlier.string() + " could not be read (" + unreadable +
              "); the file is left as it is.");
  unreadable.clear();
  for (std::string& text : ToTell(ReadKept(unseen_, unreadable))) texts.push_back(std::move(text));
  if (!unreadable.empty())
    WriteLine("The notices kept in " + unseen_.string() + " could not be read (" + unreadable + "); they are not shown.");
  texts.insert(texts.end(), waiting_.begin(), waiting_.end());
  waiting_.clear();
  if (!texts.empty()) Show(texts);
  // Only once told, and only this user's own file: another user's is theirs to read.
  std::error_code ec;
  if (earlierRead) fs::remove(earlier, ec);
  if (struct stat info {}; ::lstat(unseen_.c_str(), &info) == 0 && info.st_uid == ::geteuid()) fs::remove(unseen_, ec);
}

void FileNotices::KeepForNextStart() {
  ending_ = true;
  // The next start's user saw nothing of this session's: the exit's refusals are told again.
  Platform::TellRefusalsAfresh();
}

void FileNotices::Show(const std::vector<std::string>& texts) {
  QString all;
  for (const std::string& text : texts) all += (all.isEmpty() ? "" : "\n\n") + QString::fromStdString(text);
  try {
    prompt_.Notify(window_, kTitle, all);
  } catch (...) {
  }
}

std::string NotReadAtStartNotice(const std::vector<NotReadAtStart>& files) {
  std::string text = "This start found no file where the settings name these files of yours:";
  for (const NotReadAtStart& file : files) text += "\n- " + file.what + " '" + file.file + "': " + file.meaning + ";";
  text.back() = '.';
  return text +
         "\nThe settings keep these names. A program folder that was copied or moved still names the first "
         "folder's files: name them again, in the settings where they have a box and otherwise in app.config and "
         "layers.xml, relatively or with {app_path}, which keeps the folder movable.";
}

}  // namespace NBRClient
