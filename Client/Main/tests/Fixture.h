#pragma once
// A main window over a fresh program folder with the components it needs, answered by a
// scripted prompt, and fake map windows for the document area.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>

#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "Console.h"
#include "DocumentForm.h"
#include "ErrorController.h"
#include "Global.h"
#include "MainForm.h"
#include "MapDocument.h"
#include "MapManager.h"
#include "QueueManager.h"
#include "SettingsStore.h"
#include "Viewer.h"
#include "WindowServices/tests/TestPrompt.h"

namespace NBRClient::Testing {

// A window's picture once the frames its maps are drawing on a worker are ready.
inline QPixmap Grab(QWidget& window) {
  for (MapKit::Viewer* map : window.findChildren<MapKit::Viewer*>()) map->WaitForBackgroundFrame();
  return window.grab();
}

inline std::filesystem::path MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nbrmain-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  return pattern;
}

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text with the first `from` replaced; a `from` not in it is a fault of the test.
inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("not in the text: " + from);
  return text.replace(at, from.size(), to);
}

// A map window that records what the main window asks of it.
class FakeMap : public MapDocument {
 public:
  explicit FakeMap(std::string tag) { SetTag(std::move(tag)); }
  int refreshed = 0, legends = 0, resets = 0;
  void RefreshMap() override { ++refreshed; }
  void LoadLegend() override { ++legends; }
  void ResetLastMapPosition() override { ++resets; }
  void LoadMap(const std::shared_ptr<NBRMap::Map>&) override {}
  void UpdateMap(const std::shared_ptr<NBRMap::Map>&) override {}
  void RefreshStormTracking() override {}
  void RefreshPerimeter() override {}
  void RefreshCustomLayers() override {}
  void DeleteLayer(const std::string&) override {}
  void ActivateForm() override { SetActive(true); }
  void StoreLastView() override {}
  void Form_KeyDown(std::int16_t, std::int16_t) override {}
  void MapLayers_ItemCheck(const std::string&) override {}
};

class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    folder = MakeTempFolder();
    settings = std::make_shared<Platform::MemorySettingsStore>();
    Platform::SetDefaultSettingsStore(settings);
    ClientContext::Instance().Reset();
  }
  void TearDown() override {
    ClientContext::Instance().Reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  std::filesystem::path folder;
  std::shared_ptr<Platform::MemorySettingsStore> settings;
  std::shared_ptr<TestPrompt> prompt = std::make_shared<TestPrompt>();
};

// The main window alone: the components it reads, without the start procedure.
class MainFormTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    MakeGlobal({});
    settings->Set("Nimbrel 2.5", "UserSettings", "GettingStarted", "False");
  }
  // The process-wide objects, with the windows registered before the main window is built.
  void MakeGlobal(WindowFactories windows) {
    global.reset();
    Global::Options options;
    options.ProgramFolder = folder;
    options.Prompt = prompt;
    options.Windows = std::move(windows);
    global = std::make_unique<Global>(std::move(options));
    global->g_EditionName = "Test Edition";
    global->g_ErrorController = std::make_shared<ErrorController>(folder);
    global->g_ConfigurationManager = std::make_shared<NBRConfig::ConfigurationManager>();
    global->g_ConfigurationManager->AppConfig->AppPath = folder.string();
    global->g_MapManager = std::make_shared<NBRMap::MapManager>();
    global->g_QueueManager = std::make_shared<NBRDownload::QueueManager>();
    auto& context = ClientContext::Instance();
    context.errorController = global->g_ErrorController;
    context.configurationManager = global->g_ConfigurationManager;
    context.programFolder = folder;
    // The file notices on the console, as the start procedure sends them there.
    Platform::SetFileNoticeSink([errors = std::weak_ptr<ErrorController>(global->g_ErrorController)](const std::string& text) {
      if (const auto controller = errors.lock()) controller->GetConsole()->OutputError("Files", 75, text);
    });
  }
  void TearDown() override {
    global.reset();
    ProgramFolderTest::TearDown();
  }

  // The window built as the start-up builds it, at a known size.
  MainForm& Form() {
    if (!global->frmMain) {
      auto& app = *global->g_ConfigurationManager->AppConfig;
      app.FormLeft = 15 * 20;
      app.FormTop = 15 * 20;
      app.FormWidth = 15 * 1000;
      app.FormHeight = 15 * 700;
      global->frmMain = std::make_unique<MainForm>(*global);
      EXPECT_TRUE(global->frmMain->Initialize());
    }
    return *global->frmMain;
  }
  // The demo data in the program folder and one map window a name over the demo Plains picture,
  // opened in order in the window at a known size; the last one opened is active. The managers
  // the main window wires to are set before this.
  DocumentForm& OpenDemoMap(std::initializer_list<const char*> ids = {"Plains"},
                            const NBRMap::Georeference& bounds = {49, 33, -90, -105}) {
    std::filesystem::copy(std::filesystem::path(NBR_SOURCE_DIR) / "demo" / "data", folder / "data",
                          std::filesystem::copy_options::recursive);
    for (const char* id : ids) {
      auto map = std::make_shared<NBRMap::Map>();
      map->ID = id;
      map->Title = id;
      map->URL = "http://127.0.0.1:9/maps/plains.png";
      map->DownloadInterval = 30;
      *map->Georeference = bounds;
      global->g_MapManager->MapCollection()->Add(map, id);
    }
    MainForm& form = Form();
    form.resize(1200, 900);
    for (const char* id : ids) global->g_MapManager->OpenMap(id);
    const auto windows = form.MapDocuments();
    auto* window = windows.size() == ids.size() ? qobject_cast<DocumentForm*>(windows.back()) : nullptr;
    if (!window || !window->bActive()) throw std::runtime_error("the demo map window did not open");
    return *window;
  }
  QAction* Command(const char* key) { return Form().dsMain.Command(key); }
  std::string ConsoleText() const { return global->g_ErrorController->GetConsole()->GetOutput(); }

  std::unique_ptr<Global> global;
};

}  // namespace NBRClient::Testing
