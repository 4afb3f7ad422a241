#include "CatalogFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "Console.h"
#include "Error.h"
#include "ErrorController.h"
#include "RegularFile.h"
#include "TestSupport.h"

namespace NBRClient {
namespace {

namespace fs = std::filesystem;
using Testing::ReadAll;
using Testing::WriteAll;

QCoreApplication& EventLoopApp() {
  static int argc = 1;
  static char name[] = "NBRClientCoreTests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  return app ? *app : *QCoreApplication::instance();
}

// The open catalog with a reader that takes any file not starting with "bad", and a writer
// that lets another program write the file first as often as the test says.
class CatalogFileTest : public Testing::TempFolderTest {
 protected:
  void SetUp() override {
    EventLoopApp();
    TempFolderTest::SetUp();
    ClientContext::Instance().errorController = std::make_shared<ErrorController>(folder_);
    path = (folder_ / "mine.nbr").string();
    file.Follow([this](const std::string& p) {
      ++reads;
      CatalogFile::Reading reading = file.StartReading(p);
      // A file too large is refused unread, as the map manager refuses it.
      const bool bad = fs::file_size(p) > 1024 * 1024 || ReadAll(p).rfind("bad", 0) == 0;
      if (afterRead) std::exchange(afterRead, {})();
      if (bad) return false;
      reading.Done();
      return true;
    });
  }
  void TearDown() override {
    file.StopFollowing();
    TempFolderTest::TearDown();
  }
  CatalogFile::Writer Writer() {
    return [this](const std::string& p, const Platform::ReplaceCheck& mayReplace) {
      ++writes;
      // Another program saves between the check before the write and the replacing; each
      // of its saves has a size of its own, so no two look alike.
      if (meddling > 0) WriteAll(p, "editor " + std::string(static_cast<std::size_t>(meddling--), 'x'));
      return Platform::WriteFileAtomically(p, "client", false, mayReplace);
    };
  }
  // The file read by the client's own read at start-up.
  void ReadAtStart(const std::string& content) {
    WriteAll(path, content);
    {
      CatalogFile::Reading reading = file.StartReading(path);
      if (content.rfind("bad", 0) != 0) reading.Done();
    }
    file.SetPath(path);
  }
  std::string Console() { return ClientContext::Instance().GetConsole()->GetOutput(); }
  // Runs the events for `span`; true as soon as `done` holds.
  static bool RunEvents(std::chrono::milliseconds span, const std::function<bool()>& done = {}) {
    QElapsedTimer clock;
    clock.start();
    do {
      QCoreApplication::processEvents();
      if (done && done()) return true;
      QThread::msleep(5);
    } while (clock.elapsed() < span.count());
    return false;
  }
  // Another program busy in the catalog's folder: `step` every 100 ms for at most `span`, the
  // events run in between. The time from the first step to the client's first read, or
  // nothing when it did not read within the span.
  std::optional<std::chrono::milliseconds> FirstReadWhile(std::chrono::milliseconds span,
                                                          const std::function<void(int)>& step) {
    const int before = reads;
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; clock.elapsed() < span.count(); ++n) {
      step(n);
      if (RunEvents(std::chrono::milliseconds(100), [&] { return reads > before; }))
        return std::chrono::milliseconds(clock.elapsed());
    }
    return std::nullopt;
  }

  // The user's answers to the question about writing over an unreadable file; at each
  // question, the copy the console named right before it (empty where none) goes into
  // `questions`. `whileAsked` runs while the question is open.
  CatalogFile::OverUnreadable Answering(std::deque<bool> answers) {
    return [this, answers]() mutable {
      const std::string console = Console();
      const std::string named = "The catalog " + path + " could not be read; a copy of it is kept as ";
      const size_t line = console.rfind(named);
      const bool fresh = line != std::string::npos && line >= consoleSeen;
      const size_t copy = line + named.size();
      questions.push_back(fresh ? console.substr(copy, console.find(" beside it.", copy) - copy) : std::string());
      consoleSeen = console.size();
      if (whileAsked) std::exchange(whileAsked, {})();
      const bool yes = !answers.empty() && answers.front();
      if (!answers.empty()) answers.pop_front();
      return yes;
    };
  }
  static std::string Question(const std::string& copy) { return copy; }
  // The copies kept beside the catalog, by name.
  std::map<std::string, std::string> Copies() const {
    std::map<std::string, std::string> copies;
    for (const auto& entry : fs::directory_iterator(folder_))
      if (entry.path().filename().string().rfind("mine.nbr.bad", 0) == 0)
        copies[entry.path().filename().string()] = ReadAll(entry.path());
    return copies;
  }

