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

// For callers of the set's save (what a read or save of a set must now handle):
// - WriteFileAtomically and WriteFilesAtomically are [[nodiscard]]: false is a refusal of
//   `mayReplace`, which the caller tells; without a check they give true or raise.
// - InterruptedSave has two more values, Kept and Left (below). Kept: the notice names the
//   files kept beside the set, which no later save or clean-up removes. Left: the set is to
//   be read as it is; a save of it raises error 75 until the record is gone.
// - FinishInterruptedSave waits about two seconds at most for a record another save holds,
//   and never opens, locks or acts on a record that is not the user's own regular file.
// - InterruptedSaveFound asks, acting on nothing, whether a record is there: for a reader
//   that opens any GIS file, so that only the set's own read and save settle a record.
// - The record's form changed: a record of another form is refused as not understood
//   (error 75), and the files are left as they are.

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
// each is written as WriteFileAtomically writes it, all before any is put in place, and the
// set on disk is the old one or the new one, never a mix, even after a kill or a power cut at
// any point. `mayReplace` is asked once, with the temporaries in the order of `files`, when
// all are complete. While the members are put in place a record beside the first file
// (".nbr-save.<first file>.set-record") names each member's new file, the name its old file
// is kept under (a second link, or where links are refused a rename) and a digest (size and
// SHA-256) of the new bytes and of the old: files are known by their bytes, so a folder put
// back from a copy (cp -a, a backup) or a volume mounted under another device number is
// still recognised. A failure part way puts the old set back, and a save killed part way is
// settled by the next read or save of the set (FinishInterruptedSave), which it calls first
// itself. Where something that is not the user's own file sits at the record's name, or a
// record another save holds stays held past a wait of about two seconds, the save raises
// error 75 saying so and writes nothing: it never waits without a bound, and never acts on
// or replaces another user's file.
struct FileToWrite {
  std::filesystem::path Path;
  std::string_view Content;
};
using SetReplaceCheck = std::function<bool(const std::vector<std::filesystem::path>& temporaries)>;
[[nodiscard]] bool WriteFilesAtomically(const std::vector<FileToWrite>& files, const SetReplaceCheck& mayReplace = {},
                                        bool ownerOnly = false);

// What became of a save of a set that was interrupted (a kill, a power cut).
enum class InterruptedSave {
  None,      // no save of the set was interrupted
  Finished,  // every new file had been put in place: the save is done (a member another
             // program has saved since keeps that program's file, and the words name it).
             // Where another program has put a member's old file back, it is Kept instead
  Undone,    // not every new file was put in place: every member holds what it held before it
  Kept,      // not every new file was put in place and another program has saved a member
             // since, or an old file is gone; or every one was and another program has put a
             // member's old file back. Where that program saved only members the interrupted
             // save wrote unchanged and every other old file is on hand, the others are put
             // back around them; else every member is left as it is. Either
             // way the interrupted save's new files, and old files no member holds any more,
             // are kept beside their members as "<file>.unsaved" and "<file>.old" (a number
             // after it where that is taken), which the words name
  Left,      // a record was not acted on: it is not the user's own regular file, or another
             // save held it past a short wait; the set is read as it is
};
// Call before reading or saving a set, with its files in the order its saves give them (the
// first names the record). Settles a save of the set that was interrupted, under the same
// rules for links as a save, and tells the user what became of it through the file notices.
// Once every member was renamed in, the save is only finished, but where another program has
// put a member's old file back; it is undone only while every old file is still there and no
// member holds a third version. Either way, the old set is put back around what is there (Kept)
// where every third version is of a member the save wrote unchanged and every other member's
// old bytes are on hand, the new files kept beside; else none is removed. A member the save
// wrote unchanged whose name holds nothing gets those bytes back where they are on hand, and a
// kept old file is never removed while its member's name holds nothing. No way renames over a
// file that is neither the recorded old one nor the new one. A save of the set still running is waited for, about two seconds at most. A record that is not the user's own regular file
// is never opened for a lock nor acted on: `Left`, told once a session. A record of the
// user's that cannot be understood (cut short, changed, naming files the set's names no
// longer lead to) is not acted on: error 75 says why, and everything is left as it is.
InterruptedSave FinishInterruptedSave(const std::vector<std::filesystem::path>& files);

// Whether a save of the set was interrupted, for a reader that does not save the set: the
// words to tell, or nothing where no record is there. Renames, removes, locks and waits for
// nothing.
std::optional<std::string> InterruptedSaveFound(const std::vector<std::filesystem::path>& files);

}  // namespace Platform
