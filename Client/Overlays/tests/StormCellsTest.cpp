// Storm cells in a map window: markers, hail, detections and thinning in _SA, and the
// selected cell's projected path in _SAPath with its bands, times and attribute label.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "ConfigurationManager.h"
#include "MapKit/Color.h"
#include "Meso.h"
#include "OverlayWindow.h"
#include "Overlays/CellPath.h"
#include "StormAttribute.h"
#include "StormTrackingManager.h"
#include "TVS.h"
#include "Util.h"

namespace NBRClient::Testing {
namespace {

using NBRSTManager::StormAttribute;
using NBRSTManager::StormAttributeCollection;

// Each test cell carries this update time, and the path labels are counted from it: position 1 is
// expected 15 minutes later, position 2 thirty. Expected texts go through Util::FormatLocalTime as
// well, so they hold in whatever time zone the tests run.
const Platform::Date kUpdated = Platform::MakeDate(2024, 5, 20, 22, 18);

// A cell has two identities, and the tests use both. Its Index ("IDA1") keys the collection and
// lands in the shapes' Index field, while the window's selection key joins Station and ID
// ("KTLX:A1"). Fields not set here keep the defaults of StormAttribute, which the drawing takes as
// no forecast and no hail.
std::shared_ptr<StormAttribute> Cell(const std::string& id, double lon, double lat, std::int16_t dbz = 55) {
  auto c = std::make_shared<StormAttribute>();
  c->Station = "KTLX";
  c->ID = id;
  c->Index = "ID" + id;
  c->Longitude = lon;
  c->Latitude = lat;
  c->DBZ = dbz;
  c->Speed = 25;
  c->LastUpdated = kUpdated;
  return c;
}

// Position i counts from 1 and must stay within 1 to 4, because i - 1 indexes the two pointer
// tables without a check.
void SetForecast(StormAttribute& c, int i, double lon, double lat) {
  double* lons[] = {&c.Longitude1, &c.Longitude2, &c.Longitude3, &c.Longitude4};
  double* lats[] = {&c.Latitude1, &c.Latitude2, &c.Latitude3, &c.Latitude4};
  *lons[i - 1] = lon;
  *lats[i - 1] = lat;
}

// Forecast positions every `step` degrees along (dx, dy) from the cell, for positions 1..count.
void Course(StormAttribute& c, double dx, double dy, int count = 4) {
  // From a cell at (-97, 35.5) with dx 0.05 and dy 0.04, position 1 is (-96.95, 35.54) and
  // position 4 is (-96.8, 35.66). Positions past count are not touched, so a cell fresh from
  // Cell() has them missing.
  for (int i = 1; i <= count; ++i) SetForecast(c, i, c.Longitude + i * dx, c.Latitude + i * dy);
}

// The order of the arguments is the order of the records, and the thinning test depends on it: of
// two crowded cells the earlier one is drawn.
std::shared_ptr<StormAttributeCollection> Cells(std::initializer_list<std::shared_ptr<StormAttribute>> cells) {
  auto wc = std::make_shared<StormAttributeCollection>();
  for (const auto& c : cells) wc->Add(c, c->Index);
  return wc;
}

// One cell can leave several shapes in _SA (marker, track, rings), all with its Index. The set
// folds them together, so a comparison asks which cells were drawn and not how many shapes they
// took.
std::set<std::string> DrawnIndexes(DocumentForm& w) {
  std::set<std::string> drawn;
  for (const auto& s : w.GIS->GetVector("_SA")->Shapes()) drawn.insert(s->GetField("Index"));
  return drawn;
}

// Matches keep the layer's drawing order. Tests rely on this when they pair rings by position or
// take the last point shape as the attribute label.
std::vector<std::shared_ptr<MapKit::Shape>> OfType(DocumentForm& w, const std::string& layer, int type) {
  std::vector<std::shared_ptr<MapKit::Shape>> found;
  for (const auto& s : w.GIS->GetVector(layer)->Shapes())
    if (s->ShapeType() == type) found.push_back(s);
  return found;
}

class StormCellsTest : public OverlayWindowTest {
 protected:
  // Runs before each test on that test's own harness, so a switch turned off in one test is back
  // on in the next. The values here are also the expected ones further down: colour 255 and line
  // width 2 come back as Line.Color 255 and Line.Width -2.
  void SetUp() override {
    auto& sa = *h.Config().STConfig->StormAttributesConfig;
    auto& c = *sa.CentroidConfig;
    c.Color = 255;
    c.LineWidth = 2;
    c.ShowTrack = c.ShowCentroid = c.ShowCellID = true;
    sa.TVSConfig->ShowIcon = true;
    sa.MesoConfig->ShowIcon = true;
  }
  // A reference into the live configuration: a change shows at the window's next storm attribute
  // update, without reopening the window.
  NBRConfig::CentroidConfig& Centroid() { return *h.Config().STConfig->StormAttributesConfig->CentroidConfig; }
  // About 200 pixels per degree on the default window.
  DocumentForm& Window() { return OverlayWindowTest::Window(MapKit::Extent::Of(-98, 34.5, -96, 36.5)); }
};

// The hail triangle needs both a POH above 80 and a hail size. With either missing the cross stays
// with the cell's ID as its label, and with the centroid switched off as well nothing is left to
// carry that label.
TEST_F(StormCellsTest, HailTakesTheCentroidsPlaceOnlyAbovePOH80) {
  DocumentForm& w = Window();
  struct Case {
    const char* what;
    std::int16_t poh;
    double hail;
    bool showCentroid;
    bool cross, triangle;
    const char* label;  // of the remaining marker
    const char* name;
  };
  // The first two rows differ only in POH, 80 against 81, and so pin the limit as exclusive. The
  // third shows that POH 100 alone is not enough when the hail size is 0.
  const Case cases[] = {
      {"POH 80", 80, 1.75, true, true, false, "A1", "55 DBz Storm"},
      {"POH 81", 81, 1.75, true, false, true, "1.75\" Hail", "55 DBz Storm, 1.75\" Max Hail"},
      {"no hail size at any POH", 100, 0, true, true, false, "A1", "55 DBz Storm"},
      {"hail without centroid", 95, 2.5, false, false, true, "2.5\" Hail", "55 DBz Storm, 2.5\" Max Hail"},
      {"centroid off takes its ID label", 50, 0, false, false, false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Centroid().ShowCentroid = c.showCentroid;
    auto cell = Cell("A1", -97, 35.5);
    cell->POH = c.poh;
    cell->HailSize = c.hail;
    // The same window takes every case. An update replaces the layer's shapes, otherwise the
    // counts of one below would grow from case to case.
    w.STM_OnStormAttributesUpdate(Cells({cell}));
    const auto crosses = WithMarker(w, "_SA", MapKit::XgisMarkerStyleDiagCross);
    const auto triangles = WithMarker(w, "_SA", MapKit::XgisMarkerStyleTriangleUp);
    ASSERT_EQ(crosses.size(), c.cross ? 1u : 0u);
    ASSERT_EQ(triangles.size(), c.triangle ? 1u : 0u);
    const auto& marker = c.cross ? crosses : triangles;
    // The last case draws no marker and has null for label and name, so it must leave the loop
    // before those are compared and before marker[0] is read.
    if (marker.empty()) continue;
    const auto& p = marker[0]->EffectiveParams().Marker;
    EXPECT_EQ(p.Size, c.cross ? -9 : -10);
    EXPECT_EQ(p.Color, c.cross ? 255 : 65280);
    EXPECT_EQ(p.OutlineColor, 0);
    EXPECT_EQ(p.OutlineWidth, -1);
    EXPECT_EQ(marker[0]->EffectiveParams().Labels.Value, c.label);
    EXPECT_EQ(marker[0]->GetField("Name"), c.name);
    EXPECT_EQ(marker[0]->GetField("Type"), "SA");
    EXPECT_EQ(marker[0]->GetField("Index"), "IDA1");
  }
}

// A missing forecast position is skipped, not taken as the end of the track. With position 3 gone
// the line runs through X -97, -96.95, -96.9 and -96.8, which makes four points and three circles,
// one for each valid position.
TEST_F(StormCellsTest, TrackJoinsTheCellToItsValidForecastPositions) {
  DocumentForm& w = Window();
  auto cell = Cell("A1", -97, 35.5);
  Course(*cell, 0.05, 0.04);
  // A zero latitude alone is enough to make the position invalid; its longitude is still set.
  cell->Latitude3 = 0;  // position 3 missing
  w.STM_OnStormAttributesUpdate(Cells({cell}));
  const auto tracks = OfType(w, "_SA", MapKit::XgisShapeTypeArc);
  ASSERT_EQ(tracks.size(), 1u);
  const auto& points = tracks[0]->Parts().at(0);
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[0].X, -97);
  EXPECT_NEAR(points[2].X, -96.9, 1e-9);
  EXPECT_NEAR(points[3].X, -96.8, 1e-9);
  EXPECT_EQ(tracks[0]->EffectiveParams().Line.Width, -2);
  EXPECT_EQ(tracks[0]->EffectiveParams().Line.Color, 255);
  const auto circles = WithMarker(w, "_SA", MapKit::XgisMarkerStyleCircle);
  ASSERT_EQ(circles.size(), 3u);
  for (const auto& s : circles) {
    EXPECT_EQ(s->EffectiveParams().Marker.Size, -6);
    EXPECT_EQ(s->EffectiveParams().Marker.OutlineWidth, 1);
    EXPECT_EQ(s->GetField("Name"), "55 DBz Storm");
  }
  // Without the track switch neither line nor forecast markers.
  Centroid().ShowTrack = false;
  // The same cell is drawn again, so the missing line and circles can only come from the switch.
  w.STM_OnStormAttributesUpdate(Cells({cell}));
  EXPECT_TRUE(OfType(w, "_SA", MapKit::XgisShapeTypeArc).empty());
  EXPECT_TRUE(WithMarker(w, "_SA", MapKit::XgisMarkerStyleCircle).empty());
}

// Each drawn detection gives two polygons, a lower ring and an upper one. The third detection,
// with feature "UNC SHR", leaves no ring in spite of its shear of 30, while the vortex signature
// with that same feature is drawn.
TEST_F(StormCellsTest, MesocycloneStrengthAndVortexSignatures) {
  DocumentForm& w = Window();
  const auto meso = [](double lon, double shear, const char* feature) {
    auto m = std::make_shared<NBRSTManager::Meso>();
    m->Longitude = lon;
    m->Latitude = 35.5;
    // One nautical mile is taken as 1/60 degree, so a radius of 2 gives a ring 4/60, about 0.067
    // degree, across. The extent check at the end of the loop measures this.
    m->Radius = 2;  // nautical miles
    m->Shear = shear;
    m->Feature = feature;
    return m;
  };
  // The detections lie 0.3 and 0.5 degree from the cell, about 60 and 100 pixels on this view. The
  // vortex signature is only about 2 pixels from the cell and must still be drawn.
  auto cell = Cell("A1", -97, 35.5);
  cell->MesoCollection()->Add(meso(-97.3, 8, "MESO"));
  cell->MesoCollection()->Add(meso(-96.7, 8.1, "3D SHR"));
  cell->MesoCollection()->Add(meso(-96.5, 30, "UNC SHR"));
  auto tvs = std::make_shared<NBRSTManager::TVS>();
  tvs->Longitude = -97.01;
  tvs->Latitude = 35.49;
  tvs->Feature = "UNC SHR";  // a vortex signature draws whatever its feature
  tvs->MaxShear = 45;
  cell->TVSCollection()->Add(tvs);
  w.STM_OnStormAttributesUpdate(Cells({cell}));

  const auto rings = OfType(w, "_SA", MapKit::XgisShapeTypePolygon);
  ASSERT_EQ(rings.size(), 4u);  // lower and upper ring of two detections
  const std::string time = Util::FormatLocalTime(kUpdated);
  struct Expect {
    int lowerColor, lowerWidth, upperWidth;
    std::string label, name;
  };
  // Shears of 8 and 8.1 print the same 15.5kts, but only the second is marked as strong. The
  // update time appears in the label of the "MESO" detection and not in that of the "3D SHR" one.
  const Expect expected[] = {
      {0, -5, -3, "MESO\r15.5kts\r" + time, "Mesocyclone (MESO), 15.5kts Shear"},
      {255, -6, -2, "3D SHR\r15.5kts (Strong)", "Mesocyclone (3D SHR), 15.5kts Shear"},
  };
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // Rings come as lower, upper, lower, upper, so detection i owns entries 2i and 2i + 1.
    const auto& lower = rings[2 * i]->EffectiveParams();
    const auto& upper = rings[2 * i + 1]->EffectiveParams();
    EXPECT_EQ(lower.Area.Pattern, MapKit::XbsClear);
    EXPECT_EQ(lower.Area.OutlineColor, expected[i].lowerColor);
    EXPECT_EQ(lower.Area.OutlineWidth, expected[i].lowerWidth);
    // Only the upper ring carries the text; a label on both would be drawn twice over the same
    // spot.
    EXPECT_EQ(lower.Labels.Value, "");
    EXPECT_EQ(upper.Area.OutlineColor, 65535);
    EXPECT_EQ(upper.Area.OutlineWidth, expected[i].upperWidth);
    EXPECT_EQ(upper.Labels.Value, expected[i].label);
    EXPECT_EQ(upper.Labels.Position, 64);
    EXPECT_EQ(upper.Labels.Alignment, 2);
    EXPECT_EQ(rings[2 * i]->GetField("Name"), expected[i].name);
    // Two nautical miles of radius.
    EXPECT_NEAR(rings[2 * i]->Extent().Width(), 2 * 2.0 / 60, 0.002);
  }

