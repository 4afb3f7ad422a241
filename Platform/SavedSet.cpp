#include "SavedSet.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <nettle/sha2.h>
#include <set>
#include <string_view>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "AtomicFile.h"
#include "Error.h"
#include "FreeName.h"
#include "KnownFile.h"
#include "RegularFile.h"
#include "SameFile.h"
#include "SaveSteps.h"

namespace Platform {

namespace FileSaving {

namespace {
// Names are given from the record's folder, so that a set whose folder moved, was put back
// under another path or is reached through a link is settled where it lies.
constexpr std::string_view kRecordHeading = "nimbrel set save record 3";
// The form before, with full paths: read still, its names taken from the folder it was in.
constexpr std::string_view kFullPathsHeading = "nimbrel set save record 2";
constexpr std::string_view kSaving = "save", kKeeping = "keep", kPuttingBack = "back";
constexpr std::size_t kMostMembers = 64;
constexpr std::size_t kLongestRecord = 1 << 20;
constexpr std::size_t kSumLine = 4 + 16 + 1;  // "sum " and sixteen hex digits
// How long a read or a save waits for a record another save holds: a save puts its files in
// place in well under it; a process stopped while it holds one must not hold the caller.
constexpr std::chrono::milliseconds kRecordWait(2000);

// A record as it is on disk: the set, and once a read has found a member another program
// saved since, how it settles the set (every member left as it is, or the others put back)
// and the names it keeps each member's new and old file under.
enum class Mode { Saving, Keeping, PuttingBack };
struct Record {
  std::vector<RecordedMember> set;
  Mode mode = Mode::Saving;
  std::vector<std::filesystem::path> keptNew, keptOld;  // per member; empty: nothing kept
};

void AddField(std::string& text, std::string_view field) {
  text += std::to_string(field.size());
  text += ':';
  text += field;
  text += '\n';
}

std::string DigestText(const Digest& digest) {
  std::string text = std::to_string(static_cast<unsigned long long>(digest.size)) + " ";
  char hex[3];
  for (const std::uint8_t byte : digest.sha256) {
    std::snprintf(hex, sizeof hex, "%02x", byte);
    text += hex;
  }
  return text;
}

std::optional<Digest> DigestFrom(const std::string& text) {
  const std::size_t space = text.find(' ');
  if (space == std::string::npos || space == 0 || space > 20 || text.size() != space + 1 + 64) return std::nullopt;
  Digest digest;
  for (std::size_t i = 0; i < space; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    digest.size = digest.size * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  for (std::size_t i = 0; i < digest.sha256.size(); ++i) {
    unsigned value = 0;
    for (const char c : text.substr(space + 1 + 2 * i, 2)) {
      const int nibble = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (nibble < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(nibble);
    }
    digest.sha256[i] = static_cast<std::uint8_t>(value);
  }
  return digest;
}

std::string SumLine(std::string_view body) {
  char line[kSumLine + 1];
  std::snprintf(line, sizeof line, "sum %016llx\n", static_cast<unsigned long long>(HashOf(body)));
  return line;
}

// Reads the fields of a record, each "<length>:<bytes>\n".
class RecordFields {
 public:
  explicit RecordFields(std::string_view text) : rest_(text) {}
  bool Next(std::string& field) {
    const std::size_t colon = rest_.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 7) return false;
    std::size_t length = 0;
    for (const char c : rest_.substr(0, colon)) {
      if (c < '0' || c > '9') return false;
      length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    if (rest_.size() < colon + length + 2 || rest_[colon + 1 + length] != '\n') return false;
    field = rest_.substr(colon + 1, length);
    rest_.remove_prefix(colon + length + 2);
    return true;
  }
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// The folder the record lies in: that of the set's first file.
std::filesystem::path FolderOfRecord(const Record& record) { return FolderOf(record.set.front().chosen); }

// A name as the record gives it: from the record's folder ("set.shp", "synced/set.dbf"); a
// name no path from there reaches stays whole.
std::string NameFrom(const std::filesystem::path& folder, const std::filesystem::path& name) {
  if (name.empty()) return {};
  const std::filesystem::path relative = name.lexically_relative(folder);
  return relative.empty() ? name.string() : relative.string();
}

// Every name the record gives, to be read or changed alike.
void ForEachName(Record& record, const std::function<void(std::filesystem::path&)>& each) {
  for (RecordedMember& member : record.set)
    for (std::filesystem::path* name : {&member.chosen, &member.file, &member.temporary, &member.kept}) each(*name);
  for (auto* names : {&record.keptNew, &record.keptOld})
    for (std::filesystem::path& name : *names) each(name);
}

std::string TextOf(const Record& record) {
  const std::filesystem::path folder = FolderOfRecord(record);
  std::string text;
  AddField(text, kRecordHeading);
  AddField(text, std::to_string(record.set.size()));
  for (const RecordedMember& member : record.set) {
    AddField(text, NameFrom(folder, member.chosen));
    AddField(text, NameFrom(folder, member.file));
    AddField(text, NameFrom(folder, member.temporary));
    AddField(text, DigestText(member.fresh));
    AddField(text, NameFrom(folder, member.kept));
    AddField(text, member.old ? DigestText(*member.old) : std::string());
  }
  AddField(text, record.mode == Mode::Keeping ? kKeeping : record.mode == Mode::PuttingBack ? kPuttingBack : kSaving);
  if (record.mode != Mode::Saving)
    for (std::size_t i = 0; i < record.set.size(); ++i) {
      AddField(text, NameFrom(folder, record.keptNew[i]));
      AddField(text, NameFrom(folder, record.keptOld[i]));
    }
  return text + SumLine(text);
}

// The record a text holds, its names taken from `folder`, where it lies now: the settling
// sees every name whole. A record of the form with full paths has each name taken by where
// it lay in the folder the record was written in, given in `writtenIn`. Nothing, with the
// reason in `why`, for one that is cut short, changed or not a record of this program's.
std::optional<Record> ParseRecord(const std::string& text, const std::filesystem::path& folder, std::string& why,
                                  std::filesystem::path& writtenIn) {
  why = "it is cut short or changed";
  if (text.size() < kSumLine) return std::nullopt;
  const std::string_view body(text.data(), text.size() - kSumLine);
  if (text.compare(body.size(), kSumLine, SumLine(body)) != 0) return std::nullopt;
  RecordFields fields(body);
  std::string heading, count;
  const bool fullPaths = fields.Next(heading) && heading == kFullPathsHeading;
  if (heading != kRecordHeading && !fullPaths) {
    why = heading.rfind("nimbrel set save record ", 0) == 0 ? "it is in a form this version does not read"
                                                             : "it is not a record of this program's";
    return std::nullopt;
  }
  std::size_t members = 0;
  if (!fields.Next(count) || std::sscanf(count.c_str(), "%zu", &members) != 1 || members == 0 ||
      members > kMostMembers)
    return std::nullopt;
  Record record;
  record.set.resize(members);
  for (RecordedMember& member : record.set) {
    std::string chosen, file, temporary, fresh, kept, old;
    if (!fields.Next(chosen) || !fields.Next(file) || !fields.Next(temporary) || !fields.Next(fresh) ||
        !fields.Next(kept) || !fields.Next(old))
      return std::nullopt;
    const auto freshDigest = DigestFrom(fresh), oldDigest = DigestFrom(old);
    if (!freshDigest || (!old.empty() && !oldDigest)) return std::nullopt;
    member = {chosen, file, temporary, kept, *freshDigest, oldDigest};
  }
  std::string mode;
  if (!fields.Next(mode) || (mode != kSaving && mode != kKeeping && mode != kPuttingBack)) return std::nullopt;
  record.mode = mode == kKeeping ? Mode::Keeping : mode == kPuttingBack ? Mode::PuttingBack : Mode::Saving;
  record.keptNew.resize(members);
  record.keptOld.resize(members);
  if (record.mode != Mode::Saving)
    for (std::size_t i = 0; i < members; ++i) {
      std::string keptNew, keptOld;
      if (!fields.Next(keptNew) || !fields.Next(keptOld)) return std::nullopt;
      record.keptNew[i] = keptNew;
      record.keptOld[i] = keptOld;
    }
  if (!fields.AtEnd()) return std::nullopt;
  // A relative name in the form with full paths is left so, for Mismatch to refuse.
  writtenIn = fullPaths && record.set.front().chosen.is_absolute() ? FolderOfRecord(record) : std::filesystem::path();
  ForEachName(record, [&](std::filesystem::path& name) {
    if (name.empty()) return;
    if (!fullPaths) {
      if (name.is_relative()) name = folder / name;
    } else if (name.is_absolute() && !writtenIn.empty()) {
      const std::filesystem::path relative = name.lexically_relative(writtenIn);
      if (!relative.empty()) name = folder / relative;
    }
  });
  return record;
}

std::filesystem::path KeptNameFor(const std::filesystem::path& file, const std::filesystem::path& temporary) {
  return FolderOf(file) / NameBeside(file.filename().string(), "kept-" + UniqueTailOf(temporary.filename().string()));
}

// A name a read keeps a file under: beside the member, visible, and "<file><what>" unless
// that is taken.
bool IsKeptNameOf(const std::filesystem::path& name, const std::filesystem::path& file, std::string_view what) {
  const std::string start = file.string() + std::string(what);
  const std::string text = name.string();
  if (text == start) return true;
  if (text.rfind(start + ".", 0) != 0 || text.size() == start.size() + 1) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start.size() + 1), text.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Why the record does not fit the set as it is on disk now; nothing when it does. A name
// that now leads elsewhere, or a temporary or kept name that is not one a save of that file
// gives, is never acted on.
std::string Mismatch(const Record& record, const std::filesystem::path& first) {
  const std::vector<RecordedMember>& set = record.set;
  if (set.front().chosen.lexically_normal() != first.lexically_normal()) return "it is the record of another set";
  for (std::size_t i = 0; i < set.size(); ++i) {
    const RecordedMember& member = set[i];
    const std::string quoted = "'" + member.chosen.string() + "'";
    if (!member.chosen.is_absolute() || !member.file.is_absolute()) return "it names " + quoted + " by a relative path";
    if (FileLedTo(member.chosen, true).lexically_normal() != member.file.lexically_normal())
      return quoted + " no longer leads to '" + member.file.string() + "'";
    if (member.temporary.parent_path() != member.file.parent_path() ||
        !IsTemporaryOf(member.temporary.filename().string(), member.file.filename().string()))
      return "it names '" + member.temporary.string() + "', no new file of " + quoted;
    if (member.old.has_value() == member.kept.empty() ||
        (member.old && member.kept != KeptNameFor(member.file, member.temporary)))
      return "it names '" + member.kept.string() + "', no kept file of " + quoted;
    if (record.mode != Mode::Saving && ((!record.keptNew[i].empty() && !IsKeptNameOf(record.keptNew[i], member.file, ".unsaved")) ||
                           (!record.keptOld[i].empty() && !IsKeptNameOf(record.keptOld[i], member.file, ".old"))))
      return "it names a name to keep a file of " + quoted + " under that is not beside it";
  }
  return {};
}

void RemoveName(const std::filesystem::path& name, const std::filesystem::path& about) {
  AtSaveStep(SaveStep::Remove, name);
  if (unlink(name.c_str()) != 0 && errno != ENOENT)
    FailWithErrno(about, "cannot remove '" + name.string() + "' saving", errno);
}

void RenameTo(const std::filesystem::path& from, const std::filesystem::path& to, const std::filesystem::path& about,
              const std::string& what) {
  AtSaveStep(SaveStep::Rename, to);
  if (rename(from.c_str(), to.c_str()) != 0) FailWithErrno(about, what, errno);
}

// A rename onto a name only while nothing is there: false when something is.
bool RenameOntoNothing(const std::filesystem::path& from, const std::filesystem::path& to,
                       const std::filesystem::path& about, const std::string& what, int* lockedCopy = nullptr) {
  AtSaveStep(SaveStep::Rename, to);
  return PutOntoFreeName(from, to, about, what, lockedCopy);
}

void KeepOld(const RecordedMember& member) {
  AtSaveStep(SaveStep::Link, member.file);
  const int err = LinksRefused() ? EPERM : link(member.file.c_str(), member.kept.c_str()) == 0 ? 0 : errno;
  if (err == 0 || err == EEXIST) return;  // EEXIST: kept by an earlier attempt
  if (!RefusesLinks(err)) FailWithErrno(member.chosen, "cannot keep the file replaced by", err);
  RenameTo(member.file, member.kept, member.chosen, "cannot keep the file replaced by");
}

// The record held locked, open until it is gone: a save writing it holds it so from its
// creation, and anything finishing it waits.
struct HeldRecord {
  int fd = -1;
  ~HeldRecord() {
    if (fd >= 0) close(fd);
  }
};

std::string Quoted(const std::vector<std::filesystem::path>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += "'" + names[i].string() + "'";
  }
  return text;
}

// Which of the files the record names hold the version the interrupted save wrote and which
// the one before it, in words; empty where none does. `hidden`: a hidden name is among them.
std::string VersionsWords(const Record& record, bool& hidden) {
  std::vector<std::filesystem::path> wrote, before, neither;
  const auto add = [](std::vector<std::filesystem::path>& names, const std::filesystem::path& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  for (std::size_t i = 0; i < record.set.size(); ++i) {
    const RecordedMember& member = record.set[i];
    for (const std::filesystem::path& name : {member.file, member.temporary, record.keptNew[i]})
      if (!name.empty() && Holds(name, member.fresh)) add(wrote, name);
    if (member.old)
      for (const std::filesystem::path& name : {member.file, member.kept, record.keptOld[i]})
        if (!name.empty() && Holds(name, *member.old)) add(before, name);
    struct stat st {};
    if (lstat(member.file.c_str(), &st) == 0 && !Holds(member.file, member.fresh) &&
        !(member.old && Holds(member.file, *member.old)))
      add(neither, member.file);
  }
  for (const auto* names : {&wrote, &before})
    for (const std::filesystem::path& name : *names) hidden = hidden || name.filename().string().rfind('.', 0) == 0;
  std::string words;
  const auto clause = [&](const std::string& text) { words += (words.empty() ? "" : "; ") + text; };
  if (!wrote.empty()) clause("what the interrupted save wrote is in " + Quoted(wrote));
  if (!before.empty()) clause("what the files held before it is in " + Quoted(before));
  if (!neither.empty()) clause(Quoted(neither) + (neither.size() == 1 ? " holds" : " hold") + " neither");
  return words;
}

// The hidden files of saves beside the set's files, for a record whose names are not known.
std::vector<std::filesystem::path> HiddenBeside(const std::vector<std::filesystem::path>& files,
                                                const std::filesystem::path& record) {
  std::set<std::filesystem::path> hidden;
  const auto look = [&](const std::filesystem::path& name) {
    const std::string start = NameBeside(name.filename().string(), "");
    std::error_code ec;
    for (std::filesystem::directory_iterator it(FolderOf(name), ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename().string().rfind(start, 0) == 0 && it->path() != record) hidden.insert(it->path());
  };
  for (const std::filesystem::path& file : files) {
    const std::filesystem::path name = std::filesystem::absolute(file);
    look(name);
    try {
      const std::filesystem::path led = FileLedTo(name, true);
      if (led != name) look(std::filesystem::absolute(led));
    } catch (...) {
      // A link not followed: only the files beside its name are told.
    }
  }
  return {hidden.begin(), hidden.end()};
}

// A record that is not acted on stops every read and save of the set until the user moves it
// aside: the words say which files hold which version, so that none is lost doing so.
[[noreturn]] void NotUnderstood(const std::vector<std::filesystem::path>& files, const std::filesystem::path& record,
                                const std::string& why, const Record* parsed = nullptr) {
  bool hiddenNamed = false;
  std::string versions = parsed ? VersionsWords(*parsed, hiddenNamed) : std::string();
  if (!parsed) {
    const std::vector<std::filesystem::path> hidden = HiddenBeside(files, record);
    if (!hidden.empty())
      versions = "the hidden " + std::string(hidden.size() == 1 ? "file " : "files ") + Quoted(hidden) +
                 " beside them may hold what the interrupted save wrote or what the files held before it";
    hiddenNamed = !hidden.empty();
  }
  Raise(75, "WriteFileAtomically",
        "Path/File access error: an interrupted save of '" + files.front().string() + "' left the record '" +
            record.string() + "', which cannot be understood (" + why +
            "); the record and the files are left as they are, and they are not saved while it is there" +
            (versions.empty() ? "" : "; " + versions) + "; to read the files as they are, " +
            (hiddenNamed ? "copy those you want to keep to names of your own, as a later save may remove the hidden "
                           "ones, then "
                         : "") +
            "move the record aside (to another folder or name)");
}

std::string ReadRecord(int fd, const std::vector<std::filesystem::path>& files, const std::filesystem::path& record) {
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailWithErrno(record, "cannot read the record of an interrupted save of '" + files.front().string() + "',", errno);
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kLongestRecord) NotUnderstood(files, record, "it is too long");
  }
}


// What a member's name holds now, by its bytes.
struct Found {
  bool there = false, isNew = false, isOld = false;
  // Neither version, where the save would have put one: another program's save since. A
  // folder or the like where the save found no old file is what it found there.
  bool third = false;
};

Found Look(const RecordedMember& member) {
  Found found;
  struct stat st {};
  if (lstat(member.file.c_str(), &st) != 0) return found;
  found.there = true;
  found.isNew = Holds(member.file, member.fresh);
  found.isOld = member.old && Holds(member.file, *member.old);
  found.third = !found.isNew && !found.isOld && (S_ISREG(st.st_mode) || member.old);
  return found;
}

bool OldKept(const RecordedMember& member) { return member.old && Holds(member.kept, *member.old); }

// A member the save wrote with the bytes it held: its old bytes are also in its temporary.
bool Unchanged(const RecordedMember& member) { return member.old && *member.old == member.fresh; }

bool OldOnHand(const RecordedMember& member) {
  return OldKept(member) || (Unchanged(member) && Holds(member.temporary, member.fresh));
}

// An empty name whose old bytes are on hand gets them back: where links are refused the save
// itself leaves the name empty for a moment, and cannot be told from a deletion.
void Restore(const RecordedMember& member) {
  if (!member.old || Look(member).there) return;
  const bool kept = OldKept(member);
  if (!kept && !(Unchanged(member) && Holds(member.temporary, member.fresh))) return;
  const std::filesystem::path& from = kept ? member.kept : member.temporary;
  if (!kept) ClearMark(member.temporary);
  if (!RenameOntoNothing(from, member.file, member.chosen, "cannot put back the file replaced by"))
    FailWithErrno(member.chosen, "cannot put back the file replaced by", EEXIST);
}

// Whether the old set may go back around what is there: every third version is of a member
// the save wrote unchanged (the old set and the new agree on it), every other member's old
// bytes are on hand, and no name holds new bytes the save never put there.
bool MayPutBackAround(const std::vector<RecordedMember>& set) {
  for (const RecordedMember& member : set) {
    const Found found = Look(member);
    if (found.third && !Unchanged(member)) return false;
    if (!found.third && member.old && !found.isOld && !OldOnHand(member)) return false;
    if (found.isNew && !found.isOld && Holds(member.temporary, member.fresh)) return false;
  }
  return true;
}

std::string Opening(const std::filesystem::path& first) {
  return "An interrupted save of '" + first.string() + "' and the files saved with it ";
}

Settled Keep(Record record, const std::filesystem::path& recordName, const std::filesystem::path& first,
             const std::string& why);
Settled PutBackAround(Record record, const std::filesystem::path& recordName, const std::filesystem::path& first);

// Every new file was put in place: the save is done, only its kept old files go. A member
// another program has saved since keeps that program's file. Where another program has put
// a member's old file back, the kept old files are the only whole old set: it goes back
// around that file while every other old file is still there, else they are kept beside.
Settled Finish(const Record& record, const std::filesystem::path& recordName, const std::filesystem::path& first) {
  const std::vector<RecordedMember>& set = record.set;
  // What the save wrote unchanged is what was saved as much as what was there before.
  for (const RecordedMember& member : set)
    if (Unchanged(member)) Restore(member);
  std::vector<std::filesystem::path> since, before, gone;
  bool allOld = true;
  for (const RecordedMember& member : set) {
    const Found found = Look(member);
    if (found.third) since.push_back(member.chosen);
    else if (found.isOld && !found.isNew) before.push_back(member.chosen);
    else if (!found.there) gone.push_back(member.chosen);
    if (!(member.old ? found.isOld : !found.isNew && !found.third)) allOld = false;
  }
  // Every member old again: a read killed as it put the old set back (below, as before).
  if (!(allOld && since.empty()) && !before.empty()) {
    if (MayPutBackAround(set)) return PutBackAround(record, recordName, first);
    const bool one = before.size() == 1;
    return Keep(record, recordName, first,
                Quoted(before) + (one ? " holds" : " hold") + " again what " + (one ? "it" : "they") +
                    " held before it" + (since.empty() ? "" : ", and another program has saved " + Quoted(since) + " since"));
  }
  // A kept old file is the last copy of its bytes while its member's name holds nothing.
  for (const RecordedMember& member : set)
    if (OldKept(member) && !Look(member).there)
      return Keep(record, recordName, first, Quoted({member.chosen}) + " holds nothing now");
  for (const RecordedMember& member : set)
    if (OldKept(member)) RemoveName(member.kept, member.chosen);
  FlushFolders(set, recordName);
  // A read killed as it put the old set back leaves every new file taken away.
  if (allOld && since.empty()) return {InterruptedSave::Undone, Opening(first) + "was undone: they hold what they held before it."};
  std::string words = Opening(first) + "was finished: they hold what was saved";
  if (!since.empty()) words += ", but for " + Quoted(since) + ", which another program has saved since";
  if (!gone.empty()) words += std::string(since.empty() ? ", but for " : ", and ") + Quoted(gone) + ", which " +
                              (gone.size() == 1 ? "holds" : "hold") + " nothing now";
  return {InterruptedSave::Finished, words + "."};
}

// Not every new file was put in place, and every old one is still there: the old set goes
// back. The old files are put back before any temporary goes, so that a read killed part
// way still finds a save not done, and undoes it.
Settled Undo(const std::vector<RecordedMember>& set, const std::filesystem::path& record,
             const std::filesystem::path& first) {
  for (auto member = set.rbegin(); member != set.rend(); ++member) {
    if (member->old) {
      if (!Holds(member->file, *member->old) && OldKept(*member))
        RenameTo(member->kept, member->file, member->chosen, "cannot put back the file replaced by");
    } else if (Holds(member->file, member->fresh)) {
      RemoveName(member->file, member->chosen);
    }
  }
  // Last, so that a read killed before it still finds a temporary and undoes the rest.
  for (const RecordedMember& member : set) Restore(member);
  for (const RecordedMember& member : set)
    if (Holds(member.temporary, member.fresh)) RemoveName(member.temporary, member.chosen);
  for (const RecordedMember& member : set)
    if (OldKept(member)) RemoveName(member.kept, member.chosen);
  FlushFolders(set, record);
  return {InterruptedSave::Undone, Opening(first) + "was undone: they hold what they held before it."};
}

// A name for a file kept beside `file`: "<file><what>", or with a number where that is taken.
std::filesystem::path FreeName(const std::filesystem::path& file, const std::string& what,
                               const std::vector<std::filesystem::path>& taken) {
  for (unsigned n = 0;; ++n) {
    std::filesystem::path name = KeptNameBeside(file, what, n);
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0 && errno == ENOENT && std::find(taken.begin(), taken.end(), name) == taken.end())
      return name;
  }
}

// The record with the names files are to be kept under, put in place before any file is
// moved, so that a read killed part way keeps them under the same names. Its temporary, held
// by the caller until the set is settled, stays locked.
std::unique_ptr<Member> Rewrite(const Record& record, const std::filesystem::path& recordName,
                                const std::filesystem::path& first) {
  auto rewritten = std::make_unique<Member>();
  rewritten->chosen = rewritten->file = recordName;
  Prepare(*rewritten, TextOf(record), true, kLoneTemporary);
  RenameTo(rewritten->temporary.name, recordName, first, "cannot keep the record of a save of");
  rewritten->temporary.name.clear();
  return rewritten;
}

// Moves `from` to the kept name `to`, never over anything there.
void KeepAs(const std::filesystem::path& from, const std::filesystem::path& to, const RecordedMember& member,
            const std::string& what) {
  if (!RenameOntoNothing(from, to, member.chosen, "cannot keep the " + what + " of"))
    FailWithErrno(member.chosen, "cannot keep the " + what + " as '" + to.string() + "' of", EEXIST);
}

// The stopped save's new file of a member that is still in its temporary, kept.
void KeepTemporary(const RecordedMember& member, const std::filesystem::path& keptNew) {
  if (keptNew.empty() || !Holds(member.temporary, member.fresh)) return;
  ClearMark(member.temporary);
  KeepAs(member.temporary, keptNew, member, "new file");
}

// The names of the files kept beside the set, among those the record gives, that hold them.
void KeptNames(const Record& record, std::vector<std::filesystem::path>& keptNew,
               std::vector<std::filesystem::path>& keptOld) {
  for (std::size_t i = 0; i < record.set.size(); ++i) {
    const RecordedMember& member = record.set[i];
    if (!record.keptNew[i].empty() && Holds(record.keptNew[i], member.fresh)) keptNew.push_back(record.keptNew[i]);
    if (!record.keptOld[i].empty() && member.old && Holds(record.keptOld[i], *member.old))
      keptOld.push_back(record.keptOld[i]);
  }
}

// Neither way leads to a whole set without writing over a file another program saved, or
// an old file is gone: every file stays as it is, and the stopped save's new files and the
// old files no name holds any more are kept beside their members under names that are
// written into the record first, so a read killed part way keeps them under the same names.
Settled Keep(Record record, const std::filesystem::path& recordName, const std::filesystem::path& first,
             const std::string& why) {
  const std::vector<RecordedMember>& set = record.set;
  std::unique_ptr<Member> rewritten;
  if (record.mode != Mode::Keeping) {
    std::vector<std::filesystem::path> taken;
    record.keptNew.assign(set.size(), {});
    record.keptOld.assign(set.size(), {});
    for (std::size_t i = 0; i < set.size(); ++i) {
      const RecordedMember& member = set[i];
      if (Holds(member.temporary, member.fresh)) taken.push_back(record.keptNew[i] = FreeName(member.file, ".unsaved", taken));
      if (OldKept(member) && !Holds(member.file, *member.old))
        taken.push_back(record.keptOld[i] = FreeName(member.file, ".old", taken));
    }
    record.mode = Mode::Keeping;
    rewritten = Rewrite(record, recordName, first);
  }
  for (std::size_t i = 0; i < set.size(); ++i) {
    const RecordedMember& member = set[i];
    KeepTemporary(member, record.keptNew[i]);
    if (OldKept(member)) {
      if (Holds(member.file, *member.old)) RemoveName(member.kept, member.chosen);
      else if (!record.keptOld[i].empty()) KeepAs(member.kept, record.keptOld[i], member, "old file");
    }
  }
  std::vector<std::filesystem::path> keptNew, keptOld;
  KeptNames(record, keptNew, keptOld);
  FlushFolders(set, recordName);
  std::string words = Opening(first) + "was neither finished nor put back" + (why.empty() ? "" : ", as " + why) +
                      ": the files are left as they are";
  if (!keptNew.empty()) words += "; what the interrupted save wrote is kept in " + Quoted(keptNew);
  if (!keptOld.empty()) words += "; what they held before it is kept in " + Quoted(keptOld);
  return {InterruptedSave::Kept, words + "."};
}

// Not every new file was put in place, another program has saved since only members the
// stopped save left as they were, and every other member's old file is still there: those
// others go back to what they held, the third versions stay, and the stopped save's new
// files, and the old files of the members another program saved, are kept beside them, so
// that the set is one whole version and every other is whole beside it. A new file already
// renamed in is taken aside before its old file goes back over its name; the names are
// written into the record first. Also where every new file was put in place and another
// program has put an old file back (no third version then).
Settled PutBackAround(Record record, const std::filesystem::path& recordName, const std::filesystem::path& first) {
  const std::vector<RecordedMember>& set = record.set;
  std::unique_ptr<Member> rewritten;
  if (record.mode != Mode::PuttingBack) {
    std::vector<std::filesystem::path> taken;
    record.keptNew.assign(set.size(), {});
    record.keptOld.assign(set.size(), {});
    for (std::size_t i = 0; i < set.size(); ++i) {
      const RecordedMember& member = set[i];
      const Found found = Look(member);
      const bool restored = !found.there && !OldKept(member) && OldOnHand(member);
      if (!restored && (Holds(member.temporary, member.fresh) || (!found.third && found.isNew && !found.isOld)))
        taken.push_back(record.keptNew[i] = FreeName(member.file, ".unsaved", taken));
      if (found.third && OldKept(member)) taken.push_back(record.keptOld[i] = FreeName(member.file, ".old", taken));
    }
    record.mode = Mode::PuttingBack;
    rewritten = Rewrite(record, recordName, first);
  }
  std::vector<std::filesystem::path> since;
  for (std::size_t i = 0; i < set.size(); ++i) {
    const RecordedMember& member = set[i];
    KeepTemporary(member, record.keptNew[i]);
    const Found found = Look(member);
    if (found.third) {
      since.push_back(member.chosen);
      if (OldKept(member) && !record.keptOld[i].empty()) KeepAs(member.kept, record.keptOld[i], member, "old file");
      continue;
    }
    if (found.isNew && !found.isOld && !record.keptNew[i].empty()) KeepAs(member.file, record.keptNew[i], member, "new file");
    if (!member.old) continue;
    if (record.keptNew[i].empty()) Restore(member);
    if (!Holds(member.file, *member.old) && OldKept(member) &&
        !RenameOntoNothing(member.kept, member.file, member.chosen, "cannot put back the file replaced by"))
      FailWithErrno(member.chosen, "cannot put back the file replaced by", EEXIST);
    if (Holds(member.file, *member.old) && OldKept(member)) RemoveName(member.kept, member.chosen);
  }
  std::vector<std::filesystem::path> keptNew, keptOld;
  KeptNames(record, keptNew, keptOld);
  FlushFolders(set, recordName);
  const bool one = since.size() == 1;
  // No third version: another program put an old file back after every new one was in place.
  std::string words = since.empty() ? Opening(first) + "was put back, as another program has put back what one of "
                                                       "them held before it: they hold what they held before it"
                                    : Opening(first) + "was put back around " + Quoted(since) +
                                          ", which another program has saved since: " + (one ? "it is" : "they are") +
                                          " left as that program saved " + (one ? "it" : "them") +
                                          ", and the other files hold what they held before the interrupted save";
  if (!keptNew.empty()) words += "; what the interrupted save wrote is kept in " + Quoted(keptNew);
  if (!keptOld.empty()) words += "; what " + Quoted(since) + " held before it is kept in " + Quoted(keptOld);
  return {InterruptedSave::Kept, words + "."};
}

Settled Act(const Record& record, const std::filesystem::path& recordName, const std::filesystem::path& first) {
  const std::vector<RecordedMember>& set = record.set;
  if (record.mode == Mode::Keeping) return Keep(record, recordName, first, {});
  if (record.mode == Mode::PuttingBack) return PutBackAround(record, recordName, first);
  const bool allPlaced = std::none_of(set.begin(), set.end(), [](const RecordedMember& member) {
    return Holds(member.temporary, member.fresh);
  });
  if (allPlaced) return Finish(record, recordName, first);
  std::vector<std::filesystem::path> since, lost;
  // Files are known by their bytes only: another program's file that holds a new file's bytes
  // cannot be told from the one the stopped save renamed in (see MayPutBackAround).
  for (const RecordedMember& member : set) {
    const Found found = Look(member);
    if (found.third) since.push_back(member.chosen);
    else if (member.old && !found.isOld && !OldOnHand(member)) lost.push_back(member.chosen);
  }
  if (since.empty() && lost.empty()) return Undo(set, recordName, first);
  if (MayPutBackAround(set)) return PutBackAround(record, recordName, first);
  std::string why;
  if (!since.empty()) why = Quoted(since) + (since.size() == 1 ? " holds" : " hold") + " what another program has saved since";
  if (!lost.empty())
    why += (why.empty() ? "" : ", and ") + std::string("what ") + Quoted(lost) + " held before it is no longer there";
  return Keep(record, recordName, first, why);
}

// The user is told before the record goes, so that a read killed in between tells again.
Settled SettleRecord(const Record& record, const std::filesystem::path& recordName, const std::filesystem::path& first,
                     const std::function<void(const Settled&)>& tell) {
  const Settled settled = Act(record, recordName, first);
  if (tell) tell(settled);
  RemoveRecord(recordName, first);
  return settled;
}

std::mutex& ToldLock() {
  static std::mutex lock;
  return lock;
}

// Records already told of in this session, so that a read at every start of a window tells
// of one that is not the user's once.
bool FirstTold(const std::string& key) {
  static std::set<std::string> told;
  const std::lock_guard<std::mutex> hold(ToldLock());
  return told.insert(key).second;
}

std::string Owner(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "is a symbolic link, not a file a save made";
  if (!S_ISREG(st.st_mode)) return std::string("is ") + KindOfFile(st.st_mode) + ", not a file a save made";
  return "is not a file of yours (it belongs to user " + std::to_string(st.st_uid) + ")";
}
}  // namespace

namespace {
// The digest of an open file read to its end; nothing where it cannot be read or grows past
// `most` bytes.
std::optional<Digest> DigestOfFile(int fd, std::uint64_t most) {
  sha256_ctx hash{};
  sha256_init(&hash);
  char buffer[1 << 16];
  Digest digest;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    digest.size += static_cast<std::uint64_t>(n);
    if (digest.size > most) return std::nullopt;
    sha256_update(&hash, static_cast<std::size_t>(n), reinterpret_cast<const std::uint8_t*>(buffer));
  }
  sha256_digest(&hash, digest.sha256.size(), digest.sha256.data());
  return digest;
}
}  // namespace

std::string LeftWords(const std::filesystem::path& record, const std::filesystem::path& first, const struct stat& st) {
  return "'" + record.string() + "', beside '" + first.string() + "', " + Owner(st) +
         ": it is left as it is, the files are read as they are, and none of them can be saved while it is there";
}

RecordFound FinishAndTell(const std::vector<std::filesystem::path>& files) {
  RecordFound found = FinishSet(files);
  if (found.outcome == InterruptedSave::Left && FirstTold(found.record)) {
    std::string sentence = found.words + ".";
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    TellFileNotice(sentence);
  }
  return found;
}

Digest DigestOf(std::string_view bytes) {
  Digest digest;
  digest.size = bytes.size();
  sha256_ctx hash{};
  sha256_init(&hash);
  sha256_update(&hash, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  sha256_digest(&hash, digest.sha256.size(), digest.sha256.data());
  return digest;
}

bool Holds(const std::filesystem::path& name, const Digest& digest) {
  struct stat st {};
  if (lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != digest.size)
    return false;
  const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const auto found = DigestOfFile(fd, digest.size);
  close(fd);
  return found == digest;
}

std::filesystem::path RecordOf(const std::filesystem::path& first) {
  const std::filesystem::path absolute = std::filesystem::absolute(first);
  return FolderOf(absolute) / NameBeside(absolute.filename().string(), "set-record");
}

RecordedMember Recorded(const Member& member, std::string_view content) {
  RecordedMember recorded;
  recorded.chosen = std::filesystem::absolute(member.chosen);
  recorded.file = std::filesystem::absolute(member.file);
  recorded.temporary = std::filesystem::absolute(member.temporary.name);
  recorded.fresh = DigestOf(content);
  // Only a regular file is kept; anything else under the name is left to the rename to refuse.
  struct stat st {};
  if (lstat(recorded.file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return recorded;
  const int fd = open(recorded.file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) FailWithErrno(member.chosen, "cannot read the file to be replaced,", errno);
  recorded.old = DigestOfFile(fd, UINT64_MAX);
  const int err = errno;
  close(fd);
  // An old file the record cannot know by its bytes could not be told from another program's.
  if (!recorded.old) FailWithErrno(member.chosen, "cannot read the file to be replaced,", err);
  recorded.kept = KeptNameFor(recorded.file, recorded.temporary);
  return recorded;
}

std::string RecordText(const std::vector<RecordedMember>& set) {
  Record record;
  record.set = set;
  return TextOf(record);
}

bool PlaceRecord(Temporary& record, const std::filesystem::path& name, const std::filesystem::path& about) {
  // A record copied under its name is held as its temporary was, so no other save acts on it.
  int copy = -1;
  if (!RenameOntoNothing(record.name, name, about, "cannot keep the record of a save of", &copy)) return false;
  if (copy >= 0) {
    close(record.fd);
    record.fd = copy;
  }
  record.name.clear();
  return true;
}

void RemoveRecord(const std::filesystem::path& record, const std::filesystem::path& about) {
  RemoveName(record, about);
  FlushFolder(FolderOf(record), about);
}

void PlaceMember(const RecordedMember& member) {
  if (member.old) KeepOld(member);
  ClearMark(member.temporary);
  RenameTo(member.temporary, member.file, member.chosen, "cannot replace");
}

void RemoveKept(const RecordedMember& member) { RemoveName(member.kept, member.chosen); }

void FlushFolders(const std::vector<RecordedMember>& set, const std::filesystem::path& record) {
  std::set<std::filesystem::path> folders = {FolderOf(record)};
  for (const RecordedMember& member : set) folders.insert(FolderOf(member.file));
  for (const std::filesystem::path& folder : folders) FlushFolder(folder, set.front().chosen);
}

Settled Settle(const std::vector<RecordedMember>& set, const std::filesystem::path& record,
               const std::filesystem::path& first, const std::function<void(const Settled&)>& tell) {
  Record whole;
  whole.set = set;
  return SettleRecord(whole, record, first, tell);
}

RecordFound FinishSet(const std::vector<std::filesystem::path>& files) {
  const std::filesystem::path& first = files.front();
  const std::filesystem::path record = RecordOf(first);
  int links = 0;
  CheckFolderLinks(first, record, links);
  const auto deadline = std::chrono::steady_clock::now() + kRecordWait;
  for (;;) {
    // Whose it is is asked before anything waits on it: another user's file at the name,
    // locked or not, holds no read.
    struct stat named {};
    if (lstat(record.c_str(), &named) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return {};  // no record, or no folder
      NotUnderstood(files, record, std::strerror(errno));
    }
    const std::string key = record.string() + " " + std::to_string(named.st_dev) + " " + std::to_string(named.st_ino) +
                            " " + std::to_string(named.st_uid) + " " + std::to_string(named.st_ctim.tv_sec) + "." +
                            std::to_string(named.st_ctim.tv_nsec);
    if (!S_ISREG(named.st_mode) || named.st_uid != geteuid()) return {InterruptedSave::Left, LeftWords(record, first, named), key};
    HeldRecord held;
    held.fd = open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (held.fd < 0) {
      if (errno == ENOENT) continue;  // finished meanwhile
      NotUnderstood(files, record, std::strerror(errno));
    }
    struct stat st {};
    if (fstat(held.fd, &st) != 0 || !SameFile(st, named)) continue;
    for (;;) {
      if (flock(held.fd, LOCK_EX | LOCK_NB) == 0) break;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK)
        FailWithErrno(record, "cannot lock the record of an interrupted save of '" + first.string() + "',", errno);
      if (std::chrono::steady_clock::now() >= deadline)
        return {InterruptedSave::Left, "a save of '" + first.string() + "' and the files saved with it is under way in "
                                       "another program, or stopped there without ending: its record '" + record.string() +
                                       "' is held, the files are read as they are, and they are not saved while it is",
                key};
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (lstat(record.c_str(), &named) != 0 || !SameFile(st, named)) continue;  // finished by the time it was ours
    std::string why;
    std::filesystem::path writtenIn;
    const auto found = ParseRecord(ReadRecord(held.fd, files, record), FolderOf(record), why, writtenIn);
    if (!found) NotUnderstood(files, record, why);
    why = Mismatch(*found, std::filesystem::absolute(first));
    if (!why.empty() && !writtenIn.empty() && writtenIn != FolderOf(record))
      why += ", and it was written when the files were in '" + writtenIn.string() + "'";
    if (!why.empty()) NotUnderstood(files, record, why, &*found);
    const Settled settled =
        SettleRecord(*found, record, first, [](const Settled& settled) { TellFileNotice(settled.words); });
    return {settled.outcome, settled.words, {}};
  }
}

}  // namespace FileSaving

InterruptedSave FinishInterruptedSave(const std::vector<std::filesystem::path>& files) {
  return files.empty() ? InterruptedSave::None : FileSaving::FinishAndTell(files).outcome;
}

std::optional<std::string> InterruptedSaveFound(const std::vector<std::filesystem::path>& files) {
  if (files.empty()) return std::nullopt;
  const std::filesystem::path first = std::filesystem::absolute(files.front());
  const std::filesystem::path record = FileSaving::RecordOf(first);
  struct stat named {};
  if (lstat(record.c_str(), &named) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    return "'" + record.string() + "', beside '" + first.string() + "', cannot be looked at (" + std::strerror(errno) +
           "): the files are read as they are.";
  }
  if (!S_ISREG(named.st_mode) || named.st_uid != geteuid())
    return FileSaving::LeftWords(record, first, named) + ".";
  return "An interrupted save of '" + first.string() + "' and the files saved with it left its record '" +
         record.string() + "': the files are read as they are, and the next save of them finishes or undoes it.";
}

}  // namespace Platform
