// The engine's folder lock over every kind of thing that can stand at its name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "EngineFolderLock.h"
#include "Error.h"
#include "FifoGuard.h"
#include "NfsStandIn.h"
#include "Peers.h"

namespace fs = std::filesystem;
using NBRDownload::EngineFolderLock;
using NBRDownloadTest::FifoGuard;
using NBRDownloadTest::TempFolder;

namespace {

enum class Kind { Missing, OpenToAll, NamedPipe, Folder, Link, HardLink, OtherUsers };

const char* Name(Kind kind) {
  switch (kind) {
    case Kind::Missing: return "missing";
    case Kind::OpenToAll: return "a 0644 file";
    case Kind::NamedPipe: return "a named pipe";
    case Kind::Folder: return "a folder";
    case Kind::Link: return "a link to a file";
    case Kind::HardLink: return "a second name of a file";
    case Kind::OtherUsers: return "another user's file";
  }
  return "";
}

uid_t Nobody() {
  const passwd* user = ::getpwnam("nobody");
  return user ? user->pw_uid : 65534;
}

mode_t ModeOf(const fs::path& file) {
  struct stat st {};
  return ::lstat(file.c_str(), &st) == 0 ? st.st_mode : 0;
}

ino_t InodeOf(const fs::path& file) {
  struct stat st {};
  return ::lstat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Another process that runs `take` (which opens and locks something, true when it holds it)
// and holds what it took until it is destroyed.
class HoldingProcess {
 public:
  explicit HoldingProcess(const std::function<bool()>& take) {
    int ready[2], end[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(end, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(end[1]);
      char answer = take() ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) == 1 && ::read(end[0], &answer, 1) >= 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(end[0]);
    end_ = end[1];
    char answer = 'n';
    holds_ = pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~HoldingProcess() {
    if (end_ >= 0) ::close(end_);  // it ends at the end of its pipe
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool Holds() const { return holds_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int end_ = -1;
  bool holds_ = false;
};

// Opens a file for reading and takes an exclusive flock on it, as anybody may who could open
// it; as `user` when given, once it holds it.
bool LockForReading(const std::string& file, std::optional<uid_t> user = std::nullopt) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  return !user || ::setresuid(*user, *user, *user) == 0;
}

// Another process that reads a file and locks it.
class LockingReader : public HoldingProcess {
 public:
  explicit LockingReader(const fs::path& file) : HoldingProcess([name = file.string()] { return LockForReading(name); }) {}
};

// Writes `text` over the content of `file`, which stays the same file.
void WriteInPlace(const fs::path& file, const std::string& text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

// Who holds a lock file made readable to others, and whether a new engine must be refused
// beside it: where /proc is read, and where it cannot be.
enum class Holder { Engine, ReaderNotingALiveStranger, ReaderNotingAGoneProcess, AnotherUsersReader };
struct ReadableLockCase {
  const char* name;
  Holder holder;
  bool refused;
  bool refusedWithoutProc;
};

class EngineFolderLockTest : public ::testing::Test {
 protected:
  fs::path LockFile() const { return folder_.Path() / NBRDownload::kEngineLockFileName; }

  // Puts `kind` at the lock file's name; false when this user cannot make it.
  bool Make(Kind kind) {
    const fs::path file = LockFile();
    switch (kind) {
      case Kind::Missing: return true;
      case Kind::OpenToAll: {
        NBRDownloadTest::WriteFile(file, "");
        return ::chmod(file.c_str(), 0644) == 0;
      }
      case Kind::NamedPipe: fifo_.emplace(file); return fifo_->Made();
      case Kind::Folder: return fs::create_directory(file);
      case Kind::Link: {
        NBRDownloadTest::WriteFile(folder_.Path() / "elsewhere", "kept");
        fs::create_symlink(folder_.Path() / "elsewhere", file);
        return true;
      }
      case Kind::HardLink: {
        NBRDownloadTest::WriteFile(folder_.Path() / "elsewhere", "kept");
        ::chmod((folder_.Path() / "elsewhere").c_str(), 0600);
        fs::create_hard_link(folder_.Path() / "elsewhere", file);
        return true;
      }
      case Kind::OtherUsers: {
        NBRDownloadTest::WriteFile(file, "");
        // Only the superuser can give a file away.
        return ::geteuid() == 0 && ::chown(file.c_str(), Nobody(), static_cast<gid_t>(-1)) == 0;
      }
    }
    return false;
  }

  struct TakeCase {
    Kind kind;
    const char* refusal;  // nullptr: the lock is taken
  };
  // Puts the case's kind of file at the lock file's name and takes the lock beside it.
  void ExpectTake(const TakeCase& c) {
    SCOPED_TRACE(Name(c.kind));
    fs::remove_all(LockFile());
    fifo_.reset();
    ASSERT_TRUE(Make(c.kind)) << "this user cannot make it";
    std::optional<EngineFolderLock> lock;
    std::string refused;
    Look([&] {
      try {
        lock.emplace(EngineFolderLock::Take(folder_.Path()));
      } catch (const Platform::Error& e) {
        EXPECT_EQ(e.Number(), EngineFolderLock::kNotALockFile);
        refused = e.Description();
      }
    });
    if (!c.refusal) {
      EXPECT_TRUE(lock.has_value()) << refused;
      EXPECT_EQ(ModeOf(LockFile()) & 07777, 0600u);
      EXPECT_EQ(NBRDownloadTest::ReadFile(LockFile()), std::to_string(::getpid()));
      return;
    }
    EXPECT_FALSE(lock.has_value());
    EXPECT_NE(refused.find(LockFile().string() + " " + c.refusal), std::string::npos) << refused;
    EXPECT_NE(refused.find("remove it"), std::string::npos) << refused;
    if (c.kind == Kind::Link || c.kind == Kind::HardLink) {
      EXPECT_EQ(NBRDownloadTest::ReadFile(folder_.Path() / "elsewhere"), "kept");
    }
  }

  enum class Held { No, ByThisId, WithoutId };
  struct HolderCase {
    const char* name;
    Kind kind;
    Held held;
    std::optional<std::int32_t> holder;
    bool anotherForOwnSelf;  // another engine, when the client's own engine is this process
  };
  // Puts the case's file at the lock file's name, held as it says, and reads the holder.
  void ExpectHolderRead(const HolderCase& c) {
    const std::int32_t self = ::getpid();
    SCOPED_TRACE(c.name);
    fs::remove_all(LockFile());
    fifo_.reset();
    ASSERT_TRUE(Make(c.kind)) << "this user cannot make it";
    std::optional<EngineFolderLock> engine;
    int holder = -1;
    if (c.held == Held::ByThisId) engine.emplace(EngineFolderLock::Take(folder_.Path()));
    if (c.held == Held::WithoutId) {
      holder = ::open(LockFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(holder, 0);
      ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    std::optional<std::int32_t> read;
    bool another = false, anotherForOther = false;
    Look([&] {
      read = NBRDownload::EngineLockHolder(folder_.Path());
      another = NBRDownload::AnotherEngineServes(folder_.Path(), self);
      anotherForOther = NBRDownload::AnotherEngineServes(folder_.Path(), self + 1);
    });
    EXPECT_EQ(read, c.holder);
    EXPECT_EQ(another, c.anotherForOwnSelf);
    EXPECT_EQ(anotherForOther, c.holder.has_value());
    if (c.held != Held::No) {
      // The client only looked: the holder keeps the lock.
      const int probe = ::open(LockFile().c_str(), O_RDONLY | O_CLOEXEC);
      EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), -1);
      ::close(probe);
    }
    if (holder >= 0) ::close(holder);
  }

  // Runs `body` guarded by the pipe when the lock file is one: it must not wait on it.
  void Look(const std::function<void()>& body) {
    if (fifo_) {
      EXPECT_TRUE(fifo_->RunsWithoutWaiting(body)) << "waited on the named pipe";
    } else {
      body();
    }
  }

  // Takes the lock while the holder of the case holds the lock file made readable, with the
  // processes read from /proc and from a stand-in where none can be read.
  void TakeBeside(const ReadableLockCase& c) {
    for (const bool procReadable : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (procReadable ? ", /proc read" : ", /proc unreadable"));
      const fs::path proc = procReadable ? fs::path("/proc") : noProc_.Path();
      const bool refusedHere = procReadable ? c.refused : c.refusedWithoutProc;
      fs::remove_all(LockFile());
      std::optional<HoldingProcess> holder, stranger;
      std::string noted;
      if (c.holder == Holder::Engine) {
        holder.emplace([folder = folder_.Path()] {
          try {
            return new EngineFolderLock(EngineFolderLock::Take(folder)) != nullptr;  // held until it ends
          } catch (...) {
            return false;
          }
        });
        ASSERT_TRUE(holder->Holds());
        ASSERT_EQ(::chmod(LockFile().c_str(), 0644), 0);  // chmod -R a+r on the program folder
        noted = std::to_string(holder->Pid());
      } else {
        ASSERT_TRUE(Make(Kind::OpenToAll));
        const std::optional<uid_t> user =
            c.holder == Holder::AnotherUsersReader ? std::optional<uid_t>(Nobody()) : std::nullopt;
        holder.emplace([name = LockFile().string(), user] { return LockForReading(name, user); });
        ASSERT_TRUE(holder->Holds());
        if (c.holder == Holder::AnotherUsersReader) noted = std::to_string(holder->Pid());
        if (c.holder == Holder::ReaderNotingALiveStranger) {
          stranger.emplace([] { return true; });
          noted = std::to_string(stranger->Pid());
        }
        if (c.holder == Holder::ReaderNotingAGoneProcess) noted = std::to_string(HoldingProcess([] { return true; }).Pid());
        WriteInPlace(LockFile(), noted);
      }
      const ino_t held = InodeOf(LockFile());
      std::optional<EngineFolderLock> lock;
      std::string refused;
      try {
        lock.emplace(NBRDownload::detail::TakeLock(folder_.Path(), proc));
      } catch (const Platform::Error& e) {
        EXPECT_EQ(e.Number(), EngineFolderLock::kHeldByAnotherEngine);
        refused = e.Description();
      }
      EXPECT_EQ(!lock, refusedHere) << refused;
      if (refusedHere) {
        EXPECT_EQ(refused, "another download engine (process " + noted + ") already serves " + folder_.Path().string());
        EXPECT_EQ(InodeOf(LockFile()), held);
        EXPECT_EQ(NBRDownloadTest::ReadFile(LockFile()), noted);
      } else {
        EXPECT_NE(InodeOf(LockFile()), held);
        EXPECT_EQ(ModeOf(LockFile()) & 07777, 0600u);
        EXPECT_EQ(NBRDownloadTest::ReadFile(LockFile()), std::to_string(::getpid()));
      }
    }
  }

  TempFolder folder_;
  TempFolder noProc_;  // an empty folder where /proc would be
  std::optional<FifoGuard> fifo_;
};

// The engine takes only a regular file of its own user, made private; anything else at the
// name is refused at once, saying what it is.
TEST_F(EngineFolderLockTest, TakesOnlyAPrivateRegularFileOfItsUser) {
  const TakeCase table[] = {
      {Kind::Missing, nullptr},
      {Kind::OpenToAll, nullptr},
      {Kind::NamedPipe, "is a named pipe; the download engine does not use it"},
      {Kind::Folder, "is a folder; the download engine does not use it"},
      {Kind::Link, "is a symbolic link; the download engine does not use it"},
      {Kind::HardLink, "is a file with more than one name (a hard link); the download engine does not use it"},
  };
  for (const auto& c : table) ExpectTake(c);
}

TEST_F(EngineFolderLockTest, RefusesAnotherUsersFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to another user";
  ExpectTake({Kind::OtherUsers, "is owned by another user (uid "});
}

// A reader that opened the lock file while it was open to all keeps its descriptor, and the
// lock it took, whatever the file's mode is later: the engine puts a new private file in its
// place and takes the lock of that, leaving nothing else behind.
TEST_F(EngineFolderLockTest, AFileOpenToAllHeldByAReaderGivesWayToANewPrivateFile) {
  ASSERT_TRUE(Make(Kind::OpenToAll));
  const ino_t opened = InodeOf(LockFile());
  const LockingReader reader(LockFile());
  ASSERT_TRUE(reader.Holds());
  std::optional<EngineFolderLock> lock;
  try {
    lock.emplace(EngineFolderLock::Take(folder_.Path()));
  } catch (const Platform::Error& e) {
    ADD_FAILURE() << e.Number() << ": " << e.Description();
  }
  EXPECT_EQ(ModeOf(LockFile()) & 07777, 0600u);
  EXPECT_NE(InodeOf(LockFile()), opened);
  EXPECT_EQ(NBRDownloadTest::ReadFile(LockFile()), std::to_string(::getpid()));
  EXPECT_EQ(NBRDownload::EngineLockHolder(folder_.Path()), ::getpid());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_.Path())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{NBRDownload::kEngineLockFileName});
}

// A lock file made readable to others while it is held: only the live engine of this user
// whose id the file holds, with the file open, keeps it (the second engine is refused, naming
// it); any other holder's lock gives way to a new private file. Where /proc cannot be read
// (not mounted, or mounted with hidepid: here an empty stand-in), a live process of this user
// cannot be shown not to be that engine, and keeps it too; a process that is gone gives way.
TEST_F(EngineFolderLockTest, AReadableLockFileIsKeptOnlyForTheLiveEngineOfThisUserThatHoldsIt) {
  const ReadableLockCase table[] = {
      {"an engine of this user, its file made 0644", Holder::Engine, true, true},
      {"a reader, the id of a live process without the file", Holder::ReaderNotingALiveStranger, false, true},
      {"a reader, the id of a process that is gone", Holder::ReaderNotingAGoneProcess, false, false},
  };
  for (const auto& c : table) TakeBeside(c);
}

// The superuser may signal anybody, so without /proc it cannot tell another user's process
// from an engine of its own.
TEST_F(EngineFolderLockTest, AReadableLockFileHeldByAnotherUsersReaderGivesWay) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can be another user";
  TakeBeside({"another user's reader, its own id", Holder::AnotherUsersReader, false, true});
}

// A new lock file is private whatever the umask lets through.
TEST_F(EngineFolderLockTest, ANewLockFileIsPrivateUnderAnOpenUmask) {
  const mode_t before = ::umask(0);
  std::optional<EngineFolderLock> lock;
  lock.emplace(EngineFolderLock::Take(folder_.Path()));
  ::umask(before);
  EXPECT_EQ(ModeOf(LockFile()) & 07777, 0600u);
}

TEST_F(EngineFolderLockTest, ASecondTakeNamesTheHolder) {
  const EngineFolderLock first = EngineFolderLock::Take(folder_.Path());
  try {
    EngineFolderLock::Take(folder_.Path());
    ADD_FAILURE() << "taken twice";
  } catch (const Platform::Error& e) {
    EXPECT_EQ(e.Number(), EngineFolderLock::kHeldByAnotherEngine);
    EXPECT_EQ(e.Description(), "another download engine (process " + std::to_string(::getpid()) + ") already serves " +
                                   folder_.Path().string());
  }
}

// What a client reads of the lock: the holder's process id, nothing where no engine holds a
// lock file, never a wait. Whether the holder is another engine than the client's own is
// told by the id the client's controller knows.
TEST_F(EngineFolderLockTest, TheHolderIsReadWithoutWaitingAndOnlyFromALockFile) {
  const std::int32_t self = ::getpid();
  const HolderCase table[] = {
      {"no lock file", Kind::Missing, Held::No, std::nullopt, false},
      {"a free lock file", Kind::OpenToAll, Held::No, std::nullopt, false},
      {"held by the client's own engine", Kind::Missing, Held::ByThisId, self, false},
      {"held without an id yet", Kind::Missing, Held::WithoutId, 0, true},
      {"a named pipe", Kind::NamedPipe, Held::No, std::nullopt, false},
      {"a folder", Kind::Folder, Held::No, std::nullopt, false},
      {"a link", Kind::Link, Held::No, std::nullopt, false},
  };
  for (const auto& c : table) ExpectHolderRead(c);
}

TEST_F(EngineFolderLockTest, AnotherUsersHeldFileNamesNoHolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to another user";
  ExpectHolderRead({"another user's file, held", Kind::OtherUsers, Held::WithoutId, std::nullopt, false});
}

// The lock is the folder's, not the lock file's: a copy of the file renamed over it, or the
// file gone, lets no second engine in, and the holder is still named, to it and to a client.
TEST_F(EngineFolderLockTest, TheFolderStaysHeldWhateverBecomesOfTheLockFile) {
  enum class Fate { CopyRenamedOver, Removed, EmptyFileInItsPlace };
  const struct {
    const char* name;
    Fate fate;
  } table[] = {{"a copy renamed over it", Fate::CopyRenamedOver},
               {"removed", Fate::Removed},
               {"an empty file in its place", Fate::EmptyFileInItsPlace}};
  const std::string self = std::to_string(::getpid());
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    const EngineFolderLock first = EngineFolderLock::Take(folder_.Path());
    const fs::path copy = folder_.Path() / ".NBRDLE.lock.sync";
    if (c.fate != Fate::Removed) {
      NBRDownloadTest::WriteFile(copy, c.fate == Fate::CopyRenamedOver ? self : "");
      ASSERT_EQ(::chmod(copy.c_str(), 0600), 0);
      fs::rename(copy, LockFile());
    } else {
      fs::remove(LockFile());
    }
    try {
      EngineFolderLock::Take(folder_.Path());
      ADD_FAILURE() << "taken twice";
    } catch (const Platform::Error& e) {
      EXPECT_EQ(e.Number(), EngineFolderLock::kHeldByAnotherEngine);
      EXPECT_EQ(e.Description(), "another download engine (process " + self + ") already serves " + folder_.Path().string());
    }
    EXPECT_EQ(NBRDownload::EngineLockHolder(folder_.Path()), ::getpid());
    EXPECT_TRUE(NBRDownload::AnotherEngineServes(folder_.Path(), 0));
    EXPECT_FALSE(NBRDownload::AnotherEngineServes(folder_.Path(), ::getpid()));
  }
}

// Anybody who can read the program folder can lock it. A live process of another user that
// does is no engine of this folder and keeps nobody out: the private lock file decides.
TEST_F(EngineFolderLockTest, AFolderLockedByAnotherUsersProcessKeepsNoEngineOut) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can be another user";
  HoldingProcess stranger([folder = folder_.Path().string()] {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::setresuid(Nobody(), Nobody(), Nobody()) == 0;
  });
  ASSERT_TRUE(stranger.Holds());
  EXPECT_EQ(NBRDownload::EngineLockHolder(folder_.Path()), std::nullopt);
  std::optional<EngineFolderLock> lock;
  try {
    lock.emplace(EngineFolderLock::Take(folder_.Path()));
  } catch (const Platform::Error& e) {
    ADD_FAILURE() << e.Number() << ": " << e.Description();
  }
  EXPECT_EQ(NBRDownload::EngineLockHolder(folder_.Path()), ::getpid());
  try {
    EngineFolderLock::Take(folder_.Path());
    ADD_FAILURE() << "taken twice";
  } catch (const Platform::Error& e) {
    EXPECT_EQ(e.Number(), EngineFolderLock::kHeldByAnotherEngine);
  }
}

