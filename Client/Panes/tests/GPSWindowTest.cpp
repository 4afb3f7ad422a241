// The GPS pane over a real receiver record: what each state shows, the timer's life, the
// Settings button's, and the receiver input's own switch-on failure.
#include "GPSWindow.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>

#include "ConfigurationManager.h"
#include "ErrorController.h"
#include "GPSInput.h"
#include "GPSPosition.h"
#include "NMEAComm.h"
#include "SettingsStore.h"
#include "SpeedSamples.h"
#include "Util.h"
#include "WindowServices/tests/QtApp.h"

namespace NBRClient {
namespace {

// Fixture with one pane built over a record the test also holds. A test changes the record or the
// simulator action, lets the pane react or calls GPSTimer_Timer itself, then reads the result back
// through Value and IconKey. Calling the tick directly means no test has to wait out the timer's
// one-second interval. Calls the pane makes to its host end up in the counters and the key list
// below.
class GPSWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Testing::App();
    // The expected times, such as 11:05:09 PM, are in US English form, so the default locale is
    // pinned instead of being taken from the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The context, the active flag and the speed samples are shared by the whole process, so they
    // are put back before the pane is built, or one test's state would show in the next.
    ClientContext::Instance().Reset();
    g_GPSActive = false;
    g_SpeedSamples = SpeedSamples();
    simulator_ = std::make_unique<QAction>("Test Mode");
    simulator_->setCheckable(true);
    GPSWindow::Host host;
    host.GPS = gps_;
    // The host gets a bare pointer, so the fixture keeps ownership of the action and must keep it
    // alive for as long as the pane uses it.
    host.cmdGPSTest = simulator_.get();
    host.cmdGPSActivate_Click = [this] { ++activateClicks_; };
    host.ShowGPSSettings = [this] { ++settingsShown_; };
    host.Window_KeyDown = [this](int key, int) { keys_.push_back(key); };
    pane_ = std::make_unique<GPSWindow>(std::move(host));
    pane_->resize(220, 260);
  }
  void TearDown() override {
    // The pane goes first: its host holds the raw action pointer and callbacks that capture this
    // fixture.
    pane_.reset();
    simulator_.reset();
    ClientContext::Instance().Reset();
  }

  // Checks only that the picture could be written; its pixels are not compared with anything.
  void Save(const char* file) {
    pane_->show();
    EXPECT_TRUE(pane_->grab().save(Testing::PicturePath(file)));
  }

  std::shared_ptr<GPSPosition> gps_ = std::make_shared<GPSPosition>();
  std::unique_ptr<QAction> simulator_;
  std::unique_ptr<GPSWindow> pane_;
  int activateClicks_ = 0;
  int settingsShown_ = 0;
  std::vector<int> keys_;
};

TEST_F(GPSWindowTest, BeforeTheFirstSwitchOnTheLabelsStandWithoutValues) {
  QTreeWidget* list = pane_->GPSListView();
  ASSERT_EQ(list->topLevelItemCount(), 10);
  // The visible labels are not always the keys Value takes: "Avg Speed" is read as AvgSpeed and
  // "Time" as DateTime.
  const QStringList labels = {"Status",   "Speed",    "Avg Speed", "Direction", "Satellites",
                              "Time",     "Latitude", "Longitude", "Altitude",  "Device"};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(list->topLevelItem(i)->text(0), labels[i]);
    EXPECT_TRUE(list->topLevelItem(i)->font(0).bold());
    EXPECT_EQ(pane_->Value(GPSWindow::RowKeys()[static_cast<std::size_t>(i)]), "");
  }
  EXPECT_EQ(pane_->IconKey(), "Disabled");
  EXPECT_FALSE(pane_->GPSTimer()->isActive());
  EXPECT_EQ(pane_->GPSTimer()->interval(), 1000);
  // isHidden rather than isVisible, because the pane has not been shown: a child of an unshown
  // window is never visible, so isVisible could not tell whether the button itself was hidden.
  EXPECT_TRUE(pane_->GPSSettingsButton()->isHidden());
  EXPECT_EQ(pane_->windowTitle(), "GPS");
}

