// Copies kept beside a user's file that the user can trust: only where they hold a change the
// user made, never beside a name that is no full path, and announced before they are made.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "Error.h"
#include "KnownFile.h"
#include "RegularFile.h"
#include "FileBytes.h"
#include "TestSeams.h"
#include "TwoAtOnce.h"

namespace SessionCopyTesting {
namespace {

using namespace Platform;
namespace fs = std::filesystem;

class SessionCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "nbr-copies-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    folder_ = pattern;
    SetFileNoticeSink([this](const std::string& text) { told_.push_back(text); });
  }
  void TearDown() override {
    SetFileNoticeSink({});
    SetCopyAnnouncer({});
    SetSaveStepHook({});
    fs::remove_all(folder_);
  }
  std::string Told() const {
    std::string all;
    for (const auto& text : told_) all += text + "\n";
    return all;
  }
  fs::path folder_;
  std::vector<std::string> told_;
};

// A save under no name, or under a name relative to wherever the program was started, is a
// fault in words and writes nothing there, not even a copy.
TEST_F(SessionCopyTest, ASaveUnderAnEmptyOrRelativeNameIsAFaultAndWritesNothing) {
  const fs::path working = folder_ / "working";
  fs::create_directories(working);
  const fs::path before = fs::current_path();
  fs::current_path(working);
  struct Row {
    const char* name;
    const char* words;
  };
  for (const Row& row : {Row{"", "No file is named to save to"}, Row{"layers.xml", "is not a full path"}}) {
    SCOPED_TRACE(std::string("'") + row.name + "'");
    KnownFile known;
    { KnownFile::Loading loading = known.StartLoading(row.name); }
    try {
      (void)known.WriteOrKeepBeside(row.name, "<layers>\r\n</layers>");
      ADD_FAILURE() << "no fault";
    } catch (const Error& error) {
      EXPECT_NE(error.Description().find(row.words), std::string::npos) << error.Description();
    }
    EXPECT_THROW((void)known.Write(row.name, "<layers/>"), Error);
    EXPECT_THROW((void)known.TryWriting(row.name, "<layers/>"), Error);
  }
  fs::current_path(before);
  EXPECT_EQ(NBRTest::Names(working), std::vector<std::string>{});
  EXPECT_EQ(Told().find("''"), std::string::npos) << Told();
}

// A session that could not read the file (too large to read or copy, so withheld) and changed
// nothing keeps no copy of its defaults at any save; a change of the user's is kept.
TEST_F(SessionCopyTest, OnlyAVersionThatHoldsAChangeOfTheUsersIsKeptBeside) {
  const fs::path file = folder_ / "layers.xml";
  NBRTest::WriteAll(file, "<layers>");
  fs::resize_file(file, kMaxLocalFileBytes + 1);
  const std::string defaults = "<layers>\r\n</layers>";
  KnownFile known;
  {
    KnownFile::Loading loading = known.StartLoading(file);
    loading.Failed("too large");
  }
  known.Holds(defaults);
  ASSERT_TRUE(known.Withheld(file));
  const std::size_t toldAtLoad = told_.size();
  for (int exit = 1; exit <= 3; ++exit) EXPECT_FALSE(known.WriteOrKeepBeside(file, defaults)) << exit;
  EXPECT_EQ(NBRTest::Names(folder_), std::vector<std::string>{"layers.xml"});
  EXPECT_EQ(told_.size(), toldAtLoad) << Told();
  EXPECT_EQ(fs::file_size(file), kMaxLocalFileBytes + 1);

  const std::string changed = "<layers>\r\n<layer active=\"True\"/>\r\n</layers>";
  EXPECT_FALSE(known.WriteOrKeepBeside(file, changed));
  EXPECT_EQ(NBRTest::ReadAll(folder_ / "layers.xml.unsaved"), changed);
  EXPECT_NE(Told().find("kept whole beside it as layers.xml.unsaved"), std::string::npos) << Told();

  // A file read whole and changed by another program: the session's own content, unchanged,
  // is no version to keep.
  const fs::path other = folder_ / "perimeters.xml";
  NBRTest::WriteAll(other, "<p>mine</p>");
  KnownFile whole;
  { whole.StartLoading(other).Done(); }
  whole.Holds("<p>mine</p>");
  NBRTest::WriteAll(other, "<p>theirs, longer</p>");
  EXPECT_FALSE(whole.WriteOrKeepBeside(other, "<p>mine</p>"));
  EXPECT_FALSE(fs::exists(folder_ / "perimeters.xml.unsaved"));
  EXPECT_NE(Told().find("changed by another program since it was read, so it is left as it is; this session "
                        "changed nothing in it."),
            std::string::npos)
      << Told();
}

