#include "AtomicFile.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Error.h"

namespace Platform {

namespace {
constexpr std::string_view kTemporaryPrefix = ".nbr-save.";
constexpr auto kStaleAfter = std::chrono::minutes(1);

// A save killed midway leaves its temporary behind; the next save into the folder removes
// ours once they are old enough that no running save can still own them.
void RemoveStaleTemporaries(const std::filesystem::path& dir) {
  std::error_code ec;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, kTemporaryPrefix.size(), kTemporaryPrefix) != 0) continue;
    std::error_code entryError;
    if (!entry.is_regular_file(entryError)) continue;
    const auto written = entry.last_write_time(entryError);
    if (entryError || now - written < kStaleAfter) continue;
    std::filesystem::remove(entry.path(), entryError);
  }
}

[[noreturn]] void FailWithErrno(const std::filesystem::path& path, const std::string& what, int err) {
  Raise(75, "WriteFileAtomically", "Path/File access error: " + what + " '" + path.string() + "': " + std::strerror(err));
}
}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view content, bool ownerOnly,
                         const ReplaceCheck& mayReplace) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  RemoveStaleTemporaries(dir);
  std::string name(kTemporaryPrefix);
  name += path.filename().string();
  name += ".XXXXXX";
  std::string pattern = (dir / name).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) FailWithErrno(path, "cannot create a temporary file for", errno);
  const mode_t mode = ownerOnly ? 0600 : 0644;
  if (fchmod(fd, mode) != 0) {
    const int err = errno;
    close(fd);
    unlink(pattern.c_str());
    FailWithErrno(path, "cannot set the mode of", err);
  }
  size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      close(fd);
      unlink(pattern.c_str());
      FailWithErrno(path, "cannot write", err);
    }
    written += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    const int err = errno;
    unlink(pattern.c_str());
    FailWithErrno(path, "cannot flush", err);
  }
  bool replace = true;
  try {
    if (mayReplace) replace = mayReplace(pattern);
  } catch (...) {
    unlink(pattern.c_str());
    throw;
  }
  if (!replace) {
    unlink(pattern.c_str());
    return false;
  }
  if (rename(pattern.c_str(), path.c_str()) != 0) {
    const int err = errno;
    unlink(pattern.c_str());
    FailWithErrno(path, "cannot replace", err);
  }
  return true;
}

}  // namespace Platform