  CatalogFile file;
  std::string path;
  int reads = 0, writes = 0, meddling = 0;
  std::function<void()> afterRead, whileAsked;
  std::vector<std::string> questions;
  size_t consoleSeen = 0;
};

TEST_F(CatalogFileTest, ARefusedStateIsNeitherReadAgainNorWrittenOverButANewerOneIsRead) {
  ReadAtStart("bad start");
  EXPECT_TRUE(file.Refused());
  EXPECT_FALSE(file.TakeUpChanges());
  EXPECT_FALSE(file.Save(Writer()));
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(ReadAll(path), "bad start");

  WriteAll(path, "fixed on disk");
  EXPECT_TRUE(file.TakeUpChanges());
  EXPECT_EQ(reads, 1);
  EXPECT_FALSE(file.Refused());
  EXPECT_TRUE(file.Save(Writer()));
  EXPECT_EQ(ReadAll(path), "client");
}

// A catalog refused at the start is copied aside as it was read; one another program saved
// since is not the version that did not load.
TEST_F(CatalogFileTest, ARefusedCatalogIsKeptAsideOnlyAsItWasRead) {
  std::string told;
  Platform::SetFileNoticeSink([&told](const std::string& text) { told += text + "\n"; });
  ReadAtStart("bad start");
  WriteAll(path, "bad, saved by the editor since");
  file.KeepAsideIfRefused();
  EXPECT_FALSE(fs::exists(path + ".bad"));
  EXPECT_NE(told.find("mine.nbr' could not be loaded and was changed by another program since it was read; no copy of "
                      "it is kept."),
            std::string::npos)
      << told;
  ReadAtStart("bad start");
  file.KeepAsideIfRefused();
  Platform::SetFileNoticeSink({});
  EXPECT_EQ(ReadAll(path + ".bad"), "bad start");
  EXPECT_NE(told.find("a copy is kept as mine.nbr.bad beside it."), std::string::npos) << told;
}

TEST_F(CatalogFileTest, AnUnreadableFileIsWrittenOverOnlyWithTheUsersWord) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    ReadAtStart("bad start");
    int asked = 0;
    EXPECT_EQ(file.Save(Writer(), [&] { return ++asked, yes; }), yes);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadAll(path), yes ? "client" : "bad start");
  }
}

// A hand edit with a slip, read while the client runs and refused, is kept beside the file as
// it was read before File > Save may write over it, and the question names the copy.
TEST_F(CatalogFileTest, AVersionRefusedWhileTheClientRunsIsKeptAsideBeforeASaveWritesOverIt) {
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    fs::remove(path + ".bad");
    questions.clear();
    ReadAtStart("start");
    WriteAll(path, "bad hand edit");
    EXPECT_FALSE(file.TakeUpChanges());
    EXPECT_NE(Console().find("The catalog " + path + " could not be read again; it is not saved over."),
              std::string::npos)
        << Console();
    // Nothing is copied before a save is about to write over it.
    EXPECT_TRUE(Copies().empty());
    EXPECT_EQ(file.Save(Writer(), Answering({yes})), yes);
    EXPECT_EQ(questions, std::vector<std::string>{Question("mine.nbr.bad")});
    EXPECT_EQ(ReadAll(path), yes ? "client" : "bad hand edit");
    EXPECT_EQ(Copies(), (std::map<std::string, std::string>{{"mine.nbr.bad", "bad hand edit"}}));
  }
}