// A folder that cannot take the lock (NFS locks only what is open for writing, and a folder
// cannot be; run as on NFS with the stand-in preloaded): the lock is taken all the same and
// says why the folder is not locked; the lock file alone keeps a second engine out, and a
// client reads its holder from it. Where the folder can be locked, nothing is said.
TEST_F(EngineFolderLockTest, WhereTheFolderCannotBeLockedTheLockFileDecidesAlone) {
  std::optional<EngineFolderLock> first;
  try {
    first.emplace(EngineFolderLock::Take(folder_.Path()));
  } catch (const Platform::Error& e) {
    FAIL() << e.Number() << ": " << e.Description();
  }
  EXPECT_EQ(first->FolderUnlocked(), NBRTest::LocksAsOnNfs()
                                         ? "the program folder " + folder_.Path().string() +
                                               " cannot be locked (Bad file descriptor); its lock file NBRDLE.lock alone "
                                               "keeps a second download engine out"
                                         : "");
  try {
    EngineFolderLock::Take(folder_.Path());
    ADD_FAILURE() << "taken twice";
  } catch (const Platform::Error& e) {
    EXPECT_EQ(e.Number(), EngineFolderLock::kHeldByAnotherEngine);
  }
  EXPECT_EQ(NBRDownload::EngineLockHolder(folder_.Path()), ::getpid());
  EXPECT_TRUE(NBRDownload::AnotherEngineServes(folder_.Path(), 0));
}

}  // namespace
