// The GPS simulator: its made-up fixes, its switch, and the one simulator of the program
// that map windows follow and that outlives the window it was started from.
#include "GPSSimulator.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QTimer>

#include <random>

#include "DocumentForm.h"
#include "Fixture.h"
#include "GPSPosition.h"
#include "SpeedSamples.h"
#include "Util.h"
#include "VectorLayer.h"
#include "Viewer.h"

using namespace NBRClient;
using namespace NBRClient::Testing;

namespace {

// Drives the simulator by calling its click and timer handlers directly, with a fixed clock, so
// the tests wait for no real ticks. The fixture's tests also supply the random numbers, and each
// simulator they make writes its fixes into the fixture's one position object, where the checks
// read them. The first click sets the start position, and each tick then moves it and fills in the
// other readings. The last test uses the main window instead, and checks that its simulator, the
// map windows and the global flag agree.
class GPSSimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  // The second-press test ends with the simulator still on, and a failed ASSERT leaves a test
  // early, so the global flag is cleared here for the next test.
  void TearDown() override { g_GPSActive = false; }
  // The simulator keeps pointers into the fixture, so it must not outlive the test.
  GPSSimulator Make(std::function<double()> random) {
    return GPSSimulator({gps, &clock, [this] { ++warnings; }, std::move(random)});
  }

  std::shared_ptr<GPSPosition> gps = std::make_shared<GPSPosition>();
  Platform::FixedClock clock{Platform::MakeDate(2024, 5, 20, 22, 30)};
  int warnings = 0;
};

TEST_F(GPSSimulatorTest, SeededRunsStayInTheirRangesAndDriftSouthWest) {
  for (const std::uint32_t seed : {1u, 42u, 20240520u}) {
    std::mt19937 generator(seed);
    // The generator yields 0 to 4294967295, so dividing by 2^32 gives values from 0 up to but
    // never reaching 1.
    GPSSimulator simulator({gps, &clock, [this] { ++warnings; }, [&] { return generator() / 4294967296.0; }});
    simulator.cmdGPSTest_Click(true);
    ASSERT_TRUE(simulator.Running());
    EXPECT_TRUE(g_GPSActive);
    double latitude = gps->latitude(), longitude = gps->longitude();
    EXPECT_GE(latitude, 25);
    EXPECT_LT(latitude, 50);
    EXPECT_GE(longitude, -125);
    EXPECT_LT(longitude, -65);
    for (int tick = 0; tick < 60; ++tick) {
      simulator.GPSTestTimer_Timer();
      // Compared with the previous tick, not the start, so a jump shows at the tick that made it.
      EXPECT_NEAR(gps->latitude(), latitude - GPSSimulator::kLatitudeStep, 1e-9) << seed;
      EXPECT_NEAR(gps->longitude(), longitude - GPSSimulator::kLongitudeStep, 1e-9) << seed;
      latitude = gps->latitude();
      longitude = gps->longitude();
      EXPECT_GE(gps->Speed(), 63);
      EXPECT_LE(gps->Speed(), 70);
      EXPECT_EQ(gps->Speed(), std::floor(gps->Speed()));
      EXPECT_GE(gps->Altitude(), 825);
      EXPECT_LE(gps->Altitude(), 900);
      EXPECT_EQ(gps->Direction(), 225);
      EXPECT_EQ(gps->SatellitesInView(), 11);
      EXPECT_GE(gps->SatellitesLocked(), 6);
      EXPECT_LE(gps->SatellitesLocked(), 8);
      EXPECT_EQ(gps->Status(), GPSPosition::kConnected);
      EXPECT_EQ(gps->DateTime(), Util::ToUTC(clock.LocalNow()));
    }
    simulator.cmdGPSTest_Click(false);
    EXPECT_FALSE(simulator.Running());
    EXPECT_FALSE(g_GPSActive);
  }
  // One warning for each of the three seeds: switching off adds none.
  EXPECT_EQ(warnings, 3);
}

