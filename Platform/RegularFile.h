#pragma once
// Reading a whole file that must be an ordinary file. A FIFO or a device put where a
// settings, catalog or feed file belongs would block a plain open or read for ever; it is
// refused without waiting.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace Platform {

// No settings, catalog, layer, perimeter, filter or feed file comes near this; a larger one
// would take its size in memory before anything could refuse it.
inline constexpr std::uintmax_t kMaxLocalFileBytes = 64u * 1024 * 1024;

// What a name that is not a regular file stands for, in words ("a named pipe", "a folder", ...).
const char* KindOfFile(mode_t mode);

// Opens `path` with the open(2) `flags` (`mode` for a file O_CREAT makes) without ever waiting:
// a named pipe with nobody at its other end, or a device, is refused, not waited on. Gives a
// blocking descriptor of a regular file (a link to one is followed), or -1: `notRegular` then
// says what the name is when it is there but no regular file, and is empty when the name could
// not be opened at all (errno says why).
int OpenRegularFile(const std::filesystem::path& path, int flags, std::string& notRegular, mode_t mode = 0666);

// The content of `path`; raises error 75 with the reason when it is missing, unreadable,
// not a regular file or larger than `maxBytes` (checked before anything is read).
std::string ReadRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes = kMaxLocalFileBytes);

}  // namespace Platform
