// The own GPS position on the map: the symbols follow the receiver's fix, the view follows
// them when auto-centring is on, the trail grows, and the receiver's switch shows and hides
// the layer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "ConfigurationManager.h"
#include "GPSInput.h"
#include "GPSPosition.h"
#include "NMEAComm.h"
#include "MapWindowHarness.h"
#include "Math.h"
#include "SAPManager.h"
#include "SpeedSamples.h"
#include "VectorLayer.h"
#include "Viewer.h"

// POSIX leaves it to the program to declare this variable. It is handed to posix_spawnp so that
// socat runs with the test's own environment.
extern char** environ;

namespace NBRClient::Testing {
namespace {

// The tests set a position in the harness's receiver state and then run the window's update or
// timer handler by hand, so no test has to wait for a real tick. Results are read from the shapes
// of the _GPS layer, found by the ids the window keeps, and from the viewer's centre. One test
// replaces the hand-set position with a receiver log sent through a terminal pair.
class GPSDisplayTest : public ::testing::Test {
 protected:
  // The flag is global and outlives the fixture, so a test that switched the receiver on would
  // otherwise leave it on for the next one.
  void TearDown() override { g_GPSActive = false; }
  // The Plains map showing (-100, 30, -90, 40): the centre box is (-96, 34) to (-94, 36).
  DocumentForm& Window() {
    DocumentForm& w = h.Open("DemoPlains", {500, 500});
    w.GIS->SetVisibleExtent(MapKit::Extent::Of(-100, 30, -90, 40));
    // The box is derived from the visible extent, so it is recomputed after the view has been set.
    w.RecalcGPSCenterBox();
    w.ActivateForm();
    return w;
  }
  std::shared_ptr<MapKit::VectorLayer> Layer(DocumentForm& w) { return w.GIS->GetVector("_GPS"); }
  MapKit::Point Where(DocumentForm& w, std::int32_t uid) {
    const auto shape = Layer(w)->GetShape(uid);
    // A missing or empty shape gives a point that no longitude or latitude can equal, so the
    // comparison fails instead of the test crashing.
    return shape && !shape->IsEmpty() ? shape->GetPoint(0, 0) : MapKit::Point{999, 999};
  }
  int TrailLines(DocumentForm& w) {
    int lines = 0;
    // Trails are the only arcs expected in this layer, and each comparison that holds adds 1.
    for (const auto& shape : Layer(w)->Shapes()) lines += shape->ShapeType() == MapKit::XgisShapeTypeArc;
    return lines;
  }
  // Changes the receiver state only. The symbols move when UpdateGPS or a timer handler reads it.
  void Fix(double latitude, double longitude, float direction = 0) {
    h.GPS().latitude(latitude);
    h.GPS().longitude(longitude);
    h.GPS().Direction(direction);
  }

