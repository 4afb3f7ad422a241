#pragma once
// What identifies one state of a file on disk. Every file the system reads and later writes
// back is compared by it: a change is a change of bytes, so the same bytes under a new stamp
// (a touch, a copy renamed in by a synchronising or backup tool) are no change, and a change
// the stamp cannot show (file times coarser than the writes) is still seen by the bytes.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "AtomicFile.h"

namespace Platform {

struct FileStamp {
  std::uintmax_t device = 0, inode = 0, size = 0;
  std::int64_t modifiedNs = 0;
  // The kernel sets it at every change and nobody can put it back (touch -r, rsync -t put
  // back only the modified time): a change in place of the same size still shows.
  std::int64_t changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file a name leads to, or nothing when there is none.
std::optional<FileStamp> StampOf(const std::filesystem::path& file);

using ContentDigest = std::array<std::uint8_t, 32>;  // SHA-256 of the bytes

// One state of a file: its stamp and a digest of its bytes.
struct FileState {
  FileStamp stamp;
  // Nothing where the bytes could not be read; `unreadable` then says why, in words.
  std::optional<ContentDigest> digest;
  std::string unreadable;
  // The stamp was taken so soon after the file's last change that a change right after it
  // could have left the same change time (file times advance in steps of up to two seconds):
  // the bytes are compared even where the stamp is the same.
  bool stampMayMiss = false;
};

// The wall clock that judges how soon after its last change a stamp was taken, and the file
// times as a file system keeps them, are the system's except where a test sets its own
// (TestSeams.h of the test support).

// The state of the file a name leads to now (read whole to digest it); nothing when there is
// none.
std::optional<FileState> StateOf(const std::filesystem::path& file);

// Whether the file on disk holds the bytes of `known`. Where only its stamp changed, `known`
// takes the new one, so the bytes are read again only after the next change of stamp.
bool StillIn(const std::filesystem::path& file, FileState& known);

// For WriteFileAtomically: the file is replaced only while it still holds the bytes of
// `expected` (nothing: while there is no file), or is gone, with nothing left to lose;
// `written` then takes the state of the new file, as the rename keeps the temporary's.
ReplaceCheck StillAsExpected(const std::filesystem::path& file, std::optional<FileState> expected,
                             std::optional<FileState>& written);

}  // namespace Platform
