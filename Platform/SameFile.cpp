/*
 * Compares two names by resolved path first, then by device and inode.
 */
#include "SameFile.h"

#include "FileStamp.h"

namespace Platform {

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ea, eb;
  const auto canonicalA = std::filesystem::weakly_canonical(a, ea);
  const auto canonicalB = std::filesystem::weakly_canonical(b, eb);
  // A failed resolution or differing paths settle nothing yet: two hard links resolve to different
  // paths but share one inode.
  if (!ea && !eb && canonicalA == canonicalB) return true;
  const auto stampA = StampOf(a), stampB = StampOf(b);
  return stampA && stampB && stampA->device == stampB->device && stampA->inode == stampB->inode;
}

}  // namespace Platform
