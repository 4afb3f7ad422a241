#pragma once
// Every exclusive lock the program takes: a set's record, a save's temporaries and their
// clearing, a folder's claim, the download engine's lock file and part files. On NFS an flock
// is a POSIX write lock, which only a descriptor open for writing takes (EBADF otherwise, and
// on a folder): a file is locked open for writing, never truncated, never through a link.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace Platform {

// Opens the regular file `path` to be locked, without waiting (OpenRegularFile): for writing,
// or where this user may not write it for reading, which a local disk still locks. `flags`
// may add O_CREAT (`mode`). -1 with errno, EINVAL with `notRegular` naming what is there.
int OpenToLock(const std::filesystem::path& path, std::string* notRegular = nullptr, int flags = 0, mode_t mode = 0600);

// How long a lock is waited for: a save or a clearing holds one for well under it.
inline constexpr std::chrono::milliseconds kLockWait(2000);

// Takes an exclusive lock on `fd`, waiting until `deadline` (by default not at all) while
// another holds it: 0, or the system's reason (EWOULDBLOCK while another holds it).
int ExclusiveLock(int fd, std::chrono::steady_clock::time_point deadline = {});

}  // namespace Platform
