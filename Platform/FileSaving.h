#pragma once
// What the save of one file and the save of a set of files share: the names beside a file,
// its temporaries and the file a chosen name leads to. Used inside Platform only.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Platform::FileSaving {

[[noreturn]] void FailWithErrno(const std::filesystem::path& path, const std::string& what, int err);

std::uint64_t HashOf(std::string_view bytes);

// A hidden name beside the file named `target`: ".nbr-save.<target>.<tail>"; a name too long
// for that gives its start and a hash of it in place of <target>.
std::string NameBeside(const std::string& target, std::string_view tail);
// The name a temporary of `target` has: its stem and six letters or digits.
bool IsTemporaryOf(const std::string& name, const std::string& target);
// The six letters or digits that make a temporary's name its own.
std::string UniqueTailOf(const std::string& temporaryName);

// The mark of a temporary no set's record names: one a killed save left is removed by the
// next save of its file. A set's temporaries carry the record's name instead, and are left
// for as long as that record is there.
inline constexpr char kLoneTemporary[] = "1";

// Removes the temporaries of `target` in `dir` that killed saves left.
void RemoveStaleTemporaries(const std::filesystem::path& dir, const std::string& target);

// The temporary being written, locked for as long as it is open. One not put in place is
// removed, before its lock is given up.
struct Temporary {
  int fd = -1;
  std::string name;
  Temporary() = default;
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  ~Temporary();
};

// One file of a save: the name chosen, the file it leads to and its complete temporary.
struct Member {
  std::filesystem::path chosen, file;
  Temporary temporary;
};

// Writes `content` into a new temporary beside the member's file, flushed to disk and marked
// with `mark`. A member with no file yet has it found from the chosen name first.
void Prepare(Member& member, std::string_view content, bool ownerOnly, const std::string& mark);

// The file a name leads to (AtomicFile.h says which names are refused). With `anyEnd` the
// name its links end in is given whatever is there (nothing, a folder): only the rules for
// following links hold.
std::filesystem::path FileLedTo(const std::filesystem::path& path, bool anyEnd = false);
// Holds each link among the folders of `name` to the shared folders' rule; errors name `path`.
void CheckFolderLinks(const std::filesystem::path& path, const std::filesystem::path& name, int& links);

// The temporary's mark taken away: a file put in place is no temporary.
void ClearMark(int fd);
void ClearMark(const std::filesystem::path& file);

std::filesystem::path FolderOf(const std::filesystem::path& file);
// Flushes the names in a folder to disk. Raises error 75, naming `about`, where the disk
// fails; a file system that cannot flush a folder is taken as it is.
void FlushFolder(const std::filesystem::path& folder, const std::filesystem::path& about);

}  // namespace Platform::FileSaving
