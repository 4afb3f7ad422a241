#include "FileStamp.h"

#include <sys/stat.h>

#include "SameFile.h"

namespace Platform {

std::optional<FileStamp> StampOf(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{static_cast<std::uintmax_t>(info.st_dev), static_cast<std::uintmax_t>(info.st_ino),
                   static_cast<std::uintmax_t>(info.st_size),
                   static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

ReplaceCheck StillAsExpected(const std::filesystem::path& file, std::optional<FileStamp> expected,
                             std::optional<FileStamp>& written) {
  return [file, expected, &written](const std::filesystem::path& temporary) {
    if (const auto onDisk = StampOf(file); onDisk && onDisk != expected) return false;
    written = StampOf(temporary);
    return true;
  };
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ea, eb;
  const auto canonicalA = std::filesystem::weakly_canonical(a, ea);
  const auto canonicalB = std::filesystem::weakly_canonical(b, eb);
  if (!ea && !eb && canonicalA == canonicalB) return true;
  const auto stampA = StampOf(a), stampB = StampOf(b);
  return stampA && stampB && stampA->device == stampB->device && stampA->inode == stampB->inode;
}

}  // namespace Platform
