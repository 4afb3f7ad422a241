// Starts in a row over every state app.config and its last copy ~app.config can be left in (a
// synchronising tool that removed the file, a cut, a hand edit with a refused value, a file
// the program wrote from defaults), each start followed by the exit's save: the user's last
// whole settings are never lost, and the session runs on them. Then the same over the real
// client's start and exit, the user told over the main window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMessageBox>

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AppName.h"
#include "ClientContext.h"
#include "ConfigForm.h"
#include "ConfigurationManager.h"
#include "Console.h"
#include "DocumentForm.h"
#include "EngineLauncher.h"
#include "ErrorController.h"
#include "FileStamp.h"
#include "Fixture.h"
#include "KnownFile.h"
#include "PosTrackConfig.h"
#include "SettingsDialogs.h"
#include "SettingsStore.h"
#include "StartSettings.h"
#include "StartupFixture.h"
#include "TestSeams.h"
#include "Xml.h"

namespace NBRClient::Testing {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kNone = 0;  // no whole settings of the user's: the session runs on defaults
constexpr std::int32_t kUser = 4321;    // the user's last whole settings
constexpr std::int32_t kOlder = 1111;   // an older whole copy
constexpr std::int32_t kCutAway = 9999; // in a file cut before it ends
constexpr std::int32_t kChange = 5555;  // the user's change in a session

std::string SettingsWith(std::int32_t marker) {
  return Replaced(ReadText(kData / "app.config"), "<maxshapes>5000<", "<maxshapes>" + std::to_string(marker) + "<");
}

std::string Cut(const std::string& text) { return text.substr(0, text.size() / 2); }

// The file is whole XML and holds the marker.
bool HoldsWhole(const fs::path& file, std::int32_t marker) {
  return Platform::XmlDocument::LoadFile(file).HasRoot() &&
         ReadText(file).find("<maxshapes>" + std::to_string(marker) + "</maxshapes>") != std::string::npos;
}

class SettingsStartSequenceTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    ClientContext::Instance().errorController = std::make_shared<ErrorController>(folder);
    ClientContext::Instance().programFolder = folder;
    // As the client tells them: on the console, and in the message the user closes.
    Platform::SetFileNoticeSink([this](const std::string& text) {
      ClientContext::Instance().GetConsole()->OutputError("Files", 75, text);
      notices.push_back(text);
    });
  }
  void TearDown() override {
    Platform::SetFileNoticeSink({});
    ProgramFolderTest::TearDown();
  }

  std::string Console() const { return ClientContext::Instance().GetConsole()->GetOutput(); }
  std::string Notices() const {
    std::string all;
    for (const std::string& text : notices) all += text + "\n";
    return all;
  }

  // The start's settings step on `programFolder`, with what it said.
  std::shared_ptr<NBRConfig::ConfigurationManager> Start(const fs::path& programFolder) {
    notices.clear();
    consoleFrom = Console().size();
    auto config = std::make_shared<NBRConfig::ConfigurationManager>();
    StartSettings::Load(*config, programFolder);
    said = Console().substr(consoleFrom);
    return config;
  }
  // The exit's save: the window's place, which is no change of the user's settings.
  static bool Exit(NBRConfig::ConfigurationManager& config, const fs::path& programFolder, int session) {
    config.AppConfig->FormLeft = static_cast<std::int16_t>(100 * session);
    if (!config.Save((programFolder / "app.config").string())) return false;
    StartSettings::ProgramSaved(programFolder);
    return true;
  }

  std::vector<std::string> notices;
  std::size_t consoleFrom = 0;
  std::string said;  // the console of the last start
};

enum class File { Whole, Cut, Missing, RefusedValue, FromDefaults };
enum class Copy { Whole, Cut, Missing };

const char* Name(File file) {
  switch (file) {
    case File::Whole: return "app.config whole";
    case File::Cut: return "app.config cut";
    case File::Missing: return "app.config missing";
    case File::RefusedValue: return "app.config with a refused value";
    case File::FromDefaults: return "app.config written from defaults";
  }
  return "";
}
const char* Name(Copy copy) {
  switch (copy) {
    case Copy::Whole: return "~app.config whole";
    case Copy::Cut: return "~app.config cut";
    case Copy::Missing: return "~app.config missing";
  }
  return "";
}

struct Row {
  File file;
  Copy copy;
  int changeAt = 0;  // the session in which the user saves a change in the settings dialog; 0: none
};

