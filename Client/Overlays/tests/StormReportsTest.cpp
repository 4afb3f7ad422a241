// Storm reports in a map window: symbols, labels with the measure, reports moved off a spot
// already taken, the map's whole extent, errors of one report, and the report card.
#include <gtest/gtest.h>

#include "Convert.h"
#include "Error.h"
#include "MapKit/Color.h"
#include "OverlayWindow.h"
#include "Overlays/StormReports.h"
#include "Report.h"
#include "StormTrackingManager.h"
#include "Util.h"

namespace NBRClient::Testing {
namespace {

using NBRSTManager::Report;
using NBRSTManager::ReportCollection;

// MakeReport stamps this time on its reports, and the label checks format the same constant, so
// both sides share one source.
constexpr const char* kTime = "5/20/2024 9:58:00 PM";

// The default place is the center of the view that Window() opens, so a report without coordinates
// is in view and shares its spot with other such reports.
std::shared_ptr<Report> MakeReport(const std::string& index, const std::string& type, const std::string& measure,
                                   double lon = -97, double lat = 35.5) {
  auto r = std::make_shared<Report>();
  r->Index = index;
  r->ReportType = type;
  r->Measure = measure;
  r->Longitude = lon;
  r->Latitude = lat;
  r->ReportTime = kTime;
  return r;
}

// Each report is keyed by its own Index, and the argument order is the order in which the tests
// expect the shapes.
std::shared_ptr<ReportCollection> Reports(std::initializer_list<std::shared_ptr<Report>> reports) {
  auto wc = std::make_shared<ReportCollection>();
  for (const auto& r : reports) wc->Add(r, r->Index);
  return wc;
}

// Symbols and leaders share the "_Report" layer, so the shape type tells them apart. Points keep
// the layer's order, which lets tests match them to reports by position.
std::vector<std::shared_ptr<MapKit::Shape>> Points(DocumentForm& w) {
  std::vector<std::shared_ptr<MapKit::Shape>> points;
  for (const auto& s : w.GIS->GetVector("_Report")->Shapes())
    if (s->ShapeType() == MapKit::XgisShapeTypePoint) points.push_back(s);
  return points;
}

std::vector<std::shared_ptr<MapKit::Shape>> Leaders(DocumentForm& w) {
  std::vector<std::shared_ptr<MapKit::Shape>> lines;
  for (const auto& s : w.GIS->GetVector("_Report")->Shapes())
    if (s->ShapeType() == MapKit::XgisShapeTypeArc) lines.push_back(s);
  return lines;
}

class StormReportsTest : public OverlayWindowTest {
 protected:
  DocumentForm& Window() { return OverlayWindowTest::Window(MapKit::Extent::Of(-98, 34.5, -96, 36.5)); }
  // Formatted with Util instead of written out, so the expected label follows the client's own
  // rendering of local time.
  const std::string time = Util::FormatLocalTime(Platform::ToDate(kTime));
};

TEST_F(StormReportsTest, SymbolLabelAndMeasureByType) {
  DocumentForm& w = Window();
  struct Case {
    const char* type;
    const char* measure;
    std::string measureText;  // "" for a label of the time alone
    int labelColor;           // -1: the layer's
    bool symbol;
  };
  // Colors keep red in the lowest byte: 190 is red, 190 * 256 = 48640 green, 190 * 65536 =
  // 12451840 blue. A numeric hail measure is in hundredths of an inch, so "175" reads 1.75 in and
  // "100" reads 1 in without trailing zeros. "UNK" adds nothing to the label, and other text
  // appears as it stands.
  const Case cases[] = {
      {"Hail", "175", "1.75 in", MapKit::Rgb(0, 190, 0), true},
      {"Hail", "100", "1 in", 48640, true},
      {"Hail", "UNK", "", 48640, true},
      {"Hail", "PEA", "PEA", 48640, true},
      {"Wind", "65", "65 mph", 12451840, true},
      {"Wind", "UNK", "", 12451840, true},
      {"Wind", "E60", "E60", 12451840, true},
      {"Tornado", "EF1", "EF1", 190, true},
      {"Tornado", "UNK", "", 190, true},
      {"Flood", "3", "", -1, false},
      {"hail", "175", "", -1, false},  // types compare exactly
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.measure);
    // One window serves all the cases, so a fresh Index shows that the point comes from this
    // update and not from the last one.
    const std::string index = "ID" + std::to_string(++n);
    w.STM_OnReportUpdate(Reports({MakeReport(index, c.type, c.measure)}));
    const auto points = Points(w);
    // A single point also proves that an update replaces the shapes of the one before. The
    // assertion must come first, because the lines below read points[0].
    ASSERT_EQ(points.size(), 1u);
    const auto& p = points[0]->EffectiveParams();
    EXPECT_EQ(p.Marker.Size, -20);
    EXPECT_EQ(p.Marker.Symbol != nullptr, c.symbol);
    // -1 cannot be a color, so it marks the types without one of their own, whose label must keep
    // the layer's setting.
    EXPECT_EQ(p.Labels.Color, c.labelColor < 0 ? Layer(w, "_Report")->Params().Labels.Color : c.labelColor);
    EXPECT_EQ(points[0]->LabelText(), c.measureText.empty() ? time : time + "\r" + c.measureText);
    EXPECT_EQ(points[0]->GetField("Index"), index);
    EXPECT_EQ(points[0]->GetField("Type"), "Report");
    EXPECT_EQ(points[0]->GetField("Name"), std::string(c.type) + " Storm Report");
    EXPECT_EQ(points[0]->GetPoint(0, 0).X, -97);
  }
}

TEST_F(StormReportsTest, ReportsOnOneSpotMoveOnceWithADashedLeader) {
  DocumentForm& w = Window();
  // Far smaller than any visible distance, yet enough to make ID4 a different spot, so it must
  // stay where it is.
  const double nudge = 1e-9;
  w.STM_OnReportUpdate(Reports({MakeReport("ID1", "Hail", "100"), MakeReport("ID2", "Wind", "60"),
                                MakeReport("ID3", "Tornado", "EF0"), MakeReport("ID4", "Hail", "50", -97 + nudge, 35.5),
                                MakeReport("ID5", "Other", "", -96.5, 35)}));
  const auto points = Points(w);
  ASSERT_EQ(points.size(), 5u);
  // A move adds 0.009 to the longitude and 0.011 to the latitude: -97 becomes -96.991 and 35.5
  // becomes 35.511. ID3 ends on top of ID2, since a moved report is not moved again.
  const MapKit::Point at[] = {{-97, 35.5}, {-96.991, 35.511}, {-96.991, 35.511}, {-97 + nudge, 35.5}, {-96.5, 35}};
  for (std::size_t i = 0; i < 5; ++i) {
    // The tolerance is a thousandth of the nudge, so a point that lost its nudge would still fail.
    EXPECT_NEAR(points[i]->GetPoint(0, 0).X, at[i].X, 1e-12) << i;
    EXPECT_NEAR(points[i]->GetPoint(0, 0).Y, at[i].Y, 1e-12) << i;
  }
  // The second and the third (compared with the first, moved once) are tied to the spot.
  const auto leaders = Leaders(w);
  ASSERT_EQ(leaders.size(), 2u);
  // Each leader takes the color of its own report's type, wind and then tornado, not that of the
  // hail report holding the spot.
  const int colors[] = {12451840, 190};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& line = leaders[i]->EffectiveParams().Line;
    EXPECT_EQ(line.Style, MapKit::XpsDash);
    EXPECT_EQ(line.Width, -2);
    EXPECT_EQ(line.Color, colors[i]);
    // The line runs from the moved symbol back to the true place of the report.
    EXPECT_NEAR(leaders[i]->GetPoint(0, 0).X, -96.991, 1e-12);
    EXPECT_EQ(leaders[i]->GetPoint(0, 1).X, -97);
    EXPECT_EQ(leaders[i]->GetField("Index"), "");
  }
}

