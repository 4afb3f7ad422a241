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
#include "Peers.h"

namespace fs = std::filesystem;
using NBRDownload::EngineFolderLock;
using NBRDownloadTest::FifoGuard;
using NBRDownloadTest::TempFolder;

namespace {

enum class Kind { Missing, OpenToAll, NamedPipe, Folder, Link, OtherUsers };

const char* Name(Kind kind) {
  switch (kind) {
    case Kind::Missing: return "missing";
    case Kind::OpenToAll: return "a 0644 file";
    case Kind::NamedPipe: return "a named pipe";
    case Kind::Folder: return "a folder";
    case Kind::Link: return "a link to a file";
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

// Another process that opens a file for reading and takes an exclusive flock on it, as anybody
// may who could open it, and holds both until it is destroyed.
class LockingReader {
 public:
  explicit LockingReader(const fs::path& file) {
    int ready[2], end[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(end, O_CLOEXEC) != 0) return;
    const std::string name = file.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(end[1]);
      const int fd = ::open(name.c_str(), O_RDONLY);
      char answer = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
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
  ~LockingReader() {
    if (end_ >= 0) ::close(end_);  // the reader ends at the end of its pipe
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool Holds() const { return holds_; }

 private:
  pid_t pid_ = -1;
  int end_ = -1;
  bool holds_ = false;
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
      case Kind::OtherUsers: {
        NBRDownloadTest::WriteFile(file, "");
        // Only the superuser can give a file away.
        return ::geteuid() == 0 && ::chown(file.c_str(), Nobody(), static_cast<gid_t>(-1)) == 0;
      }
    }
    return false;
  }

  // Runs `body` guarded by the pipe when the lock file is one: it must not wait on it.
  void Look(const std::function<void()>& body) {
    if (fifo_) {
      EXPECT_TRUE(fifo_->RunsWithoutWaiting(body)) << "waited on the named pipe";
    } else {
      body();
    }
  }

  TempFolder folder_;
  std::optional<FifoGuard> fifo_;
};

// The engine takes only a regular file of its own user, made private; anything else at the
// name is refused at once, saying what it is.
TEST_F(EngineFolderLockTest, TakesOnlyAPrivateRegularFileOfItsUser) {
  const struct {
    Kind kind;
    const char* refusal;  // nullptr: the lock is taken
  } table[] = {
      {Kind::Missing, nullptr},
      {Kind::OpenToAll, nullptr},
      {Kind::NamedPipe, "is a named pipe; the download engine does not use it"},
      {Kind::Folder, "is a folder; the download engine does not use it"},
      {Kind::Link, "is a symbolic link; the download engine does not use it"},
      {Kind::OtherUsers, "is owned by another user (uid "},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(Name(c.kind));
    fs::remove_all(LockFile());
    fifo_.reset();
    if (!Make(c.kind)) {
      std::cout << "skipped for " << Name(c.kind) << ": this user cannot make it\n";
      continue;
    }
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
      continue;
    }
    EXPECT_FALSE(lock.has_value());
    EXPECT_NE(refused.find(LockFile().string() + " " + c.refusal), std::string::npos) << refused;
    EXPECT_NE(refused.find("remove it"), std::string::npos) << refused;
    if (c.kind == Kind::Link) {
      EXPECT_EQ(NBRDownloadTest::ReadFile(folder_.Path() / "elsewhere"), "kept");
    }
  }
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
  enum class Held { No, ByThisId, WithoutId };
  const struct {
    const char* name;
    Kind kind;
    Held held;
    std::optional<std::int32_t> holder;
    bool anotherForOwnSelf;  // another engine, when the client's own engine is `self`
  } table[] = {
      {"no lock file", Kind::Missing, Held::No, std::nullopt, false},
      {"a free lock file", Kind::OpenToAll, Held::No, std::nullopt, false},
      {"held by the client's own engine", Kind::Missing, Held::ByThisId, self, false},
      {"held without an id yet", Kind::Missing, Held::WithoutId, 0, true},
      {"a named pipe", Kind::NamedPipe, Held::No, std::nullopt, false},
      {"a folder", Kind::Folder, Held::No, std::nullopt, false},
      {"a link", Kind::Link, Held::No, std::nullopt, false},
      {"another user's file, held", Kind::OtherUsers, Held::WithoutId, std::nullopt, false},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    fs::remove_all(LockFile());
    fifo_.reset();
    if (!Make(c.kind)) {
      std::cout << "skipped for " << c.name << ": this user cannot make it\n";
      continue;
    }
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
}

}  // namespace
