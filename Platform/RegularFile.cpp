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

std::string ReadRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
  // Non-blocking, so that opening a FIFO without a writer returns at once.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) Fail(path, std::string("cannot be opened: ") + std::strerror(errno));
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    Fail(path, "is not a regular file");
  }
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