// Three starts over each state, each start followed by the exit's save. After each start the
// session runs on the user's last whole settings and ~app.config holds them; after each exit
// app.config or ~app.config does.
TEST_F(SettingsStartSequenceTest, ThreeStartsOverEveryStateKeepTheUsersLastWholeSettings) {
  std::vector<Row> rows;
  for (File file : {File::Whole, File::Cut, File::Missing, File::RefusedValue, File::FromDefaults})
    for (Copy copy : {Copy::Whole, Copy::Cut, Copy::Missing}) rows.push_back({file, copy});
  // The user saves a change: from the next start on it is their last whole settings.
  rows.push_back({File::FromDefaults, Copy::Whole, 1});
  rows.push_back({File::Missing, Copy::Whole, 2});
  rows.push_back({File::Cut, Copy::Cut, 2});
  rows.push_back({File::RefusedValue, Copy::Whole, 1});

  int n = 0;
  for (const Row& row : rows) {
    const std::string name =
        std::string(Name(row.file)) + ", " + Name(row.copy) +
        (row.changeAt ? ", a change saved in session " + std::to_string(row.changeAt) : std::string());
    SCOPED_TRACE(name);
    const fs::path here = folder / ("row" + std::to_string(++n));
    fs::create_directories(here);
    const fs::path file = here / "app.config";
    const fs::path copy = here / "~app.config";
    settings = std::make_shared<Platform::MemorySettingsStore>();
    Platform::SetDefaultSettingsStore(settings);

    std::int32_t lastWhole = kNone;
    if (row.file == File::FromDefaults) {
      // A session on defaults wrote it: app.config gone and its copy cut at that start.
      WriteText(copy, Cut(SettingsWith(kOlder)));
      auto earlier = Start(here);
      ASSERT_EQ(earlier->AppConfig->MaxShapes, kNone);
      ASSERT_TRUE(Exit(*earlier, here, 0));
      fs::remove(copy);
    }
    const std::string copyText = row.file == File::Whole ? SettingsWith(kOlder) : SettingsWith(kUser);
    if (row.copy == Copy::Whole) {
      WriteText(copy, copyText);
      lastWhole = kUser;
    } else if (row.copy == Copy::Cut) {
      WriteText(copy, Cut(copyText));
    }
    std::string fileText;
    switch (row.file) {
      case File::Whole: fileText = SettingsWith(kUser); lastWhole = kUser; break;
      case File::Cut: fileText = Cut(SettingsWith(kCutAway)); break;
      case File::RefusedValue: fileText = Replaced(SettingsWith(kUser), "<maxshapes>4321<", "<maxshapes>43x21<"); break;
      case File::Missing:
      case File::FromDefaults: break;
    }
    if (!fileText.empty()) WriteText(file, fileText);
    std::int32_t runsOn = lastWhole;

    for (int session = 1; session <= 3; ++session) {
      SCOPED_TRACE("start " + std::to_string(session));
      const auto config = Start(here);
      EXPECT_EQ(config->AppConfig->MaxShapes, runsOn) << said << Notices();
      if (lastWhole != kNone) {
        EXPECT_TRUE(HoldsWhole(copy, lastWhole)) << ReadText(copy);
      }
      EXPECT_EQ(said.find("the file could not be read"), std::string::npos) << said;
      if (session == row.changeAt) {
        // Apply in the settings dialog.
        config->AppConfig->MaxShapes = kChange;
        EXPECT_TRUE(config->Save(file.string()));
        StartSettings::UserSavedChange(here);
        lastWhole = runsOn = kChange;
      }
      EXPECT_TRUE(Exit(*config, here, session)) << Notices();
      if (lastWhole != kNone) {
        EXPECT_TRUE(HoldsWhole(file, lastWhole) || HoldsWhole(copy, lastWhole));
      }
    }
    // A file that did not load whole is kept as the user left it.
    if (!fileText.empty() && row.file != File::Whole) {
      EXPECT_EQ(ReadText(here / "app.config.bad"), fileText);
    }
  }
}

// A session on defaults, then ~app.config back whole (a synchronising tool restores it) before
// the next start, the one after, or never, whatever became of the per-user settings: no start
// copies settings written from defaults over the copy. Without a change of the user's the
// session runs on the copy and says so where the user looks; with one, the copy is kept beside
// it and told.
TEST_F(SettingsStartSequenceTest, NoStartCopiesDefaultsOverAWholeCopyThatCameBack) {
  enum class OnDefaults { NothingThere, FileMissingCopyCut };
  struct Case {
    OnDefaults how;
    bool perUserGone;  // the per-user settings are gone before each later start
    bool apply;        // the user saves a change in the session on defaults
    int backBefore;    // ~app.config comes back whole before this start; 0: never
  };
  std::vector<Case> cases;
  for (OnDefaults how : {OnDefaults::NothingThere, OnDefaults::FileMissingCopyCut})
    for (bool perUserGone : {false, true})
      for (bool apply : {false, true})
        for (int backBefore : {2, 3, 0}) cases.push_back({how, perUserGone, apply, backBefore});

  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how == OnDefaults::NothingThere ? "nothing there" : "app.config missing, copy cut") +
                 (c.perUserGone ? ", per-user settings gone" : "") + (c.apply ? ", a change saved on defaults" : "") +
                 (c.backBefore ? ", ~app.config back whole before start " + std::to_string(c.backBefore)
                               : std::string(", ~app.config never back")));
    const fs::path here = folder / ("case" + std::to_string(++n));
    fs::create_directories(here);
    const fs::path file = here / "app.config";
    const fs::path copy = here / "~app.config";
    settings = std::make_shared<Platform::MemorySettingsStore>();
    Platform::SetDefaultSettingsStore(settings);
    const std::string cut = Cut(SettingsWith(kUser));
    if (c.how == OnDefaults::FileMissingCopyCut) WriteText(copy, cut);

    auto first = Start(here);
    ASSERT_EQ(first->AppConfig->MaxShapes, kNone);
    if (c.apply) {
      first->AppConfig->MaxShapes = kChange;
      ASSERT_TRUE(first->Save(file.string()));
      StartSettings::UserSavedChange(here);
    }
    ASSERT_TRUE(Exit(*first, here, 1));
    const std::string restored = SettingsWith(kUser);
    std::string fileWhenBack;
    const std::string onTheCopy = "The settings file '" + file.string() +
                                  "' was written from defaults in an earlier session; this session starts from the last "
                                  "whole copy ~app.config. The file written from defaults is kept as app.config.defaults beside it.";
    const std::string keptBeside = "The last whole copy ~app.config came back after a session on defaults in which the "
                                   "settings were changed; it is kept as ~app.config.earlier beside the settings file '" +
                                   file.string() + "', which holds the change and is copied as the last whole copy.";
    for (int session = 2; session <= 3; ++session) {
      SCOPED_TRACE("start " + std::to_string(session));
      if (c.perUserGone) {
        settings = std::make_shared<Platform::MemorySettingsStore>();
        Platform::SetDefaultSettingsStore(settings);
      }
      const bool cameBack = session == c.backBefore;
      if (cameBack) {
        fileWhenBack = ReadText(file);
        WriteText(copy, restored);
      }
      const bool back = c.backBefore && session >= c.backBefore;
      const auto markBefore = Platform::StampOf(here / "app.config.origin");
      const auto config = Start(here);
      EXPECT_EQ(config->AppConfig->MaxShapes, c.apply ? kChange : back ? kUser : kNone) << said << Notices();
      if (cameBack) {
        EXPECT_EQ(Notices(), (c.apply ? keptBeside : onTheCopy) + "\n") << said;
      } else {
        // A cut copy is told as the file rule tells it, at each start that reads it.
        EXPECT_EQ(Notices().find("this session starts from"), std::string::npos) << Notices();
        EXPECT_EQ(Notices().find("came back"), std::string::npos) << Notices();
      }
      if (back && !c.apply) {
        // The copy is the user's last whole settings; the file written from defaults is kept.
        if (cameBack) {
          EXPECT_TRUE(ReadText(copy) == restored);
        }
        EXPECT_TRUE(HoldsWhole(copy, kUser)) << ReadText(copy);
        EXPECT_TRUE(ReadText(here / "app.config.defaults") == fileWhenBack);
      } else if (back) {
        EXPECT_TRUE(ReadText(here / "~app.config.earlier") == restored);
        EXPECT_TRUE(HoldsWhole(copy, kChange)) << ReadText(copy);
      } else if (c.apply) {
        EXPECT_TRUE(HoldsWhole(copy, kChange)) << ReadText(copy);
      } else if (c.how == OnDefaults::FileMissingCopyCut) {
        // A cut copy is kept as it is until it comes back whole; so is the mark that says so.
        EXPECT_TRUE(ReadText(copy) == cut);
        EXPECT_TRUE(markBefore && Platform::StampOf(here / "app.config.origin") == markBefore);
      }
      if (!back) {
        EXPECT_FALSE(fs::exists(here / "app.config.defaults"));
        EXPECT_FALSE(fs::exists(here / "~app.config.earlier"));
      }
      EXPECT_TRUE(Exit(*config, here, session)) << Notices();
    }
  }
}