// What the session read is the measure of the user's change for the whole session: a change
// a save already wrote is still the user's, and kept whole beside the file when another
// program's version stands in the way later; only the content read back unchanged is "no
// change". Rows: what the session holds at the refused save after its own save of a change.
TEST_F(SessionCopyTest, AChangeASaveWroteIsStillTheUsersAtALaterRefusal) {
  const struct {
    const char* kind;
    const char* later;  // the session's content at the refused save
    bool kept;          // a copy holds it, named in the notice
  } rows[] = {
      {"the change it wrote", "<p>changed</p>", true},
      {"a later change", "<p>changed again</p>", true},
      {"put back as it read it", "<p>mine</p>", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    told_.clear();
    const fs::path file = folder_ / "perimeters.xml";
    NBRTest::WriteAll(file, "<p>mine</p>");
    KnownFile known;
    { known.StartLoading(file, [] { return std::string("<p>mine</p>"); }).Done(); }
    ASSERT_TRUE(known.WriteOrKeepBeside(file, "<p>changed</p>"));
    NBRTest::WriteAll(folder_ / ".theirs", "<p>theirs, longer</p>");
    fs::rename(folder_ / ".theirs", file);
    EXPECT_FALSE(known.WriteOrKeepBeside(file, row.later));
    EXPECT_EQ(NBRTest::ReadAll(file), "<p>theirs, longer</p>");
    if (row.kept) {
      EXPECT_EQ(NBRTest::ReadAll(folder_ / "perimeters.xml.unsaved"), row.later);
      EXPECT_NE(Told().find("this session's version is kept whole beside it as perimeters.xml.unsaved."),
                std::string::npos)
          << Told();
      EXPECT_EQ(Told().find("changed nothing"), std::string::npos) << Told();
    } else {
      EXPECT_EQ(NBRTest::Names(folder_), std::vector<std::string>{"perimeters.xml"});
      EXPECT_NE(Told().find("this session changed nothing in it."), std::string::npos) << Told();
    }
  }
}

// However a load ends (whole, cut, or the file unreadable), what the owner holds then is what
// the session read; the values a start sets itself join it. A file that could not be read is
// saved with those over and over, across starts, without a copy; the user's change is kept.
TEST_F(SessionCopyTest, WhatTheLoadEndedWithAndTheStartSetIsNoChangeAcrossStarts) {
  const fs::path file = folder_ / "app.config";
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    std::string held = "<c>defaults</c>";
    KnownFile known;
    { KnownFile::Loading loading = known.StartLoading(file, [&held] { return held; }); }
    ASSERT_TRUE(known.Withheld(file));
    // An identifier made at each start.
    held = "<c>defaults, id " + std::to_string(start) + "</c>";
    known.Holds(held);
    const std::size_t toldAtTheStart = told_.size();
    for (int save = 0; save < 2; ++save) EXPECT_FALSE(known.WriteOrKeepBeside(file, held));
    EXPECT_EQ(told_.size(), toldAtTheStart) << Told();
    EXPECT_EQ(NBRTest::Names(folder_), std::vector<std::string>{"app.config"});
  }
  KnownFile known;
  { KnownFile::Loading loading = known.StartLoading(file, [] { return std::string("<c>defaults</c>"); }); }
  EXPECT_FALSE(known.WriteOrKeepBeside(file, "<c>the user's</c>"));
  EXPECT_EQ(NBRTest::ReadAll(folder_ / "app.config.unsaved"), "<c>the user's</c>");
}

