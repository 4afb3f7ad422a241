#pragma once
// What identifies one state of a file on disk: a write in place or a new file put in its
// place changes it. Every file the system reads and later writes back is compared by it.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "AtomicFile.h"

namespace Platform {

struct FileStamp {
  std::uintmax_t device = 0, inode = 0, size = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file a name leads to, or nothing when there is none.
std::optional<FileStamp> StampOf(const std::filesystem::path& file);

// For WriteFileAtomically: the file is replaced only while it is still in the state
// `expected` (nothing: absent), or gone, with nothing left to lose; `written` then takes the
// stamp the new file has, as the rename keeps the temporary's.
ReplaceCheck StillAsExpected(const std::filesystem::path& file, std::optional<FileStamp> expected,
                             std::optional<FileStamp>& written);

}  // namespace Platform
