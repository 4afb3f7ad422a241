// The summary lists in the main window's panes, over the process-wide storm data manager.
#include <QKeyEvent>
#include <QTreeView>

#include "Main/tests/Fixture.h"
#include "MDSummaryWindow.h"
#include "OutlookSummaryWindow.h"
#include "SASummaryWindow.h"
#include "SummaryPanes.h"
#include "WarningSummaryWindow.h"
#include "WatchSummaryWindow.h"

namespace NBRClient::Testing {
namespace {

// A map window that remembers the keys handed to it.
class KeyMap : public FakeMap {
 public:
  KeyMap() : FakeMap("Map") {}
  std::vector<int> keys;
  void Form_KeyDown(std::int16_t KeyCode, std::int16_t) override { keys.push_back(KeyCode); }
};

class SummaryPanesTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    WindowFactories windows;
    AddSummaryPanes(windows);
    MakeGlobal(std::move(windows));
    global->g_StormTrackingManager = std::make_shared<NBRSTManager::StormTrackingManager>(clock_);
  }
  static std::string Feed(const char* name) {
    return (std::filesystem::path(NBR_SOURCE_DIR) / "demo" / "site" / "feeds" / name).string();
  }
  Platform::FixedClock clock_{Platform::MakeDate(2024, 5, 20, 22, 30)};
};

TEST_F(SummaryPanesTest, TheListsReplaceTheirPlaceholders) {
  MainForm& form = Form();
  EXPECT_NE(dynamic_cast<WarningSummaryWindow*>(form.wndWarningSummaryWindow->widget()), nullptr);
  EXPECT_NE(dynamic_cast<WatchSummaryWindow*>(form.wndWatchSummaryWindow->widget()), nullptr);
  EXPECT_NE(dynamic_cast<MDSummaryWindow*>(form.wndMDSummaryWindow->widget()), nullptr);
  EXPECT_NE(dynamic_cast<OutlookSummaryWindow*>(form.wndOutlookSummaryWindow->widget()), nullptr);
  EXPECT_NE(dynamic_cast<SASummaryWindow*>(form.wndSASummaryWindow->widget()), nullptr);
  EXPECT_EQ(form.wndWarningSummaryWindow->windowTitle(), "Warning Summary");

  global->g_StormTrackingManager->LoadWarnings(Feed("Warnings.xml"));
  global->g_StormTrackingManager->LoadStormAttributes(Feed("SA.xml"));
  EXPECT_TRUE(form.wndWarningSummaryWindow->windowTitle().endsWith(", 4 Warnings)"));
  EXPECT_TRUE(form.wndSASummaryWindow->windowTitle().startsWith("Storm Attributes ("));
}

TEST_F(SummaryPanesTest, KeysReachTheActiveMapAndCenterZoomsTheMaps) {
  MainForm& form = Form();
  auto* map = new KeyMap;
  form.AddDocument(map, "Map");
  auto& stm = *global->g_StormTrackingManager;
  stm.LoadWarnings(Feed("Warnings.xml"));
  auto* pane = dynamic_cast<WarningSummaryWindow*>(form.wndWarningSummaryWindow->widget());
  ASSERT_NE(pane, nullptr);

  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(pane->List(), &down);
  // The map window takes virtual key codes: 40 is the down arrow.
  EXPECT_EQ(map->keys, std::vector<int>{40});

  std::vector<std::int32_t> zooms;
  stm.OnZoomAndCenter.Connect([&](double, double, std::int32_t zoom) { zooms.push_back(zoom); });
  stm.SelectItem("Warning:ID2");
  EXPECT_EQ(pane->SelectedTag(), "Warning:ID2");
  EXPECT_TRUE(form.wndWarningSummaryWindow->isVisible());
  pane->Form_Activate();
  Command("SummaryCenter")->trigger();
  EXPECT_EQ(zooms, std::vector<std::int32_t>{300});

  // Details from the main window's popup opens the bulletin in the browser.
  pane->ShowPopup({50, 50});
  EXPECT_TRUE(form.dsMain.Popup("SummaryWindowPopup")->isVisible());
  form.dsMain.Popup("SummaryWindowPopup")->hide();
  Command("SummaryDetails")->trigger();
  ASSERT_EQ(prompt->urls.size(), 1u);
  EXPECT_TRUE(prompt->urls[0].contains("/app/viewwarnings.asp?id=KTSA.FF.W.0012&office=TSA&issued=")) << prompt->urls[0].toStdString();
}

}  // namespace
}  // namespace NBRClient::Testing
