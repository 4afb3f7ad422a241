#pragma once
// Reading a whole file that must be an ordinary file. A FIFO or a device put where a
// settings, catalog or feed file belongs would block a plain open or read for ever; it is
// refused without waiting.
#include <filesystem>
#include <string>

namespace Platform {

// The content of `path`; raises error 75 with the reason when it is missing, unreadable or
// not a regular file.
std::string ReadRegularFile(const std::filesystem::path& path);

}  // namespace Platform
