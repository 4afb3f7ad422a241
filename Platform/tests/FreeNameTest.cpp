// Files kept beside a user's file get a name only while nothing has it, by every road a file
// system leaves open: a rename that never replaces, a second link, or a rename right after the
// name is seen free.
#include "FreeName.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <barrier>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AtomicFile.h"
#include "Error.h"
#include "FileBytes.h"
#include "HeldLock.h"
#include "KnownFile.h"
#include "StepStops.h"
#include "TestSeams.h"

namespace FreeNameTesting {
namespace {

using namespace Platform;
namespace fs = std::filesystem;

// The roads a file system leaves open for a name that is free.
struct Road {
  const char* name;
  bool linksRefused, noReplaceRefused;
};
void PrintTo(const Road& road, std::ostream* os) { *os << road.name; }
const Road kRoads[] = {
    {"a rename that never replaces", false, false},
    {"a second link", false, true},
    {"a rename right after the name is seen free", true, true},
};

class FreeNameTest : public ::testing::TestWithParam<Road> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "nbr-free-name-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    folder_ = pattern;
    SetLinksRefused(GetParam().linksRefused);
    SetNoReplaceRenamesRefused(GetParam().noReplaceRefused);
  }
  void TearDown() override {
    SetLinksRefused(false);
    SetNoReplaceRenamesRefused(false);
    SetSaveStepHook({});
    fs::remove_all(folder_);
  }
  // A file to be kept, holding `content`.
  fs::path Source(const std::string& content) {
    const fs::path from = folder_ / (".source-" + std::to_string(++sources_));
    NBRTest::WriteAll(from, content);
    return from;
  }
  fs::path folder_;
  int sources_ = 0;
};

