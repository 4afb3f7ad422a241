// The GPS pane in the main window: it replaces its placeholder and works the main window's
// receiver, simulator tool and settings command; the queue pane's position report takes the
// receiver's fix while the GPS is active.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "Fixture.h"
#include "GPSAutoDetect.h"
#include "GPSAutoDetectForm.h"
#include "GPSPane.h"
#include "GPSPosition.h"
#include "GPSWindow.h"
#include "QueuePane.h"
#include "QueueWindow.h"
#include "SpeedSamples.h"

namespace NBRClient::Testing {
namespace {

TEST_F(MainFormTest, TheGPSPaneWorksTheMainWindowsReceiverAndSimulator) {
  settings->Set("Nimbrel 2.5", "UserSettings", "GPSDevicePath", (folder / "no-receiver").string());
  WindowFactories windows;
  windows.Panes["GPSWindow"] = MakeGPSWindow;
  int settingsPage = -1;
  windows.Settings[SettingsWindow::Config] = [&](MainForm&, std::int16_t page) { settingsPage = page; };
  MakeGlobal(std::move(windows));
  global->g_ConfigurationManager->GPSConfig->BaudRate = "4800";
  global->g_ConfigurationManager->GPSConfig->CommPort = 1;
  MainForm& form = Form();
  auto* pane = qobject_cast<GPSWindow*>(form.wndGPSWindow->widget());
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(form.wndGPSWindow->windowTitle(), "GPS");
  EXPECT_EQ(pane->IconKey(), "Disabled");

  // The icon switches the receiver; this one does not open, and the pane says so.
  form.wndGPSWindow->show();
  QTest::mouseClick(pane->IconImage(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(form.GPS->Status(), GPSPosition::kError);
  EXPECT_FALSE(Command("GPSActivate")->isChecked());
  EXPECT_EQ(pane->Value("Status"), "Error accessing device");
  EXPECT_FALSE(pane->GPSSettingsButton()->isHidden());
  QTest::mouseClick(pane->GPSSettingsButton(), Qt::LeftButton);
  EXPECT_EQ(settingsPage, 3);

  // The simulator tool runs the pane's timer until it is switched off again.
  Command("GPSTest")->trigger();
  EXPECT_TRUE(pane->GPSTimer()->isActive());
  EXPECT_TRUE(pane->GPSSettingsButton()->isHidden());
  Command("GPSTest")->trigger();
  EXPECT_FALSE(pane->GPSTimer()->isActive());
}

TEST_F(MainFormTest, ThePositionReportTakesTheReceiversFixWhileTheGPSIsActive) {
  global->g_ConfigurationManager->AppConfig->UserIdentifier = "u1";
  global->g_ConfigurationManager->GPSConfig->HomeLatitude = 32.5;
  global->g_ConfigurationManager->GPSConfig->HomeLongitude = -95.25;
  MainForm& form = Form();
  std::unique_ptr<QWidget> widget(MakeQueueWindow(form));
  auto& queue = dynamic_cast<QueueWindow&>(*widget);
  form.GPS->latitude(35.25);
  form.GPS->longitude(-97.5);
  form.GPS->Direction(182.5F);
  g_GPSActive = false;
  EXPECT_NE(queue.PositionReportURL("http://h/p").find("?id=u1&lat=32.5&lon=-95.25&dir=-1&"), std::string::npos);
  g_GPSActive = true;
  EXPECT_NE(queue.PositionReportURL("http://h/p").find("?id=u1&lat=35.25&lon=-97.5&dir=182.5&"), std::string::npos);
  g_GPSActive = false;
}

// The auto-detection through the prompt: its notices are the prompt's and the result is
// the window's port. Here no port opens, so the search ends at once without one.
TEST_F(MainFormTest, GPSAutoDetectionRunsThroughThePrompt) {
  settings->Set("Nimbrel 2.5", "UserSettings", "GPSDevicePath", (folder / "no-receiver").string());
  MainForm& form = Form();
  prompt->onModal = [](QDialog& dialog) {
    auto& search = dynamic_cast<GPSAutoDetectForm&>(dialog);
    search.show();
    search.Form_Load();
    return search.result();
  };
  EXPECT_EQ(AutoDetectGPSPort(*prompt, &form), 0);
  EXPECT_EQ(prompt->modals, (std::vector<QString>{"GPSAutoDetectForm"}));
  ASSERT_EQ(prompt->notices.size(), 2u);
  EXPECT_TRUE(prompt->notices[0].startsWith("Before continuing...\n"));
  EXPECT_EQ(prompt->notices[1], "Unable to detect GPS settings.");
}

}  // namespace
}  // namespace NBRClient::Testing
