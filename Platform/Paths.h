#pragma once
// The program folder (data root) and the path rules every reader and writer share.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "DateTime.h"

namespace Platform {

// The data root: `--home DIR` when given, else $NBR_HOME, else $XDG_DATA_HOME/nimbrel
// (~/.local/share/nimbrel).
std::filesystem::path ResolveProgramFolder(const std::optional<std::string>& homeArgument);
// Reads "--home DIR" or "--home=DIR" from a command line.
std::optional<std::string> HomeArgument(int argc, char** argv);
// Copies every file of `defaults` that the program folder lacks (first run), keeping the
// user's own files.
void SeedProgramFolder(const std::filesystem::path& programFolder, const std::filesystem::path& defaults);

// When the file was last written, in local time; none when it cannot be read.
std::optional<Date> FileModifiedLocal(const std::filesystem::path& file);

// The file a setting's name stands for at use: a relative name is the file under `folder` (the
// program folder), never one in the working folder; an absolute name stays as it is. "\" reads
// as "/" first. An empty name stays empty: it names no file.
std::string FileInFolder(const std::filesystem::path& folder, std::string_view name);
// A path read from a file may use "\" as its separator.
std::string NormalizeSeparators(std::string_view path);
// True when `id` may name a file: letters, digits, "_", "-", "."; not empty, no leading ".".
bool IsSafeId(std::string_view id);
std::string ThisMachineId();  // this machine's id, else its host name, as a safe file id
// `relative` joined under `base`; raises error 5 when it would leave `base` (absolute or "..").
std::filesystem::path JoinUnder(const std::filesystem::path& base, std::string_view relative);

}  // namespace Platform