// The file written from defaults goes missing and the start restores it from the copy the
// program made of it: the settings are still those of defaults, and a copy of the user's that
// comes back afterwards is still the one the next start runs on.
TEST_F(SettingsStartSequenceTest, ARestoreFromTheProgramsOwnCopyOfDefaultsKeepsTheMark) {
  const fs::path file = folder / "app.config";
  const fs::path copy = folder / "~app.config";
  for (int session = 1; session <= 3; ++session) {
    SCOPED_TRACE("start " + std::to_string(session));
    if (session == 3) fs::remove(file);
    const auto config = Start(folder);
    EXPECT_EQ(config->AppConfig->MaxShapes, kNone);
    ASSERT_TRUE(Exit(*config, folder, session));
  }
  WriteText(copy, SettingsWith(kUser));
  const auto config = Start(folder);
  EXPECT_EQ(config->AppConfig->MaxShapes, kUser) << said;
  EXPECT_NE(Notices().find("was written from defaults in an earlier session; this session starts from the last whole copy"),
            std::string::npos)
      << Notices();
  EXPECT_EQ(ReadText(copy), SettingsWith(kUser));
}

// The copy that came back is kept under a name that holds nothing else: one with other bytes,
// a folder or a link is passed over, and one with the same bytes is the copy already.
TEST_F(SettingsStartSequenceTest, ACopyKeptBesideTakesANameThatHoldsNothingElse) {
  enum class There { Nothing, OtherBytes, SameBytes, Folder, Link };
  const struct {
    There there;
    const char* name;
    const char* keptAs;
  } rows[] = {{There::Nothing, "nothing there", "~app.config.earlier"},
              {There::OtherBytes, "a file with other bytes", "~app.config.earlier.1"},
              {There::SameBytes, "a file with the same bytes", "~app.config.earlier"},
              {There::Folder, "a folder", "~app.config.earlier.1"},
              {There::Link, "a link to another file", "~app.config.earlier.1"}};
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path here = folder / ("row" + std::to_string(++n));
    fs::create_directories(here);
    auto first = Start(here);
    first->AppConfig->MaxShapes = kChange;
    ASSERT_TRUE(first->Save((here / "app.config").string()));
    StartSettings::UserSavedChange(here);
    ASSERT_TRUE(Exit(*first, here, 1));
    const std::string restored = SettingsWith(kUser);
    WriteText(here / "~app.config", restored);
    const fs::path name = here / "~app.config.earlier";
    const fs::path elsewhere = here / "elsewhere.txt";
    WriteText(elsewhere, "not the copy");
    switch (row.there) {
      case There::Nothing: break;
      case There::OtherBytes: WriteText(name, "other bytes"); break;
      case There::SameBytes: WriteText(name, restored); break;
      case There::Folder: fs::create_directories(name); break;
      case There::Link: fs::create_symlink(elsewhere, name); break;
    }
    const auto config = Start(here);
    EXPECT_EQ(config->AppConfig->MaxShapes, kChange);
    EXPECT_NE(Notices().find(std::string("it is kept as ") + row.keptAs + " beside"), std::string::npos) << Notices();
    EXPECT_TRUE(ReadText(here / row.keptAs) == restored);
    EXPECT_EQ(ReadText(elsewhere), "not the copy");
    EXPECT_TRUE(HoldsWhole(here / "~app.config", kChange));
  }
}