TEST_F(GPSWindowTest, SwitchingOnShowsConnectingWithZerosAndStartsTheTimer) {
  // A fix and a speed of 50 are put in before the switch, so the zeros and "Connecting..." below
  // prove that switching on does not show old values. No tick is run: the switch itself updates
  // the pane.
  gps_->Status(GPSPosition::kFix3D);
  gps_->Speed(50);
  gps_->Active(true);
  EXPECT_EQ(pane_->Value("Status"), "Connecting...");
  EXPECT_EQ(pane_->Value("Speed"), "0 MPH");
  EXPECT_EQ(pane_->Value("AvgSpeed"), "0 MPH");
  EXPECT_EQ(pane_->Value("DateTime"), "");
  EXPECT_EQ(pane_->Value("Satellites"), "0 / 0 Locked");
  EXPECT_EQ(pane_->Value("Altitude"), "0 ft");
  EXPECT_EQ(pane_->Value("Device"), "");
  EXPECT_EQ(pane_->IconKey(), "Connecting");
  EXPECT_TRUE(pane_->GPSTimer()->isActive());
  Save("GPSWindow-status1.png");
}

// Every status, by timer tick while the receiver is on: text and icon; an unknown status
// blanks the text and leaves the icon.
TEST_F(GPSWindowTest, StatusTextsAndIcons) {
  gps_->Active(true);
  struct Case {
    int status;
    double latitude, longitude;
    const char* text;
    const char* icon;
  };
  // Status 1 reads "Weak Signal" only once both coordinates are nonzero; latitude alone still
  // reads "Connecting...". The order of the rows matters: the unknown status 7 must follow the 3-D
  // fix, since the icon it expects is the one the row before left behind.
  const Case cases[] = {
      {-1, 0, 0, "Error accessing device", "NoFix"},
      {0, 0, 0, "GPS Inactive", "NoFix"},
      {1, 0, 0, "Connecting...", "Connecting"},
      {1, 35.1, 0, "Connecting...", "Connecting"},
      {1, 35.1, -97.4, "Weak Signal", "Connecting"},
      {2, 35.1, -97.4, "Connected", "Connecting"},
      {3, 35.1, -97.4, "2-D Fix", "2DFix"},
      {4, 35.1, -97.4, "3-D Fix", "3DFix"},
      {7, 35.1, -97.4, "", "3DFix"},
  };
  for (const Case& c : cases) {
    gps_->Status(c.status);
    gps_->latitude(c.latitude);
    gps_->longitude(c.longitude);
    pane_->GPSTimer_Timer();
    EXPECT_EQ(pane_->Value("Status"), c.text) << c.status;
    EXPECT_EQ(pane_->IconKey(), c.icon) << c.status;
  }
  // Status 0 while the receiver is on: the timer keeps running.
  EXPECT_TRUE(pane_->GPSTimer()->isActive());
}

