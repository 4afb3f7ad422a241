#include "EngineFolderLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "Error.h"
#include "ExclusiveLock.h"
#include "SameFile.h"

namespace NBRDownload {

namespace {
constexpr char kLockSource[] = "NBRDLE.FolderLock";
constexpr mode_t kPrivateMode = 0600;

[[noreturn]] void RefuseFile(const std::filesystem::path& file, const std::string& what) {
  Platform::Raise(EngineFolderLock::kNotALockFile, kLockSource,
                  "the engine's lock file " + file.string() + " is " + what +
                      "; the download engine does not use it (remove it and start again)");
}

// Opens the lock file only to read the id in it, without blocking (a named pipe would wait
// for a writer) and without following a link; -1 with errno when it cannot be opened.
int OpenToRead(const std::filesystem::path& file) {
  return ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

// A lock file is a regular file of this user; anything else is no engine's.
bool IsLockFile(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::geteuid(); }

[[noreturn]] void RaiseCannotMakePrivate(const std::filesystem::path& file, int why) {
  Platform::Raise(Platform::InvalidArgument, kLockSource, "cannot make " + file.string() + " private: " + std::strerror(why));
}

// Puts a new private file in the place of `file`, which was open to others (`judged`, open as
// `fd`): whoever opened it then keeps its descriptor and any lock on it, whatever its mode is
// now, so only a file nobody else has opened is a lock of the engine's own. The two are
// exchanged rather than renamed over, so that the file taken out is the one judged and never
// a private file another engine starting at the same time put in its place; such a file is
// put back. Gives the new file, or -1 when it was put back. Closes `fd`.
int ReplaceWithPrivateFile(const std::filesystem::path& file, int fd, const struct stat& judged) {
  ::close(fd);
  std::string temporary = file.string() + ".XXXXXX";
  const int fresh = ::mkostemp(temporary.data(), O_CLOEXEC);  // 0600 whatever the umask
  if (fresh < 0) RaiseCannotMakePrivate(file, errno);
  int moved = ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE);
  const bool exchanged = moved == 0;
  // A file system that cannot exchange names: renamed over it.
  if (!exchanged && (errno == EINVAL || errno == ENOSYS)) moved = ::rename(temporary.c_str(), file.c_str());
  if (moved != 0) {
    const int why = errno;
    ::unlink(temporary.c_str());
    ::close(fresh);
    RaiseCannotMakePrivate(file, why);
  }
  struct stat out {};
  if (exchanged && !(::lstat(temporary.c_str(), &out) == 0 && Platform::SameFile(out, judged))) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) == 0) ::unlink(temporary.c_str());
    ::close(fresh);
    return -1;
  }
  if (exchanged) ::unlink(temporary.c_str());
  return fresh;
}

[[noreturn]] void RaiseHeld(const std::filesystem::path& programFolder, std::int32_t holder) {
  Platform::Raise(EngineFolderLock::kHeldByAnotherEngine, kLockSource,
                  "another download engine" + (holder ? " (process " + std::to_string(holder) + ")" : std::string()) +
                      " already serves " + programFolder.string());
}

// The effective user of a process, from its status: the owner of /proc/<pid> says root for a
// process that changed its user. Nothing when the status cannot be read.
std::optional<uid_t> UserOf(std::int32_t pid, const std::filesystem::path& proc) {
  std::ifstream status(proc / std::to_string(pid) / "status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Uid:", 0) != 0) continue;
    unsigned long real = 0, effective = 0;
    if (std::sscanf(line.c_str(), "Uid: %lu %lu", &real, &effective) != 2) return std::nullopt;
    return static_cast<uid_t>(effective);
  }
  return std::nullopt;
}

// Gone, or not this user's to signal (an engine of this user is): no engine of this folder.
// Signal 0 only asks; nothing is sent.
bool GoneOrAnotherUsers(std::int32_t pid) { return ::kill(pid, 0) != 0 && (errno == ESRCH || errno == EPERM); }

// What can be told of a lock's holder: whether it is the engine of this folder.
enum class Holding { No, Yes, CannotTell };

