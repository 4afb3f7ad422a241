// The record of a set's save, as it is on disk: its form, written and read (the forms before
// read still), the machine that wrote it, checked against the set as it is now, and the words
// for one that is not acted on. The digests it knows files by are here too.
#include "SavedSetRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <string_view>

#include <nettle/sha2.h>

#include "Error.h"
#include "FileSaving.h"
#include "RegularFile.h"

namespace Platform::FileSaving {

namespace {
// Names are given from the record's folder, so that a set whose folder moved, was put back
// under another path or is reached through a link is settled where it lies; the machine that
// wrote it first. The forms before are read still: without the machine (taken as this one),
// and with full paths too (its names taken from the folder it was in).
constexpr std::string_view kRecordHeading = "nimbrel set save record 4";
constexpr std::string_view kNoMachineHeading = "nimbrel set save record 3";
constexpr std::string_view kFullPathsHeading = "nimbrel set save record 2";
constexpr std::string_view kSaving = "save", kKeeping = "keep", kPuttingBack = "back";
constexpr std::size_t kMostMembers = 64;
constexpr std::size_t kSumLine = 4 + 16 + 1;  // "sum " and sixteen hex digits

std::string machineForTesting;
// The machine as the system knows it: its machine id, or its host name where it has none; or
// its host name, for the words.
std::string ThisMachine(bool byName = false) {
  std::string id;
  std::ifstream("/etc/machine-id") >> id;
  char host[256] = {};
  if (!machineForTesting.empty()) return machineForTesting;
  return !byName && !id.empty() ? id : gethostname(host, sizeof host - 1) == 0 ? host : "";
}

void AddField(std::string& text, std::string_view field) {
  text += std::to_string(field.size()) + ":" + std::string(field) + "\n";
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

}  // namespace

std::string TextOf(const Record& record) {
  const std::filesystem::path folder = FolderOfRecord(record);
  std::string text;
  AddField(text, kRecordHeading);
  AddField(text, ThisMachine());  // only this machine writes a record: another's is never rewritten
  AddField(text, ThisMachine(true));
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

std::optional<Record> ParseRecord(const std::string& text, const std::filesystem::path& folder, std::string& why,
                                  std::filesystem::path& writtenIn) {
  why = "it is cut short or changed";
  if (text.size() < kSumLine) return std::nullopt;
  const std::string_view body(text.data(), text.size() - kSumLine);
  if (text.compare(body.size(), kSumLine, SumLine(body)) != 0) return std::nullopt;
  RecordFields fields(body);
  std::string heading, count;
  const bool fullPaths = fields.Next(heading) && heading == kFullPathsHeading;
  if (heading != kRecordHeading && heading != kNoMachineHeading && !fullPaths) {
    why = heading.rfind("nimbrel set save record ", 0) == 0 ? "it is in a form this version does not read"
                                                             : "it is not a record of this program's";
    return std::nullopt;
  }
  Record record;
  std::size_t members = 0;
  if ((heading == kRecordHeading && (!fields.Next(record.machine) || !fields.Next(record.host) || record.machine.empty())) ||
      !fields.Next(count) || std::sscanf(count.c_str(), "%zu", &members) != 1 || members == 0 || members > kMostMembers)
    return std::nullopt;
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

bool OfThisMachine(const Record& record) { return record.machine.empty() || record.machine == ThisMachine(); }

std::string Quoted(const std::vector<std::filesystem::path>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += "'" + names[i].string() + "'";
  }
  return text;
}

namespace {
// A version in words: whole only where a file here holds each member's bytes of it; else the
// part it is, and the members (`none`) whose bytes of it no file holds: part of a version
// copied over the set's names would mix them.
std::string VersionWords(const std::string& what, const std::vector<std::filesystem::path>& in,
                         const std::vector<std::filesystem::path>& none) {
  return (none.empty() ? what : "part of " + what) + " is in " + Quoted(in) +
         (none.empty() ? "" : ", but no file here holds its bytes of " + Quoted(none) + ": it is not a whole set");
}

// Which of the files the record names hold the version the interrupted save wrote and which
// the one before it, in words; empty where none does. `hidden`: a hidden name is among them.
std::string VersionsWords(const Record& record, bool& hidden) {
  std::vector<std::filesystem::path> wrote, before, neither, noNew, noOld;
  for (std::size_t i = 0; i < record.set.size(); ++i) {
    const RecordedMember& member = record.set[i];
    const auto find = [&](const Digest& digest, std::initializer_list<std::filesystem::path> names, auto& in, auto& none) {
      const std::size_t had = in.size();
      for (const std::filesystem::path& name : names)
        if (!name.empty() && Holds(name, digest)) in.push_back(name);
      if (in.size() == had) none.push_back(member.chosen);
    };
    find(member.fresh, {member.file, member.temporary, record.keptNew[i]}, wrote, noNew);
    if (member.old) find(*member.old, {member.file, member.kept, record.keptOld[i]}, before, noOld);
    struct stat st {};
    if (lstat(member.file.c_str(), &st) == 0 && !Holds(member.file, member.fresh) &&
        !(member.old && Holds(member.file, *member.old)))
      neither.push_back(member.file);
  }
  for (const auto* names : {&wrote, &before})
    for (const std::filesystem::path& name : *names) hidden = hidden || name.filename().string().rfind('.', 0) == 0;
  std::string words;
  const auto clause = [&](const std::string& text) { words += (words.empty() ? "" : "; ") + text; };
  if (!wrote.empty()) clause(VersionWords("what the interrupted save wrote", wrote, noNew));
  if (!before.empty()) clause(VersionWords("what the files held before it", before, noOld));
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

// For a record that cannot be read: which files hold which version, told by their names
// alone, as a save names them (a member's one temporary holds what the save wrote until it is
// renamed in; its one kept file what it held before). Empty where the names do not say it
// plainly (two saves' files of one member, a hidden file of no save).
std::string VersionsByNames(const std::vector<std::filesystem::path>& files,
                            const std::vector<std::filesystem::path>& hidden) {
  std::vector<std::filesystem::path> wrote, before, noOld, none;
  std::size_t told = 0;
  bool pending = false;  // a temporary is left: not every new file was put in place
  for (const std::filesystem::path& file : files) {
    std::filesystem::path name = std::filesystem::absolute(file);
    try {
      name = std::filesystem::absolute(FileLedTo(name, true));
    } catch (...) {
      // A link not followed: its own name is the member's.
    }
    const std::string base = name.filename().string(), keptStart = NameBeside(base, "kept-");
    std::vector<std::filesystem::path> temporaries, kept;
    for (const std::filesystem::path& other : hidden) {
      if (FolderOf(other) != FolderOf(name)) continue;
      const std::string text = other.filename().string();
      if (IsTemporaryOf(text, base)) temporaries.push_back(other);
      else if (text.rfind(keptStart, 0) == 0) kept.push_back(other);
    }
    if (temporaries.size() > 1 || kept.size() > 1) return {};
    told += temporaries.size() + kept.size();
    struct stat st {};
    const bool there = lstat(name.c_str(), &st) == 0;
    if (!temporaries.empty()) wrote.push_back(temporaries.front());
    else if (there) wrote.push_back(name);
    pending = pending || !temporaries.empty();
    if (!kept.empty()) before.push_back(kept.front());
    else if (there && !temporaries.empty()) before.push_back(name);
    else if (before.empty()) noOld.push_back(file);
  }
  if (told != hidden.size()) return {};
  std::string words = "by their names, what the interrupted save wrote is in " + Quoted(wrote);
  // Once every new file was put in place the kept files go in the set's order: a member without
  // one before the first with one may have lost its old bytes.
  if (!before.empty()) words += "; " + VersionWords("what the files held before it", before, pending ? none : noOld);
  return words;
}
}  // namespace

[[noreturn]] void NotActedOn(const std::vector<std::filesystem::path>& files, const std::filesystem::path& record,
                             const std::string& why, const Record* parsed) {
  bool hiddenNamed = false;
  std::string versions = parsed ? VersionsWords(*parsed, hiddenNamed) : std::string();
  if (!parsed) {
    const std::vector<std::filesystem::path> hidden = HiddenBeside(files, record);
    if (!hidden.empty()) {
      versions = VersionsByNames(files, hidden);
      if (versions.empty())
        versions = "the hidden " + std::string(hidden.size() == 1 ? "file " : "files ") + Quoted(hidden) +
                   " beside them may hold what the interrupted save wrote or what the files held before it";
    }
    hiddenNamed = !hidden.empty();
  }
  // Another machine's save may still be settled there, whole: here nothing of it is touched.
  const bool elsewhere = parsed && !OfThisMachine(*parsed);
  // With hidden files the set's names may hold a mix of both versions: moving the record
  // aside alone would leave a set that does not read whole.
  Raise(75, "WriteFileAtomically",
        "Path/File access error: " +
            (elsewhere ? "a save of '" + files.front().string() + "' and the files saved with it was interrupted on "
                         "another machine, '" + parsed->host + "' (machine id " + parsed->machine +
                         "): that machine's next start settles it; here its record '" + record.string() +
                         "' and the files are left as they are, and they are not read or saved while it is there"
                       : "an interrupted save of '" + files.front().string() + "' left the record '" + record.string() +
                         "', which cannot be understood (" + why +
                         "); the record and the files are left as they are, and they are not saved while it is there") +
            (versions.empty() ? "" : "; " + versions) + (elsewhere ? "; if that machine is gone, " : "; ") +
            (hiddenNamed ? "to read one version, copy its files to names of your own (a later save may remove the "
                           "hidden ones), move the record aside (to another folder or name), and copy that version's "
                           "files over the set's names"
                         : "to read the files as they are, move the record aside (to another folder or name)"));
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

std::optional<Digest> DigestOfFile(const std::filesystem::path& name, std::uint64_t most, int* err) {
  std::string notRegular;
  const int fd = OpenRegularFile(name, O_RDONLY | O_NOFOLLOW, notRegular);
  if (fd < 0) {
    if (err) *err = notRegular.empty() ? errno : EINVAL;  // replaced by no regular file since it was looked at
    return std::nullopt;
  }
  sha256_ctx hash{};
  sha256_init(&hash);
  char buffer[1 << 16];
  std::optional<Digest> digest = Digest{};
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && err) *err = errno;
    if (n < 0 || (digest->size += static_cast<std::uint64_t>(n)) > most) {
      digest.reset();
      break;
    }
    if (n == 0) {
      sha256_digest(&hash, digest->sha256.size(), digest->sha256.data());
      break;
    }
    sha256_update(&hash, static_cast<std::size_t>(n), reinterpret_cast<const std::uint8_t*>(buffer));
  }
  close(fd);
  return digest;
}

bool Holds(const std::filesystem::path& name, const Digest& digest) {
  struct stat st {};
  if (lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != digest.size)
    return false;
  return DigestOfFile(name, digest.size) == digest;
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
  int err = 0;
  recorded.old = DigestOfFile(recorded.file, UINT64_MAX, &err);
  // An old file the record cannot know by its bytes could not be told from another program's.
  if (!recorded.old) FailWithErrno(member.chosen, "cannot read the file to be replaced,", err);
  recorded.kept = KeptNameFor(recorded.file, recorded.temporary);
  return recorded;
}

Record WholeRecord(const std::vector<RecordedMember>& set) {
  const std::vector<std::filesystem::path> none(set.size());
  return {set, Mode::Saving, none, none, {}, {}};
}

std::string RecordText(const std::vector<RecordedMember>& set) { return TextOf(WholeRecord(set)); }

}  // namespace Platform::FileSaving

namespace Platform {  // set by tests only, through the declaration in the test support's TestSeams.h
void SetMachineForTesting(std::string machine) { FileSaving::machineForTesting = std::move(machine); }
}  // namespace Platform
