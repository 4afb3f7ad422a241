// The files the settings name, in the real client: each by one rule (a relative name is the file
// in the program folder, whatever folder the client was started from), and what a start could not
// read of them told in one notice over the main window.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTreeWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "CityWindow.h"
#include "ConfigForm.h"
#include "Console.h"
#include "FeedCollection.h"
#include "SAPManager.h"
#include "SettingsDialogs.h"
#include "Sound.h"
#include "StartupFixture.h"
#include "StormTrackingManager.h"
#include "Warning.h"

namespace NBRClient::Testing {
namespace {

namespace fs = std::filesystem;

class RecordingPlayer : public SoundPlayer {
 public:
  std::vector<std::string> played;
  void Play(const std::string& file) override { played.push_back(file); }
};

// The working folder the client is started from, empty; the test's own again at the end.
struct StartedElsewhere {
  fs::path before = fs::current_path();
  fs::path working = MakeTempFolder();
  StartedElsewhere() { fs::current_path(working); }
  ~StartedElsewhere() {
    std::error_code ec;
    fs::current_path(before, ec);
    fs::remove_all(working, ec);
  }
};

class FileSettingsTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    RegisterSettingsWindows(windows);
  }
  void TearDown() override {
    Sound::SetPlayer(nullptr);
    StartupTest::TearDown();
  }

  // A tornado warning "T1" and a severe one "S1" held by the storm data manager, as a feed leaves them.
  void HoldWarnings() {
    auto warnings = std::make_shared<NBRSTManager::WarningCollection>();
    for (const auto& [id, type] : {std::pair{"T1", NBRSTManager::StormType::Tornado},
                                   std::pair{"S1", NBRSTManager::StormType::Severe}}) {
      auto warning = std::make_shared<NBRSTManager::Warning>();
      warning->WarningType = type;
      warnings->Add(warning, id);
    }
    global->g_StormTrackingManager->WarningCollection(warnings);
  }
  // An alert on the warning, raised as the perimeter scan raises it.
  void AlertOn(const std::string& id) {
    std::string message = "Warning", element = "Warning:" + id, saType, label = "Home";
    double distance = 3;
    std::int16_t direction = 90, stormDirection = -1, stormSpeed = -1;
    float eta = 0;
    global->g_SAPManager->OnAlert.Raise(message, element, saType, distance, direction, label, stormDirection, stormSpeed,
                                        eta);
  }
};

// The filter file, the city file and the alert sounds named relatively ("\" as a Windows user
// writes it too), the client started from an empty working folder: the region trees, the city
// picker and the sound are the program folder's; a sound that is not there is told once, in the
// console and over the main window, however often its alert comes; nothing is written into the
// working folder.
TEST_F(FileSettingsTest, TheFilterCityAndSoundFilesNamedRelativelyAreTheProgramFoldersFromAnyWorkingFolder) {
  SeedFolder();
  fs::create_directories(folder / "data");
  fs::copy_file(kDemo / "data" / "regions.xml", folder / "data" / "regions.xml");
  fs::copy_file(kDemo / "data" / "cities.xml", folder / "data" / "cities.xml");
  fs::create_directories(folder / "sounds");
  fs::copy_file(kDemo / "sounds" / "hail.wav", folder / "sounds" / "tornado.wav");
  std::string config = ReadText(folder / "app.config");
  config = Replaced(config, "<filterfile>{app_path}/data/regions.xml</filterfile>", "<filterfile>data/regions.xml</filterfile>");
  config = Replaced(config, "<cityfile>{app_path}/data/cities.xml</cityfile>", "<cityfile>data\\cities.xml</cityfile>");
  config = Replaced(config, "<alertsound>{app_path}/sounds/tornado_warning.wav</alertsound>",
                    "<alertsound>sounds/tornado.wav</alertsound>");
  config = Replaced(config, "<alertsound>{app_path}/sounds/severe_warning.wav</alertsound>",
                    "<alertsound>sounds/severe.wav</alertsound>");
  WriteText(folder / "app.config", config);
  auto player = std::make_shared<RecordingPlayer>();
  Sound::SetPlayer(player);
  AgreeAtDisclaimer(true);
  const StartedElsewhere elsewhere;
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  ASSERT_TRUE(global->g_SAPManager->SoundAlarm());

  // Settings > Storm Tracking: both region trees are the program folder's filter file.
  int observationRegions = -1, cellRegions = -1;
  prompt->onModal = [&](QDialog& dialog) {
    if (auto* form = dynamic_cast<ConfigForm*>(&dialog)) {
      observationRegions = form->findChild<QTreeWidget*>("STObsFilterTree")->topLevelItemCount();
      cellRegions = form->findChild<QTreeWidget*>("STSAFilterTree")->topLevelItemCount();
    }
    return static_cast<int>(QDialog::Rejected);
  };
  global->frmMain->dsMain.Command("SettingsStormTracking")->trigger();
  EXPECT_GT(observationRegions, 0);
  EXPECT_GT(cellRegions, 0);

  // The perimeter editor's city picker lists the program folder's cities.
  int cities = -1;
  prompt->onModal = [&](QDialog& dialog) {
    if (auto* picker = dynamic_cast<CityWindow*>(&dialog)) cities = picker->CityList->topLevelItemCount();
    return static_cast<int>(QDialog::Rejected);
  };
  MakePerimeterEditorHost(*global->frmMain).ShowCityPicker(global->frmMain.get(), QPoint(0, 0), [](QString, QString) {});
  EXPECT_GT(cities, 0);

  // A tornado warning's sound plays; a severe one's, not there, is told once.
  HoldWarnings();
  AlertOn("T1");
  EXPECT_EQ(player->played, std::vector<std::string>{(folder / "sounds" / "tornado.wav").string()});
  prompt->notifications.clear();
  const std::string missing = (folder / "sounds" / "severe.wav").string();
  for (int alert = 0; alert < 3; ++alert) AlertOn("S1");
  EXPECT_EQ(player->played.size(), 1u);
  ASSERT_EQ(prompt->notifications.size(), 1u) << Notices();
  const std::string told = prompt->notifications[0].toStdString();
  EXPECT_NE(told.find("The alert sound '" + missing + "' cannot be played"), std::string::npos) << told;
  EXPECT_NE(told.find("alerts that name it are silent"), std::string::npos) << told;
  const std::string console = global->g_ErrorController->GetConsole()->GetOutput();
  const std::size_t first = console.find("'" + missing + "' cannot be played");
  EXPECT_NE(first, std::string::npos) << console;
  EXPECT_EQ(console.find("'" + missing + "' cannot be played", first + 1), std::string::npos) << "told again:\n" << console;
  Exit();
  EXPECT_TRUE(fs::is_empty(elsewhere.working)) << "written into the working folder";
}

