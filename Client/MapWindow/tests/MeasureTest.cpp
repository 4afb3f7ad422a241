// The distance tool: the measure line, its labels and arrival times, and the tool's state.
#include <gtest/gtest.h>

#include <QAction>

#include "AppName.h"
#include "GPSPosition.h"
#include "MapWindowHarness.h"
#include "SpeedSamples.h"
#include "Util.h"
#include "VectorLayer.h"
#include "Viewer.h"

namespace NBRClient::Testing {
namespace {

// Drives the distance tool of a map window as a user would, through the harness's shared actions
// and through MeasureDistance, and reads the result back from the shapes of the "_Measure" layer.
// A test opens its window with Window(), switches the tool on, adds points and compares the label
// texts of points and segments. Arrival texts depend on the harness clock, the user settings and
// the GPS speed samples, so a test sets these before it clicks.
class MeasureTest : public ::testing::Test {
 protected:
  // The GPS flag and the speed samples live outside the fixture; left set, they would change the
  // arrival times of later tests in the same process.
  void TearDown() override {
    g_GPSActive = false;
    Util::ClearGPSSpeeds();
  }
  DocumentForm& Window() {
    DocumentForm& w = h.Open("DemoPlains", {500, 500});
    w.GIS->SetVisibleExtent(MapKit::Extent::Of(-100, 30, -90, 40));
    w.ActivateForm();
    // Scripted colours replace chance: successive calls give 0.5, 0.25, 0.75 and then 0.5 again,
    // so a test can name the colour each click draws.
    w.host().Random = [this] { return colours[(next++) % colours.size()]; };
    return w;
  }
  std::shared_ptr<MapKit::VectorLayer> Layer(DocumentForm& w) { return w.GIS->GetVector("_Measure"); }
  // Labels of the point shapes, in order.
  static std::vector<std::string> PointLabels(const MapKit::VectorLayer& layer) {
    std::vector<std::string> labels;
    for (const auto& shape : layer.Shapes())
      if (shape->ShapeType() == MapKit::XgisShapeTypePoint) labels.push_back(shape->EffectiveParams().Labels.Value);
    return labels;
  }
  static std::vector<std::string> SegmentLabels(const MapKit::VectorLayer& layer) {
    std::vector<std::string> labels;
    for (const auto& shape : layer.Shapes())
      if (shape->ShapeType() == MapKit::XgisShapeTypeArc) labels.push_back(shape->EffectiveParams().Labels.Value);
    return labels;
  }
  void SetUser(const char* key, const char* value) { h.Settings().Set(kApp, "UserSettings", key, value); }
  // Dates count in days, so minutes are divided by 1440. The clock is read when At is called, so
  // the text matches only while the clock still shows the minute of the click.
  std::string At(double minutes) { return "\r" + Util::FormatTime(h.Clock().LocalNow() + minutes / 1440.0); }

