/*
 * Settles where the program's data lives and turns names from outside into paths there. What
 * HomeArgument finds is the first choice of ResolveProgramFolder, ahead of the environment;
 * SeedProgramFolder then fills the gaps in such a folder. FileInFolder and JoinUnder both
 * normalize separators before building a path, because a backslash is an ordinary character in a
 * POSIX name.
 */
#include "Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "Error.h"

namespace Platform {

std::filesystem::path ResolveProgramFolder(const std::optional<std::string>& homeArgument) {
  if (homeArgument && !homeArgument->empty()) return std::filesystem::absolute(*homeArgument);
  // A variable that is set but empty counts as unset and falls through to the next choice.
  if (const char* env = std::getenv("NBR_HOME"); env && *env) return std::filesystem::absolute(env);
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "nimbrel";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "nimbrel";
}

std::optional<Date> FileModifiedLocal(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  const double seconds = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
  return UtcToLocal(FromUnixSeconds(seconds));
}

std::optional<std::string> HomeArgument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    // A last "--home" with nothing after it is passed over, so the result stays empty.
    if (arg == "--home" && i + 1 < argc) return std::string(argv[i + 1]);
    if (arg.rfind("--home=", 0) == 0) return std::string(arg.substr(7));
  }
  return std::nullopt;
}

void SeedProgramFolder(const std::filesystem::path& programFolder, const std::filesystem::path& defaults) {
  namespace fs = std::filesystem;
  fs::create_directories(programFolder);
  if (!fs::is_directory(defaults)) return;
  for (const auto& entry : fs::recursive_directory_iterator(defaults)) {
    const fs::path target = programFolder / fs::relative(entry.path(), defaults);
    if (entry.is_directory()) {
      fs::create_directories(target);
    } else if (!fs::exists(target)) {
      fs::create_directories(target.parent_path());
      fs::copy_file(entry.path(), target);
    }
  }
}

std::string FileInFolder(const std::filesystem::path& folder, std::string_view name) {
  if (name.empty()) return {};
  const std::filesystem::path path(NormalizeSeparators(name));
  if (path.is_absolute()) return path.string();
  // Folds dots by text alone, without asking the disk: "/p" with "maps/../a.ini" gives "/p/a.ini".
  return (folder / path).lexically_normal().string();
}

std::string NormalizeSeparators(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string ThisMachineId() {
  std::string id;
  char host[256] = {};
  // The host name is asked only when no machine id could be read; the zeroed buffer's spare last
  // byte keeps a cut-off name terminated.
  if (!(std::ifstream("/etc/machine-id") >> id) && gethostname(host, sizeof host - 1) == 0) id = host;
  return IsSafeId(id) ? id : "unknown";
}

bool IsSafeId(std::string_view id) {
  // Refusing a leading dot also rules out "." and "..", and no slash passes below, so an id stays
  // a single name.
  if (id.empty() || id.front() == '.') return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::filesystem::path JoinUnder(const std::filesystem::path& base, std::string_view relative) {
  const std::filesystem::path rel(NormalizeSeparators(relative));
  if (rel.is_absolute()) Raise(InvalidArgument, "JoinUnder", "Path leaves its folder: " + rel.string());
  // Compared part by part: "a..b" passes, while "a/../b" is refused even though it would end
  // inside the base.
  for (const auto& part : rel)
    if (part == "..") Raise(InvalidArgument, "JoinUnder", "Path leaves its folder: " + rel.string());
  return base / rel;
}

}  // namespace Platform