// One numbering: <file><what>, then <file><what>.1, .2 ..., a name taken by anything (a file,
// a link that leads nowhere, a folder) skipped and left as it is; each file moved whole, its
// mode kept, and gone from where it was.
TEST_P(FreeNameTest, AFileTakesTheFirstFreeNameOfOneNumberingAndNothingThereIsTouched) {
  const fs::path file = folder_ / "app.config";
  NBRTest::WriteAll(file, "in place");
  NBRTest::WriteAll(folder_ / "app.config.unsaved.1", "the user's");
  fs::create_symlink(folder_ / "nowhere", folder_ / "app.config.unsaved.2");
  fs::create_directory(folder_ / "app.config.unsaved.3");
  const struct {
    const char* what;
    const char* expected;
  } rows[] = {{".unsaved", "app.config.unsaved"}, {".unsaved", "app.config.unsaved.4"},
              {".unsaved", "app.config.unsaved.5"}, {".old", "app.config.old"}, {".old", "app.config.old.1"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    const std::string content = std::string("kept as ") + row.expected;
    const fs::path from = Source(content);
    fs::permissions(from, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(PutUnderFreeName(from, file, row.what), folder_ / row.expected);
    EXPECT_FALSE(fs::exists(fs::symlink_status(from)));
    EXPECT_EQ(NBRTest::ReadAll(folder_ / row.expected), content);
    EXPECT_EQ(fs::status(folder_ / row.expected).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(NBRTest::ReadAll(file), "in place");
  EXPECT_EQ(NBRTest::ReadAll(folder_ / "app.config.unsaved.1"), "the user's");
  EXPECT_TRUE(fs::is_symlink(folder_ / "app.config.unsaved.2"));
  EXPECT_FALSE(fs::exists(folder_ / "nowhere"));
  EXPECT_TRUE(fs::is_directory(folder_ / "app.config.unsaved.3"));
  EXPECT_EQ(NBRTest::Names(folder_), (std::vector<std::string>{"app.config", "app.config.old", "app.config.old.1",
                                                      "app.config.unsaved", "app.config.unsaved.1",
                                                      "app.config.unsaved.2", "app.config.unsaved.3",
                                                      "app.config.unsaved.4", "app.config.unsaved.5"}));
}

// Two callers that both found the same name free reach it together (each held until the other
// has come too), each held a moment again where a move after a look has looked: one gets the
// name, the other the next, each with its own file whole.
TEST_P(FreeNameTest, TwoCallersThatFoundOneNameFreeNeverBothGetIt) {
  const fs::path file = folder_ / "layers.xml";
  constexpr int kCallers = 2, kRounds = 20;
  SetSaveStepHook([](SaveStep step, const fs::path&) {
    if (step == SaveStep::Rename) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  std::barrier together(kCallers);
  std::vector<std::vector<fs::path>> sources(kCallers), kept(kCallers);
  for (int caller = 0; caller < kCallers; ++caller)
    for (int round = 0; round < kRounds; ++round)
      sources[caller].push_back(Source("caller " + std::to_string(caller) + " round " + std::to_string(round)));
  std::vector<std::thread> callers;
  for (int caller = 0; caller < kCallers; ++caller) {
    callers.emplace_back([&, caller] {
      for (const fs::path& from : sources[caller]) {
        bool met = false;
        const PlacedBeside placed = PlaceUnderFreeName(file, ".unsaved", [&](const fs::path& name) {
          if (!met) together.arrive_and_wait();
          met = true;
          return PutOntoFreeName(from, name, file, "cannot keep");
        });
        kept[caller].push_back(placed.name.value_or(fs::path()));
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  std::set<fs::path> names;
  for (int caller = 0; caller < kCallers; ++caller)
    for (int round = 0; round < kRounds; ++round) {
      const fs::path& name = kept[caller][round];
      ASSERT_FALSE(name.empty());
      EXPECT_TRUE(names.insert(name).second) << name << " given twice";
      EXPECT_EQ(NBRTest::ReadAll(name), "caller " + std::to_string(caller) + " round " + std::to_string(round)) << name;
    }
  EXPECT_EQ(names.size(), std::size_t{kCallers * kRounds});
  EXPECT_EQ(NBRTest::Names(folder_).size(), std::size_t{kCallers * kRounds});
}

// A name taken is never replaced nor followed: the file there stays as it is and the caller's
// goes under the next name. (One taken at the last moment: TwoCallersThatFoundOneNameFree...)
TEST_P(FreeNameTest, ANameTakenIsNeverReplacedNorFollowed) {
  const fs::path file = folder_ / "layers.xml";
  const fs::path taken = folder_ / "layers.xml.unsaved";
  const fs::path from = Source("this session's");
  NBRTest::WriteAll(taken, "another session's");
  EXPECT_FALSE(PutOntoFreeName(from, taken, file, "cannot keep"));
  fs::remove(taken);
  fs::create_symlink(folder_ / "nowhere", taken);
  EXPECT_FALSE(PutOntoFreeName(from, taken, file, "cannot keep"));
  EXPECT_FALSE(fs::exists(folder_ / "nowhere"));
  fs::remove(taken);
  EXPECT_EQ(NBRTest::ReadAll(from), "this session's");

  NBRTest::WriteAll(taken, "another session's");
  EXPECT_EQ(PutUnderFreeName(from, file, ".unsaved"), folder_ / "layers.xml.unsaved.1");
  EXPECT_EQ(NBRTest::ReadAll(taken), "another session's");
  EXPECT_EQ(NBRTest::ReadAll(folder_ / "layers.xml.unsaved.1"), "this session's");
  EXPECT_EQ(NBRTest::Names(folder_), (std::vector<std::string>{"layers.xml.unsaved", "layers.xml.unsaved.1"}));
}

// A kill between the second link and the removal of the first name leaves the file under
// both: the next put onto that name finishes the move, and a file under the name that is not
// the same one is still never taken for it.
TEST(FreeNameLinkTest, AMoveAKillLeftUnderBothNamesIsFinished) {
  std::string pattern = (fs::temp_directory_path() / "nbr-free-link-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(pattern.data()));
  const fs::path folder = pattern;
  SetNoReplaceRenamesRefused(true);
  const fs::path from = folder / ".source", to = folder / "layers.xml.unsaved";
  NBRTest::WriteAll(from, "this session's");
  fs::create_hard_link(from, to);
  EXPECT_TRUE(PutOntoFreeName(from, to, folder / "layers.xml", "cannot keep"));
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(NBRTest::ReadAll(to), "this session's");
  NBRTest::WriteAll(from, "this session's");
  EXPECT_FALSE(PutOntoFreeName(from, to, folder / "layers.xml", "cannot keep"));
  EXPECT_EQ(NBRTest::ReadAll(from), "this session's");
  SetNoReplaceRenamesRefused(false);
  fs::remove_all(folder);
}

// Where a move after a look is the road, another session that holds the folder's claim keeps
// the caller from the name until it lets go, also where it removed the claim the caller waits
// on and made a new one: the caller then finds the name that session put there taken.
TEST(FreeNameClaimTest, AnotherSessionsClaimIsWaitedForEvenOneMadeAnewWhileTheCallerWaits) {
  std::string pattern = (fs::temp_directory_path() / "nbr-free-claim-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(pattern.data()));
  const fs::path folder = pattern;
  SetLinksRefused(true);
  SetNoReplaceRenamesRefused(true);
  const fs::path claim = folder / ".nbr-save.claim", from = folder / ".source", to = folder / "layers.xml.unsaved";
  NBRTest::WriteAll(from, "this session's");
  const auto take = [&] {
    const int fd = ::open(claim.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_EQ(::flock(fd, LOCK_EX), 0);
    return fd;
  };
  const int first = take();
  bool placed = true;
  std::thread caller([&] { placed = PutOntoFreeName(from, to, folder / "layers.xml", "cannot keep"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the caller waits on the claim
  ::unlink(claim.c_str());
  const int second = take();
  ::close(first);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  NBRTest::WriteAll(to, "another session's");
  ::unlink(claim.c_str());
  ::close(second);
  caller.join();
  EXPECT_FALSE(placed);
  EXPECT_EQ(NBRTest::ReadAll(to), "another session's");
  EXPECT_EQ(NBRTest::ReadAll(from), "this session's");
  EXPECT_EQ(NBRTest::Names(folder), (std::vector<std::string>{".source", "layers.xml.unsaved"}));
  SetNoReplaceRenamesRefused(false);
  SetLinksRefused(false);
  fs::remove_all(folder);
}

// Where a move after a look is the road and another process holds the folder's claim past the
// wait (another session looking and renaming there, stopped or slow), each caller's save fails
// in words that name the folder and say to try again; nothing is placed, no user's file
// changes, and the claim is left to its holder. Each caller keeps the change as for any failed
// save: a settings save tells that its version could not be kept and keeps it for the next
// save, which keeps it beside the file once the claim is free.
TEST(FreeNameClaimTest, AClaimAnotherProcessHoldsPastTheWaitFailsTheSaveInWords) {
  std::string pattern = (fs::temp_directory_path() / "nbr-free-claim-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(pattern.data()));
  const fs::path folder = pattern;
  SetLinksRefused(true);
  SetNoReplaceRenamesRefused(true);
  std::vector<std::string> told;
  SetFileNoticeSink([&](const std::string& text) { told.push_back(text); });
  const fs::path claim = folder / ".nbr-save.claim", config = folder / "app.config";
  const fs::path shp = folder / "roads.shp", dbf = folder / "roads.dbf";
  const std::string words = "another program or session is saving in the folder '" + folder.string() +
                            "'; try again once it is done";
  KnownFile settings;
  const struct {
    const char* caller;
    std::function<void()> ready;
    std::function<std::string()> save;  // the words of the failure
  } rows[] = {
      {"a name taken after a look", [&] { NBRTest::WriteAll(folder / ".source", "this session's"); },
       [&] {
         try {
           PutOntoFreeName(folder / ".source", folder / "layers.xml.unsaved", folder / "layers.xml", "cannot keep");
         } catch (const Error& e) {
           EXPECT_EQ(e.Number(), 75);
           return e.Description();
         }
         return std::string("placed");
       }},
      {"a settings save that keeps its version beside a file another program changed",
       [&] {
         NBRTest::WriteAll(config, "mine");
         settings.StartLoading(config).Done();
         NBRTest::WriteAll(config, "theirs, longer");
       },
       [&] {
         told.clear();
         EXPECT_FALSE(settings.WriteOrKeepBeside(config, "this session's", true));
         EXPECT_EQ(told.size(), 1u);
         return told.empty() ? std::string() : told.front();
       }},
      {"a set's save",
       [&] {
         NBRTest::WriteAll(shp, "old shapes");
         NBRTest::WriteAll(dbf, "old table");
       },
       [&] {
         try {
           static_cast<void>(WriteFilesAtomically({{shp, "new shapes"}, {dbf, "new table"}}));
         } catch (const Error& e) {
           EXPECT_EQ(e.Number(), 75);
           return e.Description();
         }
         return std::string("saved");
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.caller);
    row.ready();
    const NBRTest::HeldLock holder(claim, std::chrono::seconds(120), true);
    ASSERT_TRUE(holder.Held());
    const std::vector<std::string> before = NBRTest::Names(folder);
    const std::string failure = row.save();
    EXPECT_NE(failure.find(words), std::string::npos) << failure;
    EXPECT_EQ(NBRTest::Names(folder), before) << "nothing placed, nothing left";
  }
  EXPECT_EQ(NBRTest::ReadAll(folder / ".source"), "this session's");
  EXPECT_EQ(NBRTest::ReadAll(shp) + " / " + NBRTest::ReadAll(dbf), "old shapes / old table");
  EXPECT_EQ(NBRTest::ReadAll(config), "theirs, longer");
  // The settings' next save, the claim free: the change the failed one kept is kept beside.
  EXPECT_FALSE(settings.WriteOrKeepBeside(config, "this session's", true));
  EXPECT_EQ(NBRTest::ReadAll(folder / "app.config.unsaved"), "this session's");
  SetFileNoticeSink({});
  SetNoReplaceRenamesRefused(false);
  SetLinksRefused(false);
  fs::remove_all(folder);
}

// Where no claim can be had at all (another user's claim file this user cannot open, or one
// it may only read where the file system locks no descriptor opened for reading, as NFS), the
// look alone decides: the file is placed, and the other user's file left as it is.
TEST(FreeNameClaimTest, AClaimThatCannotBeHadLeavesTheLookToDecide) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make another user's claim file";
  constexpr uid_t kOther = 65534;
  const struct {
    const char* claim;
    mode_t mode;
  } rows[] = {{"another user's that this user cannot open", 0600}, {"another user's that this user may only read", 0644}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.claim);
    std::string pattern = (fs::temp_directory_path() / "nbr-free-claim-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    const fs::path folder = pattern;
    const fs::path claim = folder / ".nbr-save.claim", to = folder / "layers.xml.unsaved";
    NBRTest::WriteAll(claim, "theirs");
    ASSERT_EQ(::chmod(claim.c_str(), row.mode), 0);
    ASSERT_EQ(::chown(folder.c_str(), kOther, kOther), 0);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      // This user is another than the claim's owner.
      if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) ::_exit(2);
      SetLinksRefused(true);
      SetNoReplaceRenamesRefused(true);
      try {
        NBRTest::WriteAll(folder / ".source", "this session's");
        ::_exit(PutOntoFreeName(folder / ".source", to, folder / "layers.xml", "cannot keep") ? 0 : 3);
      } catch (...) {
        ::_exit(4);
      }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no other user; 3: the name seen taken; 4: the save failed";
    EXPECT_EQ(NBRTest::ReadAll(to), "this session's");
    EXPECT_FALSE(fs::exists(folder / ".source"));
    // One it could lock (a local disk's) it took away as its own.
    EXPECT_TRUE(!fs::exists(claim) || NBRTest::ReadAll(claim) == "theirs");
    fs::remove_all(folder);
  }
}

// Where the record of a set's save is put under its name after a look, it is held as its
// temporary was while the members are put in place: no other save takes it for a stopped one.
TEST(FreeNameSetTest, ARecordPutUnderItsNameAfterALookIsHeldWhileTheSetIsPutInPlace) {
  std::string pattern = (fs::temp_directory_path() / "nbr-free-set-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(pattern.data()));
  const fs::path folder = pattern;
  const fs::path shp = folder / "roads.shp", dbf = folder / "roads.dbf";
  NBRTest::WriteAll(shp, "old shapes");
  NBRTest::WriteAll(dbf, "old table");
  SetLinksRefused(true);
  SetNoReplaceRenamesRefused(true);
  int looked = 0, held = 0;
  SetSaveStepHook([&](SaveStep step, const fs::path&) {
    if (step != SaveStep::Link) return;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.size() < 10 || name.compare(name.size() - 10, 10, "set-record") != 0) continue;
      ++looked;
      const int fd = ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC);  // as NFS locks it too
      if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) ++held;
      if (fd >= 0) ::close(fd);
    }
  });
  const std::string shapes = "new shapes", table = "new table";
  const bool saved = WriteFilesAtomically({{shp, shapes}, {dbf, table}});
  SetSaveStepHook({});
  SetLinksRefused(false);
  SetNoReplaceRenamesRefused(false);
  EXPECT_TRUE(saved);
  EXPECT_EQ(looked, 2) << "the record was not there as each member was put in place";
  EXPECT_EQ(held, looked);
  EXPECT_EQ(NBRTest::ReadAll(shp), "new shapes");
  EXPECT_EQ(NBRTest::ReadAll(dbf), "new table");
  EXPECT_EQ(NBRTest::Names(folder), (std::vector<std::string>{"roads.dbf", "roads.shp"}));
  fs::remove_all(folder);
}

// Where links and renames that never replace are refused (exFAT through FUSE), a kill at any
// step of a set's save or of a session's copy never leaves an empty or part-written file under
// a name the user or the next read sees: the set's record is whole and settles at the next
// read, a copy is whole or not there, and the next save or copy puts each in place.
TEST(FreeNameKillTest, AKillAtAnyStepLeavesEachNameWholeOrAbsentWhereLinksAreRefused) {
  std::string pattern = (fs::temp_directory_path() / "nbr-free-kill-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(pattern.data()));
  const fs::path folder = pattern;
  SetLinksRefused(true);
  SetNoReplaceRenamesRefused(true);
  SetUnnamedFilesRefused(true);
  SetFlushesSkipped(true);
  SetFileNoticeSink([](const std::string&) {});
  const fs::path shp = folder / "roads.shp", dbf = folder / "roads.dbf", config = folder / "app.config";
  const fs::path copy = folder / "app.config.unsaved";
  const auto saveSet = [&] {
    bool saved = false;
    EXPECT_NO_THROW(saved = WriteFilesAtomically({{shp, "new shapes"}, {dbf, "new table"}}));
    EXPECT_TRUE(saved);
  };
  std::optional<KnownFile> known;
  // The session read the file, another program changed it since: the session's version is
  // kept beside it.
  const auto keepCopy = [&] {
    known.emplace();
    NBRTest::WriteAll(config, "mine");
    known->StartLoading(config).Done();
    NBRTest::WriteAll(config, "theirs, longer");
  };
  const auto keep = [&] { EXPECT_FALSE(known->WriteOrKeepBeside(config, "this session's")); };
  const struct {
    const char* what;
    std::function<void()> ready, work, check;
  } rows[] = {
      {"a set's save",
       [&] {
         NBRTest::WriteAll(shp, "old shapes");
         NBRTest::WriteAll(dbf, "old table");
       },
       saveSet,
       [&] {
         const std::vector<fs::path> set = {shp, dbf};
         InterruptedSave read = InterruptedSave::Left;
         EXPECT_NO_THROW(read = FinishInterruptedSave(set)) << NBRTest::ReadAll(folder / ".nbr-save.roads.shp.set-record");
         EXPECT_NE(read, InterruptedSave::Left);
         const std::string shapes = NBRTest::ReadAll(shp), table = NBRTest::ReadAll(dbf);
         EXPECT_TRUE((shapes == "old shapes" && table == "old table") || (shapes == "new shapes" && table == "new table"))
             << shapes << " / " << table;
         saveSet();
         EXPECT_EQ(NBRTest::ReadAll(shp) + " / " + NBRTest::ReadAll(dbf), "new shapes / new table");
         for (const std::string& name : NBRTest::Names(folder))
           EXPECT_TRUE(name == "roads.shp" || name == "roads.dbf" || (name.starts_with(".nbr-save.") && name != ".nbr-save.claim"))
               << name;
       }},
      {"a session's copy", keepCopy, keep,
       [&] {
         EXPECT_EQ(NBRTest::ReadAll(config), "theirs, longer");
         EXPECT_TRUE(!fs::exists(copy) || NBRTest::ReadAll(copy) == "this session's") << NBRTest::ReadAll(copy);
         keepCopy();
         keep();
         EXPECT_EQ(NBRTest::ReadAll(copy), "this session's");
         // Beside the hidden files a kill leaves (a temporary not yet marked; the folder's claim,
         // taken away at the next claim there).
         for (const std::string& name : NBRTest::Names(folder))
           EXPECT_TRUE(name == "app.config" || name == "app.config.unsaved" || name.starts_with(".nbr-save.")) << name;
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    int kills = 0;
    NBRTest::AtEachStep(
        folder, row.ready, [&](int step) { return NBRTest::KilledAt(step, row.work); },
        [&](const NBRTest::Stop&) {
          ++kills;
          row.check();
        });
    EXPECT_GT(kills, 3);
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
  }
  SetFileNoticeSink({});
  SetFlushesSkipped(false);
  SetUnnamedFilesRefused(false);
  SetNoReplaceRenamesRefused(false);
  SetLinksRefused(false);
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, FreeNameTest, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) {
                           return std::string(info.param.linksRefused ? "RenameSeenFree"
                                              : info.param.noReplaceRefused ? "Link"
                                                                            : "Rename");
                         });

}  // namespace
}  // namespace FreeNameTesting
