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
// stay locked while their save runs; they are made without a name, locked and marked before
// they get one, so a kill never leaves an unmarked one (where the file system cannot make a
// file without a name, a kill right after its creation may); those a killed save left behind, marked and held by
// nobody, are removed by the next save of the same file, and nothing else is: not those a
// set's record still names, nor the old files it keeps (".nbr-save.<file>.kept-XXXXXX").
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// Asked with the complete temporary file right before it replaces the file; false leaves the
// file as it is and removes the temporary. A file another program also writes is checked
// here, as late as it can be.
using ReplaceCheck = std::function<bool(const std::filesystem::path& temporary)>;

// Writes `content` to `path` atomically; `ownerOnly` gives the file mode 0600 (files that
// hold passwords). Raises error 75 with the reason on failure, leaving the old file whole.
// False when `mayReplace` said no: a caller that passes a check must look at the result.
[[nodiscard]] bool WriteFileAtomically(const std::filesystem::path& path, std::string_view content,
                                       bool ownerOnly = false, const ReplaceCheck& mayReplace = {});

// A set of files that are read together (a shapefile's .shp, .shx, .dbf ...), saved as one:
// each is written as WriteFileAtomically writes it, and the set on disk is the old one or the
// new one, never a mix, even after a kill or a power cut at any point. `mayReplace` is asked
// with the temporaries in the order of `files` once all are complete (again where another
// save of the set came in between); false, as for one file, when it says no. The save first
// settles an interrupted save of the set (FinishInterruptedSave). Raises error 75 on failure,
// a failure part way settled at once; and, writing nothing, where a record is `Left` or cannot
// be understood. The record, and the rule that settles a save stopped part way: SavedSet.h.
struct FileToWrite {
  std::filesystem::path Path;
  std::string_view Content;
};
using SetReplaceCheck = std::function<bool(const std::vector<std::filesystem::path>& temporaries)>;
[[nodiscard]] bool WriteFilesAtomically(const std::vector<FileToWrite>& files, const SetReplaceCheck& mayReplace = {},
                                        bool ownerOnly = false);

// What became of a save of a set that was interrupted (a kill, a power cut); SavedSet.h says
// which set of files gives which.
enum class InterruptedSave {
  None,      // no save of the set was interrupted
  Finished,  // the save is done: the set holds what it wrote, but for a member another program
             // has saved since or whose name holds nothing now (the words name it)
  Undone,    // every member holds what it held before the save
  Kept,      // another program has saved a member since or put its old file back, an old file is
             // gone, or a name holds nothing while its old file is kept: the set is put back
             // around what is there, or left as it is; the save's files no member holds are
             // kept beside as "<file>.unsaved" and "<file>.old", which the words name
  Left,      // a record was not acted on (not the user's own regular file, or held by another
             // save past about two seconds): the set is read as it is, and a save of it raises
             // error 75 while the record is there
};
// Call before reading or saving a set, with its files in the order its saves give them (the
// first names the record). Settles a save of the set that was interrupted, under the same
// rules for links as a save, and tells the user what became of it through the file notices
// (`Left` once a session). Waits about two seconds at most for a save still running. A record
// of the user's that cannot be understood is not acted on: error 75 says why, which files hold
// which version, and how to move the record aside; everything is left as it is. Nor is the
// record of a save another machine ran: error 75 says that machine's next start settles it.
InterruptedSave FinishInterruptedSave(const std::vector<std::filesystem::path>& files);

// Whether a save of the set was interrupted, for a reader that does not save the set: the
// words to tell, or nothing where no record is there. Renames, removes, locks and waits for
// nothing.
std::optional<std::string> InterruptedSaveFound(const std::vector<std::filesystem::path>& files);

}  // namespace Platform
