/*
 * Builds the names of part files and clears abandoned ones. The sweep hands each folder entry to
 * the single-file removal, which checks the name before it opens anything. The lock taken there
 * decides the rest, so no state is kept between calls.
 */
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
  // For /tmp/a.iso this gives /tmp/.a.iso.partXXXXXX; mkstemp needs the six X's last.
  return target.parent_path() / ("." + target.filename().string() + kPartTag + "XXXXXX");
}

bool IsPartFileName(const std::string& name) {
  return name.size() > 1 && name[0] == '.' && name.find(kPartTag) != std::string::npos;
}

bool RemovePartFileIfStale(const std::filesystem::path& path) noexcept {
  if (!IsPartFileName(path.filename().string())) return false;
  // Only a regular file is opened: a device or a pipe under a part file's name is left alone.
  const int fd = Platform::OpenToLock(path);
  if (fd < 0) return false;
  struct stat held {}, named {};
  // The order matters: the name may be renamed or replaced between the open and the lock, so it is
  // compared with the locked file only afterwards.
  const bool removed = ::fstat(fd, &held) == 0 && Platform::ExclusiveLock(fd) == 0 &&
                       ::lstat(path.c_str(), &named) == 0 && Platform::SameFile(held, named) &&
                       ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

void RemoveStalePartFiles(const std::filesystem::path& folder) noexcept {
  std::error_code ec;
  // A folder that cannot be read sets ec, and the loop ends quietly.
  for (std::filesystem::directory_iterator entry(folder, ec); !ec && entry != std::filesystem::directory_iterator();
       entry.increment(ec))
    RemovePartFileIfStale(entry->path());
}

}  // namespace NBRDownload