TEST_F(StormReportsTest, TheMapsWholeExtentCountsNotTheView) {
  DocumentForm& w = Window();
  const auto map = w.GIS->Extent();
  w.STM_OnReportUpdate(Reports({MakeReport("ID1", "Hail", "100", -104, 45),   // on the map, out of view
                                MakeReport("ID2", "Hail", "100", map.XMax + 1, 45)}));  // off the map
  const auto points = Points(w);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0]->GetField("Index"), "ID1");
  // Guards the premise: if the view took in ID1, the test could not tell the view from the whole
  // extent.
  EXPECT_FALSE(w.GIS->VisibleExtent().Contains({-104, 45}));
}

TEST_F(StormReportsTest, AFaultyReportIsLoggedAndTheNextOneDraws) {
  DocumentForm& w = Window();
  auto bad = MakeReport("ID1", "Hail", "100");
  // Text that cannot be converted to a date, so plotting this report raises an error partway.
  bad->ReportTime = "sometime";
  const std::size_t mark = ConsoleMark();
  w.STM_OnReportUpdate(Reports({bad, MakeReport("ID2", "Wind", "70", -96.5, 35)}));
  const std::string console = ConsoleSince(mark);
  EXPECT_NE(console.find("Plotting Storm Reports on \"Plains\"..."), std::string::npos);
  EXPECT_NE(console.find("DocumentForm:OnReportUpdate"), std::string::npos);
  const auto points = Points(w);
  // The faulty report still leaves its point in the layer, so ID2 is the second one.
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[1]->GetField("Index"), "ID2");
  EXPECT_EQ(points[1]->LabelText(), Util::FormatLocalTime(Platform::ToDate(kTime)) + "\r70 mph");

  // An empty collection empties the layer; without the layer nothing is written.
  w.STM_OnReportUpdate(std::make_shared<ReportCollection>());
  EXPECT_EQ(Layer(w, "_Report")->ShapeCount(), 0);
  w.GIS->Delete("_Report");
  const std::size_t before = ConsoleMark();
  w.STM_OnReportUpdate(Reports({MakeReport("ID3", "Hail", "100")}));
  EXPECT_EQ(ConsoleSince(before), "");
}

