// Copies of this session's version and the notices that name them, in the real client from its
// start to its exit: the catalog kept as every written file is, nothing written outside the
// user's folders, and a waiting notice read only where it is the user's own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QTreeWidget>

#include <string>
#include <vector>

#include "CatalogWindow.h"
#include "FileBytes.h"
#include "FileNotices.h"
#include "KnownFile.h"
#include "TestSeams.h"
#include "StartupFixture.h"

namespace NBRClient::Testing::KeptCopies {
namespace {

namespace fs = std::filesystem;

using KeptCopiesTest = StartupTest;

// The user unticks a folder; another program cuts the catalog; the exit cannot read it again,
// leaves it as it is and keeps the tick in a whole copy beside it, named at the next start.
TEST_F(KeptCopiesTest, ATickInACatalogCutBeforeTheExitIsInACopyNamedAtTheNextStart) {
  SeedFolder();
  AgreeAtDisclaimer(true);
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  auto* pane = qobject_cast<CatalogWindow*>(global->frmMain->wndCatalogWindow->widget());
  ASSERT_NE(pane, nullptr);
  const auto regions = pane->CatalogTree()->findItems("Regions", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(regions.size(), 1);
  regions[0]->setCheckState(0, Qt::Unchecked);
  pane->CatalogTree_NodeCheck(regions[0]);
  const fs::path catalog = folder / "catalogs" / "demo.nbr";
  const std::string whole = ReadText(catalog);
  const std::string cut = whole.substr(0, whole.size() / 2);
  WriteText(catalog, cut);
  Exit();
  EXPECT_EQ(ReadText(catalog), cut);
  const fs::path copy = folder / "catalogs" / "demo.nbr.unsaved";
  ASSERT_TRUE(fs::exists(copy)) << ConsoleText();
  NBRMap::MapManager reader;
  ASSERT_NO_THROW(reader.Load(copy.string()));
  EXPECT_NE(reader.ToXML().find(R"(title="Regions" checked="0")"), std::string::npos) << reader.ToXML();
  EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  ASSERT_EQ(Start(), Global::StartResult::Ready);
  EXPECT_NE(Notices().find("'" + catalog.string() + "' could not be read, so it is left as it is; this session's "
                           "version is kept whole beside it as demo.nbr.unsaved."),
            std::string::npos)
      << Notices();
}

// A catalog that could not be read at the start, and that the user never ticked in: no copy of
// the empty tree at any exit.
TEST_F(KeptCopiesTest, ACatalogNotReadAndNotChangedIsNotCopiedAtTheExit) {
  SeedFolder();
  const fs::path catalog = folder / "catalogs" / "demo.nbr";
  const std::string cut = ReadText(catalog).substr(0, 300);
  WriteText(catalog, cut);
  AgreeAtDisclaimer(true);
  for (int start = 1; start <= 2; ++start) {
    ASSERT_EQ(Start(), Global::StartResult::Ready);
    Exit();
  }
  EXPECT_EQ(ReadText(catalog), cut);
  EXPECT_FALSE(fs::exists(folder / "catalogs" / "demo.nbr.unsaved"));
}

// A first start on defaults from an empty working folder, twice: nothing lands in the working
// folder, and no notice names a file ''.
TEST_F(KeptCopiesTest, AStartOnDefaultsWritesNothingInTheWorkingFolder) {
  const fs::path working = MakeTempFolder();
  const fs::path before = fs::current_path();
  fs::current_path(working);
  AgreeAtDisclaimer(true);
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    ASSERT_EQ(Start(), Global::StartResult::Ready);
    Exit();
  }
  fs::current_path(before);
  EXPECT_EQ(NBRTest::Names(working), std::vector<std::string>{});
  EXPECT_EQ(Notices().find("''"), std::string::npos) << Notices();
  EXPECT_EQ(ConsoleText().find("The file ''"), std::string::npos) << ConsoleText();
  std::error_code ec;
  fs::remove_all(working, ec);
}

// A notice kept by a session on another machine (a tool keeps the program folder in step
// between the two) is not told at this machine's start, and is left for its own. This
// machine's exit keeps its notice under its own name, told at its next start.
TEST_F(KeptCopiesTest, ANoticeKeptOnAnotherMachineIsNotToldHere) {
  SeedFolder();
  const std::string theirs = "The file '/home/other/app.config' was changed by another program; it is left as it is.\n\n";
  const fs::path otherMachine = folder / "unseen-notices-0123456789abcdef0123456789abcdef.txt";
  ASSERT_NE(UnseenNoticesFile(folder), otherMachine);
  WriteText(otherMachine, theirs);
  AgreeAtDisclaimer(true);
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  EXPECT_EQ(Notices().find("/home/other/app.config"), std::string::npos) << Notices();
  // Another program's save: the exit keeps its notice for this machine's next start.
  WriteText(folder / "app.config", "<configuration>theirs</configuration>");
  Exit();
  EXPECT_EQ(ReadText(otherMachine), theirs);
  EXPECT_NE(ReadText(UnseenNoticesFile(folder)).find("'" + (folder / "app.config").string() + "'"), std::string::npos);

  prompt->notifications.clear();
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  EXPECT_NE(Notices().find("'" + (folder / "app.config").string() + "'"), std::string::npos) << Notices();
  EXPECT_EQ(Notices().find("/home/other/app.config"), std::string::npos) << Notices();
  EXPECT_FALSE(fs::exists(UnseenNoticesFile(folder)));
  EXPECT_EQ(ReadText(otherMachine), theirs);
  Exit();
}

// Notices an earlier version kept under the one name it gave every machine's (one naming the
// copy it kept of the settings): told once at the next start, said to be an earlier version's
// from this machine or another, and the file removed once told; this machine's own waiting
// notice is told after them as before.
TEST_F(KeptCopiesTest, NoticesAnEarlierVersionKeptAreToldOnceAsSuchAndThenRemoved) {
  SeedFolder();
  const std::string earlier = "The file '" + (folder / "app.config").string() +
                              "' was changed by another program since it was read, so it is left as it is; this "
                              "session's version is kept whole beside it as app.config.unsaved.";
  const std::string layers = "The file '/home/user/layers.xml' could not be read.";
  const std::string mine = "The file '" + (folder / "layers.xml").string() + "' was never read by this program.";
  const fs::path unnamed = folder / "unseen-notices.txt";
  WriteText(unnamed, earlier + "\n\n" + layers + "\n\n");
  WriteText(UnseenNoticesFile(folder), mine + "\n\n");
  const std::string words =
      "The notices that follow were kept for the next start by an earlier version of this program, on this machine "
      "or on another one that shares this program folder:";
  AgreeAtDisclaimer(true);
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  const std::string told = Notices();
  EXPECT_NE(told.find(words + "\n\n" + earlier + "\n\n" + layers + "\n\n" + mine), std::string::npos) << told;
  EXPECT_EQ(told.find(earlier), told.rfind(earlier)) << "told once: " << told;
  EXPECT_FALSE(fs::exists(unnamed));
  EXPECT_FALSE(fs::exists(UnseenNoticesFile(folder)));
  Exit();

  prompt->notifications.clear();
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  EXPECT_EQ(Notices().find(earlier), std::string::npos) << Notices();
  EXPECT_EQ(Notices().find("earlier version"), std::string::npos) << Notices();
  Exit();

  // The file goes only once they are told: a start that ends while it tells them tells them again.
  struct LookingPrompt : TestPrompt {
    fs::path file;
    bool thereWhenTold = false;
    void Notify(QWidget* parent, const QString& title, const QString& text) override {
      thereWhenTold = fs::exists(file);
      TestPrompt::Notify(parent, title, text);
    }
  } looking;
  looking.file = unnamed;
  WriteText(unnamed, earlier + "\n\n");
  FileNotices next(looking, UnseenNoticesFile(folder));
  next.ShowOver(nullptr);
  EXPECT_TRUE(looking.thereWhenTold);
  EXPECT_FALSE(fs::exists(unnamed));
}

// A waiting notices file that is not the user's own regular file of a notice's size: another
// user's in a shared program folder, a link leading elsewhere, one too large; this machine's,
// or the one an earlier version kept for every machine. None is shown and the start goes on;
// an earlier version's is said not to be read, and left as it is.
TEST_F(KeptCopiesTest, AWaitingNoticeThatIsNotTheUsersOwnIsNotShown) {
  const fs::path unseen = UnseenNoticesFile(folder), earlier = folder / "unseen-notices.txt";
  const std::string theirs = "The file '/home/other/app.config' could not be read.\n\n";
  const fs::path elsewhere = MakeTempFolder();
  struct Row {
    const char* name;
    std::function<void(const fs::path& file)> make;
    const char* why;
    bool giveAway = false;  // the file goes to another user, which only the superuser can do
  };
  const Row rows[] = {
      {"another user's",
       [&](const fs::path& file) {
         WriteText(file, theirs);
         ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
       },
       "it is not a file of yours", true},
      {"a link leading elsewhere",
       [&](const fs::path& file) {
         WriteText(elsewhere / "notes.txt", theirs);
         fs::create_symlink(elsewhere / "notes.txt", file);
       },
       "it is a link"},
      {"too large",
       [&](const fs::path& file) {
         WriteText(file, theirs);
         fs::resize_file(file, 60u * 1024 * 1024);
       },
       "it is too large to be notices of this program"},
  };
  std::vector<std::string> skipped;
  for (const fs::path& file : {unseen, earlier})
    for (const Row& row : rows) {
      SCOPED_TRACE(file.filename().string() + ": " + row.name);
      if (row.giveAway && ::geteuid() != 0) {
        skipped.push_back(row.name);
        continue;
      }
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path(), ec);
      SeedFolder();
      row.make(file);
      prompt->notifications.clear();
      AgreeAtDisclaimer(true);
      ASSERT_EQ(Start(), Global::StartResult::Ready);
      EXPECT_EQ(Notices().find("/home/other/app.config"), std::string::npos) << Notices();
      // Another program's save: the exit tells that its settings are left as they are, and
      // keeps that for the next start nowhere but in a file of this user's.
      WriteText(folder / "app.config", "<configuration>theirs</configuration>");
      Exit();
      if (file == earlier) {
        EXPECT_NE(ConsoleText().find("The notices an earlier version kept in " + earlier.string() +
                                     " could not be read (" + row.why + "); the file is left as it is."),
                  std::string::npos)
            << ConsoleText();
        EXPECT_TRUE(fs::exists(fs::symlink_status(earlier)));
      } else if (row.giveAway) {
        EXPECT_EQ(ReadText(unseen), theirs);
        EXPECT_NE(ConsoleText().find("it is not a file of yours; it is left as it is"), std::string::npos);
      }
    }
  EXPECT_EQ(ReadText(elsewhere / "notes.txt"), theirs);
  std::error_code ec;
  fs::remove_all(elsewhere, ec);
  // The other rows ran; the test says it did not check them all.
  if (!skipped.empty())
    GTEST_SKIP() << "only the superuser can give a file to another user: the row \"" << skipped.front()
                 << "\" did not run";
}

// The exit keeps this session's version of a file another program changed; a kill right after
// the copy, before its notice is kept, still has the copy named at the next start.
TEST_F(KeptCopiesTest, ACopyAKillLeftWithoutItsNoticeIsNamedAtTheNextStart) {
  const fs::path file = folder / "app.config";
  const fs::path unseen = UnseenNoticesFile(folder);
  WriteText(file, "<configuration>mine</configuration>");
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The exit's save, killed at the notice that follows its copy.
    TestPrompt quiet;
    FileNotices notices(quiet, unseen);
    Platform::SetFileNoticeSink([&notices](const std::string& text) { notices.Tell(text); });
    Platform::KnownFile known;
    { known.StartLoading(file).Done(); }
    WriteText(file, "<configuration>theirs, longer</configuration>");
    notices.KeepForNextStart();
    bool copied = false;
    Platform::SetSaveStepHook([&copied](Platform::SaveStep step, const fs::path&) {
      if (step == Platform::SaveStep::Copy) copied = true;
      if (step == Platform::SaveStep::Notice && copied) ::_exit(9);
    });
    (void)known.WriteOrKeepBeside(file, "<configuration>session</configuration>");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 9) << "the save never reached the notice after its copy";
  EXPECT_EQ(ReadText(folder / "app.config.unsaved"), "<configuration>session</configuration>");