// Whether `pid` is a live process of this user with the file of `fd` open (other than as
// `fd` itself): the engine that wrote its id there and holds it still. A process of another
// user, or a reused id, is no engine of this folder. Where /proc cannot tell (not mounted,
// or mounted with hidepid), a live process of this user may be that engine.
Holding HoldsOpen(std::int32_t pid, int fd, const std::filesystem::path& proc) {
  if (pid <= 0 || GoneOrAnotherUsers(pid)) return Holding::No;
  const std::optional<uid_t> user = UserOf(pid, proc);
  if (!user) return GoneOrAnotherUsers(pid) ? Holding::No : Holding::CannotTell;
  if (*user != ::geteuid()) return Holding::No;
  struct stat ours {};
  if (::fstat(fd, &ours) != 0) return Holding::CannotTell;
  const std::string own = pid == ::getpid() ? std::to_string(fd) : std::string();
  // The holder may end during the walk: every step reports instead of throwing.
  std::error_code ec;
  std::filesystem::directory_iterator entry(proc / std::to_string(pid) / "fd", ec);
  for (; !ec && entry != std::filesystem::directory_iterator(); entry.increment(ec)) {
    struct stat st {};
    if (entry->path().filename() != own && ::stat(entry->path().c_str(), &st) == 0 && Platform::SameFile(st, ours))
      return Holding::Yes;
  }
  if (!ec) return Holding::No;
  return GoneOrAnotherUsers(pid) ? Holding::No : Holding::CannotTell;
}

// The process id the holder wrote into the file; 0 when there is none to read.
std::int32_t NoteOf(int fd) {
  char text[32] = {};
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  if (got <= 0 || got > 9) return 0;
  const std::string id(text, static_cast<size_t>(got));
  return id.find_first_not_of("0123456789") == std::string::npos ? static_cast<std::int32_t>(std::stol(id)) : 0;
}


// Closes a descriptor however the taking ends.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The process that holds an flock on the file of `st`, from the kernel's list of locks:
// 0 where the list cannot be read or names none (a holder in another pid namespace).
std::int32_t FlockHolderOf(const struct stat& st, const std::filesystem::path& proc) {
  std::ifstream locks(proc / "locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos) continue;  // a waiter, not a holder
    char kind[16] = {};
    int pid = 0;
    unsigned major = 0, minor = 0;
    unsigned long inode = 0;
    if (std::sscanf(line.c_str(), "%*d: %15s %*s %*s %d %x:%x:%lu", kind, &pid, &major, &minor, &inode) != 5) continue;
    if (std::strcmp(kind, "FLOCK") == 0 && makedev(major, minor) == st.st_dev && inode == st.st_ino) return pid;
  }
  return 0;
}

// The process id noted in the lock file, for naming a holder the kernel's list does not show.
std::int32_t NoteOfFile(const std::filesystem::path& programFolder) {
  const Descriptor fd(OpenToRead(programFolder / kEngineLockFileName));
  struct stat st {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !IsLockFile(st)) return 0;
  return NoteOf(fd.Get());
}

// A live process of another user: no engine of this folder, whatever it holds.
bool AnotherUsersProcess(std::int32_t pid, const std::filesystem::path& proc) {
  if (pid <= 0) return false;
  const std::optional<uid_t> user = UserOf(pid, proc);
  return user && *user != ::geteuid();
}

// Who holds the lock of the program folder itself. The folder is what no synchronising
// tool's renaming or removing of the lock file replaces.
struct FolderHolding {
  bool held = false;
  std::int32_t holder = 0;  // its process id, 0 when it cannot be told
  int error = 0;            // the system's reason when the lock could not be tried
};

// Tries the lock of the folder open as `folder`; a free one stays taken. A holder that is a
// live process of another user is left out: anybody who can read the folder can lock it,
// and would otherwise keep every engine of it from starting (the lock file, private to its
// user, then decides alone).
FolderHolding TryFolder(int folder, const std::filesystem::path& programFolder, const std::filesystem::path& proc) {
  const int why = Platform::ExclusiveLock(folder);
  if (why == 0) return {};
  if (why != EWOULDBLOCK) return {false, 0, why};
  struct stat st {};
  const std::int32_t holder = ::fstat(folder, &st) == 0 ? FlockHolderOf(st, proc) : 0;
  if (AnotherUsersProcess(holder, proc)) return {};
  return {true, holder ? holder : NoteOfFile(programFolder), 0};
}