TEST_F(GPSWindowTest, ValuesRoundHalfToEvenAndNegativesShowBlank) {
  gps_->Active(true);
  gps_->Status(GPSPosition::kFix3D);
  const auto shown = [&](float speed, float direction) {
    gps_->Speed(speed);
    gps_->Direction(direction);
    pane_->GPSTimer_Timer();
    return std::pair{pane_->Value("Speed"), pane_->Value("Direction")};
  };
  // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, 22.5 gives 22 and 67.5 gives 68.
  // The compass point agrees: 22.5 lies midway between N and NE and shows N, 67.5 lies midway
  // between NE and E and shows E.
  EXPECT_EQ(shown(2.5F, 22.5F), std::pair(QString("2 MPH"), QString("N -  22\u00BA")));
  EXPECT_EQ(shown(3.5F, 67.5F), std::pair(QString("4 MPH"), QString("E -  68\u00BA")));
  EXPECT_EQ(shown(-1, -1), std::pair(QString(), QString()));
  // -0.4 rounds to 0 and is shown, unlike -1, which is blank. 359.6 rounds to 360, which is not
  // wrapped to 0 but still reads as N.
  EXPECT_EQ(shown(-0.4F, 359.6F), std::pair(QString("0 MPH"), QString("N - 360\u00BA")));

  // Cleared first so that the average covers just these two samples: (2 + 3) / 2 = 2.5, which
  // again goes to the even 2.
  Util::ClearGPSSpeeds();
  Util::AddGPSSpeed(2);
  Util::AddGPSSpeed(3);
  pane_->GPSTimer_Timer();
  EXPECT_EQ(pane_->Value("AvgSpeed"), "2 MPH");  // 2.5

  // Altitude follows another rule than speed: 1234.9 shows 1234, where rounding to the nearest
  // would give 1235.
  gps_->Altitude(1234.9);
  gps_->latitude(35.5);
  gps_->longitude(-97.25);
  gps_->SatellitesLocked(7);
  gps_->SatellitesInView(11);
  gps_->Description("NMEA 0183 receiver");
  gps_->DateTime(Platform::MakeDate(2026, 5, 3, 22, 41, 7));
  pane_->GPSTimer_Timer();
  EXPECT_EQ(pane_->Value("Altitude"), "1234 ft");
  EXPECT_EQ(pane_->Value("Latitude"), QString::fromStdString(Util::FormatLatitude(35.5)));
  EXPECT_EQ(pane_->Value("Longitude"), QString::fromStdString(Util::FormatLongitude(-97.25)));
  EXPECT_TRUE(pane_->Value("Longitude").endsWith(" W"));
  EXPECT_EQ(pane_->Value("Satellites"), "7 / 11 Locked");
  EXPECT_EQ(pane_->Value("Device"), "NMEA 0183 receiver");
  // -0.5 tells rounding down from cutting off the fraction: the first gives -1, the second would
  // give 0.
  gps_->Altitude(-0.5);
  pane_->GPSTimer_Timer();
  EXPECT_EQ(pane_->Value("Altitude"), "-1 ft");  // rounded down

  // A value that cannot be shown keeps its last text; the others go on.
  gps_->Speed(1e9F);
  // Changed in the same tick as the unshowable speed: the speed row keeps the "0 MPH" left from
  // -0.4, while this row must still move from 7 to 8.
  gps_->SatellitesLocked(8);
  pane_->GPSTimer_Timer();
  EXPECT_EQ(pane_->Value("Speed"), "0 MPH");
  EXPECT_EQ(pane_->Value("Satellites"), "8 / 11 Locked");
  EXPECT_EQ(pane_->Value("Status"), "3-D Fix");
  Save("GPSWindow-status4.png");
}

TEST_F(GPSWindowTest, TimeIsLocalTimeOfDayAndNoonOfTheZeroDateIsNoTime) {
  gps_->Active(true);
  pane_->GPSTimer_Timer();
  EXPECT_EQ(pane_->Value("DateTime"), "");  // 12:00:00, no fix yet
  // With no configuration put in the context yet, the hour is shown unshifted: 23:05:09 becomes
  // 11:05:09 PM.
  gps_->DateTime(Platform::MakeDate(1899, 12, 30, 23, 5, 9));
  pane_->GPSTimer_Timer();
  EXPECT_EQ(pane_->Value("DateTime"), "11:05:09 PM");

  auto config = std::make_shared<NBRConfig::ConfigurationManager>();
  // An offset in hours: 3:30 less 6 falls on the evening before, so 9:30:00 PM is expected below.
  config->AppConfig->LocalTime = -6;
  ClientContext::Instance().configurationManager = config;
  gps_->DateTime(Platform::MakeDate(2026, 5, 3, 3, 30, 0));
  pane_->GPSTimer_Timer();
  EXPECT_EQ(pane_->Value("DateTime"), "9:30:00 PM");
  // Only the time of day on the zero date means no time; noon of a real day is a time.
  gps_->DateTime(Platform::MakeDate(2026, 5, 3, 18, 0, 0));
  // 18:00 less 6 hours is exactly noon, the time of day that was blank at the start of this test,
  // but here it belongs to a day in 2026 and is shown.
  pane_->GPSTimer_Timer();
  EXPECT_EQ(pane_->Value("DateTime"), "12:00:00 PM");
}

