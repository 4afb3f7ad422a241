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

// The digest of an open file read to its end (defined below).
std::optional<Digest> DigestOfFile(int fd, std::uint64_t most);

// What a member's name holds now, by its bytes.
enum class AtName {
  Nothing,
  Old,    // what it held before the save
  New,    // what the save wrote
  Same,   // both: the save wrote it unchanged
  Third,  // neither, where the save would have put one: another program's save since
  Found,  // something not a file where the save found no old file: what it found there
};

// A member as the read finds it, each of its files looked at once. The actions below keep
// it up to date as they move files, so that nothing is read twice.
struct Seen {
  AtName name = AtName::Nothing;
  bool temporary = false;  // its temporary holds the new bytes
  bool kept = false;       // its kept name holds the old bytes
  bool keptNew = false, keptOld = false;  // the names a read keeps them under hold them
  bool HoldsOld() const { return name == AtName::Old || name == AtName::Same; }
};

AtName NameNow(const RecordedMember& member) {
  struct stat st {};
  if (lstat(member.file.c_str(), &st) != 0) return AtName::Nothing;
  std::optional<Digest> digest;
  if (S_ISREG(st.st_mode)) {
    const int fd = open(member.file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      digest = DigestOfFile(fd, std::max(member.fresh.size, member.old ? member.old->size : 0));
      close(fd);
    }
  }
  const bool isNew = digest == member.fresh, isOld = member.old && digest == *member.old;
  if (isNew && isOld) return AtName::Same;
  if (isNew) return AtName::New;
  if (isOld) return AtName::Old;
  return S_ISREG(st.st_mode) || member.old ? AtName::Third : AtName::Found;
}

Seen Look(const RecordedMember& member, const std::filesystem::path& keptNew, const std::filesystem::path& keptOld) {
  Seen seen;
  seen.name = NameNow(member);
  seen.temporary = Holds(member.temporary, member.fresh);
  seen.kept = member.old && Holds(member.kept, *member.old);
  seen.keptNew = !keptNew.empty() && Holds(keptNew, member.fresh);
  seen.keptOld = !keptOld.empty() && member.old && Holds(keptOld, *member.old);
  return seen;
}

// A member the save wrote with the bytes it held: its old bytes are also in its temporary.
bool Unchanged(const RecordedMember& member) { return member.old && *member.old == member.fresh; }

bool OldOnHand(const RecordedMember& member, const Seen& seen) {
  return seen.kept || (Unchanged(member) && seen.temporary);
}

// An empty name whose old bytes are on hand gets them back: where links are refused the save
// itself leaves the name empty for a moment, and cannot be told from a deletion.
void Restore(const RecordedMember& member, Seen& seen) {
  if (!member.old || seen.name != AtName::Nothing || !OldOnHand(member, seen)) return;
  if (!seen.kept) ClearMark(member.temporary);
  if (!RenameOntoNothing(seen.kept ? member.kept : member.temporary, member.file, member.chosen,
                         "cannot put back the file replaced by"))
    FailWithErrno(member.chosen, "cannot put back the file replaced by", EEXIST);
  (seen.kept ? seen.kept : seen.temporary) = false;
  seen.name = Unchanged(member) ? AtName::Same : AtName::Old;
}

std::string Opening(const std::filesystem::path& first) {
  return "An interrupted save of '" + first.string() + "' and the files saved with it ";
}

// The set as the read finds it, member by member, in the few facts the rule asks.
struct Tally {
  bool pending = false;       // a new file is still in its temporary: not every one was put in place
  bool allOld = true;         // every member holds what it held before
  std::vector<std::filesystem::path> since;  // hold another program's file
  bool sinceChanged = false;  // one of them a member the save changed (the versions disagree there)
  std::vector<std::filesystem::path> lost;   // their old bytes are nowhere
  std::vector<std::filesystem::path> back;   // changed, and holding their old file again
  std::vector<std::filesystem::path> gone;   // hold nothing
  std::vector<std::filesystem::path> emptied;  // hold nothing while their kept old file is there
  bool newTwice = false;      // a name holds new bytes the save never put there (its temporary still does)
  bool MayPutBackAround() const { return !sinceChanged && lost.empty() && !newTwice; }
};