// A mark this program did not write is read as the one that loses nothing: both files kept.
TEST_F(SettingsStartSequenceTest, AMarkOfUnknownWordsIsTakenAsAChangeOfTheUsers) {
  WriteText(folder / "app.config.origin", "something else\n");
  WriteText(folder / "app.config", SettingsWith(kChange));
  WriteText(folder / "~app.config", SettingsWith(kUser));
  const auto config = Start(folder);
  EXPECT_EQ(config->AppConfig->MaxShapes, kChange);
  EXPECT_NE(said.find("The mark '" + (folder / "app.config.origin").string() +
                      "' does not say how app.config was written; it is taken as changed by the user."),
            std::string::npos)
      << said;
  EXPECT_EQ(ReadText(folder / "~app.config.earlier"), SettingsWith(kUser));
  EXPECT_TRUE(HoldsWhole(folder / "~app.config", kChange));
  EXPECT_FALSE(fs::exists(folder / "app.config.origin"));
}

// After a session on defaults a whole copy came back, so the start would keep the file written
// from defaults beside it and run on the copy. Where another program saves app.config between
// the start's read and that copy aside, the newer version is read and judged in its turn: a
// version of the user's is what the session runs on and copies, not defaults. One saved again
// at the second look is told and left as it is.
TEST_F(SettingsStartSequenceTest, AFileSavedOverTheOneWrittenFromDefaultsBeforeItsCopyIsJudgedInItsTurn) {
  const struct {
    const char* kind;
    // What another program saves as app.config at the end of each load of app.config or
    // ~app.config, by the load's number (from 1); empty: nothing.
    std::vector<std::string> saves;
  } rows[] = {
      {"saved once", {"", "user"}},
      // The defaults put back at the second look, then saved over once more.
      {"saved at each look", {"", "user", "defaults", "other"}},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    const fs::path here = folder / ("row" + std::to_string(++n));
    fs::create_directories(here);
    const fs::path file = here / "app.config";
    const fs::path copy = here / "~app.config";
    const auto onDefaults = Start(here);
    ASSERT_EQ(onDefaults->AppConfig->MaxShapes, kNone);
    ASSERT_TRUE(Exit(*onDefaults, here, 1));
    const std::string fromDefaults = ReadText(file);
    WriteText(copy, SettingsWith(kUser));
    std::size_t loads = 0;
    Platform::SetLoadEndHookForTesting([&](const fs::path& loaded) {
      if (loaded != copy && loaded != file) return;
      const std::string save = ++loads <= row.saves.size() ? row.saves[loads - 1] : "";
      if (save.empty()) return;
      const fs::path fresh = here / ".fresh";
      WriteText(fresh, save == "user" ? SettingsWith(kChange) : save == "defaults" ? fromDefaults : SettingsWith(kOlder));
      fs::rename(fresh, file);
    });
    const auto config = Start(here);
    Platform::SetLoadEndHookForTesting({});
    // The version read at the second look, the user's.
    EXPECT_EQ(config->AppConfig->MaxShapes, kChange) << said << Notices();
    EXPECT_FALSE(fs::exists(here / "app.config.defaults"));
    // Never looped on: one look, and one more where the file was saved over (app.config read
    // again, and ~app.config too where the defaults were put back).
    EXPECT_EQ(loads, row.saves.size() == 2 ? 3u : 4u);
    if (row.saves.size() == 2) {
      // The user's version: copied as at every start, the mark gone, nothing said.
      EXPECT_TRUE(HoldsWhole(copy, kChange)) << ReadText(copy);
      EXPECT_FALSE(fs::exists(here / "app.config.origin"));
      EXPECT_EQ(Notices(), "");
      EXPECT_EQ(said.find("could be kept"), std::string::npos) << said;
    } else {
      EXPECT_NE(said.find("No copy of '" + file.string() + "' could be kept beside it (it was changed by another program "
                          "since it was read)"),
                std::string::npos)
          << said;
      EXPECT_TRUE(HoldsWhole(copy, kUser)) << ReadText(copy);
      EXPECT_TRUE(HoldsWhole(file, kOlder));
    }
  }
}

// The mark speaks only of app.config as this program last wrote it on defaults. The user's
// own file brought back from a backup (with its older copy or alone), or beside a mark carried
// in from another machine's program folder, is the user's: every start runs on it and copies
// it, nothing is kept as written from defaults, and the mark goes; a copy that arrives later
// is written over as at every start.
TEST_F(SettingsStartSequenceTest, AnyFileButTheOneWrittenFromDefaultsIsTheUsersOwn) {
  const struct {
    const char* name;
    bool onDefaultsHere;  // a first start here on nothing, and its exit
    bool markCarriedIn;   // the mark of a session on defaults in another machine's folder
    bool olderCopyBack;   // ~app.config comes back with the file, older
  } rows[] = {{"both back from one backup", true, false, true},
              {"app.config back alone", true, false, false},
              {"a mark carried in, no start on defaults here", false, true, true}};
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path here = folder / ("row" + std::to_string(++n));
    const fs::path elsewhere = folder / ("elsewhere" + std::to_string(n));
    fs::create_directories(here);
    fs::create_directories(elsewhere);
    const auto onDefaults = [&](const fs::path& where) {
      const auto config = Start(where);
      ASSERT_EQ(config->AppConfig->MaxShapes, kNone);
      ASSERT_TRUE(Exit(*config, where, 0));
      ASSERT_TRUE(fs::exists(where / "app.config.origin"));
    };
    if (row.onDefaultsHere) onDefaults(here);
    if (row.markCarriedIn) {
      onDefaults(elsewhere);
      fs::copy_file(elsewhere / "app.config.origin", here / "app.config.origin");
    }
    WriteText(here / "app.config", SettingsWith(kUser));
    if (row.olderCopyBack) WriteText(here / "~app.config", SettingsWith(kOlder));
    for (int session = 1; session <= 3; ++session) {
      SCOPED_TRACE("start " + std::to_string(session));
      if (session == 2) WriteText(here / "~app.config", SettingsWith(kOlder));
      const auto config = Start(here);
      EXPECT_EQ(config->AppConfig->MaxShapes, kUser) << said << Notices();
      EXPECT_EQ(Notices(), "");
      EXPECT_TRUE(HoldsWhole(here / "~app.config", kUser)) << ReadText(here / "~app.config");
      EXPECT_FALSE(fs::exists(here / "app.config.origin"));
      EXPECT_FALSE(fs::exists(here / "app.config.defaults"));
      EXPECT_FALSE(fs::exists(here / "~app.config.earlier"));
      ASSERT_TRUE(Exit(*config, here, session));
      EXPECT_TRUE(HoldsWhole(here / "app.config", kUser));
    }
  }
}

