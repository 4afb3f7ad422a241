#include "FileStamp.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include "RegularFile.h"

namespace Platform {

namespace {

std::int64_t Ns(const timespec& time) { return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec; }

std::mutex& ClockLock() {
  static std::mutex lock;
  return lock;
}

std::function<std::int64_t(std::int64_t)>& TestFileTimes() {
  static std::function<std::int64_t(std::int64_t)> kept;
  return kept;
}

FileStamp StampFrom(const struct stat& info) {
  FileStamp stamp{static_cast<std::uintmax_t>(info.st_dev), static_cast<std::uintmax_t>(info.st_ino),
                  static_cast<std::uintmax_t>(info.st_size), Ns(info.st_mtim), Ns(info.st_ctim)};
  const std::lock_guard<std::mutex> hold(ClockLock());
  if (TestFileTimes()) {
    stamp.modifiedNs = TestFileTimes()(stamp.modifiedNs);
    stamp.changedNs = TestFileTimes()(stamp.changedNs);
  }
  return stamp;
}

std::function<std::int64_t()>& TestClock() {
  static std::function<std::int64_t()> clock;
  return clock;
}

std::int64_t NowNs() {
  {
    const std::lock_guard<std::mutex> hold(ClockLock());
    if (TestClock()) return TestClock()();
  }
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return Ns(now);
}

// The coarsest step of file times on the file systems a user's files live on (FAT's two
// seconds); a stamp taken within it of the last change may not show the next one.
constexpr std::int64_t kCoarsestFileTimeNs = 2'000'000'000;

// Judged on the change time, which only the kernel sets: a modified time in the future (a
// touch, a file from another machine) would have every check read the whole file again. A
// change time ahead of the clock (the clock set back) is no doubt either: a change now takes
// an earlier one.
bool StampMayMiss(const FileStamp& stamp) {
  const std::int64_t since = NowNs() - stamp.changedNs;
  return since >= 0 && since < kCoarsestFileTimeNs;
}

// Why this user cannot open the file, in words a user can act on.
std::string OpenRefusal(const std::filesystem::path& file, int err) {
  std::string why = std::strerror(err);
  struct stat info {};
  if (err == EACCES && ::stat(file.c_str(), &info) == 0 && info.st_uid != geteuid())
    why += " (it belongs to user " + std::to_string(info.st_uid) + ", and this program runs as user " +
           std::to_string(geteuid()) + ")";
  return why;
}

}  // namespace

void SetFileClockForTesting(std::function<std::int64_t()> nowNs) {
  const std::lock_guard<std::mutex> hold(ClockLock());
  TestClock() = std::move(nowNs);
}

void SetFileTimesForTesting(std::function<std::int64_t(std::int64_t ns)> kept) {
  const std::lock_guard<std::mutex> hold(ClockLock());
  TestFileTimes() = std::move(kept);
}

std::optional<FileStamp> StampOf(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  return StampFrom(info);
}

std::optional<FileState> StateOf(const std::filesystem::path& file) {
  const std::optional<FileStamp> named = StampOf(file);
  if (!named) return std::nullopt;
  FileState state{*named, std::nullopt, {}, StampMayMiss(*named)};
  std::string notRegular;
  const int fd = OpenRegularFile(file, O_RDONLY, notRegular);
  if (fd < 0) {
    state.unreadable = notRegular.empty() ? OpenRefusal(file, errno) : "it is " + notRegular + ", not a regular file";
    return state;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    state.unreadable = std::strerror(errno);
    ::close(fd);
    return state;
  }
  // The stamp of the file read, taken before its bytes: a change while they are read shows as
  // a change afterwards.
  state.stamp = StampFrom(info);
  state.stampMayMiss = StampMayMiss(state.stamp);
  if (state.stamp.size > kMaxLocalFileBytes) {
    ::close(fd);
    state.unreadable = "it is " + std::to_string(state.stamp.size) + " bytes, larger than any file this program reads";
    return state;
  }
  sha256_ctx hash {};
  sha256_init(&hash);
  char buffer[1 << 16];
  std::uintmax_t total = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      state.unreadable = std::strerror(errno);
      ::close(fd);
      return state;
    }
    total += static_cast<std::uintmax_t>(got);
    if (total > kMaxLocalFileBytes) {
      ::close(fd);
      state.unreadable = "it grew larger than any file this program reads";
      return state;
    }
    sha256_update(&hash, static_cast<size_t>(got), reinterpret_cast<const std::uint8_t*>(buffer));
  }
  ::close(fd);
  ContentDigest digest {};
  sha256_digest(&hash, digest.size(), digest.data());
  state.digest = digest;
  return state;
}

bool StillIn(const std::filesystem::path& file, FileState& known) {
  const std::optional<FileStamp> onDisk = StampOf(file);
  if (!onDisk) return false;
  if (*onDisk == known.stamp && !known.stampMayMiss) return true;
  std::optional<FileState> now = StateOf(file);
  if (!now) return false;
  // Bytes this program never read can only be told by their stamp.
  if (!known.digest) return now->stamp == known.stamp;
  if (now->digest != known.digest) return false;
  known = std::move(*now);
  return true;
}

ReplaceCheck StillAsExpected(const std::filesystem::path& file, std::optional<FileState> expected,
                             std::optional<FileState>& written) {
  return [file, expected, &written](const std::filesystem::path& temporary) mutable {
    if (StampOf(file) && !(expected && StillIn(file, *expected))) return false;
    written = StateOf(temporary);
    // Just written: a change right after it may keep its time.
    if (written) written->stampMayMiss = true;
    return true;
  };
}

}  // namespace Platform