  FileNotices next(*prompt, unseen);
  next.ShowOver(nullptr);
  EXPECT_NE(Notices().find("'" + file.string() + "' was being saved when the program was ended; that session's "
                           "version is kept whole beside it as app.config.unsaved."),
            std::string::npos)
      << Notices();
  EXPECT_FALSE(fs::exists(unseen));
}

// Where links and renames that never replace are refused (exFAT through FUSE), the exit's save
// killed at any step: no copy under its name ever holds part of the session's version, and the
// next start calls a copy kept whole only where it holds that version whole.
TEST_F(KeptCopiesTest, ACopyIsCalledWholeAtTheNextStartOnlyWhereItIsAfterAKillWhereLinksAreRefused) {
  const std::string session = "<configuration>session</configuration>";
  const std::string whole = "kept whole beside it as ";
  int kills = 0;
  for (int stopAt = 1;; ++stopAt) {
    SCOPED_TRACE("killed right before step " + std::to_string(stopAt));
    const fs::path at = folder / "killed";
    fs::remove_all(at);
    fs::create_directories(at);
    const fs::path file = at / "app.config", unseen = UnseenNoticesFile(at);
    WriteText(file, "<configuration>mine</configuration>");
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      Platform::SetLinksRefused(true);
      Platform::SetNoReplaceRenamesRefused(true);
      Platform::SetUnnamedFilesRefused(true);
      Platform::SetFlushesSkipped(true);
      TestPrompt quiet;
      FileNotices notices(quiet, unseen);
      Platform::SetFileNoticeSink([&notices](const std::string& text) { notices.Tell(text); });
      Platform::KnownFile known;
      { known.StartLoading(file).Done(); }
      WriteText(file, "<configuration>theirs, longer</configuration>");
      notices.KeepForNextStart();
      int steps = 0;
      Platform::SetSaveStepHook([&steps, stopAt](Platform::SaveStep, const fs::path&) {
        if (++steps == stopAt) ::_exit(9);
      });
      (void)known.WriteOrKeepBeside(file, session);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 9) << status;
    for (const auto& entry : fs::directory_iterator(at)) {
      const bool copy = entry.path().filename().string().starts_with("app.config.unsaved");
      EXPECT_TRUE(!copy || ReadText(entry.path()) == session) << entry.path() << " holds " << ReadText(entry.path());
    }

    prompt->notifications.clear();
    FileNotices next(*prompt, unseen);
    next.ShowOver(nullptr);
    const std::string told = Notices();
    for (std::size_t from = told.find(whole); from != std::string::npos; from = told.find(whole, from + 1)) {
      std::string name = told.substr(from + whole.size(), told.find('\n', from) - from - whole.size());
      if (name.ends_with(".")) name.pop_back();
      EXPECT_EQ(ReadText(at / name), session) << told;
    }
    if (WEXITSTATUS(status) == 0) {
      EXPECT_NE(told.find(whole + "app.config.unsaved."), std::string::npos) << told;
      break;
    }
    ++kills;
  }
  EXPECT_GT(kills, 5);
}

}  // namespace
}  // namespace NBRClient::Testing::KeptCopies