std::string DigestHex(const fs::path& file) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto state = Platform::StateOf(file);
  std::string hex;
  for (const std::uint8_t byte : *state->digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

// Only a regular file of the user's own is a mark. A folder, a link (to a file that reads as a
// mark of this very app.config) or another user's file at its name is none: the start runs on
// the user's file and copies it, keeps nothing beside, and leaves the thing as it was; a session
// on defaults writes no mark through it.
TEST_F(SettingsStartSequenceTest, WhatIsNotTheUsersOwnFileAtTheMarksNameIsNoMark) {
  enum class There { Folder, Link, AnotherUsersFile };
  const struct {
    There there;
    const char* name;
    const char* told;  // what the start says stands there
  } rows[] = {{There::Folder, "a folder", "a folder"},
              {There::Link, "a link", "a link"},
              {There::AnotherUsersFile, "another user's file", "a file of user 65534"}};
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path here = folder / ("row" + std::to_string(++n));
    fs::create_directories(here);
    const fs::path file = here / "app.config";
    const fs::path copy = here / "~app.config";
    const fs::path name = here / "app.config.origin";
    const fs::path target = here / "elsewhere.txt";
    WriteText(file, SettingsWith(kUser));
    WriteText(copy, SettingsWith(kOlder));
    const std::string markText = "defaults\n\n" + DigestHex(file) + "\n";
    switch (row.there) {
      case There::Folder: fs::create_directories(name / "inside"); break;
      case There::Link:
        WriteText(target, markText);
        fs::create_symlink(target, name);
        break;
      case There::AnotherUsersFile:
        WriteText(name, markText);
        if (geteuid() != 0 || chown(name.c_str(), 65534, static_cast<gid_t>(-1)) != 0) {
          std::cout << "only the superuser gives a file to another user: row left out\n";
          continue;
        }
        break;
    }
    const auto asItWas = [&] {
      switch (row.there) {
        case There::Folder: EXPECT_TRUE(fs::is_directory(name / "inside")); break;
        case There::Link:
          EXPECT_TRUE(fs::is_symlink(name));
          EXPECT_EQ(ReadText(target), markText);
          break;
        case There::AnotherUsersFile: {
          struct stat info {};
          EXPECT_EQ(::lstat(name.c_str(), &info), 0);
          EXPECT_EQ(info.st_uid, 65534u);
          EXPECT_EQ(ReadText(name), markText);
          break;
        }
      }
    };
    for (int session = 1; session <= 2; ++session) {
      SCOPED_TRACE("start " + std::to_string(session));
      const auto config = Start(here);
      EXPECT_EQ(config->AppConfig->MaxShapes, kUser) << said << Notices();
      EXPECT_NE(said.find("'" + name.string() + "' is " + row.told + ", not a file of this user's"), std::string::npos) << said;
      EXPECT_TRUE(HoldsWhole(copy, kUser)) << ReadText(copy);
      EXPECT_FALSE(fs::exists(here / "~app.config.earlier"));
      EXPECT_FALSE(fs::exists(here / "app.config.defaults"));
      ASSERT_TRUE(Exit(*config, here, session));
      asItWas();
    }
    // A session on defaults.
    fs::remove(file);
    fs::remove(copy);
    const auto config = Start(here);
    EXPECT_EQ(config->AppConfig->MaxShapes, kNone);
    ASSERT_TRUE(Exit(*config, here, 3));
    asItWas();
  }
}

// After a change saved on defaults, the mark goes once a start finds the copy it made of the
// change as it was made: app.config is then the user's like any other, and a ~app.config
// that comes back later is written over by the start's copy, nothing kept beside.
TEST_F(SettingsStartSequenceTest, TheMarkGoesOnceTheCopyOfAChangeIsFoundAsItWasMade) {
  const fs::path copy = folder / "~app.config";
  const fs::path mark = folder / "app.config.origin";
  const auto first = Start(folder);
  first->AppConfig->MaxShapes = kChange;
  ASSERT_TRUE(first->Save((folder / "app.config").string()));
  StartSettings::UserSavedChange(folder);
  ASSERT_TRUE(Exit(*first, folder, 1));
  // The first copy of the change: the mark waits until it is found as it was made.
  const auto second = Start(folder);
  EXPECT_TRUE(HoldsWhole(copy, kChange));
  EXPECT_TRUE(fs::exists(mark));
  ASSERT_TRUE(Exit(*second, folder, 2));
  const auto third = Start(folder);
  EXPECT_FALSE(fs::exists(mark));
  ASSERT_TRUE(Exit(*third, folder, 3));
  WriteText(copy, SettingsWith(kUser));
  const auto fourth = Start(folder);
  EXPECT_EQ(fourth->AppConfig->MaxShapes, kChange);
  EXPECT_EQ(Notices(), "");
  EXPECT_FALSE(fs::exists(folder / "~app.config.earlier"));
  EXPECT_TRUE(HoldsWhole(copy, kChange));
}

