#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "AtomicFile.h"
#include "Error.h"
#include "TestSeams.h"

namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "nbr-atomic-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir = pattern;
  }
  void TearDown() override {
    Platform::SetUnnamedFilesRefused(false);
    Platform::SetSaveStepHook({});
    fs::remove_all(dir);
  }

  fs::path Leave(const std::string& name) {
    std::ofstream(dir / name) << "half a catalog";
    return dir / name;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir;
};

// Another process saving `file` with `content`, held right before its rename (its temporary
// complete, marked and locked) until it is killed.
class PausedSave {
 public:
  PausedSave(const fs::path& file, const std::string& content) {
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      static_cast<void>(Platform::WriteFileAtomically(file, content, false, [&](const fs::path& temporary) {
        const std::string name = temporary.string() + "\n";
        if (write(ready[1], name.data(), name.size()) != static_cast<ssize_t>(name.size())) _exit(1);
        for (;;) pause();
        return true;
      }));
      _exit(1);
    }
    close(ready[1]);
    std::string name;
    char c = 0;
    while (read(ready[0], &c, 1) == 1 && c != '\n') name += c;
    close(ready[0]);
    if (c != '\n') throw std::runtime_error("the save did not come to its rename");
    temporary_ = name;
  }
  ~PausedSave() { Kill(); }
  const fs::path& Temporary() const { return temporary_; }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  fs::path temporary_;
};

// The temporary a save killed before its rename leaves behind.
fs::path KilledSave(const fs::path& file) {
  PausedSave save(file, "half a catalog");
  save.Kill();
  return save.Temporary();
}

TEST_F(AtomicFileTest, ASaveRemovesTheTemporariesThatKilledSavesOfItsFileLeft) {
  for (const auto age : {std::chrono::hours(0), std::chrono::hours(24)}) {
    SCOPED_TRACE(age.count());
    const fs::path killed = KilledSave(dir / "catalog.nbr");
    ASSERT_TRUE(fs::exists(killed));
    fs::last_write_time(killed, fs::file_time_type::clock::now() - age);

    EXPECT_TRUE(Platform::WriteFileAtomically(dir / "catalog.nbr", "whole"));
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_EQ(Read("catalog.nbr"), "whole");
    EXPECT_LT(getxattr((dir / "catalog.nbr").c_str(), "user.nimbrel.save-temporary", nullptr, 0), 0) << "marked";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary of its own left";
  }
}

// The save's mark on a file, or "none".
std::string MarkOf(const fs::path& file) {
  char mark[64] = {};
  const ssize_t length = getxattr(file.c_str(), "user.nimbrel.save-temporary", mark, sizeof mark);
  return length < 0 ? "none" : std::string(mark, static_cast<std::size_t>(length));
}

// Where the file system makes no file without a name, the temporary is made under its name
// and marked once held, as the one made without a name is before it gets one: marked while
// its save runs, removed by the next save where a kill left it, and the file put in place
// carries no mark.
TEST_F(AtomicFileTest, ATemporaryIsMarkedAndTheSavedFileIsNotWhereFilesWithoutANameAreRefusedToo) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "files without a name refused" : "files without a name made");
    Platform::SetUnnamedFilesRefused(refused);
    std::vector<std::string> marks;
    Platform::SetSaveStepHook([&](Platform::SaveStep step, const fs::path&) {
      if (step != Platform::SaveStep::Write) return;
      for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind(".nbr-save.catalog.nbr.", 0) == 0)
          marks.push_back(MarkOf(entry.path()));
    });
    EXPECT_TRUE(Platform::WriteFileAtomically(dir / "catalog.nbr", "first"));
    Platform::SetSaveStepHook({});
    EXPECT_EQ(marks, std::vector<std::string>{"1"}) << "the temporary while its save ran";
    EXPECT_EQ(MarkOf(dir / "catalog.nbr"), "none");

    const fs::path killed = KilledSave(dir / "catalog.nbr");
    ASSERT_TRUE(fs::exists(killed));
    EXPECT_EQ(MarkOf(killed), "1");
    EXPECT_TRUE(Platform::WriteFileAtomically(dir / "catalog.nbr", "whole"));
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_EQ(Read("catalog.nbr"), "whole");
    EXPECT_EQ(MarkOf(dir / "catalog.nbr"), "none");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "a temporary left";
    fs::remove(dir / "catalog.nbr");
  }
}

