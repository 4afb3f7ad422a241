#pragma once
// Files kept beside a user's file (a copy kept aside, this session's version, a set's new or
// old file) are put under a name only while nothing has it: two sessions, or a session and
// another program, never get one name, and nothing there is ever replaced. Used inside
// Platform only.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace Platform {

// The names a file kept beside `file` is given, in order, the one numbering of every kept
// file: <file><what> (n 0), then <file><what>.1, .2 ...
std::filesystem::path KeptNameBeside(const std::filesystem::path& file, const std::string& what, unsigned n);

// Gives the file `from` the name `to` only while nothing is there, and takes away `from`:
// a rename that never replaces; where the file system has no such rename, a second link;
// where it refuses links too, a rename right after the name is seen free, holding the folder's
// claim. The file shows under `to` whole or not at all, and keeps its descriptors (and so its
// locks). False, with `from` as it was, where something has the name. Raises error 75 naming
// `about`, `what` saying what failed; also where another holds the claim past the wait.
bool PutOntoFreeName(const std::filesystem::path& from, const std::filesystem::path& to,
                     const std::filesystem::path& about, const std::string& what);

// Gives a file the first of KeptNameBeside(file, what, ...) that is free: `place(name)`
// makes it under that name through PutOntoFreeName and says false where another took the
// name first; the next name is tried then. A name already taken that `holdsAlready` accepts
// ends the search with it, nothing placed. Nothing where every name is taken.
struct PlacedBeside {
  std::optional<std::filesystem::path> name;
  bool placed = false;
};
PlacedBeside PlaceUnderFreeName(const std::filesystem::path& file, const std::string& what,
                                const std::function<bool(const std::filesystem::path& name)>& place,
                                const std::function<bool(const std::filesystem::path& name)>& holdsAlready = {});

// Moves `from` under the first free name beside `file` (PlaceUnderFreeName) and gives that
// name. Raises error 75 where every name is taken.
std::filesystem::path PutUnderFreeName(const std::filesystem::path& from, const std::filesystem::path& file,
                                       const std::string& what);

// The errors of a file system that makes no hard links (FAT, some shares).
bool RefusesLinks(int err);

}  // namespace Platform
