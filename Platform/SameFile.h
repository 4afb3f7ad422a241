#pragma once
// Whether two stat results are of one file, the same inode of the same device: what tells a
// file held open from whatever its name stands for now.
#include <sys/stat.h>

#include <filesystem>

namespace Platform {

inline bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The same file by two names: the same path once links are resolved, or the same file on
// disk (a hard link). An empty name is no file.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace Platform
