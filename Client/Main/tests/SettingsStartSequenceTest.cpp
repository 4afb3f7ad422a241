// Starts in a row over every state app.config and its last copy ~app.config can be left in (a
// synchronising tool that removed the file, a cut, a hand edit with a refused value, a file
// the program wrote from defaults), each start followed by the exit's save: the user's last
// whole settings are never lost, and the session runs on them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AppName.h"
#include "ClientContext.h"
#include "ConfigForm.h"
#include "ConfigurationManager.h"
#include "Console.h"
#include "ErrorController.h"
#include "Fixture.h"
#include "KnownFile.h"
#include "SettingsDialogs.h"
#include "StartSettings.h"
#include "StartupFixture.h"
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
    return config.Save((programFolder / "app.config").string());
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
// session runs on the user's last whole settings (where the file was written from defaults, on
// those defaults until the user saves a change) and ~app.config holds them; after each exit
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
    // What the session runs on: a file written from defaults loads whole, with its defaults.
    std::int32_t runsOn = row.file == File::FromDefaults ? kNone : lastWhole;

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
    EXPECT_EQ(ReadText(copy), cut);
  }
  session(true);
  const std::string applied = ReadText(file);
  MakeGlobal({});
  StartSettings::Load(*global->g_ConfigurationManager, folder);
  EXPECT_EQ(ReadText(copy), applied);
}

}  // namespace
}  // namespace NBRClient::Testing