Tally TallyOf(const std::vector<RecordedMember>& set, const std::vector<Seen>& seen) {
  Tally tally;
  for (std::size_t i = 0; i < set.size(); ++i) {
    const RecordedMember& member = set[i];
    const Seen& s = seen[i];
    tally.pending = tally.pending || s.temporary;
    if (member.old ? !s.HoldsOld() : s.name == AtName::New || s.name == AtName::Third) tally.allOld = false;
    if (s.name == AtName::Third) {
      tally.since.push_back(member.chosen);
      tally.sinceChanged = tally.sinceChanged || !Unchanged(member);
    } else if (member.old && !s.HoldsOld() && !OldOnHand(member, s)) {
      tally.lost.push_back(member.chosen);
    }
    if (s.name == AtName::Old) tally.back.push_back(member.chosen);
    if (s.name == AtName::Nothing) tally.gone.push_back(member.chosen);
    if (s.name == AtName::Nothing && s.kept) tally.emptied.push_back(member.chosen);
    tally.newTwice = tally.newTwice || (s.name == AtName::New && s.temporary);
  }
  return tally;
}

// What the read does with the set.
enum class Outcome {
  Finish,         // the new set stays, the kept old files go
  Undo,           // the old files go back, the new ones go
  Undone,         // every old file is back already: what is left of the save goes
  PutBackAround,  // the old set goes back around what another program saved; the save's kept beside
  Keep,           // every file stays as it is; the save's kept beside
};
enum class Why { None, Since, Back, Emptied };

// The rule, whole: the first row that fits the set as it is found. A row asks whether a new
// file is still in its temporary, whether some member holds another program's file or has
// lost its old bytes, whether one the save changed holds its old file again, and whether the
// old set may go back around what is there.
enum class Need { No, Yes, Any };
struct Row {
  Need resumedKeeping, resumedPuttingBack, pending, allOldNoneSince, sinceOrLost, back, mayPutBack, emptied;
  Outcome outcome;
  Why why;
};
constexpr Need N = Need::No, Y = Need::Yes, A = Need::Any;
constexpr Row kRule[] = {
    // keeping  putting  pending  all old  since     back  may put   emptied
    //  (a read killed part way)           or lost         back
    {Y, A, A, A, A, A, A, A, Outcome::Keep, Why::None},
    {N, Y, A, A, A, A, A, A, Outcome::PutBackAround, Why::None},
    // Every new file was put in place.
    {N, N, N, Y, A, A, A, A, Outcome::Undone, Why::None},
    {N, N, N, A, A, Y, Y, A, Outcome::PutBackAround, Why::None},
    {N, N, N, A, A, Y, N, A, Outcome::Keep, Why::Back},
    {N, N, N, A, A, N, A, Y, Outcome::Keep, Why::Emptied},
    {N, N, N, A, A, N, A, N, Outcome::Finish, Why::None},
    // Not every new file was put in place.
    {N, N, Y, A, N, A, A, A, Outcome::Undo, Why::None},
    {N, N, Y, A, Y, A, Y, A, Outcome::PutBackAround, Why::None},
    {N, N, Y, A, Y, A, N, A, Outcome::Keep, Why::Since},
};

const Row* Choose(Mode mode, const Tally& tally) {
  const auto fits = [](Need need, bool value) { return need == Need::Any || (need == Need::Yes) == value; };
  for (const Row& row : kRule)
    if (fits(row.resumedKeeping, mode == Mode::Keeping) && fits(row.resumedPuttingBack, mode == Mode::PuttingBack) &&
        fits(row.pending, tally.pending) && fits(row.allOldNoneSince, tally.allOld && tally.since.empty()) &&
        fits(row.sinceOrLost, !tally.since.empty() || !tally.lost.empty()) && fits(row.back, !tally.back.empty()) &&
        fits(row.mayPutBack, tally.MayPutBackAround()) && fits(row.emptied, !tally.emptied.empty()))
      return &row;
  return nullptr;
}

