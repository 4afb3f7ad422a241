// Finding a set's record before a read or a save of the set: whose it is, held locked (a save
// still under way is waited for, a short while), read and checked, then handed to the settle;
// one that is not the user's is left and told of once a session.
#include "SavedSetRecord.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>

#include "Error.h"
#include "ExclusiveLock.h"
#include "KnownFile.h"
#include "RegularFile.h"
#include "SameFile.h"

namespace Platform {

namespace FileSaving {

namespace {
constexpr std::size_t kLongestRecord = 1 << 20;

std::string ReadRecord(int fd, const std::vector<std::filesystem::path>& files, const std::filesystem::path& record) {
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailWithErrno(record, "cannot read the record of an interrupted save of '" + files.front().string() + "',", errno);
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kLongestRecord) NotActedOn(files, record, "it is too long");
  }
}

// Records already told of in this session, so that a read at every start of a window tells
// of one that is not the user's once.
bool FirstTold(const std::string& key) {
  static std::mutex lock;
  static std::set<std::string> told;
  const std::lock_guard<std::mutex> hold(lock);
  return told.insert(key).second;
}

// A record a save of this user's made: anything else at its name is never read or acted on.
bool IsUsersOwn(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == geteuid(); }
}  // namespace

std::string LeftWords(const std::filesystem::path& record, const std::filesystem::path& first, const struct stat& st) {
  const std::string owner =
      S_ISLNK(st.st_mode)    ? "is a symbolic link, not a file a save made"
      : !S_ISREG(st.st_mode) ? std::string("is ") + KindOfFile(st.st_mode) + ", not a file a save made"
                             : "is not a file of yours (it belongs to user " + std::to_string(st.st_uid) + ")";
  return "'" + record.string() + "', beside '" + first.string() + "', " + owner +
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

RecordFound FinishSet(const std::vector<std::filesystem::path>& files) {
  const std::filesystem::path& first = files.front();
  const std::filesystem::path record = RecordOf(first);
  int links = 0;
  CheckFolderLinks(first, record, links);
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    // Whose it is is asked before anything waits on it: another user's file at the name,
    // locked or not, holds no read.
    struct stat named {};
    if (lstat(record.c_str(), &named) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) NotActedOn(files, record, std::strerror(errno));
      // No record: what a save killed before its record was in place wrote goes.
      for (const std::filesystem::path& name : files) try {
          const std::filesystem::path file = FileLedTo(name, true);
          RemoveStaleTemporaries(FolderOf(file), file.filename().string());
        } catch (...) {  // a link no save follows: no save of it left anything
        }
      RemoveStaleTemporaries(FolderOf(record), record.filename().string());
      return {};
    }
    const std::string key = record.string() + " " + std::to_string(named.st_dev) + " " + std::to_string(named.st_ino) +
                            " " + std::to_string(named.st_uid) + " " + std::to_string(named.st_ctim.tv_sec) + "." +
                            std::to_string(named.st_ctim.tv_nsec);
    if (!IsUsersOwn(named)) return {InterruptedSave::Left, LeftWords(record, first, named), key};
    // The record held locked, open until it is gone: a save writing it holds it so from its
    // creation, and anything finishing it waits. Held as a temporary with no name: only closed.
    Temporary held;
    held.fd = OpenToLock(record);
    if (held.fd < 0) {
      if (errno == ENOENT || errno == EINVAL) continue;  // finished, or replaced, meanwhile
      NotActedOn(files, record, std::strerror(errno));
    }
    struct stat st {};
    if (fstat(held.fd, &st) != 0 || !SameFile(st, named)) continue;
    const int locked = ExclusiveLock(held.fd, deadline);
    if (locked == EWOULDBLOCK)
      return {InterruptedSave::Left, "a save of '" + first.string() + "' and the files saved with it is under way in "
                                     "another program, or stopped there without ending: its record '" + record.string() +
                                     "' is held, the files are read as they are, and they are not saved while it is",
              key};
    if (locked != 0)
      FailWithErrno(record, "cannot lock the record of an interrupted save of '" + first.string() + "',", locked);
    if (lstat(record.c_str(), &named) != 0 || !SameFile(st, named)) continue;  // finished by the time it was ours
    std::string why;
    std::filesystem::path writtenIn;
    const auto found = ParseRecord(ReadRecord(held.fd, files, record), FolderOf(record), why, writtenIn);
    if (!found) NotActedOn(files, record, why);
    if (!OfThisMachine(*found)) NotActedOn(files, record, {}, &*found);
    why = Mismatch(*found, std::filesystem::absolute(first));
    if (!why.empty() && !writtenIn.empty() && writtenIn != FolderOf(record))
      why += ", and it was written when the files were in '" + writtenIn.string() + "'";
    if (!why.empty()) NotActedOn(files, record, why, &*found);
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
  if (!FileSaving::IsUsersOwn(named)) return FileSaving::LeftWords(record, first, named) + ".";
  return "An interrupted save of '" + first.string() + "' and the files saved with it left its record '" + record.string() +
         "': the files are read as they are, and the next save of them on the machine it ran on finishes or undoes it.";
}

}  // namespace Platform
