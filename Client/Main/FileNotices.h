#pragma once
// What happened to a user's file (kept aside, left as it is, this session's version kept
// beside it) told where the user looks: besides the console and the error log, a message they
// close that holds nothing meanwhile. What is told before the main window shows waits for it;
// what is told once it unloads (the exit's saves, when nobody is there to read it) is kept for
// the next start, which shows it once.
#include <filesystem>
#include <string>
#include <vector>

class QWidget;

namespace NBRClient {

class Prompt;

class FileNotices {
 public:
  // `unseen`: where the notices of a session that was ending wait for the next start.
  FileNotices(Prompt& prompt, std::filesystem::path unseen);
  // Takes a notice (the file notice sink). A notice a window the user acts in shows itself
  // (Platform::HeldFileNotices) is not shown again.
  void Tell(const std::string& text);
  // From now on notices are shown over `window`, starting with those that waited: the last
  // session's that it could no longer show, then this start's.
  void ShowOver(QWidget* window);
  // The window unloads: from now on notices wait for the next start.
  void KeepForNextStart();

 private:
  void Show(const std::vector<std::string>& texts);

  Prompt& prompt_;
  std::filesystem::path unseen_;
  QWidget* window_ = nullptr;
  bool ending_ = false;
  std::vector<std::string> waiting_;
};

}  // namespace NBRClient