// A feed whose times are mostly written in a form the client cannot read: each such report
// gets the same error line as the first, drawn as far as its time, and the readable ones
// between them get their labels.
TEST_F(StormReportsTest, EveryReportWithAnUnreadableTimeGetsItsErrorLine) {
  DocumentForm& w = Window();
  const char* times[] = {"20 May 2024 22:09 UTC", kTime, "20 May 2024 22:10 UTC", "tomorrow", kTime,
                         "20 May 2024 22:11 UTC"};
  auto wc = std::make_shared<ReportCollection>();
  for (const char* t : times) {
    // The count before adding gives both the Index and the place: ID0 at -97.5 up to ID5 at -97.0.
    // No two share a spot, so nothing moves and no leader is drawn.
    const int i = wc->Count();
    auto r = MakeReport("ID" + std::to_string(i), "Hail", "175", -97.5 + 0.1 * i, 35);
    r->ReportTime = t;
    wc->Add(r, r->Index);
  }
  std::string expected;
  try {
    Platform::ToDate(times[0]);
  } catch (...) {
    const Platform::Error error = Platform::AsError(std::current_exception());
    // The number and description come from a real failed conversion, so the test does not fix
    // their wording. The text stops at the opening bracket, leaving what follows it uncompared.
    expected = " *** DocumentForm:OnReportUpdate error [" + std::to_string(error.Number()) + "]: " + error.Description() + " (";
  }
  // Stays empty if the conversion did not throw. An empty string is found at every position, which
  // would make the count below meaningless.
  ASSERT_FALSE(expected.empty());
  const std::size_t mark = ConsoleMark();
  w.STM_OnReportUpdate(wc);
  const std::string console = ConsoleSince(mark);
  std::size_t lines = 0;
  for (std::size_t at = console.find(expected); at != std::string::npos; at = console.find(expected, at + 1)) ++lines;
  EXPECT_EQ(lines, 4u) << console;
  // Searching one past the start of the last match skips that line's own marker, so a hit would be
  // a further, different error.
  EXPECT_EQ(console.find(" *** ", console.rfind(expected) + 1), std::string::npos) << console;
  const auto points = Points(w);
  ASSERT_EQ(points.size(), std::size(times));
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Wrapped in a string to compare the text and not the pointers.
    const bool readable = std::string(times[i]) == kTime;
    EXPECT_EQ(points[i]->LabelText(), readable ? time + "\r1.75 in" : "") << i;
    // The time is read before the label and the Index are set, so a report that fails there leaves
    // both empty on its point.
    EXPECT_EQ(points[i]->GetField("Index"), readable ? "ID" + std::to_string(i) : "") << i;
  }
}