std::string WhyKept(Why why, const Tally& tally) {
  const auto holds = [](const std::vector<std::filesystem::path>& names) {
    return Quoted(names) + (names.size() == 1 ? " holds" : " hold");
  };
  switch (why) {
    case Why::None: return {};
    case Why::Since: {
      std::string text;
      if (!tally.since.empty()) text = holds(tally.since) + " what another program has saved since";
      if (!tally.lost.empty())
        text += (text.empty() ? "" : ", and ") + std::string("what ") + Quoted(tally.lost) +
                " held before it is no longer there";
      return text;
    }
    case Why::Back:
      return holds(tally.back) + " again what " + (tally.back.size() == 1 ? "it" : "they") + " held before it" +
             (tally.since.empty() ? "" : ", and another program has saved " + Quoted(tally.since) + " since");
    case Why::Emptied: return Quoted({tally.emptied.front()}) + " holds nothing now";
  }
  return {};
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

// Chooses the names the files of the members `keepNew` and `keepOld` pick are kept under and
// writes them into the record, once: a read that goes on after a killed one uses those the
// record has. Gives the record's temporary, to be held until the set is settled.
std::unique_ptr<Member> NameWhatIsKept(Record& record, Mode mode, const std::function<bool(std::size_t)>& keepNew,
                                       const std::function<bool(std::size_t)>& keepOld,
                                       const std::filesystem::path& recordName, const std::filesystem::path& first) {
  if (record.mode == mode) return nullptr;
  std::vector<std::filesystem::path> taken;
  record.keptNew.assign(record.set.size(), {});
  record.keptOld.assign(record.set.size(), {});
  for (std::size_t i = 0; i < record.set.size(); ++i) {
    const std::filesystem::path& file = record.set[i].file;
    if (keepNew(i)) taken.push_back(record.keptNew[i] = FreeName(file, ".unsaved", taken));
    if (keepOld(i)) taken.push_back(record.keptOld[i] = FreeName(file, ".old", taken));
  }
  record.mode = mode;
  return Rewrite(record, recordName, first);
}

// The stopped save's new file of a member that is still in its temporary, kept.
void KeepTemporary(const RecordedMember& member, const std::filesystem::path& keptNew, Seen& seen) {
  if (keptNew.empty() || !seen.temporary) return;
  ClearMark(member.temporary);
  KeepAs(member.temporary, keptNew, member, "new file");
  seen.temporary = false;
  seen.keptNew = true;
}

void KeepOldAside(const RecordedMember& member, const std::filesystem::path& keptOld, Seen& seen) {
  if (keptOld.empty() || !seen.kept) return;
  KeepAs(member.kept, keptOld, member, "old file");
  seen.kept = false;
  seen.keptOld = true;
}

void RemoveKeptOld(const RecordedMember& member, Seen& seen) {
  if (!seen.kept) return;
  RemoveName(member.kept, member.chosen);
  seen.kept = false;
}

// The words for what is kept beside the set. What the save wrote is offered as a whole set
// only where every member's new bytes are on disk (beside it, or in place); else the words say
// which part is kept, and that the rest is gone: part of a set put back pairs, say, one
// location's record with another's point.
std::string KeptWords(const Record& record, const std::vector<Seen>& seen, const std::string& heldBefore) {
  std::vector<std::filesystem::path> keptNew, keptOld, wrote, goneFor;
  for (std::size_t i = 0; i < record.set.size(); ++i) {
    const RecordedMember& member = record.set[i];
    const Seen& s = seen[i];
    if (s.keptNew) keptNew.push_back(record.keptNew[i]);
    if (s.keptOld) keptOld.push_back(record.keptOld[i]);
    const std::filesystem::path where = s.keptNew                                         ? record.keptNew[i]
                                        : s.name == AtName::New || s.name == AtName::Same ? member.chosen
                                        : Unchanged(member) && s.keptOld                  ? record.keptOld[i]
                                                                                          : std::filesystem::path();
    if (where.empty()) goneFor.push_back(member.chosen);
    if (!where.empty() && std::find(wrote.begin(), wrote.end(), where) == wrote.end()) wrote.push_back(where);
  }
  std::string words;
  if (!keptNew.empty())
    words += goneFor.empty() ? "; what the interrupted save wrote is kept in " + Quoted(wrote)
                             : "; part of what the interrupted save wrote is kept in " + Quoted(wrote) +
                                   ", but what it wrote for " + Quoted(goneFor) + " is gone: it is not a whole set";
  if (!keptOld.empty()) words += "; what " + heldBefore + " held before it is kept in " + Quoted(keptOld);
  return words;
}

// Every new file was put in place: the save is done, only its kept old files go. A member
// another program has saved since keeps that program's file.
Settled Finish(const Record& record, std::vector<Seen>& seen, const Tally& tally, const std::filesystem::path& recordName,
               const std::filesystem::path& first) {
  for (std::size_t i = 0; i < record.set.size(); ++i) RemoveKeptOld(record.set[i], seen[i]);
  FlushFolders(record.set, recordName);
  std::string words = Opening(first) + "was finished: they hold what was saved";
  if (!tally.since.empty()) words += ", but for " + Quoted(tally.since) + ", which another program has saved since";
  if (!tally.gone.empty())
    words += std::string(tally.since.empty() ? ", but for " : ", and ") + Quoted(tally.gone) + ", which " +
             (tally.gone.size() == 1 ? "holds" : "hold") + " nothing now";
  return {InterruptedSave::Finished, words + "."};
}

// Every old file is in place again (a read killed as it put the old set back): what is left
// of the save goes.
Settled Undone(const Record& record, std::vector<Seen>& seen, const std::filesystem::path& recordName,
               const std::filesystem::path& first) {
  for (std::size_t i = 0; i < record.set.size(); ++i) RemoveKeptOld(record.set[i], seen[i]);
  FlushFolders(record.set, recordName);
  return {InterruptedSave::Undone, Opening(first) + "was undone: they hold what they held before it."};
}

// Not every new file was put in place, and every old one is still there: the old set goes
// back. The old files are put back before any temporary goes, so that a read killed part
// way still finds a save not done, and undoes it.
Settled Undo(const Record& record, std::vector<Seen>& seen, const std::filesystem::path& recordName,
             const std::filesystem::path& first) {
  const std::vector<RecordedMember>& set = record.set;
  for (std::size_t i = set.size(); i-- > 0;) {
    const RecordedMember& member = set[i];
    if (member.old && !seen[i].HoldsOld() && seen[i].kept) {
      RenameTo(member.kept, member.file, member.chosen, "cannot put back the file replaced by");
      seen[i].kept = false;
      seen[i].name = AtName::Old;
    } else if (!member.old && seen[i].name == AtName::New) {
      RemoveName(member.file, member.chosen);
      seen[i].name = AtName::Nothing;
    }
  }
  // Last, so that a read killed before it still finds a temporary and undoes the rest.
  for (std::size_t i = 0; i < set.size(); ++i) Restore(set[i], seen[i]);
  for (std::size_t i = 0; i < set.size(); ++i)
    if (seen[i].temporary) RemoveName(set[i].temporary, set[i].chosen);
  return Undone(record, seen, recordName, first);
}

// Every file stays as it is, and the stopped save's new files and the old files no name
// holds any more are kept beside their members.
Settled Keep(Record record, std::vector<Seen>& seen, const std::string& why, const std::filesystem::path& recordName,
             const std::filesystem::path& first) {
  const std::vector<RecordedMember>& set = record.set;
  const auto rewritten = NameWhatIsKept(
      record, Mode::Keeping, [&](std::size_t i) { return seen[i].temporary; },
      [&](std::size_t i) { return seen[i].kept && !seen[i].HoldsOld(); }, recordName, first);
  for (std::size_t i = 0; i < set.size(); ++i) {
    KeepTemporary(set[i], record.keptNew[i], seen[i]);
    if (seen[i].HoldsOld()) RemoveKeptOld(set[i], seen[i]);
    else KeepOldAside(set[i], record.keptOld[i], seen[i]);
  }
  FlushFolders(set, recordName);
  return {InterruptedSave::Kept, Opening(first) + "was neither finished nor put back" + (why.empty() ? "" : ", as " + why) +
                                     ": the files are left as they are" + KeptWords(record, seen, "they") + "."};
}

// Another program has saved since only members the stopped save left as they were, and every
// other member's old file is still there; or every new file was put in place and another
// program has put an old file back. Those others go back to what they held, the third
// versions stay, and the stopped save's new files, and the old files of the members another
// program saved, are kept beside them, so that the set is one whole version and every other
// is whole beside it. A new file already renamed in is taken aside before its old file goes
// back over its name.
Settled PutBackAround(Record record, std::vector<Seen>& seen, const std::filesystem::path& recordName,
                      const std::filesystem::path& first) {
  const std::vector<RecordedMember>& set = record.set;
  const auto rewritten = NameWhatIsKept(
      record, Mode::PuttingBack,
      [&](std::size_t i) {
        const Seen& s = seen[i];
        const bool restored = s.name == AtName::Nothing && !s.kept && OldOnHand(set[i], s);
        return !restored && (s.temporary || s.name == AtName::New);
      },
      [&](std::size_t i) { return seen[i].name == AtName::Third && seen[i].kept; }, recordName, first);
  std::vector<std::filesystem::path> since;
  for (std::size_t i = 0; i < set.size(); ++i) {
    const RecordedMember& member = set[i];
    Seen& s = seen[i];
    KeepTemporary(member, record.keptNew[i], s);
    if (s.name == AtName::Third) {
      since.push_back(member.chosen);
      KeepOldAside(member, record.keptOld[i], s);
      continue;
    }
    if (s.name == AtName::New && !record.keptNew[i].empty()) {
      KeepAs(member.file, record.keptNew[i], member, "new file");
      s.name = AtName::Nothing;
      s.keptNew = true;
    }
    if (!member.old) continue;
    if (record.keptNew[i].empty()) Restore(member, s);
    if (!s.HoldsOld() && s.kept) {
      if (!RenameOntoNothing(member.kept, member.file, member.chosen, "cannot put back the file replaced by"))
        FailWithErrno(member.chosen, "cannot put back the file replaced by", EEXIST);
      s.kept = false;
      s.name = Unchanged(member) ? AtName::Same : AtName::Old;
    }
    if (s.HoldsOld()) RemoveKeptOld(member, s);
  }
  FlushFolders(set, recordName);
  const bool one = since.size() == 1;
  // No third version: another program put an old file back after every new one was in place.
  std::string words = since.empty() ? Opening(first) + "was put back, as another program has put back what one of "
                                                       "them held before it: they hold what they held before it"
                                    : Opening(first) + "was put back around " + Quoted(since) +
                                          ", which another program has saved since: " + (one ? "it is" : "they are") +
                                          " left as that program saved " + (one ? "it" : "them") +
                                          ", and the other files hold what they held before the interrupted save";
  return {InterruptedSave::Kept, words + KeptWords(record, seen, Quoted(since)) + "."};
}

// Each member looked at once, then the outcome the rule's table gives for the set.
Settled Act(const Record& record, const std::filesystem::path& recordName, const std::filesystem::path& first) {
  const std::vector<RecordedMember>& set = record.set;
  std::vector<Seen> seen;
  for (std::size_t i = 0; i < set.size(); ++i)
    seen.push_back(Look(set[i], record.mode == Mode::Saving ? std::filesystem::path() : record.keptNew[i],
                        record.mode == Mode::Saving ? std::filesystem::path() : record.keptOld[i]));
  // Where every new file was put in place, what the save wrote unchanged is what was saved as
  // much as what was there before: an empty name of such a member gets its bytes back first.
  if (record.mode == Mode::Saving && std::none_of(seen.begin(), seen.end(), [](const Seen& s) { return s.temporary; }))
    for (std::size_t i = 0; i < set.size(); ++i)
      if (Unchanged(set[i])) Restore(set[i], seen[i]);
  const Tally tally = TallyOf(set, seen);
  const Row* const fits = Choose(record.mode, tally);
  // The rows cover every set; one they did not would be left as it is, record and all.
  if (!fits) Raise(75, "WriteFileAtomically", "Path/File access error: an interrupted save of '" + first.string() +
                                                  "' left its files as no rule knows: they are left as they are");
  const Row& row = *fits;
  switch (row.outcome) {
    case Outcome::Finish: return Finish(record, seen, tally, recordName, first);
    case Outcome::Undo: return Undo(record, seen, recordName, first);
    case Outcome::Undone: return Undone(record, seen, recordName, first);
    case Outcome::PutBackAround: return PutBackAround(record, seen, recordName, first);
    case Outcome::Keep: return Keep(record, seen, WhyKept(row.why, tally), recordName, first);
  }
  return Keep(record, seen, {}, recordName, first);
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
