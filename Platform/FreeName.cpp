#include "FreeName.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

void CopyBytes(int in, int out, const fs::path& about, const std::string& what) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got == 0) return;
    if (got < 0) {
      if (errno == EINTR) continue;
      FailWithErrno(about, what, errno);
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t n = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (n < 0) {
        if (errno == EINTR) continue;
        FailWithErrno(about, what, errno);
      }
      done += n;
    }
  }
}

// The name is taken by an exclusive create, so nothing another put there is ever replaced;
// `from` goes only once its bytes are whole and flushed under the name.
bool CopyOntoFreeName(const fs::path& from, const fs::path& to, const fs::path& about, const std::string& what,
                      int* lockedCopy) {
  AtSaveStep(SaveStep::Create, to);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    if (errno == EEXIST) return false;
    FailWithErrno(about, what, errno);
  }
  int in = -1;
  try {
    // Held from its creation, as the file it copies was.
    if (::flock(out, LOCK_EX) != 0) FailWithErrno(about, what, errno);
    in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    struct stat source {};
    if (in < 0 || ::fstat(in, &source) != 0) FailWithErrno(about, what, errno);
    AtSaveStep(SaveStep::Write, to);
    CopyBytes(in, out, about, what);
    // No more open than the file it copies, and only once whole.
    if (::fchmod(out, source.st_mode & 0777) != 0) FailWithErrno(about, what, errno);
    AtSaveStep(SaveStep::Flush, to);
    if (!FlushesSkipped() && ::fsync(out) != 0) FailWithErrno(about, what, errno);
    ::close(in);
    in = -1;
    AtSaveStep(SaveStep::Remove, from);
    TakeAway(from, about, what);
  } catch (...) {
    // Only this copy, still under the name, is taken away.
    struct stat made {}, named {};
    if (::fstat(out, &made) == 0 && ::lstat(to.c_str(), &named) == 0 && SameFile(made, named)) ::unlink(to.c_str());
    if (in >= 0) ::close(in);
    ::close(out);
    throw;
  }
  if (lockedCopy)
    *lockedCopy = out;
  else
    ::close(out);
  return true;
}

}  // namespace

fs::path KeptNameBeside(const fs::path& file, const std::string& what, unsigned n) {
  fs::path name = file;
  name += n == 0 ? what : what + "." + std::to_string(n);
  return name;
}

bool RefusesLinks(int err) { return err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK || err == EXDEV; }

bool PutOntoFreeName(const fs::path& from, const fs::path& to, const fs::path& about, const std::string& what,
                     int* lockedCopy) {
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
  return CopyOntoFreeName(from, to, about, what, lockedCopy);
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
