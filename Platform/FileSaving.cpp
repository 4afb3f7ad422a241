#include "FileSaving.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "Error.h"
#include "ExclusiveLock.h"
#include "RegularFile.h"
#include "SameFile.h"
#include "SaveSteps.h"

namespace Platform::FileSaving {

namespace {
constexpr std::string_view kTemporaryPrefix = ".nbr-save.";
constexpr std::string_view kUniqueTail = "XXXXXX";
// The longest name a folder holds on the file systems in use.
constexpr std::size_t kLongestName = 255;

// How every name beside the file named `target` begins: ".nbr-save.<file>.". A name too long
// to leave room for that and a tail of `tailLength` gives its start and a hash of the whole
// name instead, so that a file of any name can be saved and the clean-up still tells its
// temporaries from another file's.
std::string StemFor(const std::string& target, std::size_t tailLength) {
  const std::size_t room = kLongestName - kTemporaryPrefix.size() - 1 - tailLength;
  std::string stem(kTemporaryPrefix);
  if (target.size() <= room) return stem + target + ".";
  char hex[18];
  std::snprintf(hex, sizeof hex, "~%016llx", static_cast<unsigned long long>(HashOf(target)));
  std::size_t cut = room - (sizeof hex - 1);
  while (cut > 0 && (static_cast<unsigned char>(target[cut]) & 0xC0) == 0x80) --cut;  // whole characters
  return stem + target.substr(0, cut) + hex + ".";
}

std::string TemporaryStem(const std::string& target) { return StemFor(target, kUniqueTail.size()); }

// What tells a save's temporary from a file of the user's that only has such a name
// (".nbr-save.demo.nbr.backup"): an extended attribute a save puts on its temporary while it
// holds it. The clean-up removes only a file of this user that carries it; where the file
// system keeps no such attribute a killed save's temporary stays, never a user's file goes.
constexpr char kTemporaryMark[] = "user.nimbrel.save-temporary";

// A temporary a killed save left: marked, and not named by a set's record still there (the
// next read of the set puts it in place or removes it).
bool IsLeftTemporary(int fd, const struct stat& st) {
  if (st.st_uid != geteuid()) return false;
  char mark[PATH_MAX];
  const ssize_t length = fgetxattr(fd, kTemporaryMark, mark, sizeof mark);
  if (length < 0) return false;
  if (length == 0 || mark[0] != '/') return true;
  struct stat record {};
  return lstat(std::string(mark, static_cast<std::size_t>(length)).c_str(), &record) != 0 && errno == ENOENT;
}

// A unique tail for a temporary's name: six letters or digits.
std::string RandomTail() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kUniqueTail.size()] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(std::rand());
  std::string tail;
  for (const unsigned char byte : bytes) tail += kLetters[byte % (sizeof kLetters - 1)];
  return tail;
}

// Makes the temporary without a name, locks and marks it, and only then links it in under a
// temporary's name: a kill at any point leaves nothing or a marked temporary, never an
// unmarked file that no clean-up may take. False where the file system makes no such files.
bool CreateMarkedThenNamed(const std::filesystem::path& path, const std::filesystem::path& file,
                           const std::filesystem::path& dir, Temporary& temporary, const std::string& mark) {
  if (UnnamedFilesRefused()) return false;
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (ExclusiveLock(fd) != 0) {
    close(fd);
    return false;
  }
  fsetxattr(fd, kTemporaryMark, mark.data(), mark.size(), 0);
  const std::string held = "/proc/self/fd/" + std::to_string(fd);
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string name = (dir / (TemporaryStem(file.filename().string()) + RandomTail())).string();
    if (linkat(AT_FDCWD, held.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
      temporary.fd = fd;
      temporary.name = name;
      AtSaveStep(SaveStep::Create, file);
      return true;
    }
    if (errno != EEXIST) break;
  }
  const int err = errno;
  close(fd);
  if (err == EEXIST) FailWithErrno(path, "cannot name a temporary file for", err);
  return false;  // no /proc, or links refused: made by name instead
}