// The restore takes the copy's settings whole: the file it writes for the engine is the copy's
// settings as this program writes them, every section of them.
TEST_F(SettingsStartSequenceTest, TheRestoreTakesTheCopysSettingsWhole) {
  for (File state : {File::Cut, File::Missing, File::RefusedValue}) {
    SCOPED_TRACE(Name(state));
    const fs::path here = folder / Name(state);
    fs::create_directories(here);
    // Every section differs from what the program's own test data holds.
    std::string copyText = SettingsWith(kUser);
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"<consolelogsize>512<", "<consolelogsize>77<"},
             {"<udpserverhost>127.0.0.1<", "<udpserverhost>192.0.2.7<"},
             {"<baudrate>4800<", "<baudrate>19200<"},
             {"<callsign></callsign>", "<callsign>N0CALL</callsign>"},
             {"<filepath>{app_path}/perimeters.xml<", "<filepath>{app_path}/mine.xml<"}})
      copyText = Replaced(copyText, from, to);
    WriteText(here / "~app.config", copyText);
    if (state == File::Cut) WriteText(here / "app.config", Cut(SettingsWith(kCutAway)));
    if (state == File::RefusedValue) WriteText(here / "app.config", Replaced(copyText, "<maxshapes>4321<", "<maxshapes>x<"));

    const auto config = Start(here);
    const fs::path scratch = folder / "scratch";
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    NBRConfig::ConfigurationManager copied;
    copied.AppConfig->AppPath = here.string();
    copied.Load((here / "~app.config").string());
    ASSERT_TRUE(copied.Save((scratch / "app.config").string()));
    EXPECT_EQ(ReadText(here / "app.config"), ReadText(scratch / "app.config"));
    EXPECT_EQ(config->AppConfig->ConsoleLogSize, 77);
    EXPECT_EQ(config->ConnConfig->UDPServerHost, "192.0.2.7");
    EXPECT_EQ(config->GPSConfig->BaudRate, "19200");
    EXPECT_EQ(config->APRSConfig->Callsign, "N0CALL");
    EXPECT_EQ(config->PerimeterConfig->Filepath, (here / "mine.xml").string());
  }
}

// A synchronising tool removed app.config: the start says it runs on the last whole copy.
TEST_F(SettingsStartSequenceTest, AMissingFileStartsFromTheLastWholeCopyAndSaysSo) {
  WriteText(folder / "~app.config", SettingsWith(kUser));
  const auto config = Start(folder);
  EXPECT_EQ(config->AppConfig->MaxShapes, kUser);
  const std::string told = "The settings file '" + (folder / "app.config").string() +
                           "' is missing; this session starts from the last whole copy ~app.config.";
  EXPECT_NE(Notices().find(told), std::string::npos) << Notices();
  EXPECT_NE(said.find(told), std::string::npos) << said;
  EXPECT_TRUE(HoldsWhole(folder / "app.config", kUser));
}

// A hand edit with one refused value: the words say the session runs on the last whole copy,
// which value stopped the file and where the file is kept; no backup error for a file that was read.
TEST_F(SettingsStartSequenceTest, ARefusedValueSaysWhichAndWhereTheFileIsKept) {
  const std::string edited = Replaced(SettingsWith(kUser), "<maxshapes>4321<", "<maxshapes>43x21<");
  WriteText(folder / "~app.config", SettingsWith(kUser));
  WriteText(folder / "app.config", edited);
  const auto config = Start(folder);
  EXPECT_EQ(config->AppConfig->MaxShapes, kUser);
  ExpectInOrder(Notices(), {"app.config' did not load whole (Type mismatch (appconfig/maxshapes holds \"43x21\"))",
                            "it is kept as app.config.bad beside it; this session starts from the last whole copy ~app.config."});
  EXPECT_EQ(ReadText(folder / "app.config.bad"), edited);
  EXPECT_EQ(said.find("Failed to backup app.config"), std::string::npos) << said;
  EXPECT_EQ(said.find(" *** Startup error [101]"), std::string::npos) << said;
}

// The restore's write refused (a folder where app.config was): the session runs on the copy all
// the same, and the words say the file was not written from it.
TEST_F(SettingsStartSequenceTest, ARestoreThatCouldNotWriteTheFileSaysSo) {
  WriteText(folder / "~app.config", SettingsWith(kUser));
  fs::create_directories(folder / "app.config");
  const auto config = Start(folder);
  EXPECT_EQ(config->AppConfig->MaxShapes, kUser);
  EXPECT_NE(Notices().find("app.config' was not written from its last whole copy ~app.config"), std::string::npos)
      << Notices();
  EXPECT_TRUE(fs::is_directory(folder / "app.config"));
}

