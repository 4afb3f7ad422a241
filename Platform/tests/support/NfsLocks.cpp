// Preloaded into test programs (and so into every program they start): locks as an NFS home
// takes them. The NFS client takes an flock as a POSIX lock on the server, which needs a
// descriptor open for writing to lock exclusively and one open for reading to share, and
// takes none on a folder: anything else is refused with EBADF, as NFS refuses it.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

extern "C" int flock(int fd, int operation) {
  using Flock = int (*)(int, int);
  static const Flock realFlock = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
  const int flags = fcntl(fd, F_GETFL);
  struct stat st {};
  if (flags != -1 && (operation & (LOCK_EX | LOCK_SH)) != 0) {
    const int access = flags & O_ACCMODE;
    const bool refused = (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) ||
                         ((operation & LOCK_EX) != 0 ? access == O_RDONLY : access == O_WRONLY);
    if (refused) {
      errno = EBADF;
      return -1;
    }
  }
  return realFlock(fd, operation);
}