// Another program saves again between the refusal and the user's Yes: only a version read
// and refused is copied, under a name of its own, and the Yes goes to a version the user was
// asked about by its copy's name.
TEST_F(CatalogFileTest, AVersionSavedAfterTheRefusalIsNeitherCopiedUnreadNorWrittenOverUnasked) {
  const struct {
    const char* what;
    std::function<void(CatalogFile&)> meanwhile;
    std::vector<std::string> copies;  // each question's copy
    std::map<std::string, std::string> kept;
  } table[] = {
      {"saved again unreadable while asked, not yet read",
       [](CatalogFile&) {},
       {"mine.nbr.bad", "mine.nbr.bad.1"},
       {{"mine.nbr.bad", "bad hand edit"}, {"mine.nbr.bad.1", "bad again, longer"}}},
      {"saved again unreadable while asked, read while asked",
       [](CatalogFile& f) { EXPECT_FALSE(f.TakeUpChanges()); },
       {"mine.nbr.bad", "mine.nbr.bad.1"},
       {{"mine.nbr.bad", "bad hand edit"}, {"mine.nbr.bad.1", "bad again, longer"}}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    for (const auto& [name, content] : Copies()) fs::remove(folder_ / name);
    questions.clear();
    ReadAtStart("start");
    WriteAll(path, "bad hand edit");
    ASSERT_FALSE(file.TakeUpChanges());
    whileAsked = [&] {
      WriteAll(path, "bad again, longer");
      row.meanwhile(file);
    };
    EXPECT_TRUE(file.Save(Writer(), Answering({true, true})));
    std::vector<std::string> asked;
    for (const std::string& copy : row.copies) asked.push_back(Question(copy));
    EXPECT_EQ(questions, asked);
    EXPECT_EQ(ReadAll(path), "client");
    EXPECT_EQ(Copies(), row.kept);
  }

  // Saved again readable while asked: read, then saved without another question.
  for (const auto& [name, content] : Copies()) fs::remove(folder_ / name);
  questions.clear();
  ReadAtStart("start");
  WriteAll(path, "bad hand edit");
  ASSERT_FALSE(file.TakeUpChanges());
  whileAsked = [&] { WriteAll(path, "fixed by the editor"); };
  EXPECT_TRUE(file.Save(Writer(), Answering({true})));
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_EQ(ReadAll(path), "client");
  EXPECT_EQ(Copies(), (std::map<std::string, std::string>{{"mine.nbr.bad", "bad hand edit"}}));

  // The same, read while asked and answered No: left as the other program saved it, in words
  // that say so.
  for (const auto& [name, content] : Copies()) fs::remove(folder_ / name);
  ReadAtStart("start");
  WriteAll(path, "bad hand edit");
  ASSERT_FALSE(file.TakeUpChanges());
  whileAsked = [&] {
    WriteAll(path, "fixed by the editor");
    EXPECT_TRUE(file.TakeUpChanges());
  };
  EXPECT_FALSE(file.Save(Writer(), Answering({false})));
  EXPECT_EQ(ReadAll(path), "fixed by the editor");
  EXPECT_NE(Console().find("The catalog " + path +
                           " was saved by another program while the question was open and is read; it is not saved "
                           "over."),
            std::string::npos)
      << Console();

  // Saved again right after the read that refused a version: that later version is not copied
  // under the refused one's name unread; it is read and judged first.
  for (const auto& [name, content] : Copies()) fs::remove(folder_ / name);
  questions.clear();
  ReadAtStart("start");
  WriteAll(path, "bad hand edit");
  afterRead = [&] { WriteAll(path, "bad, saved after the read"); };
  EXPECT_FALSE(file.TakeUpChanges());
  EXPECT_TRUE(file.Save(Writer(), Answering({true})));
  EXPECT_EQ(questions, std::vector<std::string>{Question("mine.nbr.bad")});
  EXPECT_EQ(Copies(), (std::map<std::string, std::string>{{"mine.nbr.bad", "bad, saved after the read"}}));
  EXPECT_EQ(ReadAll(path), "client");
}

// A refused version no copy can be made of is not written over: nobody is asked, and the
// user is told why nothing was saved.
TEST_F(CatalogFileTest, ARefusedVersionThatCannotBeCopiedIsLeftAsItIs) {
  ReadAtStart("start");
  // Sparse: no disk of its own, but a copy of it would take its whole size.
  fs::resize_file(path, Platform::kMaxLocalFileBytes + 1);
  EXPECT_FALSE(file.TakeUpChanges());
  EXPECT_FALSE(file.Save(Writer(), Answering({true})));
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(fs::file_size(path), Platform::kMaxLocalFileBytes + 1);
  EXPECT_TRUE(Copies().empty());
  EXPECT_EQ(file.NotSaved(), "The catalog " + path +
                                 " did not load and no copy of it could be kept (it is too large to be read); it is left "
                                 "as it was and not saved.");
}

TEST_F(CatalogFileTest, AChangeBetweenTheCheckAndTheReplacingIsReadFirst) {
  const struct {
    int meddling;  // saves by the other program, each in the client's gap
    bool written;
  } table[] = {{0, true}, {1, true}, {2, true}, {3, false}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.meddling);
    ReadAtStart("start");
    reads = writes = 0;
    meddling = row.meddling;
    EXPECT_EQ(file.Save(Writer()), row.written);
    EXPECT_EQ(reads, std::min(row.meddling, 2));
    EXPECT_EQ(writes, std::min(row.meddling + 1, 3));
    EXPECT_EQ(ReadAll(path), row.written ? "client" : "editor x");
    // What the client wrote is its own: not read again.
    if (row.written) {
      EXPECT_TRUE(file.TakeUpChanges());
    }
    EXPECT_EQ(reads, std::min(row.meddling, 2));
  }
  EXPECT_NE(Console().find("keeps changing; it is not saved."), std::string::npos) << Console();
}