// What counts as a change of the user's: Apply in the settings dialog. Sessions on defaults
// whose exits save the window's place keep the user's last copy; once the user applies a
// change, the next start copies their file.
TEST_F(MainFormTest, OnlyTheSettingsDialogsSaveMakesAFileWrittenFromDefaultsTheUsersOwn) {
  const fs::path file = folder / "app.config";
  const fs::path copy = folder / "~app.config";
  const std::string cut = Cut(SettingsWith(kUser));
  WriteText(copy, cut);
  const auto session = [&](bool apply) {
    MakeGlobal({});
    StartSettings::Load(*global->g_ConfigurationManager, folder);
    MainForm& form = Form();
    if (apply) {
      prompt->onModal = [](QDialog& dialog) {
        auto& settingsDialog = dynamic_cast<ConfigForm&>(dialog);
        EXPECT_TRUE(settingsDialog.Apply());
        return static_cast<int>(QDialog::Accepted);
      };
      ShowConfigForm(form, 0);
    }
    form.Form_Unload();
  };
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    session(false);
    EXPECT_TRUE(ReadText(copy) == cut);
  }
  session(true);
  const std::string applied = ReadText(file);
  MakeGlobal({});
  StartSettings::Load(*global->g_ConfigurationManager, folder);
  EXPECT_EQ(ReadText(copy), applied);
}

// A home set on the map, or typed in the position settings, in a session on defaults is a
// change of the user's, as an Apply in the settings dialog is: the exit's save writes it, and a
// whole ~app.config that comes back afterwards is kept beside the file, which holds the home
// and is copied.
TEST_F(MainFormTest, AHomeSetOnDefaultsIsKeptAndACopyThatCameBackIsKeptBeside) {
  const fs::path file = folder / "app.config";
  const fs::path copy = folder / "~app.config";
  const fs::path catalog = folder / "demo.nbr";
  fs::copy_file(fs::path(NBR_TEST_DATA) / "demo.nbr", catalog);
  const struct {
    const char* name;
    std::function<void(MainForm&)> setHome;
  } rows[] = {{"on the map",
               [this](MainForm& form) {
                 global->g_MapManager->OpenMap("DemoPlains");
                 ASSERT_EQ(form.MapDocuments().size(), 1u) << ConsoleText();
                 auto* map = qobject_cast<DocumentForm*>(form.MapDocuments()[0]);
                 ASSERT_NE(map, nullptr);
                 map->ActivateForm();
                 map->cmdGISSetHomeLocation->trigger();
               }},
              {"in the position settings", [this](MainForm& form) {
                 prompt->onModal = [](QDialog& dialog) {
                   auto& profile = dynamic_cast<PosTrackConfig&>(dialog);
                   profile.PositionTrackingCheck()->setChecked(true);
                   profile.LatText()->setText("35.5");
                   profile.LonText()->setText("-97.5");
                   return profile.Save() ? static_cast<int>(QDialog::Accepted) : static_cast<int>(QDialog::Rejected);
                 };
                 ShowPosTrackConfig(form);
                 prompt->onModal = nullptr;
               }}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (const char* name : {"app.config", "~app.config", "app.config.origin", "~app.config.earlier"}) fs::remove(folder / name);
    MakeGlobal({});
    StartSettings::Load(*global->g_ConfigurationManager, folder);
    global->g_ConfigurationManager->AppConfig->DefaultCatalog = catalog.string();
    MainForm& form = Form();
    row.setHome(form);
    const double home = global->g_ConfigurationManager->GPSConfig->HomeLatitude;
    ASSERT_NE(home, 0) << ConsoleText();
    form.Form_Unload();
    WriteText(copy, SettingsWith(kUser));

    MakeGlobal({});
    StartSettings::Load(*global->g_ConfigurationManager, folder);
    EXPECT_EQ(global->g_ConfigurationManager->GPSConfig->HomeLatitude, home);
    EXPECT_EQ(global->g_ConfigurationManager->AppConfig->MaxShapes, kNone);
    EXPECT_EQ(ReadText(folder / "~app.config.earlier"), SettingsWith(kUser));
    EXPECT_EQ(ReadText(copy), ReadText(file));
  }
}

// The engine is not what these starts are about: it is refused at once, and the client goes
// on without it (no port of the defaults is ever bound).
class NoEngine final : public NBRDownload::EngineLauncher {
 public:
  std::int32_t Start(const fs::path&, const fs::path&, const std::string&) override {
    Platform::Raise(75, "NoEngine", "no engine in these starts");
  }
  void Kill(std::int32_t) override {}
};

// The real client's start procedure and exit, with the per-user settings in a real file.
class SettingsRealClientTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    prompt = showing;
    RegisterSettingsWindows(windows);
    perUser = MakeTempFolder();
    PerUserSettings();
  }
  void TearDown() override {
    StartupTest::TearDown();
    std::error_code ec;
    fs::remove_all(perUser, ec);
  }
  // The per-user settings file as the client keeps it, read anew.
  void PerUserSettings() {
    settings = std::make_shared<Platform::IniSettingsStore>(perUser);
    Platform::SetDefaultSettingsStore(settings);
    settings->Set("Nimbrel 2.5", "UserSettings", "GettingStarted", "False");
  }
  // The program folder and the per-user settings anew, app.config gone: the user's settings
  // (two values of their own), for the test to bring back.
  std::string FolderWithoutTheUsersSettings() {
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    fs::remove_all(perUser);
    PerUserSettings();
    SeedFolder();
    const fs::path file = folder / "app.config";
    const std::string mine =
        Replaced(Replaced(ReadText(file), "<maxshapes>5000<", "<maxshapes>4321<"), "<splash>True", "<splash>False");
    fs::remove(file);
    return mine;
  }
  // The next start, the per-user settings file gone first where `perUserGone`; the notices
  // it shows are its own.
  Global::StartResult StartAgain(bool perUserGone) {
    if (perUserGone) {
      fs::remove_all(perUser);
      PerUserSettings();
    }
    showing->notifications.clear();
    return Start(&noEngine);
  }
  void Exit() {
    for (QMessageBox* box : global->frmMain->findChildren<QMessageBox*>()) box->close();
    global->frmMain->close();
    EXPECT_TRUE(global->frmMain->Unloaded());
    global.reset();
  }

  std::shared_ptr<NoticeShowingPrompt> showing = std::make_shared<NoticeShowingPrompt>();
  NoEngine noEngine;
  fs::path perUser;
};

