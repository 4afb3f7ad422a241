#pragma once
// A set of files saved as one keeps a record beside its first file while its members are put
// in place: each member's file, its complete new temporary and the name its old file is kept
// under. A save killed part way leaves the record, and the next read or save of the set
// finishes the replacement or puts the old set back (FinishInterruptedSave). Used inside
// Platform only.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FileSaving.h"

namespace Platform::FileSaving {

struct RecordedMember {
  std::filesystem::path chosen, file, temporary;  // absolute
  std::filesystem::path kept;                     // empty: there was no old file
  FileId fresh;
  std::optional<FileId> old;
};

// The record of the set whose first file is `first`, beside it.
std::filesystem::path RecordOf(const std::filesystem::path& first);
// A member as the record names it, with the file under its name now as the old one.
RecordedMember Recorded(const Member& member);
std::string RecordText(const std::vector<RecordedMember>& set);
// Puts the complete record in place under its name; false when a record is there already
// (another save of the set under way).
bool PlaceRecord(Temporary& record, const std::filesystem::path& name, const std::filesystem::path& about);
void RemoveRecord(const std::filesystem::path& record, const std::filesystem::path& about);

// The steps a save and the finishing of an interrupted one share; each raises error 75.
// A member's new file put in place; with `keepOld` its old file is kept first.
void PlaceMember(const RecordedMember& member, bool keepOld);
// A member's old file put back under its name, its new one taken away.
void PutBack(const RecordedMember& member);
// The kept old file removed once the new set is in place.
void RemoveKept(const RecordedMember& member);
void FlushFolders(const std::vector<RecordedMember>& set, const std::filesystem::path& record);

}  // namespace Platform::FileSaving
