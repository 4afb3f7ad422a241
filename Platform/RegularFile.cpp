#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <string>

#include "Error.h"

namespace Platform {

namespace {
[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& why) {
  Raise(75, "ReadRegularFile", "Path/File access error: '" + path.string() + "' " + why);
}
}  // namespace

const char* KindOfFile(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "a special file";
}

int OpenRegularFile(const std::filesystem::path& path, int flags, std::string& notRegular, mode_t mode) {
  notRegular.clear();
  // Non-blocking, so that a FIFO without a writer (or, opened to write, without a reader)
  // answers at once.
  const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
  struct stat info {};
  if (fd < 0) {
    // A folder, or a FIFO opened to write that nobody reads, refuses the open itself.
    const int why = errno;
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) notRegular = KindOfFile(info.st_mode);
    errno = why;
    return -1;
  }
  const bool known = fstat(fd, &info) == 0;
  if (!known || !S_ISREG(info.st_mode)) {
    const int why = errno;
    if (known) notRegular = KindOfFile(info.st_mode);
    close(fd);
    errno = why;
    return -1;
  }
  const int status = fcntl(fd, F_GETFL);
  if (status != -1) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

std::string ReadRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
  std::string notRegular;
  const int fd = OpenRegularFile(path, O_RDONLY, notRegular);
  if (fd < 0) Fail(path, notRegular.empty() ? std::string("cannot be opened: ") + std::strerror(errno) : "is not a regular file");
  struct stat info {};
  fstat(fd, &info);  // the size to start from; a file read to its end all the same
  const auto tooLarge = [&](std::uintmax_t size) {
    close(fd);
    Fail(path, "is " + std::to_string(size) + " bytes, larger than the " + std::to_string(maxBytes) +
                   " bytes allowed; it is not read");
  };
  if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) tooLarge(static_cast<std::uintmax_t>(info.st_size));
  // Read straight into the text, sized as the file says; a file that grows meanwhile is
  // still read to its end, up to the same bound.
  std::string content(static_cast<size_t>(info.st_size) + 1, '\0');
  size_t have = 0;
  while (true) {
    if (have > maxBytes) tooLarge(have);
    if (have == content.size()) content.resize(std::min<size_t>(content.size() * 2 + 4096, maxBytes + 1));
    const ssize_t got = read(fd, content.data() + have, content.size() - have);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      close(fd);
      Fail(path, std::string("cannot be read: ") + std::strerror(err));
    }
    have += static_cast<size_t>(got);
  }
  content.resize(have);
  close(fd);
  return content;
}

}  // namespace Platform