  const auto signatures = WithMarker(w, "_SA", MapKit::XgisMarkerStyleTriangleDown);
  ASSERT_EQ(signatures.size(), 1u);
  const auto& p = signatures[0]->EffectiveParams();
  EXPECT_EQ(p.Marker.Size, -17);
  EXPECT_EQ(p.Marker.Color, 255);
  EXPECT_EQ(p.Marker.OutlineColor, 16777215);
  EXPECT_EQ(p.Marker.OutlineWidth, -2);
  EXPECT_EQ(p.Labels.Value, "UNC SHR\r87.4kts");
  EXPECT_EQ(signatures[0]->GetField("Name"), "Tornado Vortex Signature (UNC SHR), 87.4kts Shear");
}

// Cells are taken in collection order, and one that falls too close to something already drawn is
// left out. The selected cell is exempt, since its path would otherwise start at a cell that is
// not shown.
TEST_F(StormCellsTest, CrowdedCellsThinToTheFirstButTheSelectedOneAlwaysDraws) {
  DocumentForm& w = Window();
  // Zoom is in pixels per map unit, so its inverse is the width of one pixel in degrees. It is
  // read before the zoom changes further down, which is why B2 stays at a fixed distance of 5
  // pixels at the first zoom.
  const double pixel = 1 / w.GIS->Zoom();
  auto first = Cell("A1", -97, 35.5);
  auto near = Cell("B2", -97 + 5 * pixel, 35.5);  // 5 pixels east of the first
  auto apart = Cell("C3", -96.5, 35.9);
  auto unplaced = Cell("D4", 0, 0);
  auto away = Cell("E5", -90, 35.5);  // outside the view
  auto onMeso = Cell("F6", -97.7, 35.0);
  // 0.02 degree is about 4 pixels on this view, so G7 and F6 crowd each other.
  auto withMeso = Cell("G7", -97.7 - 0.02, 35.0);
  auto m = std::make_shared<NBRSTManager::Meso>();
  m->Longitude = withMeso->Longitude;
  m->Latitude = 35.0;
  m->Radius = 3;
  m->Shear = 5;
  m->Feature = "MESO";
  withMeso->MesoCollection()->Add(m);
  // G7 stands before F6 although it is created later. That makes F6 the crowded one, and swapping
  // the two would change the expected set.
  const auto wc = Cells({first, near, apart, unplaced, away, withMeso, onMeso});
  w.STM_OnStormAttributesUpdate(wc);
  EXPECT_EQ(DrawnIndexes(w), (std::set<std::string>{"IDA1", "IDC3", "IDG7"}));

  // The selected cell draws among its neighbours, with its path.
  w.mSelectedCellKey = "KTLX:B2";
  // B2 comes back, but F6 stays out: being selected helps that one cell and does not loosen the
  // thinning for the others. B2 has no forecast positions and still gets a path, the single disc.
  w.STM_OnStormAttributesUpdate(wc);
  EXPECT_EQ(DrawnIndexes(w), (std::set<std::string>{"IDA1", "IDB2", "IDC3", "IDG7"}));
  EXPECT_GT(Layer(w, "_SAPath")->ShapeCount(), 0);

  // Zoomed in four times, five pixels become twenty: both draw.
  w.mSelectedCellKey.clear();
  w.GIS->SetZoom(w.GIS->Zoom() * 4);
  // At four times the zoom the window spans only about half a degree, so the view is centred on A1
  // and B2 again. C3 and G7 fall outside it, which is why only B2 is asked for.
  w.GIS->SetCenter({-97, 35.5});
  w.STM_OnStormAttributesUpdate(wc);
  EXPECT_TRUE(DrawnIndexes(w).count("IDB2"));
}

// The selection event reaches both windows. The active one writes the console line at either zoom,
// but draws the path and records the key only above zoom 40; exactly 40 is still too low.
TEST_F(StormCellsTest, SelectionDrawsThePathAboveZoom40InTheActiveWindowOnly) {
  DocumentForm& a = Window();
  DocumentForm& b = Window();
  a.ActivateForm();
  auto cell = Cell("A1", -97, 35.5);
  Course(*cell, 0.05, 0.04);
  for (DocumentForm* w : {&a, &b}) w->GIS->SetZoom(40);
  std::size_t mark = ConsoleMark();
  h.STM().OnStormAttributesSelected.Raise(cell);
  EXPECT_EQ(Layer(a, "_SAPath")->ShapeCount(), 0);
  EXPECT_EQ(a.mSelectedCellKey, "");
  const std::string line = "Selected \"Storm Attribute A1\".";
  std::string console = ConsoleSince(mark);
  EXPECT_NE(console.find(line), std::string::npos);
  // The first and the last occurrence being the same place means the line was written once. The
  // check before it rules out that both searches simply found nothing.
  EXPECT_EQ(console.find(line), console.rfind(line)) << "only the active window answers";

  for (DocumentForm* w : {&a, &b}) w->GIS->SetZoom(40.5);
  h.STM().OnStormAttributesSelected.Raise(cell);
  EXPECT_GT(Layer(a, "_SAPath")->ShapeCount(), 0);
  EXPECT_EQ(a.mSelectedCellKey, "KTLX:A1");
  EXPECT_EQ(Layer(b, "_SAPath")->ShapeCount(), 0);
  EXPECT_EQ(b.mSelectedCellKey, "");

  // Each window redraws only its own selection; the redraw needs no zoom test.
  a.GIS->SetZoom(30);
  a.GIS->SetCenter({-97, 35.5});
  // Window a redraws its path at zoom 30, below the limit for a new selection, because its key is
  // already set. Window b gets the same cells but has no key, so its path layer stays empty.
  for (DocumentForm* w : {&a, &b}) w->STM_OnStormAttributesUpdate(Cells({cell}));
  EXPECT_GT(Layer(a, "_SAPath")->ShapeCount(), 0);
  EXPECT_EQ(Layer(b, "_SAPath")->ShapeCount(), 0);

  // An empty update empties both layers and keeps the key for the cell's return.
  mark = ConsoleMark();
  // Only the shapes go. Because the key stays, a later update that contains the cell again can
  // bring its path back without a new click.
  a.STM_OnStormAttributesUpdate(std::make_shared<StormAttributeCollection>());
  EXPECT_EQ(Layer(a, "_SA")->ShapeCount(), 0);
  EXPECT_EQ(Layer(a, "_SAPath")->ShapeCount(), 0);
  EXPECT_EQ(a.mSelectedCellKey, "KTLX:A1");
  EXPECT_NE(ConsoleSince(mark).find("Plotting Storm Attributes on \"Plains\"..."), std::string::npos);
}

// The innermost band takes the colour of the cell's dBZ divided by 5, and each band further out
// goes one entry down. The result is held within entries 0 to 16.
TEST_F(StormCellsTest, BandColoursStepDownOutwardAndStayInTheTable) {
  DocumentForm& w = Window();
  struct Case {
    std::int16_t dbz;
    std::array<int, 4> outermostFirst;
  };
  // For 55 dBZ the innermost index is 11, then 10, 9 and 8. For 90 it starts at 18, so the four
  // are 18, 17, 16 and 15 before the limit and 16, 16, 16, 15 after it. The limit must come after
  // the step down: applied first, the outermost would be 13.
  const Case cases[] = {
      {55, {8, 9, 10, 11}}, {12, {0, 0, 1, 2}}, {82, {13, 14, 15, 16}}, {90, {15, 16, 16, 16}}, {-3, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dbz);
    auto cell = Cell("A1", -97, 35.5, c.dbz);
    Course(*cell, 0.05, 0.04);
    const std::size_t mark = ConsoleMark();
    // The path is drawn directly, without a selection, so neither the zoom limit nor the active
    // window matters. Each call replaces the path before it, and so four bands are found every
    // time.
    w.DrawSAPath(cell);
    const auto bands = OfType(w, "_SAPath", MapKit::XgisShapeTypePolygon);
    ASSERT_EQ(bands.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(bands[i]->EffectiveParams().Area.Color, w.mDBZColors[static_cast<std::size_t>(c.outermostFirst[i])]) << i;
      EXPECT_EQ(bands[i]->EffectiveParams().Area.OutlineWidth, -3);
    }
    // Only text since this case's mark counts. The box markers counted next are six: the time at
    // the cell, the times at the four positions and the attribute label.
    EXPECT_EQ(ConsoleSince(mark).find("DrawSAPath"), std::string::npos);
    // The labels follow the bands: nothing ended the drawing early.
    EXPECT_EQ(WithMarker(w, "_SAPath", MapKit::XgisMarkerStyleBox).size(), 6u);
  }
}

// The label shapes of a path: (point, text) of every point shape, in drawing order.
std::vector<std::pair<MapKit::Point, std::string>> Labels(DocumentForm& w) {
  // Bands are polygons and drop out here. What remains is the time at the cell, the time at each
  // valid position and, last, the attribute label.
  std::vector<std::pair<MapKit::Point, std::string>> labels;
  for (const auto& s : OfType(w, "_SAPath", MapKit::XgisShapeTypePoint))
    labels.emplace_back(s->GetPoint(0, 0), s->EffectiveParams().Labels.Value);
  return labels;
}

// Dates count in days, so minutes are divided by the 1440 in a day: 30 minutes add about 0.0208.
std::string Later(int minutes) { return Util::FormatLocalTime(kUpdated + minutes / 1440.0); }

TEST_F(StormCellsTest, TwoForecastPositionsGiveTwoBandsAndTheirLabels) {
  DocumentForm& w = Window();
  auto cell = Cell("A1", -97, 35.5);
  // Positions 3 and 4 are left missing, so the cone ends at -96.8.
  Course(*cell, 0.1, 0, 2);
  w.DrawSAPath(cell);
  const auto bands = OfType(w, "_SAPath", MapKit::XgisShapeTypePolygon);
  ASSERT_EQ(bands.size(), 2u);
  // With two bands the outer one has colour 10, not 8: the step down counts from the cell outward,
  // whatever the number of bands. The outer band is also drawn first, so the shorter inner one
  // lies on top of it.
  EXPECT_EQ(bands[0]->EffectiveParams().Area.Color, w.mDBZColors[10]);
  EXPECT_EQ(bands[1]->EffectiveParams().Area.Color, w.mDBZColors[11]);
  // Each band reaches its forecast position, widened by 0.01 degree.
  EXPECT_NEAR(bands[0]->Extent().XMax, -96.8 + 0.01, 0.003);
  EXPECT_NEAR(bands[1]->Extent().XMax, -96.9 + 0.01, 0.003);

  const auto labels = Labels(w);
  ASSERT_EQ(labels.size(), 4u);
  // The attribute label shares X -96.8 with the last time label, since it goes to the furthest
  // position of the cone.
  const std::pair<double, std::string> expected[] = {
      {-97, Util::FormatLocalTime(kUpdated)}, {-96.9, Later(15)}, {-96.8, Later(30)}, {-96.8, "55dbz\r25mph"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(labels[i].first.X, expected[i].first, 1e-9) << i;
    EXPECT_EQ(labels[i].second, expected[i].second) << i;
  }
  const auto& attributes = OfType(w, "_SAPath", MapKit::XgisShapeTypePoint).back()->EffectiveParams();
  EXPECT_EQ(attributes.Marker.Size, -14);
  EXPECT_EQ(attributes.Marker.Pattern, MapKit::XbsClear);
  EXPECT_EQ(attributes.Labels.Alignment, 1);
  EXPECT_EQ(attributes.Labels.Position, 4);
  // Time labels hang on a marker of size 0, so only their text shows, while the attribute label
  // has a visible size.
  EXPECT_EQ(OfType(w, "_SAPath", MapKit::XgisShapeTypePoint).front()->EffectiveParams().Marker.Size, 0);

  // A cell without speed: the dBZ line alone, no trailing line break.
  cell->Speed = 0;
  w.DrawSAPath(cell);
  EXPECT_EQ(Labels(w).back().second, "55dbz");
}

TEST_F(StormCellsTest, WithoutForecastPositionOneASingleDiscMarksTheCell) {
  DocumentForm& w = Window();
  auto cell = Cell("A1", -97, 35.5);
  SetForecast(*cell, 2, -96.9, 35.6);
  w.DrawSAPath(cell);
  const auto bands = OfType(w, "_SAPath", MapKit::XgisShapeTypePolygon);
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0]->EffectiveParams().Area.Color, w.mDBZColors[11]);
  EXPECT_NEAR(bands[0]->Extent().Width(), 0.06, 0.001);
  EXPECT_NEAR(bands[0]->Centroid().X, -97, 1e-6);
  const auto labels = Labels(w);
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[0].second, Util::FormatLocalTime(kUpdated));
  EXPECT_NEAR(labels[1].first.X, -96.9, 1e-9);
  // Position 2 keeps its own time, 30 minutes on, although it is the first valid one: the time
  // follows the position's number and not its place among the labels.
  EXPECT_EQ(labels[1].second, Later(30));
  EXPECT_NEAR(labels[2].first.X, -97, 1e-9);  // the attributes stay at the cell
  // Drawing the path records the selection key by itself; nothing was selected here.
  EXPECT_EQ(w.mSelectedCellKey, "KTLX:A1");
}

