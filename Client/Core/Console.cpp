#include "Console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <system_error>

#include "AtomicFile.h"
#include "Convert.h"
#include "RegularFile.h"

namespace NBRClient {

namespace {
constexpr const char* kLineEnd = "\r\n";

std::string HoursMinutes(Platform::Date local) {
  const Platform::CivilTime t = Platform::Split(local);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", t.hour % 100, t.minute % 100);
  return text;
}

// Writes the whole line to fd; whether it all went.
bool WriteAll(int fd, const std::string& line) {
  for (size_t done = 0; done < line.size();) {
    const ssize_t wrote = write(fd, line.data() + done, line.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

std::optional<std::string> ReadRange(const std::filesystem::path& file, std::uintmax_t from, std::uintmax_t to) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(static_cast<std::streamoff>(from));
  std::string bytes(static_cast<size_t>(to - from), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::uintmax_t>(in.gcount()) != to - from) return std::nullopt;
  return bytes;
}
}  // namespace

Console::Console(std::filesystem::path logFolder, const Platform::Clock& clock, LogSizeSource logSize)
    : logFolder_(std::move(logFolder)), clock_(clock), logSize_(std::move(logSize)) {}

Console::~Console() {
  for (const auto& [file, log] : openLogs_) close(log.fd);
}

std::string Console::TimeStamp() {
  const Platform::Date now = clock_.LocalNow();
  const double second = std::floor(now * 86400.0);
  if (second != stampSecond_) {
    stampText_ = Platform::FromDate(now);
    stampSecond_ = second;
  }
  return stampText_;
}

void Console::ForgetLog(const std::filesystem::path& file) {
  const auto kept = openLogs_.find(file);
  if (kept == openLogs_.end()) return;
  close(kept->second.fd);
  openLogs_.erase(kept);
}

Console::KeptLog* Console::OpenLog(const std::filesystem::path& file, std::string& notRegular) {
  const auto kept = openLogs_.find(file);
  struct stat named {};
  if (kept != openLogs_.end()) {
    // Whether its name still leads to it (another program may have moved it or put another
    // kind of file there) is looked at a few times a second, not for every line of a flood.
    const auto now = std::chrono::steady_clock::now();
    KeptLog& log = kept->second;
    if (now - log.looked < kNameLookInterval) return &log;
    if (::stat(file.c_str(), &named) == 0 && named.st_dev == log.device && named.st_ino == log.inode) {
      log.looked = now;
      return &log;
    }
    ForgetLog(file);
  }
  const int fd = Platform::OpenRegularFile(file, O_WRONLY | O_APPEND | O_CREAT, notRegular);
  if (fd < 0) return nullptr;
  if (fstat(fd, &named) != 0) {
    close(fd);
    return nullptr;
  }
  return &(openLogs_[file] = {fd, named.st_dev, named.st_ino, std::chrono::steady_clock::now()});
}

std::optional<std::uintmax_t> Console::AppendToLog(const std::filesystem::path& file, const std::string& line,
                                                   std::string& notRegular) {
  std::optional<std::uintmax_t> length;
  for (int attempt = 0; attempt < 2; ++attempt) {
    KeptLog* log = OpenLog(file, notRegular);
    if (!log) return std::nullopt;
    struct stat after {};
    // The length from the open file, with what other programs appended. A log no name leads
    // to any more (removed, or cut by another session sharing the folder) takes the line at
    // its name again: it would be lost there. So does one whose write or fstat fails: a
    // network file system declares a handle stale once another machine cut the log.
    const bool written = WriteAll(log->fd, line) && fstat(log->fd, &after) == 0;
    length = written ? std::optional<std::uintmax_t>(after.st_size) : std::nullopt;
    if (written && after.st_nlink > 0) return length;
    ForgetLog(file);
  }
  return length;
}

namespace {
// Appends text as one line: CR LF pairs dropped, any other line break a blank. Runs without a
// break are copied whole.
void AppendOneLine(std::string& out, std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t brk = text.find_first_of("\r\n", at);
    out.append(text.substr(at, brk == std::string_view::npos ? std::string_view::npos : brk - at));
    if (brk == std::string_view::npos) break;
    if (text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n') {
      at = brk + 2;
    } else {
      out += ' ';
      at = brk + 1;
    }
  }
}
}  // namespace

std::string Console::OneLine(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  AppendOneLine(out, text);
  return out;
}

bool Console::TruncateFile(const std::filesystem::path& fileName, std::int64_t bytes) noexcept {
  try {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(fileName, ec);
    if (ec || bytes < 0 || size <= static_cast<std::uintmax_t>(bytes)) return false;
    // Keep from the first line start inside the newest `bytes` bytes; the byte before the
    // window tells whether the window itself begins a line.
    const std::uintmax_t start = size - static_cast<std::uintmax_t>(bytes);
    const auto window = ReadRange(fileName, start - 1, size);
    if (!window) return false;
    std::uintmax_t keepFrom = size;
    const size_t lineEnd = window->find('\n');
    if (lineEnd != std::string::npos) keepFrom = start - 1 + lineEnd + 1;
    if (keepFrom >= size) {
      // The newest line alone is over the limit: keep that line rather than lose it.
      const auto whole = ReadRange(fileName, 0, size);
      if (!whole) return false;
      const size_t previousEnd = size >= 2 ? whole->rfind('\n', static_cast<size_t>(size - 2)) : std::string::npos;
      if (previousEnd == std::string::npos) return false;
      keepFrom = previousEnd + 1;
    }
    const auto kept = ReadRange(fileName, keepFrom, size);
    if (!kept) return false;
    return Platform::WriteFileAtomically(fileName, *kept);
  } catch (...) {
    return false;
  }
}

void Console::Save(const std::string&) {}

void Console::Output(const std::string& text, bool isError) noexcept {
  try {
    buffer_ += text;
    if (buffer_.size() > kMostText) DropOldestText();
  } catch (...) {
  }
  try {
    OutputEvent.Raise(text);
  } catch (...) {
  }
  WriteLogLine(isError ? ErrorLogPath() : ConsoleLogPath(), text);
}

void Console::DropOldestText() {
  // Cut where a console line starts (each starts with CR LF), so the text kept begins whole.
  const size_t from = buffer_.size() - kKeptText;
  const size_t lineStart = buffer_.find(kLineEnd, from);
  buffer_.erase(0, lineStart == std::string::npos ? from : lineStart);
}

void Console::WriteLogLine(const std::filesystem::path& file, const std::string& text) noexcept {
  std::optional<std::uintmax_t> length;
  try {
    std::string line = TimeStamp();
    line.reserve(line.size() + text.size() + 5);
    line += " - ";
    AppendOneLine(line, text);
    line += kLineEnd;
    std::string notRegular;
    length = AppendToLog(file, line, notRegular);
    // Told once a run; marked first, so that the notice, refused by the same log, stops there.
    if (!notRegular.empty() && refusedLogs_.insert(file).second)
      OutputLine("The log file '" + file.string() + "' is " + notRegular + ", not a regular file; it is not written.");
  } catch (...) {
  }
  if (length) ApplyLimit(file, *length);
}

void Console::ApplyLimit(const std::filesystem::path& file, std::uintmax_t length) noexcept {
  try {
    if (!logSize_) return;
    const std::optional<std::int32_t> kilobytes = logSize_();
    if (!kilobytes || *kilobytes <= 0) return;
    const std::int64_t limit = static_cast<std::int64_t>(*kilobytes) * 1024;
    if (length <= static_cast<std::uintmax_t>(limit)) return;
    // Cut well under the limit, so that the lines after fill the room left before the next
    // cut: a log cut back to the limit itself was read and written whole for every line.
    // The cut puts a new file in its place: the one kept open is done with.
    if (TruncateFile(file, limit / 2)) ForgetLog(file);
  } catch (...) {
  }
}

void Console::OutputLine(const std::string& text) noexcept {
  try {
    Output(kLineEnd + std::string(" ") + text, false);
  } catch (...) {
  }
}

std::string Console::ErrorLine(const std::string& source, std::int32_t number, const std::string& description) const {
  return kLineEnd + std::string(" *** ") + source + " error [" + std::to_string(number) + "]: " + description + " (" +
         HoursMinutes(clock_.LocalNow()) + ").";
}

void Console::OutputError(const std::string& source, std::int32_t number, const std::string& description) noexcept {
  try {
    // Shown once; the error log gets its own copy without a second console line.
    const std::string line = ErrorLine(source, number, description);
    Output(line, false);
    WriteLogLine(ErrorLogPath(), line);
  } catch (...) {
  }
}

}  // namespace NBRClient
