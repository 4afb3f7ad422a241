/*
 * Tries the flock without waiting, starting over only when a signal interrupts it, and hands back
 * errno as the result.
 */
#include "ExclusiveLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdlib>

namespace NBRDownload {

namespace {
bool LocksNeedWrite() { return std::getenv("NBR_TEST_LOCKS_NEED_WRITE") != nullptr; }
}  // namespace

int TryExclusiveLock(int fd) {
  if (LocksNeedWrite()) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return errno;
    // Descriptors open for writing, O_WRONLY or O_RDWR, go on to flock.
    if ((flags & O_ACCMODE) == O_RDONLY) return EBADF;
  }
  int rc = 0;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  return rc == 0 ? 0 : errno;
}

}  // namespace NBRDownload