// The program folder moved after the first exit wrote full paths into app.config and layers.xml:
// the start tells in one notice over the main window each file it could not read and what the
// session is without it; the names stay as they were stored.
TEST_F(FileSettingsTest, AStartOnAMovedProgramFolderTellsInOneNoticeEachFileItCouldNotRead) {
  prompt = std::make_shared<NoticeShowingPrompt>();
  const struct Row {
    const char* name;
    const char* layersFile;  // as app.config names it
    bool layersFound;
  } rows[] = {{"every name written in full by the first exit", "{app_path}/layers.xml", false},
              {"the layers file named relatively", "layers.xml", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    prompt->notifications.clear();
    const fs::path first = folder;
    SeedFolder();
    WriteText(folder / "app.config", Replaced(ReadText(folder / "app.config"), "<filepath>{app_path}/layers.xml</filepath>",
                                            std::string("<filepath>") + row.layersFile + "</filepath>"));
    WriteText(folder / "layers.xml", Replaced(ReadText(folder / "layers.xml"), "</layers>",
                                            "<layer active=\"True\">\n<title>My Locations</title>\n"
                                            "<filepath>{app_path}/data/MyLocations.shp</filepath>\n<minzoom>0</minzoom>\n"
                                            "<maxzoom>1E+15</maxzoom>\n<query></query>\n<render></render>\n</layer>\n</layers>"));
    fs::create_directories(folder / "data");
    for (const char* part : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
      fs::copy_file(kDemo / "data" / (std::string("lakes") + part), folder / "data" / (std::string("MyLocations") + part));
    AgreeAtDisclaimer(true);
    ASSERT_EQ(Start(), Global::StartResult::Ready);
    EXPECT_EQ(prompt->notifications, std::vector<QString>{}) << Notices();
    Exit();
    const std::string stored = ReadText(folder / "app.config");
    ASSERT_NE(stored.find("<filepath>" + (first / "perimeters.xml").string() + "</filepath>"), std::string::npos) << stored;

    folder = MakeTempFolder();
    fs::remove(folder);
    fs::rename(first, folder);
    prompt->notifications.clear();
    ASSERT_EQ(Start(), Global::StartResult::Ready);
    ASSERT_EQ(prompt->notifications.size(), 1u) << Notices();
    const std::string told = prompt->notifications[0].toStdString();
    std::vector<std::string> named = {"- the alert perimeters '" + (first / "perimeters.xml").string() +
                                      "': no perimeter alerts this session;"};
    if (row.layersFound)
      named.push_back("- My Locations '" + (first / "data" / "MyLocations.shp").string() +
                      "': your locations are not on the maps this session;");
    else
      named.push_back("- the custom layers '" + (first / "layers.xml").string() +
                      "': no custom layers this session, My Locations among them;");
    named.push_back("- the default catalog '" + (first / "catalogs" / "demo.nbr").string() +
                    "': no maps in the catalog this session.");
    ExpectInOrder(told, named);
    EXPECT_EQ(told.find(folder.string()), std::string::npos) << "a file that was read is named:\n" << told;
    EXPECT_NE(told.find("A program folder that was copied or moved still names the first folder's files"), std::string::npos) << told;
    EXPECT_NE(NoticeOverTheWindow(*global->frmMain, told, row.layersFound ? "MovedFolderNoticeLayersFound.png" : "MovedFolderNotice.png"),
              nullptr);
    for (QMessageBox* box : global->frmMain->findChildren<QMessageBox*>()) box->close();
    Exit();
    // The stored names are the user's to change.
    EXPECT_NE(ReadText(folder / "app.config").find("<filepath>" + (first / "perimeters.xml").string() + "</filepath>"),
              std::string::npos);
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
  }
}

}  // namespace
}  // namespace NBRClient::Testing
