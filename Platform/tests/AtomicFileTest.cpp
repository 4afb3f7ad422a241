#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AtomicFile.h"

namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "nbr-atomic-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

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

// A process that holds a temporary the way a running save does, until it is killed.
class LiveWriter {
 public:
  explicit LiveWriter(const fs::path& file) {
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(file.c_str(), O_RDWR);
      const char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? '1' : '0';
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char ok = '0';
    if (read(ready[0], &ok, 1) != 1 || ok != '1') throw std::runtime_error("the writer holds nothing");
    close(ready[0]);
  }
  ~LiveWriter() { Kill(); }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

TEST_F(AtomicFileTest, ASaveRemovesTheTemporariesThatKilledSavesOfItsFileLeft) {
  const fs::path killed = Leave(".nbr-save.catalog.nbr.Ab12Cd");
  const fs::path killedLong = Leave(".nbr-save.catalog.nbr.zz99ZZ");
  fs::last_write_time(killedLong, fs::file_time_type::clock::now() - std::chrono::hours(24));

  Platform::WriteFileAtomically(dir / "catalog.nbr", "whole");
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_FALSE(fs::exists(killedLong));
  EXPECT_EQ(Read("catalog.nbr"), "whole");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary of its own left";
}

TEST_F(AtomicFileTest, ASaveLeavesWhatIsNotAStaleTemporaryOfItsFile) {
  const char* kept[] = {
      ".nbr-save.settings.ini.Ab12Cd",    // another file's
      ".nbr-save.catalog.nbr.x.Ab12Cd",   // the file "catalog.nbr.x"'s
      ".nbr-save.catalog.nbr.Ab12C",      // not a name the save gives
      ".nbr-save.catalog.nbr.Ab12Cde",
      ".nbr-save.catalog.nbr.Ab-2Cd",
      ".catalog.nbr.Ab12Cd",              // another program's
      "catalog.nbr.Ab12Cd",
  };
  for (const char* name : kept) Leave(name);
  fs::create_directory(dir / ".nbr-save.catalog.nbr.Dir123");

  Platform::WriteFileAtomically(dir / "catalog.nbr", "whole");
  for (const char* name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_TRUE(fs::is_directory(dir / ".nbr-save.catalog.nbr.Dir123"));
}

TEST_F(AtomicFileTest, TheTemporaryOfASaveStillRunningIsLeftUntilItsWriterIsGone) {
  const fs::path running = Leave(".nbr-save.catalog.nbr.Run123");
  LiveWriter writer(running);

  Platform::WriteFileAtomically(dir / "catalog.nbr", "first");
  EXPECT_TRUE(fs::exists(running)) << "the other program's save is under way";

  writer.Kill();
  Platform::WriteFileAtomically(dir / "catalog.nbr", "second");
  EXPECT_FALSE(fs::exists(running));
  EXPECT_EQ(Read("catalog.nbr"), "second");
}

}  // namespace