// A save killed right after its temporary got its name, before anything was written into it,
// leaves nothing the next save of the file keeps: a temporary is marked before it has a name.
TEST_F(AtomicFileTest, ASaveKilledRightAfterItsTemporaryIsNamedLeavesNothingTheNextSaveKeeps) {
  const pid_t pid = fork();
  if (pid == 0) {
    Platform::SetSaveStepHook([](Platform::SaveStep step, const fs::path&) {
      if (step == Platform::SaveStep::Create) _exit(0);
    });
    try {
      static_cast<void>(Platform::WriteFileAtomically(dir / "catalog.nbr", "killed"));
    } catch (...) {
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not stopped at the temporary's creation";
  ASSERT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "the kill left its temporary";

  EXPECT_TRUE(Platform::WriteFileAtomically(dir / "catalog.nbr", "whole"));
  EXPECT_EQ(Read("catalog.nbr"), "whole");
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename(), "catalog.nbr") << entry.path() << " left";
}

// Only a save's own mark makes a file a temporary: a name alone may be the user's.
TEST_F(AtomicFileTest, ASaveLeavesWhatIsNotAStaleTemporaryOfItsFile) {
  const char* kept[] = {
      ".nbr-save.catalog.nbr.backup",     // the user's, named like a temporary
      ".nbr-save.catalog.nbr.Ab12Cd",     // not made by a save
      ".nbr-save.settings.ini.Ab12Cd",    // another file's
      ".nbr-save.catalog.nbr.x.Ab12Cd",   // the file "catalog.nbr.x"'s
      ".nbr-save.catalog.nbr.Ab12C",      // not a name the save gives
      ".nbr-save.catalog.nbr.Ab12Cde",
      ".nbr-save.catalog.nbr.Ab-2Cd",
      ".catalog.nbr.Ab12Cd",              // another program's
      "catalog.nbr.Ab12Cd",
  };
  // Another file's killed save: its own save cleans it, not this one.
  const fs::path otherFiles = KilledSave(dir / "settings.ini");
  for (const char* name : kept) Leave(name);
  fs::create_directory(dir / ".nbr-save.catalog.nbr.Dir123");
  // Another user's killed save, where this user may give a file away (only the superuser).
  const fs::path otherUsers = KilledSave(dir / "catalog.nbr");
  const bool givenAway = geteuid() == 0 && chown(otherUsers.c_str(), 65534, static_cast<gid_t>(-1)) == 0;

  EXPECT_TRUE(Platform::WriteFileAtomically(dir / "catalog.nbr", "whole"));
  for (const char* name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_TRUE(fs::is_directory(dir / ".nbr-save.catalog.nbr.Dir123"));
  EXPECT_TRUE(fs::exists(otherFiles));
  EXPECT_EQ(fs::exists(otherUsers), givenAway);
  EXPECT_EQ(Read(".nbr-save.catalog.nbr.backup"), "half a catalog");
}

TEST_F(AtomicFileTest, TheTemporaryOfASaveStillRunningIsLeftUntilItsWriterIsGone) {
  PausedSave running(dir / "catalog.nbr", "other");

  EXPECT_TRUE(Platform::WriteFileAtomically(dir / "catalog.nbr", "first"));
  EXPECT_TRUE(fs::exists(running.Temporary())) << "the other program's save is under way";

  running.Kill();
  EXPECT_TRUE(Platform::WriteFileAtomically(dir / "catalog.nbr", "second"));
  EXPECT_FALSE(fs::exists(running.Temporary()));
  EXPECT_EQ(Read("catalog.nbr"), "second");
}

// A save holds its temporary from its creation to its rename, so another save of the same
// file, here one that runs while the first waits for its last check, leaves it alone.
TEST_F(AtomicFileTest, ASaveOfTheSameFileDuringASaveLeavesItsTemporary) {
  bool inner = false;
  const bool outer = Platform::WriteFileAtomically(dir / "catalog.nbr", "outer", false, [&](const fs::path& temporary) {
    inner = Platform::WriteFileAtomically(dir / "catalog.nbr", "inner");
    return fs::exists(temporary);
  });
  EXPECT_TRUE(inner);
  EXPECT_TRUE(outer);
  EXPECT_EQ(Read("catalog.nbr"), "outer");
}

// A save through a symbolic link replaces the file the link leads to, beside it, and the
// link stays as the user made it: a catalog kept in a synchronised folder stays there.
TEST_F(AtomicFileTest, ASaveThroughALinkWritesTheFileItLeadsToAndKeepsTheLink) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, target as the link holds it
  } table[] = {
      {"an absolute target", {{"catalog.nbr", "ABS/synced/real.nbr"}}},
      {"a relative target", {{"catalog.nbr", "synced/real.nbr"}}},
      {"a target relative to a link in another folder",
       {{"catalog.nbr", "links/catalog.nbr"}, {"links/catalog.nbr", "../synced/real.nbr"}}},
      {"a chain of three", {{"catalog.nbr", "one.nbr"}, {"one.nbr", "two.nbr"}, {"two.nbr", "synced/real.nbr"}}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    fs::remove_all(dir);
    fs::create_directories(dir / "synced");
    fs::create_directories(dir / "links");
    std::ofstream(dir / "synced" / "real.nbr") << "before";
    // "ABS/" stands for the test's folder, which is made anew for each run.
    const auto held = [&](const std::string& target) {
      return target.rfind("ABS/", 0) == 0 ? dir / target.substr(4) : fs::path(target);
    };
    for (const auto& [name, target] : row.links) fs::create_symlink(held(target), dir / name);
    // A save of the file that was killed before its rename left its temporary there.
    const fs::path killed = KilledSave(dir / "synced" / "real.nbr");
    ASSERT_TRUE(fs::exists(killed));

    EXPECT_TRUE(Platform::WriteFileAtomically(dir / "catalog.nbr", "saved"));
    EXPECT_EQ(Read("synced/real.nbr"), "saved");
    for (const auto& [name, target] : row.links) {
      ASSERT_TRUE(fs::is_symlink(dir / name)) << name;
      EXPECT_EQ(fs::read_symlink(dir / name), held(target));
      EXPECT_TRUE(fs::equivalent(dir / name, dir / "synced" / "real.nbr")) << name;
    }
    EXPECT_FALSE(fs::exists(killed)) << "the stale temporary beside the file itself";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "synced"), fs::directory_iterator()), 1)
        << "no temporary of its own left";
  }
}