TEST_F(CatalogFileTest, AFileWrittenWithoutPauseIsReadAtTheLongestWaitAfterItsFirstChange) {
  using namespace std::chrono_literals;
  const struct {
    const char* what;
    std::chrono::milliseconds quiet, longest, earliest, latest;
  } table[] = {
      {"the client's own periods", CatalogFile::kQuietPeriod, CatalogFile::kLongestWait, 0ms, 3500ms},
      {"a quiet period that never ends", 1h, 1s, 900ms, 2500ms},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    ReadAtStart("start");
    file.SetQuietPeriod(row.quiet);
    file.SetLongestWait(row.longest);
    // Written in place every 100 ms, each time to a length of its own.
    const auto read = FirstReadWhile(6s, [&](int n) { WriteAll(path, "editor " + std::string(n % 50 + 1, 'x')); });
    ASSERT_TRUE(read) << "not read while the writes went on";
    EXPECT_GE(*read, row.earliest);
    EXPECT_LE(*read, row.latest);
  }
}

TEST_F(CatalogFileTest, OtherFilesOfTheFolderAndTheClientsOwnSaveDoNotPutTheReadOff) {
  using namespace std::chrono_literals;
  ReadAtStart("start");
  file.SetQuietPeriod(1s);
  file.SetLongestWait(1h);
  const auto other = [&](int n) { return folder_ / ("other-" + std::to_string(n) + ".txt"); };
  // The catalog changes once; then other files come and go every 100 ms.
  const auto read = FirstReadWhile(5s, [&](int n) {
    if (n == 0) {
      WriteAll(path, "changed by the editor");
      return;
    }
    WriteAll(other(n), "other");
    fs::remove(other(n - 1));
  });
  ASSERT_TRUE(read) << "not read while other files came and went";
  EXPECT_GE(*read, 900ms);
  EXPECT_LE(*read, 2500ms);

  EXPECT_TRUE(file.Save(Writer()));
  WriteAll(other(100), "other");
  RunEvents(300ms);
  EXPECT_FALSE(file.ChangeWaiting());
  EXPECT_EQ(reads, 1);
}

// A Save As that wrote nothing leaves the client on the catalog it had open: the name, and
// the watch that reads another program's save of it while the client runs.
TEST_F(CatalogFileTest, ASaveAsThatWroteNothingKeepsFollowingTheOpenCatalog) {
  const struct {
    const char* what;
    fs::path name;
    bool raises;  // the write raised, else it left the file as it was
  } table[] = {
      {"a folder that does not exist", folder_ / "missing" / "other.nbr", true},
      {"a name too long", folder_ / (std::string(300, 'n') + ".nbr"), true},
      {"the write left the file as it was", folder_ / "other.nbr", false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    ReadAtStart("start");
    file.SetQuietPeriod(std::chrono::milliseconds(1));
    const CatalogFile::Writer nothing = [](const std::string&, const Platform::ReplaceCheck&) { return false; };
    if (row.raises) {
      EXPECT_THROW((void)file.SaveAs(row.name.string(), Writer()), Platform::Error);  // raises: no result
    } else {
      EXPECT_FALSE(file.SaveAs(row.name.string(), nothing));
    }
    EXPECT_EQ(file.Path(), path);
    std::error_code ec;
    EXPECT_FALSE(fs::exists(row.name, ec));
    const int before = reads;
    WriteAll(path, "another program's save, " + std::string(row.what));
    EXPECT_TRUE(RunEvents(std::chrono::seconds(5), [&] { return reads > before; })) << "not read while the client runs";
    EXPECT_TRUE(file.Save(Writer()));
    EXPECT_EQ(ReadAll(path), "client");
  }
}

// The open catalog is a link into another folder (a synchronised one, say): the client's save
// writes the file there and keeps the link, and another program's save there is read while
// the client runs, also one that takes the file away before it writes it anew.
TEST_F(CatalogFileTest, ACatalogThatIsALinkIsSavedAndFollowedWhereItLeads) {
  const fs::path synced = folder_ / "synced" / "mine.nbr";
  fs::create_directories(synced.parent_path());
  WriteAll(synced, "start");
  fs::create_symlink("synced/mine.nbr", path);
  {
    CatalogFile::Reading reading = file.StartReading(path);
    reading.Done();
  }
  file.SetPath(path);
  file.SetQuietPeriod(std::chrono::milliseconds(1));
  EXPECT_TRUE(file.Save(Writer()));
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(ReadAll(synced), "client");

  const int before = reads;
  fs::remove(synced);
  RunEvents(std::chrono::milliseconds(300));
  WriteAll(synced, "another program's save");
  EXPECT_TRUE(RunEvents(std::chrono::seconds(5), [&] { return reads > before; })) << "not read while the client runs";
  EXPECT_TRUE(file.Save(Writer()));
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(ReadAll(synced), "client");
}

}  // namespace
}  // namespace NBRClient