  MapWindowHarness h;
};

TEST_F(GPSDisplayTest, TheSymbolsFollowTheFixAndTheArrowTurnsToTheCourse) {
  DocumentForm& w = Window();
  Fix(35.2, -95.3, 90);
  w.UpdateGPS();
  for (const std::int32_t uid : {w.mGPSArrowUid, w.mGPSArrowShadowUid, w.mGPSRingUid, w.mGPSRingShadowUid}) {
    EXPECT_EQ(Where(w, uid).X, -95.3);
    EXPECT_EQ(Where(w, uid).Y, 35.2);
  }
  // The course is in degrees and the symbol's rotation in radians, so 90 becomes pi / 2. The
  // shadow turns with its arrow, while the ring has no direction and stays at 0.
  EXPECT_NEAR(Layer(w)->GetShape(w.mGPSArrowUid)->EffectiveParams().Marker.SymbolRotate, Math::kPi / 2, 1e-9);
  EXPECT_NEAR(Layer(w)->GetShape(w.mGPSArrowShadowUid)->EffectiveParams().Marker.SymbolRotate, Math::kPi / 2, 1e-9);
  EXPECT_EQ(Layer(w)->GetShape(w.mGPSRingUid)->EffectiveParams().Marker.SymbolRotate, 0);
}

TEST_F(GPSDisplayTest, AFixAtExactlyZeroIsNoFix) {
  DocumentForm& w = Window();
  Fix(35, -95);
  w.UpdateGPS();
  // One zero coordinate is enough to reject the fix. For (0, -95.5) the longitude has changed, yet
  // the arrow stays at the last accepted position and the remembered latitude stays 35.
  for (const auto& [latitude, longitude] : {std::pair{0.0, -95.5}, std::pair{35.5, 0.0}, std::pair{0.0, 0.0}}) {
    Fix(latitude, longitude);
    w.UpdateGPS();
    EXPECT_EQ(Where(w, w.mGPSArrowUid).X, -95);
    EXPECT_EQ(Where(w, w.mGPSArrowUid).Y, 35);
    EXPECT_EQ(w.mLastGPSLatitude, 35);
  }
}

TEST_F(GPSDisplayTest, TheTrailGrowsOnlyWhenThePositionMoves) {
  h.Config().GPSConfig->ShowTrail = true;
  DocumentForm& w = Window();
  h.GPS().Active(true);  // OnActivate: a new trail, the layer on, the timer running
  ASSERT_NE(w.mGPSTrailUid, 0);
  EXPECT_TRUE(w.GPSTimer->isActive());
  EXPECT_TRUE(Layer(w)->Active());
  // The shape is held across the ticks, so the counts below show that the same trail grows and is
  // not replaced.
  const auto trail = Layer(w)->GetShape(w.mGPSTrailUid);
  EXPECT_EQ(trail->EffectiveParams().Line.Width, -2);
  EXPECT_EQ(trail->EffectiveParams().Line.Color, 65280);

  Fix(35, -95);
  w.GPSTimer_Timer();
  w.GPSTimer_Timer();  // the same fix again
  // The first tick adds a point and the second adds none, because the position equals the last one
  // drawn.
  EXPECT_EQ(trail->PointCount(), 1);
  Fix(35.001, -95);
  w.GPSTimer_Timer();
  EXPECT_EQ(trail->PointCount(), 2);

  // Without the trail setting the symbols move but the trail does not grow.
  h.Config().GPSConfig->ShowTrail = false;
  Fix(35.002, -95);
  w.GPSTimer_Timer();
  EXPECT_EQ(trail->PointCount(), 2);
  EXPECT_EQ(Where(w, w.mGPSArrowUid).Y, 35.002);
}

TEST_F(GPSDisplayTest, SwitchingTheReceiverOnTwiceLeavesOneTrail) {
  DocumentForm& w = Window();
  h.GPS().Active(true);
  // The id is kept to tell the first trail from the one made by the second activation.
  const std::int32_t first = w.mGPSTrailUid;
  h.GPS().Active(false);
  EXPECT_FALSE(w.GPSTimer->isActive());
  EXPECT_FALSE(Layer(w)->Active());
  EXPECT_TRUE(Layer(w)->GetShape(first)) << "the trail stays until the next activation";
  h.GPS().Active(true);
  // A second activation with no deactivation between them must also remove the trail before it, or
  // the layer would hold two arcs.
  w.GPS_OnActivate();
  EXPECT_EQ(TrailLines(w), 1);
  EXPECT_FALSE(Layer(w)->GetShape(first));
  EXPECT_TRUE(Layer(w)->Active());
}

TEST_F(GPSDisplayTest, TheTrailKeepsTheNewestPoints) {
  h.Config().GPSConfig->ShowTrail = true;
  DocumentForm& w = Window();
  w.GPS_OnActivate();
  const auto trail = Layer(w)->GetShape(w.mGPSTrailUid);
  // One fix more than the limit forces a trimming. Each step of 1e-6 degrees is small but still a
  // change of position, so every fix adds a point.
  for (int i = 1; i <= DocumentForm::kMaxTrailPoints + 1; ++i) {
    Fix(35 + i * 1e-6, -95);
    w.UpdateGPS();
  }
  EXPECT_LE(trail->PointCount(), DocumentForm::kMaxTrailPoints);
  // Trimming may drop a block of old points at once, but more than 80 percent of the limit must
  // remain.
  EXPECT_GT(trail->PointCount(), DocumentForm::kMaxTrailPoints * 8 / 10);
  const auto& points = trail->Parts().back();
  // The last point is the latest fix, which shows that points are dropped from the old end.
  EXPECT_DOUBLE_EQ(points.back().Y, 35 + (DocumentForm::kMaxTrailPoints + 1) * 1e-6);
}

TEST_F(GPSDisplayTest, AutoCentringKeepsThePositionInTheMiddleFifth) {
  // Places relative to the box: where in it (0 the lower-left, 1 the upper-right corner) and
  // how far beyond.
  struct Case {
    double across, up;    // share of the box's width and height
    double east, north;   // degrees beyond that
    bool recentres;
  } cases[] = {
      {0.5, 0.5, 0, 0, false},        // the centre
      {1, 1, 0, 0, false},            // the upper-right corner: the border counts as inside
      {0, 0, 0, 0, false},            // the lower-left corner
      {1, 0.5, 0.001, 0, true},       // just east of the box
      {0, 0.5, -0.001, 0, true},      // just west
      {0.5, 1, 0, 0.001, true},       // just north
      {0.5, 0, 0, -0.001, true},      // just south
  };
  for (const Case& c : cases) {
    // Each row takes a new window with the view set again, so a recentring in one row does not
    // move the box for the next.
    DocumentForm& w = Window();
    const MapKit::Point before = w.GIS->Center();
    const MapKit::Extent view = w.GIS->VisibleExtent();
    const double zoom = w.GIS->Zoom();
    // The box is the middle fifth of the view each way.
    const auto& low = *w.mGPSCenterBox[0];
    const auto& high = *w.mGPSCenterBox[1];
    EXPECT_NEAR(high.Longitude - low.Longitude, 0.2 * (view.XMax - view.XMin), 1e-9);
    EXPECT_NEAR(high.Latitude - low.Latitude, 0.2 * (view.YMax - view.YMin), 1e-9);
    // The place is computed from the box before the update, which may move the box. With a box
    // from -96 to -94, across 1 and east 0.001 give -93.999, just outside, so the view recentres
    // there.
    const double longitude = low.Longitude + c.across * (high.Longitude - low.Longitude) + c.east;
    const double latitude = low.Latitude + c.up * (high.Latitude - low.Latitude) + c.north;
    h.Tool("GPSAutoCenter")->setChecked(true);
    Fix(latitude, longitude);
    w.UpdateGPS();
    const MapKit::Point centre = w.GIS->Center();
    // Inside the box or on its border the view must not move at all. Outside it, the fix itself
    // becomes the new centre.
    const MapKit::Point expected = c.recentres ? MapKit::Point{longitude, latitude} : before;
    EXPECT_NEAR(centre.X, expected.X, 1e-9) << c.across << "," << c.up;
    EXPECT_NEAR(centre.Y, expected.Y, 1e-9) << c.across << "," << c.up;
    // The box follows the centre.
    EXPECT_NEAR((w.mGPSCenterBox[0]->Longitude + w.mGPSCenterBox[1]->Longitude) / 2, centre.X, 1e-9);
    EXPECT_NEAR((w.mGPSCenterBox[0]->Latitude + w.mGPSCenterBox[1]->Latitude) / 2, centre.Y, 1e-9);
    EXPECT_NEAR(w.GIS->Zoom(), zoom, 1e-9);
  }
  // Switched off, the view stays.
  DocumentForm& w = Window();
  const MapKit::Point before = w.GIS->Center();
  // The tool is shared by all windows and is still checked from the loop. The fix lies inside the
  // view but well outside the box, so only the switch keeps the view still.
  h.Tool("GPSAutoCenter")->setChecked(false);
  Fix(39, -91);
  w.UpdateGPS();
  EXPECT_NEAR(w.GIS->Center().X, before.X, 1e-9);
}

TEST_F(GPSDisplayTest, ZoomingRecomputesTheBoxOnlyWithAPosition) {
  DocumentForm& w = Window();
  const double before = w.mGPSCenterBox[0]->Longitude;
  // Both coordinates at zero mean no position, so the handler leaves the box as it was, although
  // the view has changed.
  Fix(0, 0);
  w.GIS->SetZoom(w.GIS->Zoom() * 2);
  w.GIS_OnZoomChange();
  EXPECT_EQ(w.mGPSCenterBox[0]->Longitude, before);
  Fix(35, -95);
  w.GIS_OnZoomChange();
  const MapKit::Extent view = w.GIS->VisibleExtent();
  EXPECT_NEAR(w.mGPSCenterBox[0]->Longitude, w.GIS->Center().X - 0.1 * (view.XMax - view.XMin), 1e-9);
  EXPECT_NEAR(w.mGPSCenterBox[1]->Latitude, w.GIS->Center().Y + 0.1 * (view.YMax - view.YMin), 1e-9);
  // Twice the zoom halves the view from about 10 degrees to 5, and a fifth of that is 1 degree,
  // down from 2.
  EXPECT_LT(w.mGPSCenterBox[1]->Longitude - w.mGPSCenterBox[0]->Longitude, 1.1);
}

TEST_F(GPSDisplayTest, TheSimulatorToolRunsTheDisplayTimerOfEveryWindow) {
  DocumentForm& a = Window();
  DocumentForm& b = Window();
  QAction* tool = h.Tool("GPSTest");
  // Triggering toggles the tool, as a click does. The first call starts the simulator timer in
  // both windows and the second one stops it.
  tool->trigger();
  ASSERT_TRUE(tool->isChecked());
  EXPECT_TRUE(a.GPSTestTimer->isActive());
  EXPECT_TRUE(b.GPSTestTimer->isActive());
  Fix(35.5, -95.5);
  a.GPSTestTimer_Timer();
  EXPECT_EQ(Where(a, a.mGPSArrowUid).X, -95.5);
  tool->trigger();
  EXPECT_FALSE(a.GPSTestTimer->isActive());
  EXPECT_FALSE(b.GPSTestTimer->isActive());
}

TEST_F(GPSDisplayTest, AMissingLayerIsReportedAndDeactivationSkipsIt) {
  DocumentForm& w = Window();
  // Without the layer there is nothing to draw on. The update reports this on the console, and
  // switching on and off must still start and stop the timer.
  w.GIS->Delete("_GPS");
  Fix(35, -95);
  w.UpdateGPS();
  EXPECT_NE(h.ConsoleText().find("UpdateGPS:"), std::string::npos) << h.ConsoleText();
  w.GPS_OnActivate();
  EXPECT_TRUE(w.GPSTimer->isActive());
  w.GPS_OnDeactivate();
  EXPECT_FALSE(w.GPSTimer->isActive());
}

// A real receiver's log written into one end of a socat pty pair; the client's GPS input
// reads the other end into the receiver state, and the map window shows each fix.
TEST_F(GPSDisplayTest, AReceiverOnAPtyPairDrivesTheDisplay) {
  namespace fs = std::filesystem;
  const fs::path receiverEnd = h.Folder() / "receiver", hostEnd = h.Folder() / "host";
  // Raw mode keeps the terminal layer from changing the bytes, and echo=0 keeps them from being
  // sent back to the writer. The links give both ends known names.
  const std::string a = "pty,raw,echo=0,link=" + receiverEnd.string(), b = "pty,raw,echo=0,link=" + hostEnd.string();
  const char* argv[] = {"socat", a.c_str(), b.c_str(), nullptr};
  pid_t socat = 0;
  ASSERT_EQ(::posix_spawnp(&socat, "socat", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  // A failing ASSERT leaves the test at once, so a destructor ends socat on every way out. Waiting
  // after the signal also keeps the child from staying behind as a zombie.
  struct Reap {
    pid_t pid;
    ~Reap() {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  } reap{socat};
  // socat creates the links some time after it has started. The loop gives it up to 1000 * 10 ms,
  // about 10 seconds.
  for (int i = 0; i < 1000 && !(fs::exists(receiverEnd) && fs::exists(hostEnd)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(hostEnd)) << "socat made no pty pair";
  // O_NOCTTY keeps the terminal from becoming the test's controlling terminal.
  const int receiver = ::open(receiverEnd.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(receiver, 0);

  h.Config().GPSConfig->ShowTrail = true;
  h.Config().GPSConfig->BaudRate = "4800";
  h.Config().GPSConfig->CommPort = 3;
  // The port takes its device from this setting, so the path has to be stored before the receiver
  // is switched on.
  h.Settings().Set("Nimbrel 2.5", "UserSettings", "GPSDevicePath", hostEnd.string());
  DocumentForm& w = Window();
  // The port is declared outside the block below, so it outlives the GPSInput that holds a
  // reference to it.
  NMEAComm port(h.Settings());
  std::int32_t command = 0;
  {
    GPSInput input({h.GPS(), port, h.Settings(), w.host().Config, w.host().MapManager, w.host().Queue,
                    {[&] { return command; }, [&](std::int32_t state) { command = state; }}});
    input.cmdGPSActivate_Click();
    ASSERT_TRUE(port.IsOpen()) << h.ConsoleText();
    EXPECT_TRUE(w.GPSTimer->isActive());
    ASSERT_NE(w.mGPSTrailUid, 0);

    std::ifstream log(fs::path(NBR_SOURCE_DIR) / "Client" / "MainServices" / "tests" / "data" / "bu353s4.log");
    std::string line;
    // Counts the bytes the port should have read in total, starting from what it has read already,
    // so that each line can be waited for exactly.
    std::uint64_t written = port.BytesRead();
    std::pair<double, double> drawn{0, 0};
    int moves = 0;
    while (std::getline(log, line)) {
      if (line.empty() || line[0] == '#') continue;
      // getline removes the line end, but it has to reach the port, so it is put back.
      line += "\n";
      ASSERT_EQ(::write(receiver, line.data(), line.size()), static_cast<ssize_t>(line.size()));
      written += line.size();
      for (int idle = 0; port.BytesRead() < written; ++idle) {
        ASSERT_LT(idle, 20000) << "the port never got the input";
        // The events are run inside the wait so that the port can take in its data. The limit of
        // 20000 rounds turns a dead connection into a failure instead of an endless loop.
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      w.GPSTimer_Timer();  // the display's once-a-second tick, after every sentence
      const std::pair<double, double> fix{h.GPS().latitude(), h.GPS().longitude()};
      // Applies the display's own rules, no zero coordinate and no repeated position, to count the
      // moves independently. The trail must end with exactly that many points.
      if (fix.first != 0 && fix.second != 0 && fix != drawn) {
        drawn = fix;
        ++moves;
      }
    }
    ::close(receiver);
    ASSERT_GT(moves, 1);
    // The log's last fix, south of Auckland, with one trail vertex per position passed.
    EXPECT_NEAR(Where(w, w.mGPSArrowUid).Y, -(37 + 47.0877 / 60), 1e-9);
    EXPECT_NEAR(Where(w, w.mGPSArrowUid).X, 175 + 18.8941 / 60, 1e-9);
    EXPECT_NEAR(Layer(w)->GetShape(w.mGPSArrowUid)->EffectiveParams().Marker.SymbolRotate,
                181.39 * Math::kPi / 180, 1e-5);
    const auto trail = Layer(w)->GetShape(w.mGPSTrailUid);
    EXPECT_EQ(trail->PointCount(), moves);

    // The same button switches off again, because the state kept in command now says the receiver
    // is on.
    input.cmdGPSActivate_Click();
    EXPECT_FALSE(w.GPSTimer->isActive());
    EXPECT_FALSE(Layer(w)->Active());
  }
  port.ClosePort();
}

// Two perimeters' rings, a measured route with its arrival times and the own position with
// its trail, drawn together.
TEST_F(GPSDisplayTest, MapToolsShot) {
  h.Config().GPSConfig->ShowTrail = true;
  h.Settings().Set("Nimbrel 2.5", "UserSettings", "ETASpeed", "45");
  for (const auto& [lat, lon, range, label] :
       {std::tuple{36.0, -97.5, 75, "Home"}, std::tuple{33.5, -94.0, 50, "Cabin"}}) {
    auto p = std::make_shared<NBRSAP::Perimeter>();
    p->Latitude = lat;
    p->Longitude = lon;
    p->Range = static_cast<std::int16_t>(range);
    p->Label = label;
    p->IsActive = true;
    h.SAP().PerimeterCollection()->Add(p);
  }
  DocumentForm& w = h.Open("DemoPlains", {760, 620});
  w.GIS->SetVisibleExtent(MapKit::Extent::Of(-101, 31, -91, 39));
  w.RecalcGPSCenterBox();
  w.ActivateForm();
  // Fixed picks in place of random numbers make the picture the same on every run. They are set
  // before the perimeters are loaded, which is when they are wanted.
  w.host().Random = [n = 0]() mutable {
    const double picks[] = {0.62, 0.13, 0.38, 0.87};
    return picks[(n++) % 4];
  };
  w.LoadPerimeterLayers();

  // The tool is switched on first, and then the four points are passed in order and make a route
  // of three legs.
  h.Tool("MapMeasure")->trigger();
  for (const MapKit::Point& p : {MapKit::Point{-99.5, 37.8}, MapKit::Point{-97.0, 37.0}, MapKit::Point{-95.0, 35.2},
                                 MapKit::Point{-93.2, 35.6}})
    w.MeasureDistance(p);

  w.GPS_OnActivate();
  // 21 fixes run south-west from (34.2, -98.8) to (33.8, -99.36), matching the course of 225
  // degrees. Each one differs from the last, so the trail grows at every step.
  for (int i = 0; i <= 20; ++i) {
    Fix(34.2 - i * 0.02, -98.8 - i * 0.028, 225);
    w.UpdateGPS();
  }
  const QImage shot = MapWindowHarness::Save(w, "MapTools");
  ASSERT_FALSE(shot.isNull());
  // The outer rings' green is on the picture.
  int green = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      // Counts clearly green pixels, with high green and low red and blue. More than 500 of them
      // show that the rings were really drawn, without tying the test to exact places.
      green += c.green() > 200 && c.red() < 90 && c.blue() < 90;
    }
  EXPECT_GT(green, 500);
}

}  // namespace
}  // namespace NBRClient::Testing
