#pragma once
// Whether two stat results are of one file, the same inode of the same device: what tells a
// file held open from whatever its name stands for now.
#include <sys/stat.h>

namespace Platform {

inline bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace Platform
