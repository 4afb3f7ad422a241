#pragma once
// Every file the system writes goes to a temporary file beside it first and is renamed into
// place, so a crash or a full disk never leaves a half-written file where a good one was.
// A name that is a symbolic link (a chain of them too) stays one: the file it leads to is
// replaced, its temporary made beside it. A name must lead to a regular file or to nothing:
// a link that leads nowhere, a device, a pipe or a folder is an error and left as it is, as
// is a symbolic link met anywhere on the way, the name's own or a folder's, in a shared sticky
// folder (/tmp) that neither this user nor the folder's owner made.
// Temporaries are named ".nbr-save.<file>.XXXXXX" (a name too long for that: its start and a
// hash of it in place of <file>), carry a mark (an extended attribute) and
// stay locked while their save runs; those a killed save left behind, marked and held by
// nobody, are removed by the next save of the same file, and nothing else is: not those a
// set's record still names, nor the old files it keeps (".nbr-save.<file>.kept-XXXXXX").
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace Platform {

// Asked with the complete temporary file right before it replaces the file; false leaves the
// file as it is and removes the temporary. A file another program also writes is checked
// here, as late as it can be.
using ReplaceCheck = std::function<bool(const std::filesystem::path& temporary)>;

// Writes `content` to `path` atomically; `ownerOnly` gives the file mode 0600 (files that
// hold passwords). Raises error 75 with the reason on failure, leaving the old file whole.
// False when `mayReplace` said no.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view content, bool ownerOnly = false,
                         const ReplaceCheck& mayReplace = {});

// A set of files that are read together (a shapefile's .shp, .shx, .dbf ...), saved as one:
// each is written as WriteFileAtomically writes it, all before any is put in place, and the
// set on disk is the old one or the new one, never a mix, even after a kill or a power cut at
// any point. `mayReplace` is asked once, with the temporaries in the order of `files`, when
// all are complete. While the members are put in place a record beside the first file
// (".nbr-save.<first file>.set-record") names each member's new file and the name its old
// file is kept under (a second link, or where links are refused a rename); a failure part
// way puts the old set back, and a save killed part way is finished or undone by the next
// read or save of the set (FinishInterruptedSave), which it calls first itself.
struct FileToWrite {
  std::filesystem::path Path;
  std::string_view Content;
};
using SetReplaceCheck = std::function<bool(const std::vector<std::filesystem::path>& temporaries)>;
bool WriteFilesAtomically(const std::vector<FileToWrite>& files, const SetReplaceCheck& mayReplace = {},
                          bool ownerOnly = false);

// What became of a save of a set that was interrupted (a kill, a power cut).
enum class InterruptedSave {
  None,      // no save of the set was interrupted
  Finished,  // every member now holds what the interrupted save wrote
  Undone,    // every member holds what it held before it (or what another program put there since)
};
// Call before reading or saving a set, with its files in the order its saves give them (the
// first names the record). Finishes a save of the set that was interrupted, or puts the old
// set back where not every new file is there, under the same rules for links as a save, and
// tells the user which through the file notices. A save of the set still running is waited
// for. A record that cannot be understood (cut short, changed, not this user's, naming files
// the set's names no longer lead to) is not acted on: error 75 says why, and everything is
// left as it is.
InterruptedSave FinishInterruptedSave(const std::vector<std::filesystem::path>& files);

}  // namespace Platform