// Creates and locks a new temporary beside `file`. The clean-up of another save may find
// the file before the lock is taken and remove it: then it is made anew. Errors name
// `path`, the name the user chose, not the file it leads to.
void CreateTemporary(const std::filesystem::path& path, const std::filesystem::path& file,
                     const std::filesystem::path& dir, Temporary& temporary, const std::string& mark) {
  if (CreateMarkedThenNamed(path, file, dir, temporary, mark)) return;
  constexpr int kAttempts = 100;
  const std::string name = TemporaryStem(file.filename().string()) + std::string(kUniqueTail);
  for (int attempt = 1;; ++attempt) {
    std::string pattern = (dir / name).string();
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      const std::string folder = "the folder '" + dir.string() + "'";
      if (err == ENOENT || err == ENOTDIR)
        Raise(75, "WriteFileAtomically",
              "Path/File access error: cannot save '" + path.string() + "': " + folder + " does not exist" +
                  (err == ENOTDIR ? ": part of its path is not a folder" : ""));
      FailWithErrno(path, "cannot create a file in " + folder + " to save", err);
    }
    AtSaveStep(SaveStep::Create, file);
    struct stat held {}, named {};
    if (ExclusiveLock(fd, std::chrono::steady_clock::now() + kLockWait) != 0 || fstat(fd, &held) != 0) {
      const int err = errno;
      close(fd);
      unlink(pattern.c_str());
      FailWithErrno(path, "cannot lock a temporary file for", err);
    }
    if (lstat(pattern.c_str(), &named) == 0 && SameFile(held, named)) {
      // Marked once held: no clean-up sees it marked and free. A file system without such
      // attributes leaves it unmarked, and a clean-up never removes it.
      fsetxattr(fd, kTemporaryMark, mark.data(), mark.size(), 0);
      temporary.fd = fd;
      temporary.name = std::move(pattern);
      return;
    }
    close(fd);
    if (attempt == kAttempts) FailWithErrno(path, "cannot keep a temporary file for", ENOENT);
  }
}

// The kernel's rule for links in shared folders, applied whatever the machine's setting for
// it: a link in a sticky, world-writable folder (such as /tmp) is followed only when it is
// the follower's own or the folder owner's, so that no other user can plant one there that
// leads a save onto a file of this user's.
bool MayFollow(const struct stat& link, const std::filesystem::path& linkName) {
  const std::filesystem::path folder = linkName.has_parent_path() ? linkName.parent_path() : std::filesystem::path(".");
  struct stat dir {};
  if (stat(folder.c_str(), &dir) != 0) return false;
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  return link.st_uid == geteuid() || (dir.st_mode & kShared) != kShared || link.st_uid == dir.st_uid;
}

constexpr int kMostLinks = 40;  // as many as the kernel follows in one name

[[noreturn]] void RefuseLink(const std::filesystem::path& path, const std::filesystem::path& link) {
  Raise(75, "WriteFileAtomically",
        "Path/File access error: '" + path.string() + "' leads to '" + link.string() +
            "', which is a link in a shared folder that neither you nor the folder's owner made; it is not followed "
            "and nothing is saved");
}
}  // namespace

[[noreturn]] void FailWithErrno(const std::filesystem::path& path, const std::string& what, int err) {
  Raise(75, "WriteFileAtomically", "Path/File access error: " + what + " '" + path.string() + "': " + std::strerror(err));
}

// A save holds an exclusive lock on its temporary from its creation until the rename, so a
// marked temporary that nobody holds was left by a save that was killed: the client and the
// editor may save the same file at once, and neither takes away the other's temporary. A lock
// taken is given up only on the close, after the unlink, so no save can take the file over.
void RemoveStaleTemporaries(const std::filesystem::path& dir, const std::string& target) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path candidate = it->path();
    if (!IsTemporaryOf(candidate.filename().string(), target)) continue;
    const int fd = OpenToLock(candidate);
    if (fd < 0) continue;
    struct stat held {}, named {};
    if (ExclusiveLock(fd) == 0 && fstat(fd, &held) == 0 && IsLeftTemporary(fd, held) &&
        lstat(candidate.c_str(), &named) == 0 && SameFile(held, named))
      unlink(candidate.c_str());
    close(fd);
  }
}

