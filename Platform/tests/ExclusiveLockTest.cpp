// Every exclusive lock of the program is taken on a file opened by one rule: only a regular
// file, for writing where this user may (NFS locks nothing else), else for reading, never
// truncated, never through a link, and never waiting on a named pipe.
#include "ExclusiveLock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "FileBytes.h"
#include "HeldLock.h"
#include "Unwritable.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "nbr-lock-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

TEST(ExclusiveLockTest, OnlyARegularFileIsOpenedForWritingWhereItMayBeAndNothingInItChanges) {
  const Folder folder;
  const fs::path name = folder.path / "held", other = folder.path / "other";
  std::optional<NBRTest::Unwritable> unwritable;
  const struct {
    const char* what;
    std::function<void()> lay;
    int flags;
    int opened;              // how it is opened, -1: refused
    std::string notRegular;  // what is said of it when it is refused so
    std::string after;       // what it holds afterwards
  } table[] = {
      {"a file of this user's", [&] { NBRTest::WriteAll(name, "kept"); }, 0, O_RDWR, "", "kept"},
      {"a file to be made where it is absent", [] {}, O_CREAT, O_RDWR, "", ""},
      {"a file this user may not write",
       [&] {
         NBRTest::WriteAll(name, "kept");
         unwritable.emplace(name);
       },
       0, O_RDONLY, "", "kept"},
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); }, 0, -1, "a named pipe", ""},
      {"a folder", [&] { fs::create_directory(name); }, O_CREAT, -1, "a folder", ""},
      {"a link to a file",
       [&] {
         NBRTest::WriteAll(other, "kept");
         fs::create_symlink(other, name);
       },
       O_CREAT, -1, "a symbolic link", ""},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    unwritable.reset();
    fs::remove_all(name);
    row.lay();
    if (unwritable && !unwritable->Held()) continue;  // a file system that keeps no such flag
    std::string notRegular;
    const int fd = Platform::OpenToLock(name, &notRegular, row.flags);
    if (row.opened < 0) {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, EINVAL);
      EXPECT_EQ(notRegular, row.notRegular);
      if (fs::is_symlink(name)) {
        EXPECT_EQ(NBRTest::ReadAll(other), "kept");
      }
      continue;
    }
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_ACCMODE, row.opened);
    EXPECT_EQ(Platform::ExclusiveLock(fd), 0);
    ::close(fd);
    EXPECT_EQ(NBRTest::ReadAll(name), row.after);
    struct stat st {};
    if (row.flags & O_CREAT) {
      EXPECT_TRUE(::stat(name.c_str(), &st) == 0 && (st.st_mode & 0777) == 0600);
    }
  }
  unwritable.reset();
}

TEST(ExclusiveLockTest, ALockAnotherHoldsIsWaitedForUntilTheDeadlineOnly) {
  const Folder folder;
  const fs::path name = folder.path / "held";
  NBRTest::WriteAll(name, "");
  std::optional<NBRTest::HeldLock> other(std::in_place, name, std::chrono::seconds(60), true);
  ASSERT_TRUE(other->Held());
  const int fd = Platform::OpenToLock(name);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Platform::ExclusiveLock(fd), EWOULDBLOCK);
  EXPECT_EQ(Platform::ExclusiveLock(fd, std::chrono::steady_clock::now() + std::chrono::milliseconds(100)), EWOULDBLOCK);
  other.reset();
  EXPECT_EQ(Platform::ExclusiveLock(fd, std::chrono::steady_clock::now() + Platform::kLockWait), 0);
  ::close(fd);
}

}  // namespace