TEST_F(StormCellsTest, TheConeFollowsTheCourseInEveryDirection) {
  DocumentForm& w = Window();
  struct Case {
    const char* what;
    double dx, dy;
    double bearing;
  };
  const Case cases[] = {{"north", 0, 0.1, 0}, {"east", 0.1, 0, 90}, {"south", 0, -0.1, 180}, {"west", -0.1, 0, 270}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto cell = Cell("A1", -97, 35.5);
    Course(*cell, c.dx, c.dy);
    w.DrawSAPath(cell);
    const auto bands = OfType(w, "_SAPath", MapKit::XgisShapeTypePolygon);
    ASSERT_EQ(bands.size(), 4u);
    for (const auto& band : bands) {
      const MapKit::Point mid = band->Centroid();
      // The bearing runs clockwise from north, from the cell to the middle of the band. A cone
      // with its axes swapped or a sign turned would miss at least one of the four directions.
      const double bearing = Util::GetBearing({-97, 35.5}, {mid.X, mid.Y});
      // The remainder brings the difference into -180 to 180, so a bearing of 359.5 against north
      // counts as 0.5 off and not 359.5.
      const double off = std::fabs(std::remainder(bearing - c.bearing, 360.0));
      EXPECT_LT(off, 2.0) << bearing;
    }
    // The outermost band reaches the fourth position, 0.4 degree out.
    const auto e = bands[0]->Extent();
    // Only the side that the course points to reaches far, so the largest of the four distances is
    // the cone's length: 0.4 degree to position 4 plus the 0.01 of widening.
    const double reach = std::max({e.XMax - -97, -97 - e.XMin, e.YMax - 35.5, 35.5 - e.YMin});
    EXPECT_NEAR(reach, 0.41, 0.005);
  }
}