TEST_F(StormReportsTest, TheActiveWindowShowsTheCardOfAReportInView) {
  DocumentForm& a = Window();
  DocumentForm& b = Window();
  a.ActivateForm();
  struct Shown {
    std::string index;
    std::int32_t left, top;
  };
  // Both windows record into this one list, so its size shows how many of them answered the event.
  std::vector<Shown> shown;
  for (DocumentForm* w : {&a, &b})
    w->host().ShowReportCard = [&shown](const std::shared_ptr<Report>& r, std::int32_t left, std::int32_t top) {
      shown.push_back({r->Index, left, top});
    };
  auto inView = MakeReport("ID1", "Hail", "175");
  std::size_t mark = ConsoleMark();
  h.STM().OnReportSelected.Raise(inView);
  ASSERT_EQ(shown.size(), 1u);
  const QPoint pixel = a.GIS->MapToScreen({-97, 35.5});
  const auto origin = a.GetWindowScreenOrigin();
  // Card positions count 15 units to a pixel, so 225 puts the card 15 pixels left of the report
  // and 150 puts it 10 pixels below.
  EXPECT_EQ(shown[0].left, static_cast<std::int32_t>(15 * pixel.x() + origin.X - 225));
  EXPECT_EQ(shown[0].top, static_cast<std::int32_t>(a.GIS->y() * 15 + 15 * pixel.y() + origin.Y + 150));
  std::string console = ConsoleSince(mark);
  EXPECT_NE(console.find("Selected \"Hail Storm Report\"."), std::string::npos) << console;
  // First and last match coincide, so the line was written once and not by the second window as
  // well.
  EXPECT_EQ(console.find("Selected"), console.rfind("Selected"));

  mark = ConsoleMark();
  h.STM().OnReportSelected.Raise(MakeReport("ID2", "Wind", "60", -104, 45));  // scrolled out of view
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(ConsoleSince(mark), "");
}

// The demo's reports around the Norman supercell, with two more on the tornado's spot.
TEST_F(StormReportsTest, ReportsOnTheMap) {
  h.LoadFeeds();
  DocumentForm& w = OverlayWindowTest::Window(MapKit::Extent::Of(-97.8, 35.08, -97.4, 35.32), {900, 640});
  // A separate collection, so the two extra reports are not added to the manager's own.
  auto reports = std::make_shared<ReportCollection>();
  for (const auto& r : *h.STM().ReportCollection()) reports->Add(r, r->Index);
  // The extra reports copy this one's coordinates, so they count as being on its spot and get
  // moved. The type check below stops the test if the demo data changes order.
  const auto tornado = reports->Item(1);
  ASSERT_EQ(tornado->ReportType, "Tornado");
  reports->Add(MakeReport("IDX1", "Hail", "175", tornado->Longitude, tornado->Latitude), "IDX1");
  reports->Add(MakeReport("IDX2", "Wind", "UNK", tornado->Longitude, tornado->Latitude), "IDX2");
  // Switched on before the first picture, so the two pictures differ by the reports and not by the
  // layer's state.
  w.GIS->Get("_Report")->SetActive(true);
  const QImage empty = MapWindowHarness::Save(w, "StormReportsBefore");
  w.STM_OnReportUpdate(reports);
  const QImage shot = MapWindowHarness::Save(w, "StormReports");

  // The symbols show at the report and at the place the two on its spot moved to.
  const auto changedAround = [&](const MapKit::Point& p, int radius) {
    // Counts changed pixels in a square of 2 * radius + 1 a side: radius 10 covers 441 pixels, of
    // which a symbol must change more than 40. Radius 2 covers 25, leaving some room for a gap
    // between dashes at the leader's midpoint.
    int count = 0;
    // MapToScreen answers in the map control's pixels, while the pictures show the whole window,
    // so the point is shifted into window coordinates.
    const QPoint c = w.GIS->mapTo(&w, w.GIS->MapToScreen(p));
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx)
        if (shot.pixelColor(c + QPoint(dx, dy)) != empty.pixelColor(c + QPoint(dx, dy))) ++count;
    return count;
  };
  EXPECT_GT(changedAround({tornado->Longitude, tornado->Latitude}, 10), 40) << "the tornado symbol";
  EXPECT_GT(changedAround({tornado->Longitude + 0.009, tornado->Latitude + 0.011}, 10), 40) << "the moved reports";
  // The dashed leader between the two spots, clear of both symbols.
  EXPECT_GT(changedAround({tornado->Longitude + 0.0045, tornado->Latitude + 0.0055}, 2), 0) << "the leader";
}

}  // namespace
}  // namespace NBRClient::Testing
