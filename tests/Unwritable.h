#pragma once
// Makes a file or folder that nothing may change while it lives: no write, rename or removal
// of it, and (a folder) no new file in it. Its write permission is taken away and, for the
// superuser, whom permissions do not stop, it is made immutable. Not every file system keeps
// that flag: Held() says whether the file is now out of reach, and the caller skips otherwise.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <utility>

namespace NBRTest {

class Unwritable {
 public:
  explicit Unwritable(std::filesystem::path path) : path_(std::move(path)) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return;
    mode_ = st.st_mode & 07777;
    ::chmod(path_.c_str(), *mode_ & ~0222);
    immutable_ = ::geteuid() == 0 && SetImmutable(true);
    held_ = ::geteuid() != 0 || immutable_;
  }
  ~Unwritable() {
    if (immutable_) SetImmutable(false);
    if (mode_) ::chmod(path_.c_str(), *mode_);
  }
  Unwritable(const Unwritable&) = delete;
  Unwritable& operator=(const Unwritable&) = delete;
  bool Held() const { return held_; }

 private:
  bool SetImmutable(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }

  std::filesystem::path path_;
  std::optional<mode_t> mode_;
  bool immutable_ = false, held_ = false;
};

}  // namespace NBRTest
