#include "FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "EngineFolderLock.h"
#include "Error.h"

namespace NBRDLE {

namespace {
constexpr char kSource[] = "NBRDLE.FolderLock";

// The process id the holder wrote into the file, empty when there is none to read.
std::string HolderOf(int fd) {
  char text[32] = {};
  const ssize_t got = pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return {};
  std::string id(text, static_cast<size_t>(got));
  return id.find_first_not_of("0123456789") == std::string::npos ? id : std::string();
}
}  // namespace

FolderLock FolderLock::Take(const std::filesystem::path& programFolder) {
  const std::filesystem::path file = programFolder / NBRDownload::kEngineLockFileName;
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0)
    Platform::Raise(Platform::InvalidArgument, kSource, "cannot open " + file.string() + ": " + std::strerror(errno));
  int rc = 0;
  while ((rc = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    const int why = errno;
    const std::string holder = why == EWOULDBLOCK ? HolderOf(fd) : std::string();
    close(fd);
    if (why == EWOULDBLOCK)
      Platform::Raise(kHeldByAnotherEngine, kSource,
                      "another download engine" + (holder.empty() ? std::string() : " (process " + holder + ")") +
                          " already serves " + programFolder.string());
    Platform::Raise(Platform::InvalidArgument, kSource, "cannot lock " + file.string() + ": " + std::strerror(why));
  }
  // Who holds it, for the message of an engine that finds it taken.
  const std::string id = std::to_string(getpid());
  if (ftruncate(fd, 0) != 0 || pwrite(fd, id.data(), id.size(), 0) != static_cast<ssize_t>(id.size())) {
    // The lock holds without the note.
  }
  return FolderLock(fd);
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FolderLock::~FolderLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace NBRDLE