TEST_F(GPSWindowTest, SettingsButtonFromAFailingTickUntilTheNextSwitch) {
  gps_->Active(true);
  gps_->Status(GPSPosition::kError);
  gps_->Description("Error accessing device");
  // Marking the error on the record does not bring up the button; the tick that finds the error
  // does.
  EXPECT_TRUE(pane_->GPSSettingsButton()->isHidden());
  pane_->GPSTimer_Timer();
  EXPECT_FALSE(pane_->GPSSettingsButton()->isHidden());
  EXPECT_EQ(pane_->Value("Device"), "Error accessing device");
  Save("GPSWindow-status-1.png");

  gps_->Status(GPSPosition::kFix3D);  // recovers, but the button stays until a switch
  pane_->GPSTimer_Timer();
  EXPECT_FALSE(pane_->GPSSettingsButton()->isHidden());
  QTest::mouseClick(pane_->GPSSettingsButton(), Qt::LeftButton);
  EXPECT_EQ(settingsShown_, 1);

  // The receiver is already on, yet setting it on again counts as a switch and hides the button.
  gps_->Active(true);
  EXPECT_TRUE(pane_->GPSSettingsButton()->isHidden());
  // Brings the button back, so that the switch-off below has something to hide.
  gps_->Status(GPSPosition::kError);
  pane_->GPSTimer_Timer();
  EXPECT_FALSE(pane_->GPSSettingsButton()->isHidden());
  gps_->Active(false);
  EXPECT_TRUE(pane_->GPSSettingsButton()->isHidden());
  EXPECT_FALSE(pane_->GPSTimer()->isActive());
  EXPECT_EQ(pane_->IconKey(), "Disabled");
}