// A link that leads nowhere is neither replaced by a file nor followed into a new one.
TEST_F(AtomicFileTest, ALinkThatLeadsNowhereIsAnErrorAndStaysAsItIs) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;
    const char* reason;
  } table[] = {
      {"to a file that does not exist", {{"catalog.nbr", "gone/real.nbr"}}, "does not exist"},
      {"at the end of a chain", {{"catalog.nbr", "one.nbr"}, {"one.nbr", "missing.nbr"}}, "does not exist"},
      {"round in a circle", {{"catalog.nbr", "one.nbr"}, {"one.nbr", "catalog.nbr"}}, "too many links"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& [name, target] : row.links) fs::create_symlink(target, dir / name);
    try {
      EXPECT_TRUE(Platform::WriteFileAtomically(dir / "catalog.nbr", "saved"));
      ADD_FAILURE() << "written";
    } catch (const Platform::Error& e) {
      EXPECT_EQ(e.Number(), 75);
      EXPECT_NE(e.Description().find(row.reason), std::string::npos) << e.Description();
      EXPECT_NE(e.Description().find((dir / "catalog.nbr").string()), std::string::npos) << e.Description();
    }
    for (const auto& [name, target] : row.links) {
      ASSERT_TRUE(fs::is_symlink(dir / name)) << name;
      EXPECT_EQ(fs::read_symlink(dir / name), target);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(row.links.size()))
        << "nothing made";
  }
}

// What a save must never replace with a file of its own, made at `node`; false when this
// user cannot make it.
struct SpecialFile {
  const char* kind;  // as the error names it
  std::function<bool(const fs::path& node)> make;
};

