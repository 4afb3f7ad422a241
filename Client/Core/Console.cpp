#include "Console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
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

// Appends line to file (made when missing) and gives the file's length after it, read from the
// open file (no second look-up by name); nothing when it could not be written. A name that is
// no regular file is not written: `notRegular` says what it is then.
std::optional<std::uintmax_t> AppendToFile(const std::filesystem::path& file, const std::string& line,
                                           std::string& notRegular) {
  const int fd = Platform::OpenRegularFile(file, O_WRONLY | O_APPEND | O_CREAT, notRegular);
  if (fd < 0) return std::nullopt;
  for (size_t done = 0; done < line.size();) {
    const ssize_t wrote = write(fd, line.data() + done, line.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  struct stat info {};
  const bool known = fstat(fd, &info) == 0;
  close(fd);
  if (!known) return std::nullopt;
  return static_cast<std::uintmax_t>(info.st_size);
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

std::string Console::OneLine(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
    } else if (text[i] == '\r' || text[i] == '\n') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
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
    const std::string line = Platform::FromDate(clock_.LocalNow()) + " - " + OneLine(text) + kLineEnd;
    std::string notRegular;
    length = AppendToFile(file, line, notRegular);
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
    TruncateFile(file, limit / 2);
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
    Output(ErrorLine(source, number, description), false);
    WriteLogLine(ErrorLogPath(), ErrorLine(source, number, description));
  } catch (...) {
  }
}

}  // namespace NBRClient
