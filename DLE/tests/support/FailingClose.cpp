// Preloaded into the engine by a test: a file system that tells a failed write only at the
// close. Every file under the folder NBR_TEST_FAIL_CLOSE_UNDER names loses its second half
// when it is closed, and the close fails with EIO.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int fclose(FILE* file) {
  using Close = int (*)(FILE*);
  static const Close realClose = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "fclose"));
  const char* under = std::getenv("NBR_TEST_FAIL_CLOSE_UNDER");
  const int fd = file != nullptr ? fileno(file) : -1;
  char link[64];
  char name[PATH_MAX] = {};
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const bool failing = under != nullptr && *under != '\0' && fd >= 0 && readlink(link, name, sizeof name - 1) > 0 &&
                       std::strncmp(name, under, std::strlen(under)) == 0;
  if (!failing) return realClose(file);
  std::fflush(file);
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size > 0 && ftruncate(fd, size / 2) != 0) {
  }
  realClose(file);
  errno = EIO;
  return EOF;
}