bool MakeSocket(const fs::path& node) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (node.string().size() >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, node.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const bool made = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return made;
}

// The node itself, a link to it and a chain of two to it: each an error, nothing made or
// replaced.
void ExpectEachNameOfItRefused(const fs::path& dir, const SpecialFile& special) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;
  } ways[] = {
      {"the name itself", {}},
      {"through a link", {{"catalog.nbr", "node"}}},
      {"through a chain", {{"catalog.nbr", "one"}, {"one", "node"}}},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(std::string(special.kind) + ", " + way.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_TRUE(special.make(dir / "node"));
    struct stat before {};
    ASSERT_EQ(lstat((dir / "node").c_str(), &before), 0);
    for (const auto& [name, target] : way.links) fs::create_symlink(target, dir / name);
    const fs::path chosen = way.links.empty() ? dir / "node" : dir / way.links.front().first;
    try {
      EXPECT_TRUE(Platform::WriteFileAtomically(chosen, "saved"));
      ADD_FAILURE() << "written";
    } catch (const Platform::Error& e) {
      EXPECT_EQ(e.Number(), 75);
      EXPECT_EQ(e.Source(), "WriteFileAtomically");
      for (const std::string& words : {std::string(special.kind), std::string("left as it is"), chosen.string()})
        EXPECT_NE(e.Description().find(words), std::string::npos) << e.Description();
    }
    struct stat after {};
    ASSERT_EQ(lstat((dir / "node").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    for (const auto& [name, target] : way.links) EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(way.links.size() + 1))
        << "nothing made";
  }
}

// A name that leads to anything but a regular file is not replaced by one: a client.dsl that
// is a link to a pipe stays a pipe.
TEST_F(AtomicFileTest, ANameThatLeadsToAnythingButARegularFileIsAnErrorAndLeftAsItIs) {
  const SpecialFile table[] = {
      {"a named pipe", [](const fs::path& node) { return mkfifo(node.c_str(), 0644) == 0; }},
      {"a socket", MakeSocket},
      {"a folder", [](const fs::path& node) { return fs::create_directory(node); }},
  };
  for (const auto& row : table) ExpectEachNameOfItRefused(dir, row);
}

// Run as the superuser a link to /dev/null would have the save replace the system's null device.
TEST_F(AtomicFileTest, ANameThatLeadsToADeviceIsAnErrorAndLeftAsItIs) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser makes device nodes";
  const SpecialFile table[] = {
      {"a character device", [](const fs::path& node) { return mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
      {"a block device", [](const fs::path& node) { return mknod(node.c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0; }},
  };
  for (const auto& row : table) ExpectEachNameOfItRefused(dir, row);
}

// The kernel's rule for links in shared sticky folders holds for a save whatever the
// machine's setting: another user's link in /tmp never leads a save onto the user's file.
TEST_F(AtomicFileTest, ALinkInASharedStickyFolderIsFollowedOnlyWhenTheFollowerOrTheFolderOwnerMadeIt) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser gives links and folders to other users";
  constexpr uid_t kOther = 65533;
  const uid_t self = geteuid();
  struct Link {
    std::string name, target;  // "shared/..." is in the shared folder
    uid_t owner;
  };
  const struct {
    const char* what;
    mode_t folderMode;
    uid_t folderOwner;
    std::vector<Link> links;
    bool followed;
    const char* chosen = nullptr;  // nothing: the first link's name
  } table[] = {
      {"another user's link", 01777, self, {{"shared/notes.txt", "../victim.txt", kOther}}, false},
      {"another user's link second in a chain",
       01777,
       self,
       {{"notes.txt", "shared/notes.txt", self}, {"shared/notes.txt", "../victim.txt", kOther}},
       false},
      {"another user's link first in a chain",
       01777,
       self,
       {{"shared/notes.txt", "../notes.txt", kOther}, {"notes.txt", "victim.txt", self}},
       false},
      {"the follower's own link", 01777, kOther, {{"shared/notes.txt", "../victim.txt", self}}, true},
      {"the folder owner's link", 01777, kOther, {{"shared/notes.txt", "../victim.txt", kOther}}, true},
      {"another user's link, the folder not sticky", 0777, self, {{"shared/notes.txt", "../victim.txt", kOther}}, true},
      {"another user's link, the folder not world-writable",
       01775,
       self,
       {{"shared/notes.txt", "../victim.txt", kOther}},
       true},
      // A link as a folder of the name: /tmp/x -> a folder of the user's, then /tmp/x/file.
      {"another user's link as a folder of the name", 01777, self, {{"shared/evil", "..", kOther}}, false,
       "shared/evil/victim.txt"},
      {"another user's folder link reached through the follower's own link",
       01777,
       self,
       {{"notes.txt", "shared/evil/victim.txt", self}, {"shared/evil", "..", kOther}},
       false},
      {"another user's folder link in a link's target",
       01777,
       self,
       {{"notes.txt", "shared/evil/../evil/victim.txt", self}, {"shared/evil", "..", kOther}},
       false},
      {"the folder owner's link as a folder", 01777, kOther, {{"shared/evil", "..", kOther}}, true,
       "shared/evil/victim.txt"},
      {"the follower's own link as a folder", 01777, kOther, {{"shared/evil", "..", self}}, true,
       "shared/evil/victim.txt"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    fs::remove_all(dir);
    fs::create_directories(dir / "shared");
    ASSERT_EQ(chown((dir / "shared").c_str(), row.folderOwner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod((dir / "shared").c_str(), row.folderMode), 0);
    std::ofstream(dir / "victim.txt") << "the victim's notes";
    for (const auto& link : row.links) {
      fs::create_symlink(link.target, dir / link.name);
      ASSERT_EQ(lchown((dir / link.name).c_str(), link.owner, static_cast<gid_t>(-1)), 0);
    }
    const fs::path chosen = dir / (row.chosen ? std::string(row.chosen) : row.links.front().name);
    bool written = false;
    try {
      written = Platform::WriteFileAtomically(chosen, "saved");
    } catch (const Platform::Error& e) {
      EXPECT_FALSE(row.followed) << e.Description();
      EXPECT_EQ(e.Number(), 75);
      for (const std::string& words : {std::string("neither you nor the folder's owner"), chosen.string()})
        EXPECT_NE(e.Description().find(words), std::string::npos) << e.Description();
    }
    EXPECT_EQ(written, row.followed);
    EXPECT_EQ(Read("victim.txt"), row.followed ? "saved" : "the victim's notes");
    for (const auto& link : row.links) {
      ASSERT_TRUE(fs::is_symlink(dir / link.name)) << link.name;
      EXPECT_EQ(fs::read_symlink(dir / link.name), link.target);
    }
    const auto entries = [](const fs::path& folder) {
      return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    };
    EXPECT_EQ(entries(dir) + entries(dir / "shared"), static_cast<std::ptrdiff_t>(row.links.size() + 2))
        << "no temporary left";
  }
}

// A save into a folder that is not there says so, with the name the user chose.
TEST_F(AtomicFileTest, ASaveIntoAFolderThatDoesNotExistSaysSo) {
  std::ofstream(dir / "plain.txt") << "a file";
  const struct {
    const char* what;
    const char* chosen;
    const char* folder;
  } table[] = {
      {"a folder that does not exist", "missing/catalog.nbr", "missing"},
      {"a folder inside one that does not exist", "missing/more/catalog.nbr", "missing/more"},
      {"a folder that is a file", "plain.txt/catalog.nbr", "plain.txt"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    const fs::path chosen = dir / row.chosen;
    try {
      EXPECT_TRUE(Platform::WriteFileAtomically(chosen, "saved"));
      ADD_FAILURE() << "written";
    } catch (const Platform::Error& e) {
      EXPECT_EQ(e.Number(), 75);
      const std::string folder = "the folder '" + (dir / row.folder).string() + "' does not exist";
      for (const std::string& words : {folder, "'" + chosen.string() + "'"})
        EXPECT_NE(e.Description().find(words), std::string::npos) << e.Description();
      EXPECT_EQ(e.Description().find("temporary"), std::string::npos) << e.Description();
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "nothing made";
  }
}

// A name as long as a folder holds still saves: its temporaries are named by its start and a
// hash of the whole name, so a killed save's is cleaned by the next save of that file only.
TEST_F(AtomicFileTest, AFileOfTheLongestNamesSavesAndOnlyItsOwnKilledSavesAreCleaned) {
  for (const std::size_t length : {200u, 238u, 239u, 250u, 255u}) {
    SCOPED_TRACE(length);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string name = "catalog-" + std::string(length - 12, 'x') + ".nbr";
    std::string sibling = name;  // the same start, another file
    sibling[length - 5] = 'y';
    const fs::path killed = KilledSave(dir / name);
    const fs::path siblings = KilledSave(dir / sibling);
    ASSERT_TRUE(fs::exists(killed));
    EXPECT_EQ(killed.filename().string().rfind(".nbr-save.catalog-xxx", 0), 0u) << killed;

    EXPECT_TRUE(Platform::WriteFileAtomically(dir / name, "whole"));
    EXPECT_EQ(Read(name), "whole");
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(siblings)) << "another file's";
  }
}

// A set of files saved as one: all new or, after a failure part way, all old.
TEST_F(AtomicFileTest, ASetOfFilesIsReplacedWholeOrNotAtAll) {
  const std::vector<std::string> names = {"set.shp", "set.shx", "set.dbf"};
  const struct {
    const char* what;
    std::vector<std::string> absent;  // not there before the save
    const char* linked;               // a name that is a link into another folder
    bool lastTakenAway;               // the last file's name becomes a folder before the renames
    bool refused;                     // the check says no
    bool saved;
  } table[] = {
      {"all replaced", {}, nullptr, false, false, true},
      {"all replaced, one made anew", {"set.shx"}, nullptr, false, false, true},
      {"all replaced, one through a link", {}, "set.dbf", false, false, true},
      {"the check says no", {}, nullptr, false, true, false},
      {"the last cannot be replaced", {}, nullptr, true, false, false},
      {"the last cannot be replaced, one was not there", {"set.shp"}, nullptr, true, false, false},
      {"the last cannot be replaced, one through a link", {}, "set.shp", true, false, false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    fs::remove_all(dir);
    fs::create_directories(dir / "synced");
    for (const std::string& name : names) {
      if (std::find(row.absent.begin(), row.absent.end(), name) != row.absent.end()) continue;
      if (row.linked && name == row.linked) {
        std::ofstream(dir / "synced" / name) << "old " << name;
        fs::create_symlink(dir / "synced" / name, dir / name);
      } else {
        std::ofstream(dir / name) << "old " << name;
      }
    }
    std::vector<std::string> contents;
    std::vector<Platform::FileToWrite> files;
    for (const std::string& name : names) contents.push_back("new " + name);
    for (std::size_t i = 0; i < names.size(); ++i) files.push_back({dir / names[i], contents[i]});
    bool written = false;
    try {
      written = Platform::WriteFilesAtomically(files, [&](const std::vector<fs::path>& temporaries) {
        EXPECT_EQ(temporaries.size(), names.size());
        if (row.lastTakenAway) {
          fs::remove(dir / names.back());
          fs::create_directories(dir / names.back() / "held");
        }
        return !row.refused;
      });
    } catch (const Platform::Error& e) {
      EXPECT_TRUE(row.lastTakenAway) << e.Description();
      EXPECT_EQ(e.Number(), 75);
      EXPECT_NE(e.Description().find((dir / names.back()).string()), std::string::npos) << e.Description();
    }
    EXPECT_EQ(written, row.saved);
    for (const std::string& name : names) {
      if (row.lastTakenAway && name == names.back()) continue;
      const bool wasAbsent = std::find(row.absent.begin(), row.absent.end(), name) != row.absent.end();
      const std::string held = row.linked && name == row.linked ? "synced/" + name : name;
      if (!row.saved && wasAbsent) {
        EXPECT_FALSE(fs::exists(dir / name)) << name;
        continue;
      }
      EXPECT_EQ(Read(held), (row.saved ? "new " : "old ") + name) << name;
      if (held != name) {
        EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
      }
    }
    for (const fs::path& folder : {dir, dir / "synced"})
      for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string().rfind(".nbr-save.", 0), 0u) << entry.path() << " left";
  }
}

}  // namespace
