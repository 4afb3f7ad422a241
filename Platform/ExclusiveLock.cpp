/*
 * Opens a regular file for locking and takes an flock on a descriptor by polling; the caller keeps
 * the descriptor and closes it, even when locking fails.
 */
#include "ExclusiveLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <thread>

#include "RegularFile.h"

namespace Platform {

int OpenToLock(const std::filesystem::path& path, std::string* notRegular, int flags, mode_t mode) {
  std::string kind;
  struct stat named {};
  // The read-only second try leaves out `flags`, so it never creates a file.
  int fd = -1;
  // Only a regular file is ever opened: opening a device may act on it.
  if (::lstat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode))
    kind = KindOfFile(named.st_mode);
  else if ((fd = OpenRegularFile(path, O_RDWR | O_NOFOLLOW | flags, kind, mode)) < 0 && kind.empty() &&
           (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY))
    fd = OpenRegularFile(path, O_RDONLY | O_NOFOLLOW, kind);
  if (!kind.empty()) errno = EINVAL;
  if (notRegular) *notRegular = kind;
  return fd;
}

int ExclusiveLock(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    const int why = errno;
    // An interrupted call is retried at once, even past the deadline; a held lock is retried every
    // 20 ms, so a 2000 ms wait makes about 100 tries.
    if (why != EINTR && (why != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)) return why;
    if (why == EWOULDBLOCK) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace Platform