  MapWindowHarness h;
  std::vector<double> colours{0.5, 0.25, 0.75};
  std::size_t next = 0;
};

TEST_F(MeasureTest, ClicksBuildALineWithSegmentLengthsTotalsAndArrivalTimes) {
  SetUser("ETASpeed", "30");
  DocumentForm& w = Window();
  h.Tool("MapMeasure")->trigger();
  ASSERT_TRUE(w.mMeasuring);
  // Due north along a meridian: 0.5° of latitude is 34.5 mi, 1° is 69.05 mi.
  const MapKit::Point a{-95, 34}, b{-95, 34.5}, c{-95, 35.5};

  w.MeasureDistance(a);
  // The first point has no distance behind it, so its label is empty and there is no segment yet.
  EXPECT_EQ(PointLabels(*Layer(w)), std::vector<std::string>{""});
  EXPECT_TRUE(SegmentLabels(*Layer(w)).empty());
  // The first draw, 0.5, scales to 8388607.5 and is cut to 8388607.
  EXPECT_EQ(Layer(w)->Shapes()[0]->EffectiveParams().Marker.Color, static_cast<int>(0.5 * 16777215));

  w.MeasureDistance(b);
  EXPECT_EQ(SegmentLabels(*Layer(w)), std::vector<std::string>{"35 mi"});
  // 34.52 mi at 30 mph: 69 minutes
  EXPECT_EQ(PointLabels(*Layer(w)), (std::vector<std::string>{"", "35 mi" + At(69)}));
  // Shapes lie in click order: first point at 0, segment at 1, second point at 2. The second click
  // took the second draw, 0.25.
  const auto& second = Layer(w)->Shapes()[2]->EffectiveParams();
  EXPECT_EQ(second.Labels.Font.Name, "Courier New");
  EXPECT_EQ(second.Labels.Color, static_cast<int>(0.25 * 16777215));
  EXPECT_EQ(Layer(w)->Shapes()[1]->EffectiveParams().Labels.Alignment, MapKit::XgisLabelAlignmentFollow);

  w.MeasureDistance(c);
  EXPECT_EQ(SegmentLabels(*Layer(w)), (std::vector<std::string>{"35 mi", "69 mi"}));
  // 103.57 mi: 207 minutes; the middle point keeps only its arrival.
  EXPECT_EQ(PointLabels(*Layer(w)), (std::vector<std::string>{"", At(69).substr(1), "104 mi" + At(207)}));
  // The stored total is the unrounded sum, 103.57 miles; only the labels are rounded.
  EXPECT_NEAR(w.mMeasureDistance, 1.5 * 69.0467670, 1e-4);
}

TEST_F(MeasureTest, WithoutASpeedLabelsShowDistancesOnly) {
  // The pass without a stored speed must come first, because nothing removes the key once "0" has
  // been written.
  for (const char* speed : {static_cast<const char*>(nullptr), "0"}) {
    if (speed) SetUser("ETASpeed", speed);
    DocumentForm& w = Window();
    h.Tool("MapMeasure")->trigger();
    w.MeasureDistance({-95, 34});
    w.MeasureDistance({-95, 34.5});
    w.MeasureDistance({-95, 35.5});
    // The total moves on to the newest point. With no arrival to keep, the middle label becomes
    // empty.
    EXPECT_EQ(PointLabels(*Layer(w)), (std::vector<std::string>{"", "", "104 mi"}));
    // The action toggles, so the tool is switched off here; otherwise the next pass's first
    // trigger would end measuring instead of starting it.
    h.Tool("MapMeasure")->trigger();
  }
}

TEST_F(MeasureTest, TwoClicksOnOnePointMakeAZeroMileSegmentAndNoLabel) {
  SetUser("ETASpeed", "30");
  DocumentForm& w = Window();
  h.Tool("MapMeasure")->trigger();
  w.MeasureDistance({-95, 34});
  w.MeasureDistance({-95, 34});
  // The segment still says "0 mi", but the point gets neither total nor arrival, although a speed
  // is set.
  EXPECT_EQ(SegmentLabels(*Layer(w)), std::vector<std::string>{"0 mi"});
  EXPECT_EQ(PointLabels(*Layer(w)), (std::vector<std::string>{"", ""}));
}

TEST_F(MeasureTest, DistancesAreGreatCircleMiles) {
  DocumentForm& w = Window();
  h.Tool("MapMeasure")->trigger();
  // A degree of longitude: 69 mi at the equator, half that at 60° north.
  w.MeasureDistance({-95, 0.001});
  w.MeasureDistance({-94, 0.001});
  EXPECT_EQ(SegmentLabels(*Layer(w)).back(), "69 mi");
  // Off and on again clears the line, so the points at 60° north do not continue the one at the
  // equator.
  h.Tool("MapMeasure")->trigger();
  h.Tool("MapMeasure")->trigger();
  w.MeasureDistance({-95, 60});
  w.MeasureDistance({-94, 60});
  EXPECT_EQ(SegmentLabels(*Layer(w)).back(), "35 mi");
}

TEST_F(MeasureTest, ArrivalTimes) {
  const Platform::Date now = h.Clock().LocalNow();
  // Minutes are miles / speed * 60 with the fraction dropped: 1 mile at 61 mph is 0.98 minutes and
  // counts as 0. 2e6 miles at 1 mph give 120000000 minutes, which still fit 32 bits.
  struct Case {
    double miles;
    float speed;
    double minutes;  // < 0: no arrival
  } cases[] = {
      {45, 30, 90},
      {45, 0, -1},
      {45, -10, -1},
      {1, 61, 0},
      {1e12, 1, -1},  // beyond 32 bits of minutes
      {2e6, 1, 120000000},  // beyond 16 bits, within 32
  };
  for (const Case& c : cases)
    EXPECT_EQ(DocumentForm::ArrivalText(c.miles, c.speed, now),
              c.minutes < 0 ? "" : "\r" + Util::FormatTime(now + c.minutes / 1440.0))
        << c.miles << " at " << c.speed;
  // 90 minutes after 22:30 is midnight of the next day; the text carries the time without the
  // date.
  EXPECT_EQ(DocumentForm::ArrivalText(45, 30, Platform::MakeDate(2024, 5, 20, 22, 30)), "\r12:00 AM");
}

TEST_F(MeasureTest, TheGPSAverageStandsInOnlyWhileAReceiverOrTheSimulatorRuns) {
  // The second point lies 69.05 mi along the line.
  struct Case {
    const char* useGPS;
    bool gpsActive;
    std::int32_t status;
    double minutes;  // < 0: no arrival
  } cases[] = {
      {"0", true, GPSPosition::kConnected, 138},    // the typed 30 mph
      {"1", false, GPSPosition::kConnected, 138},   // GPS inactive: the typed speed
      {"1", true, GPSPosition::kConnected, 69},     // the 60 mph average
      {"1", true, GPSPosition::kConnecting, -1},    // no average while connecting: no arrival
  };
  SetUser("ETASpeed", "30");
  Util::ClearGPSSpeeds();
  // The samples were cleared just before, so four equal ones make the average exactly 60.
  for (int sample = 0; sample < 4; ++sample) Util::AddGPSSpeed(60);
  DocumentForm& w = Window();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SetUser("UseGPSAverage", c.useGPS);
    g_GPSActive = c.gpsActive;
    h.GPS().Status(c.status);
    // Two triggers pass through "off", which clears the last case's line, and leave the tool in
    // the state it had before. MeasureDistance is called directly below and works whether or not
    // the tool is on.
    h.Tool("MapMeasure")->trigger();
    h.Tool("MapMeasure")->trigger();
    w.MeasureDistance({-95, 34});
    w.MeasureDistance({-95, 35});
    const std::string expected = c.minutes < 0 ? std::string("69 mi") : "69 mi" + At(c.minutes);
    EXPECT_EQ(PointLabels(*Layer(w)).back(), expected) << i;
  }
}

TEST_F(MeasureTest, TheToolsStateAndTheContextMenuStart) {
  DocumentForm& w = Window();
  // Drag mode comes first, so that the change to select mode below is the measuring tool's doing.
  h.Tool("MapDrag")->trigger();
  ASSERT_EQ(w.GIS->Mode(), MapKit::XgisDrag);
  h.Tool("MapMeasure")->trigger();
  EXPECT_TRUE(w.mMeasuring);
  EXPECT_EQ(w.GIS->Mode(), MapKit::XgisSelect);
  EXPECT_TRUE(h.Tool("MapSelect")->isChecked());
  EXPECT_FALSE(h.Tool("MapDrag")->isChecked());
  EXPECT_TRUE(h.Tool("MapMeasure")->isChecked());

  // A left press in select mode measures.
  const QPoint p = w.GIS->MapToScreen({-95, 35});
  w.GIS_OnMouseDown(MapKit::XmbLeft, 0, p.x(), p.y());
  w.GIS_OnMouseUp(MapKit::XmbLeft, 0, p.x(), p.y());
  EXPECT_EQ(Layer(w)->ShapeCount(), 1);

  // The context menu starts a new line at its point and leaves the tool on.
  const QPoint menu = w.GIS->MapToScreen({-93, 33});
  // The menu command takes its point from these two fields, in screen pixels, so they must be set
  // before it is triggered.
  w.mMenuPointX = menu.x();
  w.mMenuPointY = menu.y();
  h.Tool("GISMeasureDistance")->trigger();
  EXPECT_TRUE(w.mMeasuring);
  EXPECT_TRUE(h.Tool("MapMeasure")->isChecked());
  // A count of one shows that the earlier point is gone and only the menu's point is left.
  ASSERT_EQ(Layer(w)->ShapeCount(), 1);
  EXPECT_NEAR(Layer(w)->Shapes()[0]->GetPoint(0, 0).X, -93, 0.05);

  // Off: the line goes.
  h.Tool("MapMeasure")->trigger();
  EXPECT_FALSE(w.mMeasuring);
  EXPECT_FALSE(h.Tool("MapMeasure")->isChecked());
  EXPECT_EQ(Layer(w)->ShapeCount(), 0);
  EXPECT_EQ(w.mMeasureDistance, 0);
  EXPECT_EQ(w.mMeasureLabelUid, 0);

  // An inactive window ignores the tools.
  w.SetActive(false);
  // The tool was off, so a window that did follow this trigger would start measuring.
  h.Tool("MapMeasure")->trigger();
  EXPECT_FALSE(w.mMeasuring);
}

TEST_F(MeasureTest, TheSpeedDialogOpensFromTheActiveWindowOnly) {
  DocumentForm& w = Window();
  int shown = 0;
  w.host().ShowETASpeedForm = [&] { ++shown; };
  h.Tool("MapMeasureETA")->trigger();
  EXPECT_EQ(shown, 1);
  w.SetActive(false);
  h.Tool("MapMeasureETA")->trigger();
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace NBRClient::Testing
