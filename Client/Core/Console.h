#pragma once
// The client's one message log for the whole run: every progress line and every trapped
// error goes here. The newest text of the run stays in memory, every piece is announced
// through OutputEvent for the windows that show it, and every piece becomes one time-stamped
// line in console.log (errors also in error.log) in the log folder. A log over its size limit
// is cut back to its newest lines within half the limit, once, not at every line after.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "DateTime.h"
#include "Event.h"

namespace NBRClient {

class Console {
 public:
  // The log limit in kilobytes, read at every output; nullopt while there is no
  // configuration yet (no limit then), 0 or less for no limit.
  using LogSizeSource = std::function<std::optional<std::int32_t>()>;

  explicit Console(std::filesystem::path logFolder,
                   const Platform::Clock& clock = Platform::SystemClock::Instance(),
                   LogSizeSource logSize = {});
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Raised by every Output with the text just appended, before the log file is written.
  Platform::Event<const std::string&> OutputEvent;

  // Keeps only the newest lines of fileName that fit in `bytes` bytes (the newest line alone
  // when even it is longer). Returns true when the file was cut.
  bool TruncateFile(const std::filesystem::path& fileName, std::int64_t bytes) noexcept;
  // Writes nothing: the log files are already written as text goes out.
  void Save(const std::string& fileName);
  // Appends text as it stands (no line break added), raises OutputEvent, writes one log line
  // and applies the size limit (a log longer than the limit keeps its newest lines within
  // half of it); a log that is not a regular file is not written, which the
  // console tells once. Never fails to its caller.
  void Output(const std::string& text, bool isError = false) noexcept;
  // A new console line: CR LF, one blank and the text.
  void OutputLine(const std::string& text) noexcept;
  // The error line: shown once, logged once into console.log and once into error.log.
  void OutputError(const std::string& source, std::int32_t number, const std::string& description) noexcept;
  // The newest text of the run: all of it up to kMostText bytes; past that the oldest goes,
  // down to the newest kKeptText bytes from a line start. A flood of lines costs memory once.
  const std::string& GetOutput() const { return buffer_; }
  static constexpr size_t kKeptText = 1 << 20;
  // How often a log kept open is looked up by its name again: a log another program moved or
  // replaced by another kind of file gets the lines after that look at its name (one removed,
  // cut by another session, or whose write or fstat fails, at once).
  static constexpr std::chrono::milliseconds kNameLookInterval{200};
  static constexpr size_t kMostText = 2 * kKeptText;

  const std::filesystem::path& LogFolder() const { return logFolder_; }
  std::filesystem::path ConsoleLogPath() const { return logFolder_ / "console.log"; }
  std::filesystem::path ErrorLogPath() const { return logFolder_ / "error.log"; }

  // The text as it goes into a log line: CR LF pairs removed and any other line break
  // turned into a blank, so that no text can start a line of its own.
  static std::string OneLine(const std::string& text);

 private:
  std::string ErrorLine(const std::string& source, std::int32_t number, const std::string& description) const;
  // One time-stamped line into a log file, then the size limit; never fails.
  void WriteLogLine(const std::filesystem::path& file, const std::string& text) noexcept;
  void ApplyLimit(const std::filesystem::path& file, std::uintmax_t length) noexcept;
  struct KeptLog;
  // The log open to append to, made when missing; nothing where it cannot be written (a name
  // that is no regular file: `notRegular` says what it is).
  KeptLog* OpenLog(const std::filesystem::path& file, std::string& notRegular);
  // Appends line to the log and gives the log's length after it; nothing when it could not be
  // written.
  std::optional<std::uintmax_t> AppendToLog(const std::filesystem::path& file, const std::string& line,
                                            std::string& notRegular);
  void ForgetLog(const std::filesystem::path& file);
  // The local time as a log line starts with it, formatted once a second.
  std::string TimeStamp();
  void DropOldestText();

  std::filesystem::path logFolder_;
  const Platform::Clock& clock_;
  LogSizeSource logSize_;
  std::string buffer_;
  // Logs found to be something other than a regular file (a named pipe nobody reads would
  // hold every write): each is told once; a write to one is dropped without waiting.
  std::set<std::filesystem::path> refusedLogs_;
  // Each log stays open from line to line while its name still leads to it: opening it for
  // every line cost more than writing the line.
  struct KeptLog {
    int fd;
    dev_t device;
    ino_t inode;
    std::chrono::steady_clock::time_point looked;
  };
  std::map<std::filesystem::path, KeptLog> openLogs_;
  double stampSecond_ = -1;
  std::string stampText_;
};

}  // namespace NBRClient
