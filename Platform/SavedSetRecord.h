#pragma once
// What the parts of a set's save share: the record as it is on disk, read and checked against
// the set, the words for one that is not acted on, and the settle a found record is handed
// to. Used inside Platform only (SavedSet.h has what the save itself calls).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "SavedSet.h"

namespace Platform::FileSaving {

// A record as it is on disk: the set, and once a read has found a member another program
// saved since, how it settles the set (every member left as it is, or the others put back)
// and the names it keeps each member's new and old file under; the machine whose save wrote it.
enum class Mode { Saving, Keeping, PuttingBack };
struct Record {
  std::vector<RecordedMember> set;
  Mode mode = Mode::Saving;
  std::vector<std::filesystem::path> keptNew, keptOld;  // per member; empty: nothing kept
  std::string machine, host;  // its id and name; empty: a record of the form before, this machine's
};

// The record of a set a save writes, before any read has settled it.
Record WholeRecord(const std::vector<RecordedMember>& set);
std::string TextOf(const Record& record);
// The record a text holds, its names taken from `folder`, where it lies now: the settling
// sees every name whole. A record of the form with full paths has each name taken by where
// it lay in the folder the record was written in, given in `writtenIn`. Nothing, with the
// reason in `why`, for one that is cut short, changed or not a record of this program's.
std::optional<Record> ParseRecord(const std::string& text, const std::filesystem::path& folder, std::string& why,
                                  std::filesystem::path& writtenIn);
// Why the record does not fit the set as it is on disk now; nothing when it does. A name
// that now leads elsewhere, or a temporary or kept name that is not one a save of that file
// gives, is never acted on.
std::string Mismatch(const Record& record, const std::filesystem::path& first);

// The digest of the regular file under `name`, not followed; nothing where there is none, it
// cannot be read (`err` then says why) or it holds more than `most` bytes.
std::optional<Digest> DigestOfFile(const std::filesystem::path& name, std::uint64_t most, int* err = nullptr);

// Whether the record is of a save on this machine: one of another (sharing the folder) is its own to settle.
bool OfThisMachine(const Record& record);

// 'a', 'a' and 'b', 'a', 'b' and 'c'.
std::string Quoted(const std::vector<std::filesystem::path>& names);

// A record not acted on (one that cannot be understood, `why` says why, or another machine's) stops
// every read and save of the set: the words say which files hold which version, so none is lost.
[[noreturn]] void NotActedOn(const std::vector<std::filesystem::path>& files, const std::filesystem::path& record,
                                const std::string& why, const Record* parsed = nullptr);

// Settles the set the record names, held by the caller. The user is told before the record
// goes, so that a read killed in between tells again.
Settled SettleRecord(const Record& record, const std::filesystem::path& recordName, const std::filesystem::path& first,
                     const std::function<void(const Settled&)>& tell);

}  // namespace Platform::FileSaving