TEST_F(StormCellsTest, StoredSwitchesChooseThePathLabels) {
  DocumentForm& w = Window();
  auto cell = Cell("A1", -97, 35.5);
  cell->CellTops = 52.5;
  cell->VIL = 72;
  // One position gives two time labels, at the cell and at the position, so a case has three
  // labels with times on and one with them off. The attribute label is there even when its text is
  // empty.
  Course(*cell, 0.05, 0.04, 1);
  struct Case {
    const char* times;
    const char* dbz;
    const char* speed;
    const char* tops;
    const char* vils;
    std::size_t labels;
    const char* text;
  };
  // Any number but zero switches a line on, as the "2" shows. The lines that are on keep the order
  // dBZ, speed, tops, VIL.
  const Case cases[] = {
      {"1", "1", "1", "0", "0", 3, "55dbz\r25mph"},
      {"2", "0", "0", "1", "1", 3, "52.5k Tops\r72 VILs"},
      {"0", "1", "0", "1", "0", 1, "55dbz\r52.5k Tops"},
      {"no number", "1", "True", "0", "0", 3, "55dbz\r25mph"},  // text keeps the default
      {"0", "0", "0", "0", "0", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::pair<const char*, const char*> values[] = {{"STSAPathTimesCheck", c.times},
                                                          {"STSAPathDbzCheck", c.dbz},
                                                          {"STSAPathSpeedCheck", c.speed},
                                                          {"STSAPathTopsCheck", c.tops},
                                                          {"STSAPathVILsCheck", c.vils}};
    // All five switches are written for each case, so nothing carries over from the one before.
    // The path reads them anew at each drawing.
    for (const auto& [key, value] : values) h.Settings().Set("Nimbrel 2.5", "StormTracking", key, value);
    w.DrawSAPath(cell);
    const auto labels = Labels(w);
    ASSERT_EQ(labels.size(), c.labels);
    EXPECT_EQ(labels.back().second, c.text);
  }
}

// The demo's Norman supercell selected on the Plains map: the fan's colours over the map.
TEST_F(StormCellsTest, SelectedCellPathOnTheMap) {
  h.LoadFeeds();
  DocumentForm& w = OverlayWindowTest::Window(MapKit::Extent::Of(-97.9, 35.0, -96.9, 35.7), {900, 640});
  // Only the active window answers a selection, so without this the path would never be drawn.
  w.ActivateForm();
  w.GIS->Get("_SA")->SetActive(true);
  w.GIS->Get("_SAPath")->SetActive(true);
  std::shared_ptr<StormAttribute> norman;
  for (const auto& c : *h.STM().StormAttributeCollection())
    if (c->ID == "A4") norman = c;
  ASSERT_TRUE(norman);
  w.STM_OnStormAttributesUpdate(h.STM().StormAttributeCollection());
  // The cells are already on the map in this shot, so the path is what changes between the two,
  // and a pixel of this shot shows what lies beneath a band.
  const QImage before = MapWindowHarness::Save(w, "StormCellsBeforePath");
  // Selecting goes by type and Index, while the key that results is made of Station and ID.
  h.STM().SelectItem("SA:" + norman->Index);
  ASSERT_EQ(w.mSelectedCellKey, "KTLX:A4");
  const QImage after = MapWindowHarness::Save(w, "StormCellPath");

  // Inside each band, off the course line and away from the labels: half the band's colour
  // over what the map showed there (the path layer is half transparent).
  const MapKit::Point p0{norman->Longitude, norman->Latitude};
  const auto forecast = Overlays::ForecastPositions(*norman);
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(forecast[static_cast<std::size_t>(i - 1)]);
    const MapKit::Point& pi = *forecast[static_cast<std::size_t>(i - 1)];
    // Between positions i-1 and i, a little to the side of the course.
    const double t = (i - 0.5) / i;
    const MapKit::Point along{p0.X + t * (pi.X - p0.X), p0.Y + t * (pi.Y - p0.Y)};
    // The course turned by a quarter circle, scaled to 8 percent of the distance covered. For a
    // course due east the point moves north. The offset grows with the distance as the cone does,
    // so it stays inside each band while leaving the course line.
    const MapKit::Point side{along.X - 0.08 * t * (pi.Y - p0.Y), along.Y + 0.08 * t * (pi.X - p0.X)};
    const QColor band = MapKit::ToQColor(w.mDBZColors[static_cast<std::size_t>(Overlays::BandColorIndex(norman->DBZ, i))]);
    const QColor under = PixelAt(w, before, side);
    const QColor shown = PixelAt(w, after, side);
    // A band value of 200 over a map value of 100 should show 150. The tolerance of 12 leaves room
    // for rounding and smoothing.
    EXPECT_NEAR(shown.red(), (band.red() + under.red()) / 2.0, 12);
    EXPECT_NEAR(shown.green(), (band.green() + under.green()) / 2.0, 12);
    EXPECT_NEAR(shown.blue(), (band.blue() + under.blue()) / 2.0, 12);
  }
}

}  // namespace
}  // namespace NBRClient::Testing
