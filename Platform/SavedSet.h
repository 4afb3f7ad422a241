#pragma once
// A set of files saved as one keeps a record beside its first file while its members are put
// in place: each member's file, its complete new temporary, the name its old file is kept
// under, and a digest of the new bytes and of the old. The record names them from its own
// folder, so that a set whose folder moved since is settled where it lies now; the names
// the settling sees are whole (RecordedMember). Files are known by their bytes, not
// by where they sit on disk, so a folder copied back from a backup or a volume mounted anew
// is recognised. A save killed part way leaves the record, and the next read or save of the
// set settles it (FinishInterruptedSave). Used inside Platform only.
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
// Settles a set whose record is held by the caller. Each member is looked at once (its name
// old, new, both where the save wrote it unchanged, another program's or empty; its temporary
// and its kept old file there or not), and the first row that fits gives the outcome:
//   a read killed while it kept or put back          -> as that read did, under its names
//   every new file in place, every old one back      -> undone (a read killed undoing it)
//   every new file in place, a changed member old    -> put back around it, where the old set
//     again                                             may go back; else kept
//   every new file in place, a name empty with its   -> kept
//     kept old file there
//   every new file in place                          -> finished
//   not, no third version and no old file lost       -> undone
//   not, else                                        -> put back around, where the old set may
//                                                       go back; else kept
// The old set may go back where every third version is of a member the stopped save wrote
// unchanged, every other member's old bytes are on hand, and no name holds new bytes the save
// never put there. Where every new file is in place, a member written unchanged whose name
// holds nothing gets its bytes back first; a kept old file is never removed while its
// member's name holds nothing. Where it is not done or undone, the stopped save's files are
// kept beside the set under names the words give, and what it wrote is offered as a whole
// set only where every member's new bytes are there; else the words say which part is kept
// and that the rest is gone. Removes the record, after `tell` is given what became of the
// set. Raises error 75 where the disk fails; the record then stays for the next read.
Settled Settle(const std::vector<RecordedMember>& set, const std::filesystem::path& record,
               const std::filesystem::path& first, const std::function<void(const Settled&)>& tell);

// Settles an interrupted save of the set, as FinishInterruptedSave does, telling what became
// of it; a record left is not told of: `Left`, with the reason, for a record that is not the user's own
// file or that a save still under way holds past a short wait.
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
