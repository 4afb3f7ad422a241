#pragma once
// What happened to a user's file (kept aside, left as it is, this session's version kept
// beside it) told where the user looks: besides the console and the error log, a message they
// close that holds nothing meanwhile. What is told before the main window shows waits for it;
// what is told once it unloads (the exit's saves, when nobody is there to read it) is kept for
// the next start, which shows it once. A copy made beside a file then is announced before it is
// made, so that one a kill leaves behind without its notice is still named at the next start.
// The waiting file is read only where it is this user's own regular file, and of a notice's size.
// An earlier version kept every machine's notices under one name in the program folder: they
// are told once, as an earlier version's from this machine or another, and that file removed.
#include <filesystem>
#include <string>
#include <vector>

class QWidget;

namespace NBRClient {

class Prompt;

// A user's file a start could not read, and what the session is without it.
struct NotReadAtStart {
  std::string what;
  std::string file;
  std::string meaning;
};
// The one notice that names every file a start could not read and what each means.
std::string NotReadAtStartNotice(const std::vector<NotReadAtStart>& files);

// Where the notices of a session on this machine wait for its next start: in the program
// folder under a name of this machine's own. A folder a tool keeps in step with another
// machine, or a home shared with one, may bring that machine's notices here: they name its
// files and its refusals, and are never told here as this session's.
std::filesystem::path UnseenNoticesFile(const std::filesystem::path& programFolder);

class FileNotices {
 public:
  // `unseen`: where the notices of a session that was ending wait for the next start.
  FileNotices(Prompt& prompt, std::filesystem::path unseen);
  ~FileNotices();
  FileNotices(const FileNotices&) = delete;
  FileNotices& operator=(const FileNotices&) = delete;
  // Takes a notice (the file notice sink). A notice a window the user acts in shows itself
  // (Platform::HeldFileNotices) is not shown again.
  void Tell(const std::string& text);
  // From now on notices are shown over `window`, starting with those that waited: an earlier
  // version's, the last session's that it could no longer show, then this start's.
  void ShowOver(QWidget* window);
  // The window unloads: from now on notices wait for the next start.
  void KeepForNextStart();

 private:
  void Show(const std::vector<std::string>& texts);
  void Announce(const std::filesystem::path& copy, const std::filesystem::path& file);
  // The waiting file's text; empty when it is not this user's own.
  std::string Kept() const;
  // Writes the waiting file; a failure is told on the console.
  void Keep(const std::string& kept);

  Prompt& prompt_;
  std::filesystem::path unseen_;
  QWidget* window_ = nullptr;
  bool ending_ = false;
  std::vector<std::string> waiting_;
};

}  // namespace NBRClient
