// The points where the pane, map and settings windows plug into the main window.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>

#include "Fixture.h"
#include "MainFormMapHost.h"

namespace NBRClient::Testing {
namespace {

// The keys come back in the order of the popup's actions, so comparing the result checks the
// menu's order as well as its contents. The popup is dereferenced unchecked and must not be null.
std::vector<std::string> Keys(const QMenu* popup) {
  std::vector<std::string> keys;
  for (const QAction* action : popup->actions()) keys.push_back(DockingControl::Key(action));
  return keys;
}

TEST_F(MainFormTest, WindowsRegisteredBeforeInitializeFillPanesMapsAndSettings) {
  std::vector<std::string> log;
  WindowFactories windows;
  windows.Panes["LayerWindow"] = [&log](MainForm&) {
    log.push_back("layer pane");
    auto* pane = new QLabel("layers");
    pane->setObjectName("Layers");
    return pane;
  };
  windows.MapWindow = [&log](MainForm&) {
    log.push_back("map window");
    return new FakeMap("");
  };
  windows.Settings[SettingsWindow::Config] = [&log](MainForm&, std::int16_t page) {
    log.push_back("settings page " + std::to_string(page));
  };
  // The factories are handed over before the first Form() call, since the layer pane is expected
  // to be in place as soon as the form is there.
  MakeGlobal(std::move(windows));
  MainForm& form = Form();
  EXPECT_EQ(form.wndLayerWindow->widget()->objectName(), "Layers");

  form.MapHost().AddMapWindow("Radar", "Radar");
  for (const char* command : {"SettingsApplication", "SettingsStormTracking", "GPSConfigure"})
    Command(command)->trigger();
  // The order shows when each factory runs: the pane with the form, the map window on
  // AddMapWindow, the settings page on its command. One Config factory serves all three commands
  // and tells them apart by page: SettingsApplication gives 0, SettingsStormTracking 6,
  // GPSConfigure 3.
  EXPECT_EQ(log, (std::vector<std::string>{"layer pane", "map window", "settings page 0", "settings page 6",
                                           "settings page 3"}));
  const std::size_t opening = ConsoleText().find("Opening Configuration...");
  ASSERT_NE(opening, std::string::npos) << ConsoleText();
  // The search starts at the opening line, so a "Ready." printed earlier does not count.
  EXPECT_NE(ConsoleText().find("Ready.", opening), std::string::npos) << ConsoleText();
}

TEST_F(MainFormTest, ASettingsCommandWithoutItsWindowSaysSo) {
  Form();
  const std::pair<const char*, const char*> cases[] = {
      {"SettingsApplication", "The settings dialog is not built yet."},
      {"GPSConfigure", "The settings dialog is not built yet."},
      {"SettingsSAP", "The perimeter list is not built yet."},
      {"SettingsCustomLayers", "The custom layer list is not built yet."},
      {"PosTrackSettings", "The position tracking profile is not built yet."},
  };
  for (const auto& [command, line] : cases) {
    // Two rows expect the same text, so only what the console gains after this point may satisfy
    // the check.
    const std::size_t before = ConsoleText().size();
    Command(command)->trigger();
    EXPECT_NE(ConsoleText().find(line, before), std::string::npos) << command << ": " << ConsoleText();
  }
}

TEST_F(MainFormTest, TheLayerPaneGetsDownloadsAndSimulatedTicksOnceRegistered) {
  MainForm& form = Form();
  form.DownloadingMap("Radar");  // nobody registered: nothing happens
  std::vector<std::string> log;
  form.SetLayerPane({[&log](const std::string& key) { log.push_back("downloading " + key); },
                     [&log](const std::string& key) { log.push_back("tick " + key); }});
  form.DownloadingMap("STWarnings");
  form.MapLayers_SimulateItemCheck("_Warning");
  // The "Radar" download made before registration is missing here: it is dropped, not replayed to
  // a pane that registers later.
  EXPECT_EQ(log, (std::vector<std::string>{"downloading STWarnings", "tick _Warning"}));
}

TEST_F(MainFormTest, PanesShareOneCommandPerKey) {
  MainForm& form = Form();
  for (const char* key : {"Download", "RemoveFromQueue", "OpenMap", "AddToQueue", "EditMapProperties", "LayerAdd",
                          "LayerRemove", "LayerSettings", "LayerUpdate", "GPSTest", "SummaryCenter", "SummaryDetails"})
    EXPECT_NE(form.dsMain.FindCommand(key), nullptr) << key;
  EXPECT_EQ(Keys(form.dsMain.Popup("DownloadPopup")), (std::vector<std::string>{"Download", "RemoveFromQueue"}));
  EXPECT_EQ(Keys(form.dsMain.Popup("CatalogWindowPopup")),
            (std::vector<std::string>{"OpenMap", "AddToQueue", "Download", "EditMapProperties"}));
  EXPECT_EQ(Keys(form.dsMain.Popup("MapLayersOptions")),
            (std::vector<std::string>{"LayerUpdate", "LayerAdd", "LayerRemove", "LayerSettings"}));
  EXPECT_EQ(Keys(form.dsMain.Popup("SummaryWindowPopup")), (std::vector<std::string>{"SummaryCenter", "SummaryDetails"}));

  // One click of "Download" reaches every pane that holds it.
  int clicks = 0;
  // The lowercase "download" has to find the action whose key is "Download"; a separate action
  // would leave clicks at 0. Each pass adds its own connection, as two panes would.
  for (int pane = 0; pane < 2; ++pane)
    QObject::connect(form.dsMain.Command("download"), &QAction::triggered, [&clicks] { ++clicks; });
  // Index 2 is "Download" in the order checked above, after OpenMap at 0 and AddToQueue at 1.
  form.dsMain.Popup("CatalogWindowPopup")->actions()[2]->trigger();
  EXPECT_EQ(clicks, 2);
  EXPECT_THROW(form.dsMain.Popup("NoSuchPopup"), Platform::Error);
}

}  // namespace
}  // namespace NBRClient::Testing