std::uint64_t HashOf(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

std::string NameBeside(const std::string& target, std::string_view tail) {
  return StemFor(target, tail.size()) + std::string(tail);
}

bool IsTemporaryOf(const std::string& name, const std::string& target) {
  const std::string stem = TemporaryStem(target);
  if (name.size() != stem.size() + kUniqueTail.size() || name.compare(0, stem.size(), stem) != 0) return false;
  for (std::size_t i = stem.size(); i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

std::string UniqueTailOf(const std::string& temporaryName) {
  return temporaryName.size() < kUniqueTail.size() ? temporaryName
                                                   : temporaryName.substr(temporaryName.size() - kUniqueTail.size());
}

Temporary::~Temporary() {
  if (!name.empty()) unlink(name.c_str());
  if (fd >= 0) close(fd);
}

// Walks the folders of `name` as the kernel resolves them and holds each symbolic link met
// there to the shared folders' rule: a folder of the path may be a link too (/tmp/x -> a
// folder of the user's). Folders that are not there are left to the save to report.
void CheckFolderLinks(const std::filesystem::path& path, const std::filesystem::path& name, int& links) {
  const std::filesystem::path folder = name.parent_path(), within = folder.relative_path();
  std::deque<std::filesystem::path> rest(within.begin(), within.end());
  std::filesystem::path at = folder.is_absolute() ? folder.root_path() : std::filesystem::path(".");
  while (!rest.empty()) {
    const std::filesystem::path part = rest.front();
    rest.pop_front();
    if (part.empty() || part == ".") continue;
    const std::filesystem::path next = at / part;
    struct stat st {};
    if (lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      at = next;
      continue;
    }
    if (!MayFollow(st, next)) RefuseLink(path, next);
    if (++links > kMostLinks) FailWithErrno(path, "too many links to follow in", ELOOP);
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(next, ec);
    if (ec) FailWithErrno(path, "cannot read the link", ec.value());
    if (target.is_absolute()) at = target.root_path();
    const std::filesystem::path onward = target.relative_path();
    rest.insert(rest.begin(), onward.begin(), onward.end());
  }
}

// The file a name leads to: symbolic links are followed, a relative target read against the
// link's own folder, so that a save replaces that file and the user's link stays a link. A
// name that does not exist is itself the file to make. A link that leads nowhere, one the
// shared folder's rule forbids (of the name or of any folder on its way), and a name that
// leads to anything but a regular file (a device, a pipe, a folder) are refused, and left as
// they are.
std::filesystem::path FileLedTo(const std::filesystem::path& path, bool anyEnd) {
  std::filesystem::path name = path;
  const auto refuse = [&](int links, const std::string& what) {
    Raise(75, "WriteFileAtomically",
          "Path/File access error: '" + path.string() + "' " +
              (links == 0 ? "is " : "leads to '" + name.string() + "', which is ") + what);
  };
  int folderLinks = 0;
  for (int links = 0;; ++links) {
    CheckFolderLinks(path, name, folderLinks);
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0) {
      const int err = errno;
      if (links == 0 || (anyEnd && err == ENOENT)) return name;
      Raise(75, "WriteFileAtomically",
            "Path/File access error: the link '" + path.string() + "' leads to '" + name.string() + "', which " +
                (err == ENOENT ? std::string("does not exist") : "cannot be reached: " + std::string(std::strerror(err))) +
                "; the link is left as it is");
    }
    if (S_ISREG(st.st_mode) || (anyEnd && !S_ISLNK(st.st_mode))) return name;
    if (!S_ISLNK(st.st_mode))
      refuse(links, std::string(KindOfFile(st.st_mode)) + ", not a regular file; it is left as it is and nothing is saved");
    if (!MayFollow(st, name)) RefuseLink(path, name);
    if (links + folderLinks >= kMostLinks) FailWithErrno(path, "too many links to follow in", ELOOP);
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(name, ec);
    if (ec) FailWithErrno(path, "cannot read the link", ec.value());
    name = target.is_absolute() ? target : name.parent_path() / target;
  }
}

void Prepare(Member& member, std::string_view content, bool ownerOnly, const std::string& mark) {
  if (member.file.empty()) member.file = FileLedTo(member.chosen);
  const std::filesystem::path dir = FolderOf(member.file);
  RemoveStaleTemporaries(dir, member.file.filename().string());
  CreateTemporary(member.chosen, member.file, dir, member.temporary, mark);
  const int fd = member.temporary.fd;
  if (fchmod(fd, ownerOnly ? 0600 : 0644) != 0) FailWithErrno(member.chosen, "cannot set the mode of", errno);
  std::size_t written = 0;
  AtSaveStep(SaveStep::Write, member.file);
  while (written < content.size()) {
    const ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailWithErrno(member.chosen, "cannot write", errno);
    }
    written += static_cast<std::size_t>(n);
  }
  // The temporary stays open, and so locked, until it has been renamed into place.
  AtSaveStep(SaveStep::Flush, member.file);
  if (!FlushesSkipped() && fsync(fd) != 0) FailWithErrno(member.chosen, "cannot flush", errno);
}

void ClearMark(int fd) { fremovexattr(fd, kTemporaryMark); }
void ClearMark(const std::filesystem::path& file) { lremovexattr(file.c_str(), kTemporaryMark); }

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

void FlushFolder(const std::filesystem::path& folder, const std::filesystem::path& about) {
  AtSaveStep(SaveStep::FlushFolder, folder);
  if (FlushesSkipped()) return;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // a folder this user may write in but not read
  const int result = fsync(fd), err = errno;
  close(fd);
  if (result != 0 && err != EINVAL && err != EROFS && err != ENOTSUP && err != EBADF)
    FailWithErrno(about, "cannot flush the folder of", err);
}

}  // namespace Platform::FileSaving
