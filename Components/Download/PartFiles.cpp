#include "PartFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ExclusiveLock.h"
#include "SameFile.h"

namespace NBRDownload {

namespace {
constexpr char kPartTag[] = ".part";
}  // namespace

std::filesystem::path PartFilePattern(const std::filesystem::path& target) {
  return target.parent_path() / ("." + target.filename().string() + kPartTag + "XXXXXX");
}

bool IsPartFileName(const std::string& name) {
  return name.size() > 1 && name[0] == '.' && name.find(kPartTag) != std::string::npos;
}

bool RemovePartFileIfStale(const std::filesystem::path& path) noexcept {
  if (!IsPartFileName(path.filename().string())) return false;
  // Only a regular file is ever opened: a device or a pipe under a part file's name is left alone.
  struct stat found {};
  if (::lstat(path.c_str(), &found) != 0 || !S_ISREG(found.st_mode)) return false;
  // Opened for writing where it may be: a file system that locks only what is open for
  // writing (NFS) could never clear it otherwise.
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(path.c_str(), O_RDWR | kFlags);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == ETXTBSY)) fd = ::open(path.c_str(), O_RDONLY | kFlags);
  if (fd < 0) return false;
  struct stat held {}, named {};
  const bool removed = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && TryExclusiveLock(fd) == 0 &&
                       ::lstat(path.c_str(), &named) == 0 && Platform::SameFile(held, named) &&
                       ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

void RemoveStalePartFiles(const std::filesystem::path& folder) noexcept {
  std::error_code ec;
  for (std::filesystem::directory_iterator entry(folder, ec); !ec && entry != std::filesystem::directory_iterator();
       entry.increment(ec))
    RemovePartFileIfStale(entry->path());
}

}  // namespace NBRDownload
