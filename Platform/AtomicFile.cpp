#include "AtomicFile.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "Error.h"
#include "SameFile.h"

namespace Platform {

namespace {
constexpr std::string_view kTemporaryPrefix = ".nbr-save.";
constexpr std::string_view kUniqueTail = "XXXXXX";

[[noreturn]] void FailWithErrno(const std::filesystem::path& path, const std::string& what, int err) {
  Raise(75, "WriteFileAtomically", "Path/File access error: " + what + " '" + path.string() + "': " + std::strerror(err));
}

// The name a temporary of `path` has: ".nbr-save.<file>." and six letters or digits.
bool IsTemporaryOf(const std::string& name, const std::string& target) {
  const std::string stem = std::string(kTemporaryPrefix) + target + ".";
  if (name.size() != stem.size() + kUniqueTail.size() || name.compare(0, stem.size(), stem) != 0) return false;
  for (std::size_t i = stem.size(); i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// What tells a save's temporary from a file of the user's that only has such a name
// (".nbr-save.demo.nbr.backup"): an extended attribute a save puts on its temporary while it
// holds it. The clean-up removes only a file of this user that carries it; where the file
// system keeps no such attribute a killed save's temporary stays, never a user's file goes.
constexpr char kTemporaryMark[] = "user.nimbrel.save-temporary";

bool CarriesTemporaryMark(int fd, const struct stat& st) {
  return st.st_uid == geteuid() && fgetxattr(fd, kTemporaryMark, nullptr, 0) >= 0;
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
    const int fd = open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {}, named {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        CarriesTemporaryMark(fd, held) && lstat(candidate.c_str(), &named) == 0 && SameFile(held, named))
      unlink(candidate.c_str());
    close(fd);
  }
}

// The temporary being written, locked for as long as it is open.
struct Temporary {
  int fd = -1;
  std::string name;
  Temporary() = default;
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  ~Temporary() {
    if (fd >= 0) close(fd);
  }
};

// Creates and locks a new temporary beside `file`. The clean-up of another save may find
// the file before the lock is taken and remove it: then it is made anew. Errors name
// `path`, the name the user chose, not the file it leads to.
void CreateTemporary(const std::filesystem::path& path, const std::filesystem::path& file,
                     const std::filesystem::path& dir, Temporary& temporary) {
  constexpr int kAttempts = 100;
  std::string name(kTemporaryPrefix);
  name += file.filename().string();
  name += ".";
  name += kUniqueTail;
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
    struct stat held {}, named {};
    if (flock(fd, LOCK_EX) != 0 || fstat(fd, &held) != 0) {
      const int err = errno;
      close(fd);
      unlink(pattern.c_str());
      FailWithErrno(path, "cannot lock a temporary file for", err);
    }
    if (lstat(pattern.c_str(), &named) == 0 && SameFile(held, named)) {
      // Marked once held: no clean-up sees it marked and free. A file system without such
      // attributes leaves it unmarked, and a clean-up never removes it.
      fsetxattr(fd, kTemporaryMark, "1", 1, 0);
      temporary.fd = fd;
      temporary.name = std::move(pattern);
      return;
    }
    close(fd);
    if (attempt == kAttempts) FailWithErrno(path, "cannot keep a temporary file for", ENOENT);
  }
}

// What a name that is not a regular file stands for, in words.
const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "a special file";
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

// The file a name leads to: symbolic links are followed, a relative target read against the
// link's own folder, so that a save replaces that file and the user's link stays a link. A
// name that does not exist is itself the file to make. A link that leads nowhere, one the
// shared folder's rule forbids, and a name that leads to anything but a regular file (a
// device, a pipe, a folder) are refused, and left as they are.
std::filesystem::path FileLedTo(const std::filesystem::path& path) {
  constexpr int kMostLinks = 40;  // as many as the kernel follows in one name
  std::filesystem::path name = path;
  const auto refuse = [&](int links, const std::string& what) {
    Raise(75, "WriteFileAtomically",
          "Path/File access error: '" + path.string() + "' " +
              (links == 0 ? "is " : "leads to '" + name.string() + "', which is ") + what);
  };
  for (int links = 0;; ++links) {
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0) {
      if (links == 0) return name;
      const int err = errno;
      Raise(75, "WriteFileAtomically",
            "Path/File access error: the link '" + path.string() + "' leads to '" + name.string() + "', which " +
                (err == ENOENT ? std::string("does not exist") : "cannot be reached: " + std::string(std::strerror(err))) +
                "; the link is left as it is");
    }
    if (S_ISREG(st.st_mode)) return name;
    if (!S_ISLNK(st.st_mode))
      refuse(links, std::string(KindOf(st.st_mode)) + ", not a regular file; it is left as it is and nothing is saved");
    if (!MayFollow(st, name))
      refuse(links, "a link in a shared folder that neither you nor the folder's owner made; it is not followed "
                    "and nothing is saved");
    if (links == kMostLinks) FailWithErrno(path, "too many links to follow in", ELOOP);
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(name, ec);
    if (ec) FailWithErrno(path, "cannot read the link", ec.value());
    name = target.is_absolute() ? target : name.parent_path() / target;
  }
}
}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view content, bool ownerOnly,
                         const ReplaceCheck& mayReplace) {
  const std::filesystem::path file = FileLedTo(path);
  const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  RemoveStaleTemporaries(dir, file.filename().string());
  Temporary temporary;
  CreateTemporary(path, file, dir, temporary);
  const int fd = temporary.fd;
  const std::string& pattern = temporary.name;
  const mode_t mode = ownerOnly ? 0600 : 0644;
  if (fchmod(fd, mode) != 0) {
    const int err = errno;
    unlink(pattern.c_str());
    FailWithErrno(path, "cannot set the mode of", err);
  }
  size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      unlink(pattern.c_str());
      FailWithErrno(path, "cannot write", err);
    }
    written += static_cast<size_t>(n);
  }
  // The temporary stays open, and so locked, until it has been renamed into place.
  if (fsync(fd) != 0) {
    const int err = errno;
    unlink(pattern.c_str());
    FailWithErrno(path, "cannot flush", err);
  }
  bool replace = true;
  try {
    if (mayReplace) replace = mayReplace(pattern);
  } catch (...) {
    unlink(pattern.c_str());
    throw;
  }
  if (!replace) {
    unlink(pattern.c_str());
    return false;
  }
  if (rename(pattern.c_str(), file.c_str()) != 0) {
    const int err = errno;
    unlink(pattern.c_str());
    FailWithErrno(path, "cannot replace", err);
  }
  fremovexattr(fd, kTemporaryMark);  // the saved file is no temporary
  return true;
}

}  // namespace Platform