// Each copy is announced, with its name, before its first byte is written: a session killed
// between the copy and its notice still has it named.
TEST_F(SessionCopyTest, ACopyIsAnnouncedBeforeItIsMade) {
  const fs::path file = folder_ / "app.config";
  NBRTest::WriteAll(file, "<c>mine</c>");
  std::vector<std::string> steps;
  SetCopyAnnouncer([&](const fs::path& copy, const fs::path& of) {
    steps.push_back("announced " + copy.filename().string() + " of " + of.filename().string() +
                    (fs::exists(copy) ? " (there already)" : ""));
  });
  SetSaveStepHook([&](SaveStep step, const fs::path& at) {
    if (step == SaveStep::Copy) steps.push_back("copy " + at.filename().string());
  });
  SetFileNoticeSink([&](const std::string&) { steps.push_back("notice"); });
  KnownFile known;
  { known.StartLoading(file).Done(); }
  NBRTest::WriteAll(file, "<c>theirs, longer</c>");
  EXPECT_FALSE(known.WriteOrKeepBeside(file, "<c>session</c>"));
  EXPECT_EQ(steps, (std::vector<std::string>{"announced app.config.unsaved of app.config", "copy app.config.unsaved",
                                             "notice"}));
  // Kept aside at a load too.
  steps.clear();
  KnownFile cut;
  {
    KnownFile::Loading loading = cut.StartLoading(file);
    loading.Failed("cut");
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"announced app.config.bad of app.config", "copy app.config.bad", "notice"}));
}

// A copy another session left that holds this session's version already is named, not made
// again; it stays that session's: this session's later version goes beside it, never over it.
TEST_F(SessionCopyTest, ACopyAnotherSessionLeftIsNamedButNeverWrittenOver) {
  const fs::path file = folder_ / "layers.xml";
  NBRTest::WriteAll(file, "<l>mine</l>");
  KnownFile known;
  { known.StartLoading(file, [] { return std::string("<l>mine</l>"); }).Done(); }
  NBRTest::WriteAll(file, "<l>another program's, longer</l>");
  NBRTest::WriteAll(folder_ / "layers.xml.unsaved", "<l>changed</l>");
  EXPECT_FALSE(known.WriteOrKeepBeside(file, "<l>changed</l>"));
  EXPECT_NE(Told().find("kept whole beside it as layers.xml.unsaved."), std::string::npos) << Told();
  EXPECT_FALSE(known.WriteOrKeepBeside(file, "<l>changed again</l>"));
  EXPECT_EQ(NBRTest::ReadAll(folder_ / "layers.xml.unsaved"), "<l>changed</l>");
  EXPECT_EQ(NBRTest::ReadAll(folder_ / "layers.xml.unsaved.1"), "<l>changed again</l>");
}

// Two sessions of one program folder whose exits are refused for the same file at the same
// moment: both find the same name free and reach the copy together (held there until the
// other has come too). Each session's version is kept whole under a name of its own, and each
// notice names its own copy.
TEST_F(SessionCopyTest, TwoSessionsRefusedAtOnceKeepEachVersionUnderItsOwnName) {
  const fs::path file = folder_ / "app.config";
  NBRTest::WriteAll(file, "<c>mine</c>");
  KnownFile known;
  { known.StartLoading(file, [] { return std::string("<c>mine</c>"); }).Done(); }
  NBRTest::WriteAll(file, "<c>another program's, longer</c>");
  const NBRTest::TwoAtOnce run = NBRTest::RunMeetingAtTheCopy(
      [&] { EXPECT_FALSE(known.WriteOrKeepBeside(file, "<c>this session's</c>")); },
      [&] {
        std::string said;
        SetFileNoticeSink([&said](const std::string& text) { said += text + "\n"; });
        (void)known.WriteOrKeepBeside(file, "<c>the other session's</c>");
        return said;
      });
  ASSERT_TRUE(run.met) << "no copy was made";
  const std::string theirTold = run.there;
  EXPECT_EQ(NBRTest::ReadAll(file), "<c>another program's, longer</c>");
  const struct {
    const char* session;
    std::string told;
    const char* version;
  } sessions[] = {{"this one", Told(), "<c>this session's</c>"}, {"the other", theirTold, "<c>the other session's</c>"}};
  std::vector<std::string> named;
  for (const auto& session : sessions) {
    SCOPED_TRACE(session.session);
    const std::string words = "kept whole beside it as ";
    const std::size_t at = session.told.find(words);
    ASSERT_NE(at, std::string::npos) << session.told;
    const std::size_t from = at + words.size();
    const std::string copy = session.told.substr(from, session.told.find(".\n", from) - from);
    EXPECT_EQ(NBRTest::ReadAll(folder_ / copy), session.version) << copy;
    named.push_back(copy);
  }
  EXPECT_NE(named[0], named[1]);
}

}  // namespace
}  // namespace SessionCopyTesting