TEST_F(GPSSimulatorTest, TheEndsOfTheRandomRange) {
  // Latitude starts at 25 + 25 * random and longitude at -125 + 60 * random, so 0.999999 gives
  // 49.999975 and -65.00006.
  struct Case {
    double random;
    double latitude, longitude, speed, altitude;
    int locked;
  } cases[] = {
      {0.0, 25, -125, 63, 825, 6},
      {0.999999, 49.999975, -65.00006, 70, 900, 8},
  };
  for (const Case& c : cases) {
    GPSSimulator simulator = Make([&] { return c.random; });
    simulator.cmdGPSTest_Click(true);
    EXPECT_NEAR(gps->latitude(), c.latitude, 1e-6);
    EXPECT_NEAR(gps->longitude(), c.longitude, 1e-6);
    // The start position has to be checked before this tick, which moves it.
    simulator.GPSTestTimer_Timer();
    // Cutting 63 + 7 * 0.999999 down to a whole number would give 69, so expecting 70 proves the
    // top speed can be reached.
    EXPECT_EQ(gps->Speed(), c.speed);
    EXPECT_EQ(gps->Altitude(), c.altitude);
    EXPECT_EQ(gps->SatellitesLocked(), c.locked);
    simulator.cmdGPSTest_Click(false);
  }
}

TEST_F(GPSSimulatorTest, ASecondPressWhileRunningNeitherWarnsNorJumps) {
  double next = 0.5;
  GPSSimulator simulator = Make([&] { return next; });
  simulator.cmdGPSTest_Click(true);
  // The lambda reads this variable by reference, so a new draw would move the latitude from 37.5
  // to 27.5.
  next = 0.1;
  simulator.cmdGPSTest_Click(true);
  EXPECT_EQ(warnings, 1);
  EXPECT_NEAR(gps->latitude(), 37.5, 1e-9);
}

// The main window runs the one simulator: a press with two map windows open warns once, the
// windows show the simulated position, and closing the active window neither stops the
// simulator nor changes its pace.
TEST_F(MainFormTest, OneSimulatorForTheProgramOutlivesTheWindowItWasStartedFrom) {
  OpenDemoMap({"Plains", "South"}, {49, 25, -65, -125});
  MainForm& form = Form();

  Command("GPSTest")->trigger();
  ASSERT_TRUE(Command("GPSTest")->isChecked());
  EXPECT_EQ(prompt->warnings, std::vector<QString>{"Warning: Do not use this mode for navigation"});
  EXPECT_TRUE(g_GPSActive);
  GPSSimulator& simulator = form.Simulator();
  ASSERT_TRUE(simulator.Running());

  auto* south = qobject_cast<DocumentForm*>(form.MapDocuments()[1]);
  ASSERT_TRUE(south && south->bActive());
  form.cmdWindowCloseMap_Click();
  QApplication::processEvents();
  ASSERT_EQ(form.MapDocuments().size(), 1u);
  auto* plains = qobject_cast<DocumentForm*>(form.MapDocuments()[0]);
  ASSERT_TRUE(plains);
  EXPECT_TRUE(simulator.Running());
  EXPECT_TRUE(g_GPSActive);

  // Read only after the close and its events, so exactly one step separates these values from the
  // next check.
  const double latitude = form.GPS->latitude(), longitude = form.GPS->longitude();
  simulator.GPSTestTimer_Timer();
  EXPECT_NEAR(form.GPS->latitude(), latitude - GPSSimulator::kLatitudeStep, 1e-12);
  EXPECT_NEAR(form.GPS->longitude(), longitude - GPSSimulator::kLongitudeStep, 1e-12);

  // The window left open follows with its own display tick.
  ASSERT_TRUE(plains->GPSTestTimer->isActive());
  plains->GPSTestTimer_Timer();
  const auto arrow = plains->GIS->GetVector("_GPS")->GetShape(plains->mGPSArrowUid);
  ASSERT_TRUE(arrow);
  // Exact equality holds because the arrow takes the position unchanged, latitude as Y and
  // longitude as X.
  EXPECT_EQ(arrow->GetPoint(0, 0).Y, form.GPS->latitude());
  EXPECT_EQ(arrow->GetPoint(0, 0).X, form.GPS->longitude());

  Command("GPSTest")->trigger();
  EXPECT_FALSE(simulator.Running());
  EXPECT_FALSE(g_GPSActive);
  // Switching off must also stop the display timer of a window other than the one the simulator
  // was started from.
  EXPECT_FALSE(plains->GPSTestTimer->isActive());
  EXPECT_EQ(prompt->warnings.size(), 1u);
}

}  // namespace
