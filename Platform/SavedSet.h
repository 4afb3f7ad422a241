#pragma once
// A set of files saved as one keeps a record beside its first file
// (".nbr-save.<first file>.set-record") while its members are put in place: the machine the
// save runs on, each member's file, its complete new temporary, the name its old file is kept
// under, and a digest (size and SHA-256) of the new bytes and of the old. Files are known by
// their bytes, so a folder copied back from a backup or a volume mounted anew is recognised.
// The record names the files from its own folder, so a set whose folder moved since is settled
// where it lies now, on the machine whose save it is only; the forms before (no machine: this
// one's; full paths, taken by where they lay in the folder it was written in) are still read.
// The names the settling sees are whole (RecordedMember).
// A save: every temporary complete, the record put in place and flushed, then each member
// renamed in, its old file kept first (a second link, or a rename where links are refused).
// Every member renamed in is the commit point: the kept old files and the record then go. A
// save that fails part way settles the set at once by the rule at Settle; one killed part way
// leaves the record, and the next read or save of the set settles it by the same rule
// (FinishInterruptedSave). Used inside Platform only.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AtomicFile.h"
#include "FileSaving.h"

namespace Platform::FileSaving {

struct Digest {
  std::uint64_t size = 0;
  std::array<std::uint8_t, 32> sha256{};
  bool operator==(const Digest&) const = default;
};
Digest DigestOf(std::string_view bytes);
// Whether `name`, not followed, is a regular file holding the bytes of `digest`.
bool Holds(const std::filesystem::path& name, const Digest& digest);

struct RecordedMember {
  std::filesystem::path chosen, file, temporary;  // absolute
  std::filesystem::path kept;                     // empty: there was no old file
  Digest fresh;
  std::optional<Digest> old;
};

// The record of the set whose first file is `first`, beside it.
std::filesystem::path RecordOf(const std::filesystem::path& first);
// A member as the record names it, `content` its new bytes and the file under its name now
// the old one.
RecordedMember Recorded(const Member& member, std::string_view content);
std::string RecordText(const std::vector<RecordedMember>& set);
// Puts the complete record in place under its name; false when something is there already
// (another save of the set under way, or a file that is not the user's).
bool PlaceRecord(Temporary& record, const std::filesystem::path& name, const std::filesystem::path& about);

void RemoveRecord(const std::filesystem::path& record, const std::filesystem::path& about);

// A member's new file put in place, its old file kept first. Raises error 75.
void PlaceMember(const RecordedMember& member);
// Its kept old file removed, once the new set is in place.
void RemoveKept(const RecordedMember& member);
void FlushFolders(const std::vector<RecordedMember>& set, const std::filesystem::path& record);

// What became of a set whose save stopped part way, in words for the user.
struct Settled {
  InterruptedSave outcome = InterruptedSave::None;
  std::string words;
};
// Settles a set whose record is held by the caller: the rule for a save stopped part way,
// whole. Where every new file was put in place (no temporary still holds its new bytes) and
// no read has begun to settle the set, a member the save wrote unchanged whose name holds
// nothing first gets those bytes back: where links are refused the save itself leaves the
// name empty for a moment. Then each member is looked at once (its name holding its old
// bytes, its new ones, both where the save wrote it unchanged, a third version another
// program saved since, or nothing; its temporary and its kept old file holding their bytes
// or not), and the first row that fits gives the outcome (kRule in SavedSet.cpp):
//   a read killed while it kept the files as they are  -> kept, under that read's names
//   a read killed while it put the old set back around -> put back around, under its names
//   every new file in place, and
//     every member holds what it held before           -> undone (a read killed undoing it)
//     a member the save changed holds its old bytes    -> put back around, where the old set
//     again                                               may go back; else kept
//     a name holds nothing, its kept old file there    -> kept
//     else                                             -> finished
//   not every new file in place, and
//     no third version and no member's old bytes lost  -> undone
//     else                                             -> put back around, where the old set
//                                                         may go back; else kept
// The old set may go back where every third version is of a member the stopped save wrote
// unchanged (the old set and the new agree on it), every other member's old bytes are on hand
// (in place, kept, or in the temporary of a member written unchanged), and no name holds new
// bytes the save never put there.
// Finished: the kept old files go; a third version stays. Undone: the old files go back before
// any temporary goes, then the new files go. Put back around: the third versions stay and every
// other member gets its old bytes back, a new file already renamed in taken aside first. Kept:
// every member stays as it is. For these two, the stopped save's new files and the old files
// no member's name holds are kept beside their members as "<file>.unsaved" and "<file>.old"
// (KeptNameBeside's numbering where that is taken); the names and the way chosen are written
// into the record before any file moves, so a read killed part way settles the set the same
// way under the same names. What the save wrote is offered as a whole set only where every
// member's new bytes are there; else the words say which part is kept and that the rest is
// gone. A kept old file is never removed while its member's name holds nothing, and nothing is
// renamed over a file that is neither the recorded old one nor the new one. `tell` is given
// what became of the set before the record is removed, so a read killed in between tells
// again. Raises error 75 where the disk fails, or where no row fits (the files then left as
// they are): the record stays for the next read.
Settled Settle(const std::vector<RecordedMember>& set, const std::filesystem::path& record,
               const std::filesystem::path& first, const std::function<void(const Settled&)>& tell);

// Settles an interrupted save of the set, as FinishInterruptedSave does, telling what became
// of it. A record that is not the user's own regular file is never opened, locked nor acted
// on, and one a save still under way holds is waited for about two seconds only: both `Left`,
// not told here, with the reason. A record of the user's that cannot be understood (cut short,
// changed, of a form this version does not read, naming files the set's names no longer lead
// to) or of a save on another machine (its to settle) is not acted on: error 75 says why, which
// files hold which version (by the record, or by their names where it cannot be read), and how
// to read one: the record moved aside and that version's files put under the set's names.
struct RecordFound {
  InterruptedSave outcome = InterruptedSave::None;
  std::string words;
  std::string record;  // for `Left`: the record's name and identity, told of once a session
};
RecordFound FinishSet(const std::vector<std::filesystem::path>& files);
// The words for a record that is not the user's own file, found as `st`.
std::string LeftWords(const std::filesystem::path& record, const std::filesystem::path& first, const struct stat& st);
// FinishSet, its words told through the file notices (those of a record left, once a session).
RecordFound FinishAndTell(const std::vector<std::filesystem::path>& files);

}  // namespace Platform::FileSaving
