#pragma once
// Part files: where a transfer writes a download in Temp before it is renamed onto its name.
// The transfer holds its part file (an exclusive flock) until then, so the one rule of which
// may go is: a part file nobody holds. The engine's start and the client's exit both clear
// Temp by it, and neither takes a download in progress.
#include <filesystem>
#include <string>

namespace NBRDownload {

// The mkstemp pattern of a part file for `target`: "." + its name + ".part" + "XXXXXX".
std::filesystem::path PartFilePattern(const std::filesystem::path& target);
bool IsPartFileName(const std::string& name);

// Removes the part file at `path` when nobody holds it: it is locked here first, and removed
// only while its name still stands for the file locked. Something else by that name, or one
// that cannot be opened or locked, stays. True when it was removed.
bool RemovePartFileIfStale(const std::filesystem::path& path) noexcept;

// The same for every part file directly in `folder`. Nothing is reported.
void RemoveStalePartFiles(const std::filesystem::path& folder) noexcept;

}  // namespace NBRDownload
