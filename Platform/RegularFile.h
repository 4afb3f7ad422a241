#pragma once
// Reading a whole file that must be an ordinary file. A FIFO or a device put where a
// settings, catalog or feed file belongs would block a plain open or read for ever; it is
// refused without waiting.
#include <cstdint>
#include <filesystem>
#include <string>

namespace Platform {

// No settings, catalog, layer, perimeter, filter or feed file comes near this; a larger one
// would take its size in memory before anything could refuse it.
inline constexpr std::uintmax_t kMaxLocalFileBytes = 64u * 1024 * 1024;

// The content of `path`; raises error 75 with the reason when it is missing, unreadable,
// not a regular file or larger than `maxBytes` (checked before anything is read).
std::string ReadRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes = kMaxLocalFileBytes);

}  // namespace Platform