int OpenFolder(const std::filesystem::path& programFolder) {
  return ::open(programFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
}

// Takes the lock file's own lock and writes this process's id in it.
int TakeLockFile(const std::filesystem::path& programFolder, const std::filesystem::path& proc) {
  const std::filesystem::path file = programFolder / kEngineLockFileName;
  std::string notRegular;
  int fd = Platform::OpenToLock(file, &notRegular, O_CREAT, kPrivateMode);
  if (fd < 0) {
    if (!notRegular.empty()) RefuseFile(file, notRegular);
    Platform::Raise(Platform::InvalidArgument, kLockSource, "cannot open " + file.string() + ": " + std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int why = errno;
    ::close(fd);
    Platform::Raise(Platform::InvalidArgument, kLockSource, "cannot read " + file.string() + ": " + std::strerror(why));
  }
  if (!IsLockFile(st)) {
    ::close(fd);
    RefuseFile(file, "owned by another user (uid " + std::to_string(st.st_uid) + ")");
  }
  // Its other name is another file of the user's, which the id would be written into.
  if (st.st_nlink > 1) {
    ::close(fd);
    RefuseFile(file, "a file with more than one name (a hard link)");
  }
  if ((st.st_mode & 07777) != kPrivateMode) {
    // A live engine of this user that holds it serves the folder, whoever made its file
    // readable since: taking its place would clear its part files in Temp.
    if (Platform::ExclusiveLock(fd) == EWOULDBLOCK) {
      if (const std::int32_t holder = NoteOf(fd); HoldsOpen(holder, fd, proc) != Holding::No) {
        ::close(fd);
        RaiseHeld(programFolder, holder);
      }
    }
    // Anybody else's lock, or none, gives way to a private file; when another engine
    // replaced it first, its file is taken as any other.
    if ((fd = ReplaceWithPrivateFile(file, fd, st)) < 0) return TakeLockFile(programFolder, proc);
  }
  if (const int why = Platform::ExclusiveLock(fd); why != 0) {
    const std::int32_t holder = why == EWOULDBLOCK ? NoteOf(fd) : 0;
    ::close(fd);
    if (why == EWOULDBLOCK) RaiseHeld(programFolder, holder);
    Platform::Raise(Platform::InvalidArgument, kLockSource, "cannot lock " + file.string() + ": " + std::strerror(why));
  }
  // Who holds it, for the message of an engine that finds it taken and for the client.
  const std::string id = std::to_string(::getpid());
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, id.data(), id.size(), 0) != static_cast<ssize_t>(id.size())) {
    // The lock holds without the note.
  }
  return fd;
}
}  // namespace

EngineFolderLock EngineFolderLock::Take(const std::filesystem::path& programFolder) {
  return detail::TakeLock(programFolder, "/proc");
}

EngineFolderLock detail::TakeLock(const std::filesystem::path& programFolder, const std::filesystem::path& proc) {
  Descriptor folder(OpenFolder(programFolder));
  if (folder.Get() < 0)
    Platform::Raise(Platform::InvalidArgument, kLockSource, "cannot open " + programFolder.string() + ": " + std::strerror(errno));
  // The folder first: with it held, nothing at the lock file's name lets a second engine in.
  const FolderHolding holding = TryFolder(folder.Get(), programFolder, proc);
  if (holding.held) RaiseHeld(programFolder, holding.holder);
  // A folder that cannot take the lock (NFS refuses it one open only to read) is no reason
  // to stop: the lock file decides alone there.
  std::string unlocked;
  if (holding.error != 0) {
    unlocked = "the program folder " + programFolder.string() + " cannot be locked (" + std::strerror(holding.error) +
               "); its lock file " + kEngineLockFileName + " alone keeps a second download engine out";
    ::close(folder.Release());
  }
  const int file = TakeLockFile(programFolder, proc);
  EngineFolderLock lock(folder.Release(), file);
  lock.folderUnlocked_ = std::move(unlocked);
  return lock;
}

EngineFolderLock::EngineFolderLock(EngineFolderLock&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      folderUnlocked_(std::move(other.folderUnlocked_)) {}

EngineFolderLock::~EngineFolderLock() {
  if (fd_ >= 0) ::close(fd_);
  if (folder_ >= 0) ::close(folder_);
}

std::optional<std::int32_t> EngineLockHolder(const std::filesystem::path& programFolder) {
  if (const Descriptor folder(OpenFolder(programFolder)); folder.Get() >= 0) {
    const FolderHolding holding = TryFolder(folder.Get(), programFolder, "/proc");
    if (holding.held) return holding.holder;
  }  // closing the folder lets go at once of a lock that was free
  const int fd = Platform::OpenToLock(programFolder / kEngineLockFileName);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !IsLockFile(st)) {
    ::close(fd);
    return std::nullopt;
  }
  const bool held = Platform::ExclusiveLock(fd) == EWOULDBLOCK;
  const std::int32_t holder = held ? NoteOf(fd) : 0;
  ::close(fd);  // lets go of the lock at once when it was free
  if (!held) return std::nullopt;
  return holder;
}

bool AnotherEngineServes(const std::filesystem::path& programFolder, std::int32_t ownEngine) {
  const std::optional<std::int32_t> holder = EngineLockHolder(programFolder);
  return holder && (*holder == 0 || *holder != ownEngine);
}

}  // namespace NBRDownload
