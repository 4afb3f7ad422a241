#include "FreeName.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Error.h"
#include "ExclusiveLock.h"
#include "FileSaving.h"
#include "SameFile.h"
#include "SaveSteps.h"

namespace Platform {

namespace fs = std::filesystem;

namespace {

using FileSaving::FailWithErrno;

void TakeAway(const fs::path& from, const fs::path& about, const std::string& what) {
  if (::unlink(from.c_str()) != 0 && errno != ENOENT) FailWithErrno(about, what, errno);
}

// A second name the link gave `from`, left by a kill before `from` went.
bool SameFileUnder(const fs::path& from, const fs::path& to) {
  struct stat source {}, named {};
  return ::lstat(from.c_str(), &source) == 0 && ::lstat(to.c_str(), &named) == 0 && SameFile(source, named);
}

// The folder's claim, held while a name in it is looked at and renamed onto: a hidden file,
// locked, removed by its holder (one a kill left, by the next). -1 where it cannot be had
// (another user's file, no locks there): the look alone decides then. One held past the wait
// may be another session's look and rename: the save fails, and is made again later.
int ClaimOf(const fs::path& claim, const fs::path& about, const std::string& what) {
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    const int held = OpenToLock(claim, nullptr, O_CREAT);
    if (held < 0) return -1;
    const int locked = ExclusiveLock(held, deadline);
    struct stat mine {}, named {};
    if (locked == 0 && ::fstat(held, &mine) == 0 && ::lstat(claim.c_str(), &named) == 0 && SameFile(mine, named))
      return held;
    ::close(held);
    if (locked == EWOULDBLOCK)
      Raise(75, "WriteFileAtomically", "Path/File access error: " + what + " '" + about.string() +
                                           "': another program or session is saving in the folder '" +
                                           claim.parent_path().string() + "'; try again once it is done");
    if (locked != 0) return -1;  // else removed by its last holder: claimed anew
  }
}

// Where neither a rename that never replaces nor a second link is made (exFAT through FUSE),
// the file, whole under its hidden name, is renamed onto the name right after the name is seen
// free: nothing empty or part written ever shows under it. Every session of this program looks
// and renames holding the folder's claim, so two never both find a name free; another program
// would have to make that very name within that instant, and where the claim cannot be had
// the look alone decides.
bool RenameOntoSeenFree(const fs::path& from, const fs::path& to, const fs::path& about, const std::string& what) {
  const fs::path claim = to.parent_path() / ".nbr-save.claim";
  const int held = ClaimOf(claim, about, what);
  struct stat st {};
  const int seen = ::lstat(to.c_str(), &st) == 0 ? EEXIST : errno;
  AtSaveStep(SaveStep::Rename, to);
  const int moved = seen == ENOENT ? (::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno) : seen;
  if (held >= 0) {
    AtSaveStep(SaveStep::Remove, claim);
    ::unlink(claim.c_str());
    ::close(held);
  }
  if (moved != 0 && moved != EEXIST) FailWithErrno(about, what, moved);
  return moved == 0;
}

}  // namespace

fs::path KeptNameBeside(const fs::path& file, const std::string& what, unsigned n) {
  fs::path name = file;
  name += n == 0 ? what : what + "." + std::to_string(n);
  return name;
}

bool RefusesLinks(int err) { return err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK || err == EXDEV; }

bool PutOntoFreeName(const fs::path& from, const fs::path& to, const fs::path& about, const std::string& what) {
  if (!NoReplaceRenamesRefused()) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    const int err = errno;
    if (err == EEXIST) return false;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP && err != EOPNOTSUPP) FailWithErrno(about, what, err);
  }
  if (!LinksRefused()) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      TakeAway(from, about, what);
      return true;
    }
    const int err = errno;
    if (err == EEXIST) {
      if (!SameFileUnder(from, to)) return false;
      TakeAway(from, about, what);
      return true;
    }
    if (!RefusesLinks(err)) FailWithErrno(about, what, err);
  }
  return RenameOntoSeenFree(from, to, about, what);
}

PlacedBeside PlaceUnderFreeName(const fs::path& file, const std::string& what,
                                const std::function<bool(const fs::path& name)>& place,
                                const std::function<bool(const fs::path& name)>& holdsAlready) {
  // Far more than any user keeps: a folder that refuses every name ends the search.
  constexpr unsigned kMostNames = 10000;
  for (unsigned n = 0, tries = 0; n < kMostNames && tries < kMostNames; ++tries) {
    const fs::path name = KeptNameBeside(file, what, n);
    if (struct stat st {}; ::lstat(name.c_str(), &st) == 0) {
      if (holdsAlready && holdsAlready(name)) return {name, false};
      ++n;
      continue;
    }
    if (place(name)) return {name, true};
    // Taken meanwhile: it is looked at again, and may hold the same already.
  }
  return {};
}

fs::path PutUnderFreeName(const fs::path& from, const fs::path& file, const std::string& what) {
  const std::string failed = "cannot keep '" + from.string() + "' beside";
  const PlacedBeside kept =
      PlaceUnderFreeName(file, what, [&](const fs::path& name) { return PutOntoFreeName(from, name, file, failed); });
  if (!kept.name) FailWithErrno(file, failed, EEXIST);
  return *kept.name;
}

}  // namespace Platform