// The receiver input switches the record off again when the port does not open and marks
// the failure after: the pane shows it and the Settings button.
TEST_F(GPSWindowTest, AReceiverThatDoesNotOpenShowsTheFailureAndTheSettingsButton) {
  const auto folder = std::filesystem::temp_directory_path() / ("nbr_gpswindow_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  ClientContext::Instance().errorController = std::make_shared<ErrorController>(folder);
  Platform::MemorySettingsStore settings;
  // The path lies in a folder just created for this process, where nothing has that name, so
  // opening the device has to fail.
  settings.Set("Nimbrel 2.5", "UserSettings", "GPSDevicePath", (folder / "no-such-device").string());
  auto config = std::make_shared<NBRConfig::ConfigurationManager>();
  config->GPSConfig->BaudRate = "4800";
  config->GPSConfig->CommPort = 1;
  NMEAComm port(settings);
  std::int32_t command = 0;
  // The input works on the same record the pane shows, which is how its failure reaches the pane
  // without either knowing the other. Its command state is read and written through the two
  // callbacks on the local variable.
  GPSInput input({*gps_, port, settings, config, nullptr, nullptr,
                  {[&] { return command; }, [&](std::int32_t state) { command = state; }}});
  input.cmdGPSActivate_Click();
  // The pane is checked after pending events have run, and without a tick called by the test.
  QCoreApplication::processEvents();
  EXPECT_EQ(gps_->Status(), GPSPosition::kError);
  EXPECT_EQ(pane_->Value("Status"), "Error accessing device");
  EXPECT_EQ(pane_->Value("Device"), "Error accessing device");
  EXPECT_EQ(pane_->IconKey(), "NoFix");
  EXPECT_FALSE(pane_->GPSSettingsButton()->isHidden());
  // The context lets go of the error controller, which was built on this folder, before the folder
  // is removed.
  ClientContext::Instance().Reset();
  std::filesystem::remove_all(folder);
}

TEST_F(GPSWindowTest, SimulatorRunsTheTimerAndEitherSourceKeepsItRunning) {
  simulator_->trigger();  // on
  EXPECT_TRUE(pane_->GPSTimer()->isActive());
  EXPECT_EQ(pane_->IconKey(), "Connecting");
  gps_->Status(GPSPosition::kConnected);
  pane_->GPSTimer_Timer();
  EXPECT_EQ(pane_->Value("Status"), "Connected");

  // Each trigger flips the checkable action, so the calls in this test alternate between on and
  // off.
  simulator_->trigger();  // off, no receiver: the values stay as last shown
  EXPECT_FALSE(pane_->GPSTimer()->isActive());
  EXPECT_EQ(pane_->IconKey(), "Disabled");
  EXPECT_EQ(pane_->Value("Status"), "Connected");

  // The receiver outlives the simulator: the pane goes on refreshing.
  gps_->Active(true);
  // On and off again while the receiver is active: the simulator's switch-off must not stop a
  // timer the receiver still needs.
  simulator_->trigger();
  simulator_->trigger();
  EXPECT_TRUE(pane_->GPSTimer()->isActive());
  EXPECT_EQ(pane_->IconKey(), "Connecting");
  // And the simulator outlives the receiver.
  simulator_->trigger();
  // The simulator was switched on just before, so one source is left and the timer runs until the
  // last trigger below.
  gps_->Active(false);
  EXPECT_TRUE(pane_->GPSTimer()->isActive());
  simulator_->trigger();
  EXPECT_FALSE(pane_->GPSTimer()->isActive());
  EXPECT_EQ(pane_->IconKey(), "Disabled");
}

TEST_F(GPSWindowTest, IconClickSwitchesTheReceiverAndKeysGoToTheMapWindow) {
  pane_->show();
  // The pane only passes the click to its host; the callback here counts it and switches nothing.
  QTest::mouseClick(pane_->IconImage(), Qt::LeftButton);
  EXPECT_EQ(activateClicks_, 1);
  QTest::keyClick(pane_->GPSListView(), Qt::Key_Plus);
  QTest::keyClick(pane_.get(), Qt::Key_Left);
  // Comparing the whole list also shows that a key pressed in the list widget arrives once, not a
  // second time through its parent pane.
  EXPECT_EQ(keys_, (std::vector<int>{Qt::Key_Plus, Qt::Key_Left}));
}

TEST_F(GPSWindowTest, ResizeCentresTheIconAndFillsTheWidth) {
  pane_->resize(300, 400);
  pane_->show();
  QLabel* icon = pane_->IconImage();
  EXPECT_EQ(icon->size(), QSize(48, 48));
  // (300 - 48) / 2 puts the icon's left edge at 126.
  EXPECT_EQ(icon->x(), (300 - 48) / 2);
  // The list begins 56 pixels down and takes the rest of the pane: 344 of the 400 pixels in
  // height, and the full width.
  EXPECT_EQ(pane_->GPSListView()->geometry(), QRect(0, 56, 300, 400 - 56));
  QPushButton* button = pane_->GPSSettingsButton();
  EXPECT_EQ(button->x() + button->width(), 300 - 4);
  EXPECT_EQ(button->y(), 32);
  // The label column: 1000 twips, or what the widest bold label needs.
  EXPECT_GE(pane_->GPSListView()->columnWidth(0), 66);
  QFont bold = pane_->GPSListView()->font();
  bold.setBold(true);
  EXPECT_GT(pane_->GPSListView()->columnWidth(0), QFontMetrics(bold).horizontalAdvance("Avg Speed"));
  // The value column gets what the label column leaves, so the two together fill the 300 pixels
  // exactly.
  EXPECT_EQ(pane_->GPSListView()->header()->sectionSize(1), 300 - pane_->GPSListView()->columnWidth(0));
}

}  // namespace
}  // namespace NBRClient