// A first start with nothing of the settings there (or app.config missing and ~app.config cut),
// then ~app.config back whole: the next two starts run on it, the first tells the user in a
// message over the main window, and ~app.config stays whole; with the per-user settings
// file kept, and with it gone before each start.
TEST_F(SettingsRealClientTest, ACopyThatCameBackWholeIsWhatTheNextStartsRunOnAndTheUserIsTold) {
  struct Case {
    const char* name;
    bool copyCut;      // ~app.config cut at the first start
    bool perUserGone;  // the per-user settings file gone before each later start
  };
  const Case cases[] = {{"nothing there", false, false},
                        {"nothing there, per-user settings gone", false, true},
                        {"app.config missing, copy cut", true, false},
                        {"app.config missing, copy cut, per-user settings gone", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string mine = FolderWithoutTheUsersSettings();
    const fs::path file = folder / "app.config";
    const fs::path copy = folder / "~app.config";
    if (c.copyCut) WriteText(copy, Cut(mine));
    AgreeAtDisclaimer(true);

    ASSERT_EQ(Start(&noEngine), Global::StartResult::Ready);
    EXPECT_EQ(global->g_ConfigurationManager->AppConfig->MaxShapes, kNone);
    Exit();
    ASSERT_TRUE(fs::exists(file));
    // A synchronising tool brings the user's last whole settings back.
    WriteText(copy, mine);

    const std::string told = "The settings file '" + file.string() +
                             "' was written from defaults in an earlier session; this session starts from the last whole "
                             "copy ~app.config. The file written from defaults is kept as app.config.defaults beside it.";
    for (int start = 2; start <= 3; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      ASSERT_EQ(StartAgain(c.perUserGone), Global::StartResult::Ready);
      EXPECT_EQ(global->g_ConfigurationManager->AppConfig->MaxShapes, 4321);
      EXPECT_TRUE(HoldsWhole(copy, 4321)) << ReadText(copy);
      if (start == 2) {
        EXPECT_TRUE(ReadText(copy) == mine);
        ASSERT_EQ(showing->notifications.size(), 1u);
        EXPECT_EQ(showing->notifications[0].toStdString(), told);
        NoticeOverTheWindow(*global->frmMain, told, &c == &cases[0] ? "SettingsStartFromTheCopyThatCameBack.png" : nullptr);
      } else {
        EXPECT_EQ(showing->notifications, std::vector<QString>{});
      }
      Exit();
      EXPECT_TRUE(HoldsWhole(file, 4321)) << ReadText(file);
    }
    EXPECT_TRUE(HoldsWhole(copy, 4321)) << ReadText(copy);
    EXPECT_TRUE(HoldsWhole(folder / "app.config.defaults", kNone));
  }
}

// The user saves a change in the settings dialog of a first start on nothing, then
// ~app.config comes back whole: the next start copies the user's file, but keeps the copy
// that came back beside it first and tells the user so over the main window.
TEST_F(SettingsRealClientTest, ACopyThatCameBackAfterAChangeOnDefaultsIsKeptBesideAndTheUserIsTold) {
  for (bool perUserGone : {false, true}) {
    SCOPED_TRACE(perUserGone ? "per-user settings gone before each later start" : "per-user settings kept");
    const std::string mine = FolderWithoutTheUsersSettings();
    const fs::path file = folder / "app.config";
    const fs::path copy = folder / "~app.config";

    ASSERT_EQ(Start(&noEngine), Global::StartResult::Ready);
    // Apply in the settings dialog, with "use the last catalog" ticked.
    showing->onModal = [](QDialog& dialog) {
      auto& settingsDialog = dynamic_cast<ConfigForm&>(dialog);
      settingsDialog.findChild<QCheckBox*>("AppUseLastCheck")->setChecked(true);
      EXPECT_TRUE(settingsDialog.Apply());
      return static_cast<int>(QDialog::Accepted);
    };
    ShowConfigForm(*global->frmMain, 0);
    showing->onModal = nullptr;
    ASSERT_TRUE(global->g_ConfigurationManager->AppConfig->UseLastCatalog);
    Exit();
    WriteText(copy, mine);

    const std::string told = "The last whole copy ~app.config came back after a session on defaults in which the "
                             "settings were changed; it is kept as ~app.config.earlier beside the settings file '" +
                             file.string() + "', which holds the change and is copied as the last whole copy.";
    for (int start = 2; start <= 3; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      ASSERT_EQ(StartAgain(perUserGone), Global::StartResult::Ready);
      EXPECT_TRUE(global->g_ConfigurationManager->AppConfig->UseLastCatalog);
      EXPECT_EQ(global->g_ConfigurationManager->AppConfig->MaxShapes, kNone);
      EXPECT_TRUE(ReadText(folder / "~app.config.earlier") == mine);
      EXPECT_NE(ReadText(copy).find("<uselastcatalog>True</uselastcatalog>"), std::string::npos);
      if (start == 2) {
        ASSERT_EQ(showing->notifications.size(), 1u);
        EXPECT_EQ(showing->notifications[0].toStdString(), told);
        NoticeOverTheWindow(*global->frmMain, told, perUserGone ? nullptr : "SettingsCopyKeptBesideAChangeOnDefaults.png");
      } else {
        EXPECT_EQ(showing->notifications, std::vector<QString>{});
      }
      Exit();
    }
  }
}

}  // namespace
}  // namespace NBRClient::Testing
