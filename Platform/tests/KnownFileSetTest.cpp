// Files saved as one, each under the known file's rule: the set is saved only while every
// member holds what was read or saved, is still absent or is gone; a refused save has the set
// read again before the next.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

#include "AtomicFile.h"
#include "KnownFileSet.h"

namespace {

namespace fs = std::filesystem;

// Fixture for saving three files as one set. Each test has a folder of its own, writes members
// directly to play another program, and saves either through SaveAll or through a hand-written
// save that can be interrupted halfway.
class KnownFileSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("knownset-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                          "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The folder's name can repeat between runs, since the seed may be the same, so leftovers are
    // cleared; a stale set.c would otherwise not be absent at the read.
    fs::remove_all(folder);
    fs::create_directories(folder);
    files = {folder / "set.a", folder / "set.b", folder / "set.c"};
  }
  void TearDown() override { fs::remove_all(folder); }

  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the next step looks at it.
  static void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  static std::string Read(const fs::path& file) {
    // A missing file reads as an empty string, not as an error.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The set saved as the program saves it: each member given `text`, replaced as one.
  bool SaveAll(Platform::KnownFileSet& set, const std::string& text) {
    // Two callbacks are nested: the set hands in its check, and the writer calls back with its
    // temporaries, so the check runs once the new bytes exist and its answer decides whether they
    // go in.
    return set.SaveIfStillAsKnown([&](const Platform::KnownFileSet::SetCheck& mayReplace) {
      std::vector<Platform::FileToWrite> members;
      for (const fs::path& file : files) members.push_back({file, text});
      return Platform::WriteFilesAtomically(members, [&](const std::vector<fs::path>& temporaries) {
        std::vector<std::pair<fs::path, fs::path>> pairs;
        // Pairing is by index, so temporaries must come in the order of `files`.
        for (std::size_t i = 0; i < files.size(); ++i) pairs.emplace_back(files[i], temporaries[i]);
        return mayReplace(pairs);
      });
    });
  }

  fs::path folder;
  std::vector<fs::path> files;
};

TEST_F(KnownFileSetTest, SavedOnlyWhileEveryMemberIsAsKnown) {
  const struct {
    const char* what;
    // Plays the other program; run once between read and check, and once inside a save.
    std::function<void(const std::vector<fs::path>&)> meanwhile;
    bool saved;
  } rows[] = {
      {"nothing", [](const std::vector<fs::path>&) {}, true},
      {"a member touched",
       [](const std::vector<fs::path>& f) { fs::last_write_time(f[1], fs::last_write_time(f[1]) + std::chrono::hours(1)); },
       true},
      {"a member renamed in with the same bytes",
       [](const std::vector<fs::path>& f) {
         Write(f[1].string() + ".new", Read(f[1]));
         fs::rename(f[1].string() + ".new", f[1]);
       },
       true},
      {"a member gone", [](const std::vector<fs::path>& f) { fs::remove(f[0]); }, true},
      {"a line end appended to a member", [](const std::vector<fs::path>& f) { Write(f[1], Read(f[1]) + "\n"); }, false},
      {"a member absent at the read is there", [](const std::vector<fs::path>& f) { Write(f[2], "theirs"); }, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // set.c is left absent for every row, which the last row relies on.
    for (const fs::path& file : files) fs::remove(file);
    Write(files[0], "read");
    Write(files[1], "read");
    Platform::KnownFileSet set(files);
    EXPECT_FALSE(set.StillAsKnown()) << "not read yet";
    set.TakeStates();
    EXPECT_TRUE(set.StillAsKnown());
    row.meanwhile(files);
    EXPECT_EQ(set.StillAsKnown(), row.saved);
    // Also when the change comes while the save writes its temporaries.
    Platform::KnownFileSet during(files);
    // The first half may have removed set.a or created set.c, so the starting state is rebuilt
    // before the read.
    for (const fs::path& file : files) fs::remove(file);
    Write(files[0], "read");
    Write(files[1], "read");
    during.TakeStates();
    const bool saved = during.SaveIfStillAsKnown([&](const Platform::KnownFileSet::SetCheck& mayReplace) {
      row.meanwhile(files);
      std::vector<std::pair<fs::path, fs::path>> pairs;
      for (const fs::path& file : files) {
        Write(file.string() + ".tmp", "mine");
        pairs.emplace_back(file, file.string() + ".tmp");
      }
      // Asked after all temporaries are written and before the first rename, so a refusal leaves
      // every member untouched.
      if (!mayReplace(pairs)) return false;
      for (const fs::path& file : files) fs::rename(file.string() + ".tmp", file);
      return true;
    });
    EXPECT_EQ(saved, row.saved);
    // Saved: known as written. Refused: read again before the next save.
    EXPECT_EQ(during.Known(), row.saved);
    EXPECT_EQ(during.StillAsKnown(), row.saved);
  }
}

TEST_F(KnownFileSetTest, ARefusedSaveLeavesTheSetToBeReadAgainAndTheNextSaveAfterTheReadIsMade) {
  Write(files[0], "read");
  Platform::KnownFileSet set(files);
  set.TakeStates();
  ASSERT_TRUE(SaveAll(set, "first"));
  EXPECT_TRUE(set.StillAsKnown());
  // set.b held "first" from the save above, so this one member's change refuses all three.
  Write(files[1], "theirs");
  EXPECT_FALSE(SaveAll(set, "second"));
  EXPECT_EQ(Read(files[1]), "theirs");
  EXPECT_FALSE(SaveAll(set, "second")) << "not read again";
  // Reading again accepts "theirs" as the known state, which is why the next save may replace it.
  set.TakeStates();
  EXPECT_TRUE(SaveAll(set, "second"));
  for (const fs::path& file : files) EXPECT_EQ(Read(file), "second");
  EXPECT_TRUE(set.StillAsKnown());
}

}  // namespace
