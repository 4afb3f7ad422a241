#include "SavedSet.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>

#include "AtomicFile.h"
#include "Error.h"
#include "KnownFile.h"
#include "SameFile.h"
#include "SaveSteps.h"

namespace Platform {

namespace FileSaving {

namespace {
constexpr std::string_view kRecordHeading = "nimbrel set save record 1";
constexpr std::size_t kMostMembers = 64;
constexpr std::size_t kLongestRecord = 1 << 20;
constexpr std::size_t kSumLine = 4 + 16 + 1;  // "sum " and sixteen hex digits

void AddField(std::string& text, std::string_view field) {
  text += std::to_string(field.size());
  text += ':';
  text += field;
  text += '\n';
}

std::string IdText(const FileId& id) {
  return std::to_string(static_cast<unsigned long long>(id.device)) + " " +
         std::to_string(static_cast<unsigned long long>(id.inode));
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

std::optional<FileId> IdFrom(const std::string& text) {
  unsigned long long device = 0, inode = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%llu %llu%n", &device, &inode, &used) != 2 ||
      static_cast<std::size_t>(used) != text.size() || text.empty() || text[0] == ' ' || text[0] == '-')
    return std::nullopt;
  return FileId{static_cast<dev_t>(device), static_cast<ino_t>(inode)};
}

// The set a record names; nothing, with the reason in `why`, for one that is cut short,
// changed or not a record of this program's.
std::optional<std::vector<RecordedMember>> ParseRecord(const std::string& text, std::string& why) {
  why = "it is cut short or changed";
  if (text.size() < kSumLine) return std::nullopt;
  const std::string_view body(text.data(), text.size() - kSumLine);
  if (text.compare(body.size(), kSumLine, SumLine(body)) != 0) return std::nullopt;
  RecordFields fields(body);
  std::string heading, count;
  if (!fields.Next(heading) || heading != kRecordHeading) {
    why = "it is not a record of this program's";
    return std::nullopt;
  }
  std::size_t members = 0;
  if (!fields.Next(count) || std::sscanf(count.c_str(), "%zu", &members) != 1 || members == 0 ||
      members > kMostMembers)
    return std::nullopt;
  std::vector<RecordedMember> set(members);
  for (RecordedMember& member : set) {
    std::string chosen, file, temporary, fresh, kept, old;
    if (!fields.Next(chosen) || !fields.Next(file) || !fields.Next(temporary) || !fields.Next(fresh) ||
        !fields.Next(kept) || !fields.Next(old))
      return std::nullopt;
    const auto freshId = IdFrom(fresh), oldId = IdFrom(old);
    if (!freshId || (!old.empty() && !oldId)) return std::nullopt;
    member = {chosen, file, temporary, kept, *freshId, oldId};
  }
  if (!fields.AtEnd()) return std::nullopt;
  return set;
}

std::filesystem::path KeptNameFor(const std::filesystem::path& file, const std::filesystem::path& temporary) {
  return FolderOf(file) / NameBeside(file.filename().string(), "kept-" + UniqueTailOf(temporary.filename().string()));
}

// Why the record does not fit the set as it is on disk now; nothing when it does. A name
// that now leads elsewhere, or a temporary or kept name that is not one a save of that file
// gives, is never acted on.
std::string Mismatch(const std::vector<RecordedMember>& set, const std::filesystem::path& first) {
  if (set.front().chosen.lexically_normal() != first.lexically_normal()) return "it is the record of another set";
  for (const RecordedMember& member : set) {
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
  }
  return {};
}

bool NewThere(const RecordedMember& member) {
  return IdAt(member.temporary) == member.fresh || IdAt(member.file) == member.fresh;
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

// Where links are refused (FAT, some shares) the old file is kept by a rename instead.
bool RefusesLinks(int err) { return err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK || err == EXDEV; }

void KeepOld(const RecordedMember& member) {
  AtSaveStep(SaveStep::Link, member.file);
  const int err = LinksRefused() ? EPERM : link(member.file.c_str(), member.kept.c_str()) == 0 ? 0 : errno;
  if (err == 0) return;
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

[[noreturn]] void NotUnderstood(const std::filesystem::path& first, const std::filesystem::path& record,
                                const std::string& why) {
  Raise(75, "WriteFileAtomically",
        "Path/File access error: an interrupted save of '" + first.string() + "' left the record '" + record.string() +
            "', which cannot be understood (" + why + "); the record and the files are left as they are");
}

std::string ReadRecord(int fd, const std::filesystem::path& first, const std::filesystem::path& record) {
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailWithErrno(record, "cannot read the record of an interrupted save of '" + first.string() + "',", errno);
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kLongestRecord) NotUnderstood(first, record, "it is too long");
  }
}
}  // namespace

std::filesystem::path RecordOf(const std::filesystem::path& first) {
  const std::filesystem::path absolute = std::filesystem::absolute(first);
  return FolderOf(absolute) / NameBeside(absolute.filename().string(), "set-record");
}

RecordedMember Recorded(const Member& member) {
  RecordedMember recorded;
  recorded.chosen = std::filesystem::absolute(member.chosen);
  recorded.file = std::filesystem::absolute(member.file);
  recorded.temporary = std::filesystem::absolute(member.temporary.name);
  struct stat st {};
  if (fstat(member.temporary.fd, &st) != 0) FailWithErrno(member.chosen, "cannot look at the new file of", errno);
  recorded.fresh = {st.st_dev, st.st_ino};
  // Only a regular file is kept; anything else under the name is left to the rename to refuse.
  if (lstat(recorded.file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    recorded.old = FileId{st.st_dev, st.st_ino};
    recorded.kept = KeptNameFor(recorded.file, recorded.temporary);
  }
  return recorded;
}

std::string RecordText(const std::vector<RecordedMember>& set) {
  std::string text;
  AddField(text, kRecordHeading);
  AddField(text, std::to_string(set.size()));
  for (const RecordedMember& member : set) {
    AddField(text, member.chosen.string());
    AddField(text, member.file.string());
    AddField(text, member.temporary.string());
    AddField(text, IdText(member.fresh));
    AddField(text, member.kept.string());
    AddField(text, member.old ? IdText(*member.old) : std::string());
  }
  return text + SumLine(text);
}

bool PlaceRecord(Temporary& record, const std::filesystem::path& name, const std::filesystem::path& about) {
  AtSaveStep(SaveStep::Rename, name);
  if (renameat2(AT_FDCWD, record.name.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) != 0) {
    const int err = errno;
    if (err == EEXIST) return false;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) FailWithErrno(about, "cannot keep the record of a save of", err);
    // A file system that cannot refuse to replace in the rename itself.
    struct stat st {};
    if (lstat(name.c_str(), &st) == 0) return false;
    if (rename(record.name.c_str(), name.c_str()) != 0)
      FailWithErrno(about, "cannot keep the record of a save of", errno);
  }
  record.name.clear();
  return true;
}

void RemoveRecord(const std::filesystem::path& record, const std::filesystem::path& about) {
  RemoveName(record, about);
  FlushFolder(FolderOf(record), about);
}

void PlaceMember(const RecordedMember& member, bool keepOld) {
  const auto atFile = IdAt(member.file);
  if (atFile == member.fresh) return;
  if (keepOld && member.old && atFile == member.old && IdAt(member.kept) != member.old) KeepOld(member);
  ClearMark(member.temporary);
  RenameTo(member.temporary, member.file, member.chosen, "cannot replace");
}

void PutBack(const RecordedMember& member) {
  const auto atFile = IdAt(member.file);
  if (member.old && IdAt(member.kept) == member.old) {
    if (!atFile || atFile == member.fresh)
      RenameTo(member.kept, member.file, member.chosen, "cannot put back the file replaced by");
    else
      RemoveName(member.kept, member.chosen);  // a second name, or another program's file is there now
  } else if (!member.old && atFile == member.fresh) {
    RemoveName(member.file, member.chosen);
  }
  if (IdAt(member.temporary) == member.fresh) RemoveName(member.temporary, member.chosen);
}

void RemoveKept(const RecordedMember& member) {
  if (member.old && IdAt(member.kept) == member.old) RemoveName(member.kept, member.chosen);
}

void FlushFolders(const std::vector<RecordedMember>& set, const std::filesystem::path& record) {
  std::set<std::filesystem::path> folders = {FolderOf(record)};
  for (const RecordedMember& member : set) folders.insert(FolderOf(member.file));
  for (const std::filesystem::path& folder : folders) FlushFolder(folder, set.front().chosen);
}

namespace {
InterruptedSave FinishSet(const std::vector<std::filesystem::path>& files) {
  const std::filesystem::path& first = files.front();
  const std::filesystem::path record = RecordOf(first);
  int links = 0;
  CheckFolderLinks(first, record, links);
  for (;;) {
    HeldRecord held;
    held.fd = open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (held.fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) return InterruptedSave::None;  // no record, or no folder
      NotUnderstood(first, record, std::strerror(errno));
    }
    while (flock(held.fd, LOCK_EX) != 0)
      if (errno != EINTR)
        FailWithErrno(record, "cannot lock the record of an interrupted save of '" + first.string() + "',", errno);
    struct stat st {}, named {};
    if (fstat(held.fd, &st) != 0 || lstat(record.c_str(), &named) != 0 || !SameFile(st, named))
      continue;  // finished by the time it was ours
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) NotUnderstood(first, record, "it is not a file of yours");
    std::string why;
    const auto set = ParseRecord(ReadRecord(held.fd, first, record), why);
    if (!set) NotUnderstood(first, record, why);
    why = Mismatch(*set, std::filesystem::absolute(first));
    if (!why.empty()) NotUnderstood(first, record, why);
    // Every new file was complete before the record was, so a set whose new files are all
    // there is finished, its old files kept as a save keeps them until it is; otherwise, or
    // where a new file cannot be put in place, the old files are put back (a member another
    // program has changed since keeps that program's file).
    bool forward = std::all_of(set->begin(), set->end(), NewThere);
    if (forward) {
      try {
        for (const RecordedMember& member : *set) PlaceMember(member, true);
        FlushFolders(*set, record);
      } catch (const Error&) {
        forward = false;
      }
    }
    if (forward) {
      for (const RecordedMember& member : *set) RemoveKept(member);
    } else {
      for (const RecordedMember& member : *set) PutBack(member);
      FlushFolders(*set, record);
    }
    RemoveRecord(record, first);
    TellFileNotice("An interrupted save of '" + first.string() + "' and the files saved with it was " +
                   (forward ? "finished: they hold what was saved." : "undone: they hold what they held before it."));
    return forward ? InterruptedSave::Finished : InterruptedSave::Undone;
  }
}
}  // namespace

}  // namespace FileSaving

InterruptedSave FinishInterruptedSave(const std::vector<std::filesystem::path>& files) {
  return files.empty() ? InterruptedSave::None : FileSaving::FinishSet(files);
}

}  // namespace Platform
