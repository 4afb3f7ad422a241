// The storm overlays in a map window: which windows react, the refresh order, locating an
// element, the area families' layers, styles and labels, and hover and click selection.
#include <gtest/gtest.h>

#include <QPolygonF>
#include <QTimer>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "ConfigurationManager.h"
#include "MD.h"
#include "METAR.h"
#include "MainServices/LayerList.h"
#include "MapKit/Shape.h"
#include "MapKit/VectorLayer.h"
#include "MapKit/Viewer.h"
#include "MapWindowHarness.h"
#include "OverlayWindow.h"
#include "Outlook.h"
#include "Overlays/HoverButtons.h"
#include "StormTrackingManager.h"
#include "Util.h"
#include "Warning.h"
#include "Watch.h"

namespace NBRClient::Testing {
namespace {

using namespace NBRSTManager;

// A box well inside the window's view (-100, 30, -90, 40).
std::shared_ptr<CoordinateList> Box() { return Ring({{-96, 34}, {-94, 34}, {-94, 36}, {-96, 36}}); }

// The default of -1 stands for an unknown speed or direction, for which the label prints the
// heading with nothing after it.
std::shared_ptr<Warning> MakeWarning(const std::string& index, StormType type, std::int16_t speed = -1,
                                     std::int16_t direction = -1) {
  auto w = std::make_shared<Warning>();
  w->Index = index;
  w->WarningType = type;
  w->CoordinateCollection = Box();
  w->Speed = speed;
  w->Direction = direction;
  return w;
}

// The Index must equal the key under which a test adds the record to the storm manager, because
// hover and click carry the drawn shape's Index back to that collection.
std::shared_ptr<Watch> MakeWatch(const std::string& index, StormType type) {
  auto w = std::make_shared<Watch>();
  w->Index = index;
  w->WatchType = type;
  w->CoordinateCollection = Box();
  return w;
}

std::shared_ptr<MD> MakeMD(const std::string& index, MDStormType type) {
  auto m = std::make_shared<MD>();
  m->Index = index;
  m->MDType = type;
  m->CoordinateCollection = Box();
  return m;
}

std::shared_ptr<Outlook> MakeOutlook(const std::string& index, OutlookStormType type) {
  auto o = std::make_shared<Outlook>();
  o->Index = index;
  o->OutlookType = type;
  o->CoordinateCollection = Box();
  return o;
}

// The polygon of a text product: the numbers after the first line that starts with `tag`, on that
// line and on the indented lines of numbers that follow. Four digits are one coordinate, eight are
// a latitude and longitude together; hundredths of degrees, longitude west, and a longitude below
// 50 is past 100 W. "99999999" ends the first piece; the closing repeat of the first vertex is
// dropped.
std::shared_ptr<CoordinateList> ProductPolygon(const std::string& file, const std::string& tag) {
  // A file that cannot be opened gives no lines and so an empty list. The caller's check of the
  // vertex count catches that.
  std::ifstream in(std::string(NBR_TEST_DATA) + "/" + file);
  const auto degrees = [](long value, bool longitude) {
    // 9557 becomes -95.57. 252 is 2.52, below 50, so 100 is added and it becomes -102.52.
    // Latitudes are only divided by 100.
    double d = value / 100.0;
    return longitude ? -(d < 50 ? d + 100 : d) : d;
  };
  std::vector<Coordinate> vertices;
  // Kept outside the line loop, so that a latitude at the end of one line still meets its
  // longitude at the start of the next.
  std::vector<long> pending;  // four-digit numbers waiting for their partner
  std::string line;
  bool reading = false, ended = false;
  while (!ended && std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    if (!reading) {
      // Only the first word of a line is compared. Once it matches, the stream stands just behind
      // the tag and the loop below reads on along the same line.
      if (!(words >> word) || word != tag) continue;
      reading = true;
    } else if (line.empty() || line[0] != ' ') {
      break;
    }
    // Set by the first number on a line. An indented line that starts with other text leaves it
    // false and ends the polygon.
    bool numbers = false;
    while (words >> word) {
      if (word.find_first_not_of("0123456789") != std::string::npos) break;
      numbers = true;
      // This must come before the eight-digit case, which would read the end mark as a vertex at
      // latitude 99.99.
      if (word == "99999999") {
        ended = true;
        break;
      }
      const long value = std::stol(word);
      // The length of the word decides, not its value, since leading zeros are lost in the number.
      // 42970252 splits into 4297 and 0252, which is latitude 42.97 and longitude -102.52.
      if (word.size() == 8) {
        vertices.push_back({degrees(value % 10000, true), degrees(value / 10000, false)});
      } else if (pending.push_back(value); pending.size() == 2) {
        // The text gives latitude first, but Coordinate takes longitude first, so the pair is
        // swapped here.
        vertices.push_back({degrees(pending[1], true), degrees(pending[0], false)});
        pending.clear();
      }
    }
    if (!numbers) break;
  }
  // Comparing the doubles exactly is sound, because equal digits go through the same arithmetic. A
  // list with a single vertex is left alone, as it would otherwise match itself and be emptied.
  if (vertices.size() > 1 && vertices.front().Longitude == vertices.back().Longitude &&
      vertices.front().Latitude == vertices.back().Latitude)
    vertices.pop_back();
  auto ring = std::make_shared<CoordinateList>();
  for (const auto& v : vertices) ring->Add(v);
  return ring;
}

// Both types have to be named at the call. Each record is keyed by its own Index, so the Index
// must be set before this is called.
template <typename C, typename R>
std::shared_ptr<C> Collection(std::initializer_list<std::shared_ptr<R>> records) {
  auto c = std::make_shared<C>();
  for (const auto& r : records) c->Add(r, r->Index);
  return c;
}

class StormOverlayTest : public ::testing::Test {
 protected:
  // Each call opens a further window, and all of them share the fixture's layer list, panels and
  // buttons. A test with several windows therefore cannot tell from those records which window
  // wrote them.
  DocumentForm& Window(const std::string& id = "DemoPlains") {
    DocumentForm& w = h.Open(id, {400, 425});
    w.MapLayers = &layers;
    w.host().SetStatusPanel = [this](const std::string& key, const std::string& text) { panels[key] = text; };
    // The flag is read at each call and not when the window opens, so a test can flip zoomCenter
    // at any point.
    w.host().ZoomCenter = [this] { return zoomCenter; };
    w.host().ShowDetailButton = [this](std::int32_t x, std::int32_t y, std::int16_t width, std::int16_t height, bool filled,
                                       const std::string& caption, const std::string& id) {
      buttons.push_back({x, y, width, height, filled, caption, id});
    };
    w.GIS->SetVisibleExtent(MapKit::Extent::Of(-100, 30, -90, 40));
    // Stopped after the view is set, so that a pending repaint cannot redraw the layers between a
    // test's steps.
    w.RepaintTimer->stop();
    w.mRepaintPending = false;
    return w;
  }
  // Only the named layers answer the mouse and show (hidden layers are never located).
  static void ShowOnly(DocumentForm& w, std::initializer_list<const char*> names) {
    // Everything goes off first, so areas left on elsewhere cannot answer the mouse in place of
    // the layer under test. A name the window does not have is passed over.
    for (int i = 0; i < w.GIS->Count(); ++i) w.GIS->Items(i)->SetActive(false);
    for (const char* name : names)
      if (const auto layer = w.GIS->Get(name)) layer->SetActive(true);
  }
  std::shared_ptr<MapKit::VectorLayer> Layer(DocumentForm& w, const std::string& name) { return w.GIS->GetVector(name); }
  NBRConfig::STConfig& Styles() { return *h.Config().STConfig; }
  std::string Console() const { return h.ConsoleText(); }

  struct Button {
    std::int32_t x, y;
    std::int16_t width, height;
    bool filled;
    std::string caption, id;
  };
  MapWindowHarness h;
  TickedLayerList layers;
  // Holds the last text for each panel key; earlier texts are overwritten.
  std::map<std::string, std::string> panels;
  // Grows with each button shown and is not cleared by the window, so its size tells whether a
  // hover showed another one.
  std::vector<Button> buttons;
  bool zoomCenter = false;
};

// An update is for every window, a selection only for the active one. Opening three and activating
// the middle one rules out that the first or the last merely happens to answer.
TEST_F(StormOverlayTest, AnUpdateRedrawsEveryWindowButOnlyTheActiveOneReactsToASelection) {
  DocumentForm& a = Window();
  DocumentForm& b = Window();
  DocumentForm& c = Window();
  b.ActivateForm();
  auto watches = Collection<WatchCollection, Watch>({MakeWatch("ID1", StormType::Severe)});
  h.STM().OnWatchUpdate.Raise(watches);
  // One area makes two shapes, the black casing and the coloured area on top of it.
  for (DocumentForm* w : {&a, &b, &c}) EXPECT_EQ(Layer(*w, "_Watch2")->ShapeCount(), 2);

  zoomCenter = true;
  // The event carried a collection of the test's own. SelectItem looks the watch up in the
  // manager's collection, so it has to be added there too.
  h.STM().WatchCollection()->Add(MakeWatch("ID1", StormType::Severe), "ID1");
  const auto before = a.GIS->Center();
  h.STM().SelectItem("Watch:ID1");
  EXPECT_NEAR(b.GIS->Center().X, -96, 1e-6);  // centred on the first vertex
  EXPECT_NEAR(b.GIS->Center().Y, 34, 1e-6);
  // All three windows opened with the same view, so the centre taken from a serves for c as well.
  // The comparison is exact because neither may move at all.
  EXPECT_EQ(a.GIS->Center().X, before.X);
  EXPECT_EQ(c.GIS->Center().X, before.X);
  const std::string console = Console();
  EXPECT_EQ(console.find("Selected \"Severe Thunderstorm Watch\".") , console.rfind("Selected \"Severe Thunderstorm Watch\"."));
  EXPECT_NE(console.find("Selected \"Severe Thunderstorm Watch\"."), std::string::npos);
}

// A family is redrawn only if its key is ticked, and its console line shows that it was. A key the
// list does not know raises an error, which leaves RefreshStormTracking instead of being swallowed
// there.
TEST_F(StormOverlayTest, RefreshRedrawsTickedFamiliesInOrderAndStopsAtAMissingKey) {
  DocumentForm& w = Window();
  h.STM().WatchCollection()->Add(MakeWatch("ID1", StormType::Tornado), "ID1");
  layers.ticked = {"_Report", "_Watch"};
  const std::size_t start = Console().size();
  w.RefreshStormTracking();
  const std::string after = Console().substr(start);
  EXPECT_EQ(after.find("Plotting Warnings"), std::string::npos);
  EXPECT_EQ(after.find("Plotting Mesoscale"), std::string::npos);
  EXPECT_NE(after.find("Plotting Watches"), std::string::npos);
  EXPECT_EQ(Layer(w, "_Watch1")->ShapeCount(), 2);

  // _Outlook is not ticked either, so the error comes from merely asking about it.
  layers.known.erase("_Outlook");
  layers.ticked = {"_MD", "_Watch"};
  EXPECT_THROW(w.RefreshStormTracking(), Platform::Error);
}

// The centre moves only if three things hold: the point is strictly inside the view, the window is
// active and the centring option is on. Each is broken once while the rest hold, and the zoom
// stays as it was.
TEST_F(StormOverlayTest, LocateShapeOnlyInsideTheActiveView) {
  DocumentForm& w = Window();
  DocumentForm& other = Window();
  w.ActivateForm();
  zoomCenter = true;
  const auto center = w.GIS->Center();
  w.LocateShape({-100, 35});  // the left border counts as outside
  EXPECT_EQ(w.GIS->Center().X, center.X);
  // The point is inside this window's view and the option is on, so only its being inactive can
  // hold it back. Both windows share one starting view, so the centre of the first is the right
  // value to compare with.
  other.LocateShape({-95, 31});  // inactive
  EXPECT_EQ(other.GIS->Center().Y, center.Y);
  const double zoom = w.GIS->Zoom();
  w.LocateShape({-93, 31});
  EXPECT_NEAR(w.GIS->Center().X, -93, 1e-6);
  EXPECT_NEAR(w.GIS->Zoom(), zoom, 1e-9);
  zoomCenter = false;
  // The view is now centred on (-93, 31) and still contains this point, so it is the option alone
  // that stops the move.
  w.LocateShape({-95, 35});
  EXPECT_NEAR(w.GIS->Center().X, -93, 1e-6);
  w.PrepareStormLayer("_NoSuchLayer");  // quietly nothing
}

// Each row sets one style and reads back the casing and the area. The rings are also grown: the
// box starts at -96, a discussion's area at -96.35 and an outlook's at -96.7.
TEST_F(StormOverlayTest, DiscussionAndOutlookStyles) {
  DocumentForm& w = Window();
  struct Case {
    const char* what;
    std::shared_ptr<NBRConfig::StormElementConfig> style;
    std::int16_t transparency;
    std::int32_t color;
    bool isMD;
    int type;
    const char* layer;
    int layerTransparency;
    int pattern;
    double darken;  // of the outline when filled; <0 when not filled
    // 1 means the label font is forced to that value; -2 means it stays what the layer already
    // has.
    int fontColor;
  };
  auto& md = *Styles().MDConfig;
  auto& ol = *Styles().OutlookConfig;
  const int white = 0xFFFFFF;
  // Just below the lightness at which the label font switches to 1. White lies above it, and so
  // the white row is the one that expects 1.
  const int light09 = 0xE5E5E5 + 0;  // lightness 229.5/255 rounds below 0.9
  // A transparency of 0 or less means no fill: pattern 2, the plain colour as outline, and a fixed
  // layer transparency of 75 for discussions, 50 for the general and 70 for the moderate outlook.
  // Above 0 the number itself goes to the layer, and the outline is darkened by 0.1, or 0.2 for
  // the tornado discussion.
  const Case cases[] = {
      {"MD no fill", md.SevereWatch, 0, 0x0000FF, true, 2, "_MD2", 75, 2, -1, -2},
      {"MD negative", md.HeavyRain, -1, 0x00FF00, true, 4, "_MD4", 75, 2, -1, -2},
      {"MD fill", md.HeavySnow, 1, 0xFF0000, true, 5, "_MD5", 1, 16, 0.1, -2},
      {"MD tornado", md.TornadoWatch, 40, 0x0000FF, true, 1, "_MD1", 40, 16, 0.2, -2},
      {"trends on severe potential", md.SeverePotential, 30, white, true, 8, "_MD8", 30, 16, 0.1, 1},
      {"outlook general", ol.GeneralRisk, 0, light09, false, 1, "_Outlook1", 50, 2, -1, -2},
      {"outlook moderate", ol.ModerateRisk, 0, 0x00A0FF, false, 3, "_Outlook3", 70, 2, -1, -2},
      {"outlook high fill", ol.HighRisk, 60, 0xFF00FF, false, 4, "_Outlook4", 60, 1, 0.1, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.style->Transparency = c.transparency;
    c.style->Color = c.color;
    c.style->BorderWidth = 3;
    c.style->ShowLabel = true;
    c.style->ShowEffectiveTime = false;
    if (c.isMD)
      w.STM_OnMDUpdate(Collection<MDCollection, MD>({MakeMD("ID1", static_cast<MDStormType>(c.type))}));
    else
      w.STM_OnOutlookUpdate(Collection<OutlookCollection, Outlook>({MakeOutlook("ID1", static_cast<OutlookStormType>(c.type))}));
    auto layer = Layer(w, c.layer);
    ASSERT_EQ(layer->ShapeCount(), 2);
    EXPECT_EQ(layer->Params().Transparency, c.layerTransparency);
    const auto& casing = layer->Shapes()[0]->EffectiveParams();
    const auto& area = layer->Shapes()[1]->EffectiveParams();
    EXPECT_EQ(casing.Area.OutlineColor, 0);
    EXPECT_EQ(casing.Area.Pattern, 2);
    // The casing is 2 wider than the border of 3. Drawn first, it shows as a thin black rim on
    // both sides of the coloured line.
    EXPECT_EQ(casing.Area.OutlineWidth, -5);
    EXPECT_EQ(area.Area.OutlineWidth, -3);
    EXPECT_EQ(area.Area.Pattern, c.pattern);
    EXPECT_EQ(area.Area.OutlineColor, c.darken < 0 ? c.color : Util::DarkenColor(c.color, c.darken));
    EXPECT_EQ(area.Labels.Color, Util::DarkenColor(c.color, 0.2));
    if (c.fontColor == 1) { EXPECT_EQ(area.Labels.FontColor, 1); }
    else { EXPECT_EQ(area.Labels.FontColor, layer->Params().Labels.FontColor); }
    // Casing and area both carry the fields, so the mouse finds the element on whichever shape it
    // hits.
    for (const auto& s : layer->Shapes()) {
      EXPECT_EQ(s->GetField("Index"), "ID1");
      EXPECT_EQ(s->GetField("Type"), c.isMD ? "MD" : "Outlook");
    }
    const auto& shape = *layer->Shapes()[1];
    if (c.isMD) { EXPECT_EQ(shape.GetField("Name"), "Mesoscale Discussion"); }
    if (c.isMD && c.type == 8) { EXPECT_EQ(shape.LabelText(), "Convective Trends"); }
    if (!c.isMD && c.type == 4) { EXPECT_EQ(shape.GetField("Name"), "High Risk"); }
    // The ring is grown outward by the buffer distance.
    EXPECT_NEAR(layer->Shapes()[1]->Extent().XMin, c.isMD ? -96.35 : -96.7, 0.01);
  }
}

TEST_F(StormOverlayTest, AreaLabelsAndEmptyCollections) {
  DocumentForm& w = Window();
  auto& snow = *Styles().MDConfig->HeavySnow;
  // With the title off and the time on, the label still begins with the line break that separates
  // the two.
  snow.ShowLabel = false;
  snow.ShowEffectiveTime = true;
  auto md = MakeMD("ID4", MDStormType::HeavySnow);
  // The times print as they are stored, 15:05 as 3:05 PM, with no shift to another time zone.
  md->TimeIssued = Platform::MakeDate(2026, 5, 12, 15, 5);
  md->TimeExpires = Platform::MakeDate(2026, 5, 12, 17, 0);
  w.STM_OnMDUpdate(Collection<MDCollection, MD>({md}));
  EXPECT_EQ(Layer(w, "_MD5")->Shapes()[1]->LabelText(), "\rValid 3:05 PM - 5:00 PM");
  snow.ShowEffectiveTime = false;
  w.STM_OnMDUpdate(Collection<MDCollection, MD>({md}));
  EXPECT_EQ(Layer(w, "_MD5")->Shapes()[1]->LabelText(), "");

  // An unknown outlook type is skipped and the records after it still draw.
  w.STM_OnOutlookUpdate(Collection<OutlookCollection, Outlook>(
      {MakeOutlook("ID1", OutlookStormType::Unknown), MakeOutlook("ID2", OutlookStormType::Slight)}));
  EXPECT_EQ(Layer(w, "_Outlook2")->ShapeCount(), 2);

  // An empty collection still runs the whole pass, and that is what clears the areas drawn before.
  w.STM_OnMDUpdate(std::make_shared<MDCollection>());
  w.STM_OnOutlookUpdate(std::make_shared<OutlookCollection>());
  for (const char* name : {"_MD0", "_MD5", "_MD8", "_Outlook2"}) EXPECT_EQ(Layer(w, name)->ShapeCount(), 0) << name;
  EXPECT_NE(Console().find("Plotting Convective Outlooks on \""), std::string::npos);
}

// Unlike an unknown type, a missing layer ends the pass. The error is written to the console under
// the name of the handler and does not reach the caller, and the second discussion is not drawn
// although its own layer exists.
TEST_F(StormOverlayTest, AMissingLayerEndsThePassWithItsSource) {
  DocumentForm& w = Window();
  w.GIS->Delete("_MD3");
  w.STM_OnMDUpdate(Collection<MDCollection, MD>({MakeMD("ID1", MDStormType::SeverePotential), MakeMD("ID2", MDStormType::HeavyRain)}));
  EXPECT_NE(Console().find("DocumentForm:OnMDUpdate"), std::string::npos);
  EXPECT_EQ(Layer(w, "_MD4")->ShapeCount(), 0);
}

// The four records cover an unknown type that is skipped, an unfilled area, a filled white one
// with its speed, and one whose speed and direction are switched on but unknown.
TEST_F(StormOverlayTest, WarningAndWatchStyles) {
  DocumentForm& w = Window();
  auto& tor = *Styles().WarningConfig->Tornado;
  tor.Color = 0x808080;
  tor.Transparency = 0;
  tor.BorderWidth = 2;
  auto& svr = *Styles().WarningConfig->Severe;
  svr.Color = 0xFFFFFF;
  svr.Transparency = 40;
  // The largest 16-bit value. Two more for the casing makes 32769, so the sum has to be formed in
  // a wider type.
  svr.BorderWidth = 32767;  // the casing's width still fits
  svr.ShowLabel = false;
  svr.ShowSpeed = true;
  auto& ff = *Styles().WarningConfig->FlashFlood;
  ff.ShowDirection = ff.ShowSpeed = true;
  w.STM_OnWarningUpdate(Collection<WarningCollection, Warning>(
      {MakeWarning("ID0", StormType::Unknown), MakeWarning("ID1", StormType::Tornado),
       MakeWarning("ID2", StormType::Severe, 35, 270), MakeWarning("ID3", StormType::FlashFlood)}));

  auto t = Layer(w, "_Warning1");
  ASSERT_EQ(t->ShapeCount(), 2);
  EXPECT_EQ(t->Params().Transparency, 75);
  EXPECT_EQ(t->Shapes()[1]->EffectiveParams().Area.Pattern, 2);
  EXPECT_EQ(t->Shapes()[1]->EffectiveParams().Area.OutlineColor, 0x808080);
  EXPECT_EQ(t->Shapes()[0]->EffectiveParams().Area.OutlineWidth, -4);
  EXPECT_EQ(t->Shapes()[1]->EffectiveParams().Area.OutlineWidth, -2);
  EXPECT_NE(t->Shapes()[1]->EffectiveParams().Labels.FontColor, 1);

  auto s = Layer(w, "_Warning2");
  ASSERT_EQ(s->ShapeCount(), 2);
  EXPECT_EQ(s->Params().Transparency, 40);
  const auto& area = s->Shapes()[1]->EffectiveParams();
  EXPECT_EQ(area.Area.Pattern, 1);
  EXPECT_EQ(area.Area.OutlineColor, Util::DarkenColor(0xFFFFFF, 0.1));
  EXPECT_EQ(area.Labels.FontColor, 1);
  // White darkened by 0.2 has a lightness of 0.8. Only the label's backing colour changes this
  // way; its font is set to 1.
  EXPECT_NEAR(Util::GetColorLightness(area.Labels.Color), 0.8, 0.01);
  EXPECT_EQ(s->Shapes()[0]->EffectiveParams().Area.OutlineWidth, -32769);
  // The direction of 270 does not appear, as only the speed was switched on for this style.
  EXPECT_EQ(s->Shapes()[1]->LabelText(), "\rSpeed: 35 MPH");
  EXPECT_EQ(s->Shapes()[0]->GetField("Name"), "Svr Tstm Warning");
  EXPECT_EQ(s->Shapes()[0]->GetField("Type"), "Warning");

  EXPECT_EQ(Layer(w, "_Warning3")->Shapes()[1]->LabelText(), "\rDirection: \rSpeed: ");

  w.STM_OnWarningUpdate(std::make_shared<WarningCollection>());
  for (const char* name : {"_Warning1", "_Warning2", "_Warning3"}) EXPECT_EQ(Layer(w, name)->ShapeCount(), 0);
}

// The text is chosen when the area is drawn, so the update is sent again after the zoom changes.
// At 0.5 the tornado watch loses its title while the severe one keeps it.
TEST_F(StormOverlayTest, TheTornadoWatchLineNeedsANonZeroZoom) {
  DocumentForm& w = Window();
  Styles().WatchConfig->Tornado->ShowLabel = true;
  Styles().WatchConfig->Severe->ShowLabel = true;
  const auto watches = Collection<WatchCollection, Watch>({MakeWatch("ID1", StormType::Tornado), MakeWatch("ID2", StormType::Severe)});
  w.STM_OnWatchUpdate(watches);
  EXPECT_EQ(Layer(w, "_Watch1")->Shapes()[1]->LabelText(), "Tornado Watch");
  w.GIS->SetZoom(0.5);
  w.STM_OnWatchUpdate(watches);
  EXPECT_EQ(Layer(w, "_Watch1")->Shapes()[1]->LabelText(), "");
  EXPECT_EQ(Layer(w, "_Watch2")->Shapes()[1]->LabelText(), "Severe Thunderstorm Watch");
}

// The observation style stored under STObsStyle decides the button's size: 56 by 52 for style 2,
// 22 by 22 for style 0.
TEST_F(StormOverlayTest, ObservationButtonSizes) {
  auto m = std::make_shared<METAR>();
  m->Index = "ID1";
  // An observation keeps its longitude as text, while its latitude is a number.
  m->Longitude = "-95.0";
  m->Latitude = 35;
  h.STM().METARCollection()->Add(m, "ID1");
  std::map<std::string, std::string> stored;
  // Looks in the map at each call, so a value changed between two calls takes effect without a new
  // lookup function. A key that is not there gives the caller's fallback.
  const auto setting = [&](const char* key, const char* fallback) {
    const auto it = stored.find(key);
    return it == stored.end() ? std::string(fallback) : it->second;
  };
  stored["STObsStyle"] = "2";
  auto b = Overlays::HoverButtonFor("METAR", "ID1", h.STM(), setting);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->width, 56);
  EXPECT_EQ(b->height, 52);
  stored["STObsStyle"] = "0";
  b = Overlays::HoverButtonFor("METAR", "ID1", h.STM(), setting);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->width, 22);
  EXPECT_EQ(b->height, 22);
  EXPECT_FALSE(Overlays::HoverButtonFor("METAR", "ID9", h.STM(), setting));  // stale index
  // The same Index exists as an observation, but the type picks the collection and there is no
  // such watch.
  EXPECT_FALSE(Overlays::HoverButtonFor("Watch", "ID1", h.STM(), setting));
}

// The status text comes from the drawn shape, the button from the record in the storm manager.
// That is why the name still appears at the end, when the record is gone, while no button does.
TEST_F(StormOverlayTest, HoverNamesTheElementAndShowsItsButtonOnce) {
  DocumentForm& w = Window();
  auto warnings = Collection<WarningCollection, Warning>({MakeWarning("ID1", StormType::Tornado)});
  h.STM().WarningCollection()->Add(warnings->Item("ID1"), "ID1");
  w.STM_OnWarningUpdate(warnings);
  ShowOnly(w, {"_Warning1"});
  w.HoverStormElement({-95, 35});
  EXPECT_EQ(panels["Status"], "_Warning1 : Tornado Warning");
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0].caption, "Storm Warning");
  EXPECT_EQ(buttons[0].id, "Warning:ID1");
  EXPECT_TRUE(buttons[0].filled);
  // The button sits at the polygon's mean point.
  const QPoint pixel = w.GIS->MapToScreen({-95, 35});
  const auto origin = w.GetWindowScreenOrigin();
  // Button positions are in units of 1/15 pixel, offset by the window's origin on the screen, so a
  // tolerance of 15 is one pixel.
  EXPECT_NEAR(buttons[0].x, 15 * pixel.x() + origin.X, 15);
  // The same point, then the same element elsewhere: no second button.
  w.HoverStormElement({-95, 35});
  w.HoverStormElement({-95.5, 35.5});
  EXPECT_EQ(buttons.size(), 1u);

  // A stale Index: the collection was replaced since the drawing.
  h.STM().WarningCollection()->Remove("ID1");
  // Forgets the last element, so that the next hover counts as new. Otherwise the missing button
  // would only show that the element had not changed.
  w.mHoverName.clear();
  w.HoverStormElement({-95.2, 35.2});
  EXPECT_EQ(buttons.size(), 1u);
  EXPECT_EQ(panels["Status"], "_Warning1 : Tornado Warning");
}

// A click on bare map leaves the path as it is, a click on a shape that is no storm element clears
// the path and its key, and a click on a watch selects it through the storm manager.
TEST_F(StormOverlayTest, ClickSelectsStormElementsOrClearsThePath) {
  DocumentForm& w = Window();
  w.ActivateForm();
  auto path = w.GIS->GetVector("_SAPath");
  ASSERT_TRUE(path);
  // Stands in for a drawn path: one shape and a key that is not empty. The shape lies at (-92,
  // 32), away from all the points clicked later, so it is not hit itself.
  const auto addPathShape = [&] {
    auto s = path->CreateShape(MapKit::XgisShapeTypePoint);
    s->AddPart();
    s->AddPoint({-92, 32});
    w.mSelectedCellKey = "SA:ID7";
  };
  addPathShape();
  ShowOnly(w, {"_SA", "_SAPath", "_Watch2"});
  std::size_t start = Console().size();
  // Console text is searched from the mark taken just before, so lines from earlier steps cannot
  // satisfy the check.
  w.SelectStormElementAt({-99, 39});  // empty map
  EXPECT_NE(Console().find("No object selected.", start), std::string::npos);
  EXPECT_EQ(path->ShapeCount(), 1);

  // A storm-cell shape without Index is no storm element.
  auto sa = w.GIS->GetVector("_SA");
  w.PrepareStormLayer("_SA");
  auto cell = sa->CreateShape(MapKit::XgisShapeTypePoint);
  cell->AddPart();
  cell->AddPoint({-97, 37});
  // The type is set but no Index, so the shape can be located and yet leads to no record.
  cell->SetField("Type", "SA");
  start = Console().size();
  w.SelectStormElementAt({-97, 37});
  EXPECT_NE(Console().find("Selected Object on Layer \"_SA\".", start), std::string::npos);
  EXPECT_EQ(path->ShapeCount(), 0);
  EXPECT_EQ(w.mSelectedCellKey, "");

  // A watch selects through the storm manager.
  auto watches = Collection<WatchCollection, Watch>({MakeWatch("ID1", StormType::Severe)});
  h.STM().WatchCollection()->Add(watches->Item("ID1"), "ID1");
  w.STM_OnWatchUpdate(watches);
  start = Console().size();
  // The middle of the box, where the area on _Watch2 is hit. The selection line that follows also
  // needs the window to be active, as it was made at the start.
  w.SelectStormElementAt({-95, 35});
  EXPECT_NE(Console().find("Selecting object...", start), std::string::npos);
  EXPECT_NE(Console().find("Selected \"Severe Thunderstorm Watch\".", start), std::string::npos);
}

TEST_F(StormOverlayTest, MeasuringStopsTheClickButNotTheHover) {
  DocumentForm& w = Window();
  w.ActivateForm();
  auto warnings = Collection<WarningCollection, Warning>({MakeWarning("ID1", StormType::Tornado)});
  h.STM().WarningCollection()->Add(warnings->Item("ID1"), "ID1");
  w.STM_OnWarningUpdate(warnings);
  ShowOnly(w, {"_Warning1"});
  // The select tool is on and the window active, so a click would normally select. That leaves the
  // measuring flag as the only thing holding it back.
  h.Tool("MapSelect")->trigger();
  w.mMeasuring = true;
  const QPoint at = w.GIS->MapToScreen({-95, 35});
  const std::size_t start = Console().size();
  // Press and release at the same pixel make a click rather than a drag. The handlers take viewer
  // pixels, hence the conversion of the map point above.
  w.GIS_OnMouseDown(0, 0, at.x(), at.y());
  w.GIS_OnMouseUp(0, 0, at.x(), at.y());
  EXPECT_EQ(Console().find("Selecting object...", start), std::string::npos);
  w.GIS_OnMouseMove(0, at.x(), at.y());
  EXPECT_EQ(panels["Status"], "_Warning1 : Tornado Warning");
}

// Reads the saved picture instead of the shapes: the fill inside, the casing just outside the edge
// and the label's white text.
TEST_F(StormOverlayTest, DrawnAreasOnTheMap) {
  DocumentForm& w = Window();
  auto& style = *Styles().WarningConfig->Tornado;
  style.Color = 0x0000FF;  // red
  // At 100 the fill covers the map fully, so the pixel shows the style's own red and not a
  // mixture.
  style.Transparency = 100;
  style.BorderWidth = 3;
  style.ShowLabel = true;
  w.STM_OnWarningUpdate(Collection<WarningCollection, Warning>({MakeWarning("ID1", StormType::Tornado)}));
  w.STM_OnWatchUpdate(std::make_shared<WatchCollection>());
  w.GIS->Get("_Warning1")->SetActive(true);
  const QImage shot = MapWindowHarness::Save(w, "StormAreas");
  const QPoint inside = w.GIS->mapTo(&w, w.GIS->MapToScreen({-95.5, 35.5}));
  const QColor fill = shot.pixelColor(inside);
  EXPECT_GT(fill.red(), 200);
  EXPECT_LT(fill.green(), 60);
  // The black casing shows just outside the coloured outline.
  const QPoint edge = w.GIS->mapTo(&w, w.GIS->MapToScreen({-96, 35.5}));
  // Steps outward from the west edge and keeps the darkest of four pixels, since smoothing may
  // shift the thin black rim by a pixel.
  int darkest = 255;
  for (int dx = 1; dx <= 4; ++dx) darkest = std::min(darkest, shot.pixelColor(edge - QPoint(dx, 0)).lightness());
  EXPECT_LT(darkest, 60) << "casing";
  // The label: white text drawn over the area.
  const QRect box(w.GIS->mapTo(&w, w.GIS->MapToScreen({-96, 36})), w.GIS->mapTo(&w, w.GIS->MapToScreen({-94, 34})));
  // Pure red has a lightness of only 127, so pixels above 240 inside the box belong to the text
  // and not to the fill.
  int white = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      if (shot.pixelColor(x, y).lightness() > 240) ++white;
  EXPECT_GT(white, 20) << "label";
}

// Real product polygons drawn one per window: the fill well inside, the black casing just outside
// the coloured outline, and the label's light text (present only while the label is on).
TEST_F(StormOverlayTest, RealProductAreasOnTheMap) {
  using Draw = std::function<void(DocumentForm&, const std::shared_ptr<CoordinateList>&)>;
  struct Case {
    const char* what;
    const char* file;
    const char* tag;
    std::shared_ptr<NBRConfig::StormElementConfig> style;
    const char* layer;
    std::int32_t color;  // BGR
    bool hatched;        // discussions are hatched, the others solid
    Draw draw;
    int vertices;
    Coordinate first;
  };
  // The four functions below put the ring into a record of their family and send it to the window
  // as an update. The ring replaces the default box, and each case draws twice, with the label and
  // without it.
  const Draw warning = [](DocumentForm& w, const std::shared_ptr<CoordinateList>& ring) {
    auto r = MakeWarning("ID1", StormType::Tornado);
    r->CoordinateCollection = ring;
    w.STM_OnWarningUpdate(Collection<WarningCollection, Warning>({r}));
  };
  const Draw watch = [](DocumentForm& w, const std::shared_ptr<CoordinateList>& ring) {
    auto r = MakeWatch("ID1", StormType::Severe);
    r->CoordinateCollection = ring;
    w.STM_OnWatchUpdate(Collection<WatchCollection, Watch>({r}));
  };
  const Draw md = [](DocumentForm& w, const std::shared_ptr<CoordinateList>& ring) {
    auto r = MakeMD("ID1", MDStormType::SevereWatch);
    r->CoordinateCollection = ring;
    w.STM_OnMDUpdate(Collection<MDCollection, MD>({r}));
  };
  const Draw outlook = [](DocumentForm& w, const std::shared_ptr<CoordinateList>& ring) {
    auto r = MakeOutlook("ID1", OutlookStormType::Slight);
    r->CoordinateCollection = ring;
    w.STM_OnOutlookUpdate(Collection<OutlookCollection, Outlook>({r}));
  };
  // The colours are in BGR order: 0x0080FF is red 255, green 128, blue 0. The vertex counts leave
  // out the closing repeat of the first vertex.
  const Case cases[] = {
      {"tornado warning", "TORFWD_0.txt", "LAT...LON", Styles().WarningConfig->Tornado, "_Warning1", 0x0000FF, false, warning, 3, {-95.57, 32.96}},
      {"watch box", "SAW3.txt", "LAT...LON", Styles().WatchConfig->Severe, "_Watch2", 0xFF0000, false, watch, 4, {-102.52, 42.97}},
      {"discussion", "SWOMCD.txt", "LAT...LON", Styles().MDConfig->SevereWatch, "_MD2", 0x00B000, true, md, 7, {-87.86, 44.73}},
      {"day-1 slight risk", "PTSDY1_bigenh.txt", "SLGT", Styles().OutlookConfig->SlightRisk, "_Outlook2", 0x0080FF, false, outlook, 23, {-105.52, 42.29}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto ring = ProductPolygon(c.file, c.tag);
    // Stops the test on a wrong count, an unread file included, before the first vertex is taken.
    // Item counts from 1.
    ASSERT_EQ(ring->Count(), c.vertices);
    EXPECT_NEAR(ring->Item(1)->Longitude, c.first.Longitude, 1e-9);
    EXPECT_NEAR(ring->Item(1)->Latitude, c.first.Latitude, 1e-9);
    c.style->Color = c.color;
    // With a full fill the pixels can be compared with the style's colour directly, whatever the
    // map shows beneath.
    c.style->Transparency = 100;
    c.style->BorderWidth = 3;
    c.style->ShowLabel = true;
    c.style->ShowEffectiveTime = false;

    DocumentForm& w = Window();
    // All four families are emptied first, so the case's own area is the only storm area in the
    // picture.
    w.STM_OnWarningUpdate(std::make_shared<WarningCollection>());
    w.STM_OnWatchUpdate(std::make_shared<WatchCollection>());
    w.STM_OnMDUpdate(std::make_shared<MDCollection>());
    w.STM_OnOutlookUpdate(std::make_shared<OutlookCollection>());
    // The bounds start inside out, so the first vertex sets all four.
    double x0 = 180, x1 = -180, y0 = 90, y1 = -90;
    for (const auto& v : *ring) {
      x0 = std::min(x0, v->Longitude), x1 = std::max(x1, v->Longitude);
      y0 = std::min(y0, v->Latitude), y1 = std::max(y1, v->Latitude);
    }
    // A polygon 4 degrees wide and 2 high gets 0.25 * 4 + 0.8 = 1.8 degrees on each side. The
    // fixed 0.8 alone is more than the 0.7 by which an outlook's ring is grown.
    const double pad = 0.25 * std::max(x1 - x0, y1 - y0) + 0.8;  // room for the grown ring and its casing
    w.GIS->SetVisibleExtent(MapKit::Extent::Of(x0 - pad, y0 - pad, x1 + pad, y1 + pad));
    c.draw(w, ring);
    w.GIS->Get(c.layer)->SetActive(true);
    w.GIS->Get("Image1")->SetActive(false);  // outlooks lie beneath the map picture
    const QImage shot = MapWindowHarness::Save(w, std::string("StormArea_") + c.layer);

    QPolygonF outline;
    // The points are carried on from the viewer to the window, because the saved picture shows the
    // whole window and its pixels count from the window's corner.
    for (const auto& v : *ring) outline << QPointF(w.GIS->mapTo(&w, w.GIS->MapToScreen({v->Longitude, v->Latitude})));
    const QColor want = QColor(c.color & 0xFF, (c.color >> 8) & 0xFF, (c.color >> 16) & 0xFF);
    const auto near = [&](QPoint p, double shade) {
      const QColor got = shot.pixelColor(p);
      return std::abs(got.red() - shade * want.red()) < 40 && std::abs(got.green() - shade * want.green()) < 40 &&
             std::abs(got.blue() - shade * want.blue()) < 40;
    };
    const auto isFill = [&](QPoint p) { return near(p, 1); };
    // Read back from the drawn shape and not taken from the case, since a filled area's outline is
    // a darkened form of its colour.
    const std::int32_t rgb = Layer(w, c.layer)->Shapes()[1]->EffectiveParams().Area.OutlineColor;
    const QColor line(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    const auto isOutline = [&](QPoint p) {
      const QColor got = shot.pixelColor(p);
      return std::abs(got.red() - line.red()) < 30 && std::abs(got.green() - line.green()) < 30 &&
             std::abs(got.blue() - line.blue()) < 30;
    };
    // The distance in pixels from a point to the nearest edge of the ring. The point is projected
    // on each edge and t is held within 0 to 1, so beyond an end the corner counts. The floor of
    // 1e-9 avoids a division by zero where two vertices fall on the same pixel.
    const auto edgeDistance = [&](QPointF p) {
      double best = 1e9;
      for (int i = 0; i < outline.size(); ++i) {
        const QPointF a = outline[i], b = outline[(i + 1) % outline.size()], ab = b - a;
        const double t = std::clamp(QPointF::dotProduct(p - a, ab) / std::max(1e-9, QPointF::dotProduct(ab, ab)), 0.0, 1.0);
        const QPointF d = p - (a + t * ab);
        best = std::min(best, std::hypot(d.x(), d.y()));
      }
      return best;
    };

    // The fill: sample the points at least 8 pixels inside the product's own ring.
    int inside = 0, filled = 0;
    const QRectF box = outline.boundingRect();
    for (int y = int(box.top()); y <= int(box.bottom()); y += 3)
      for (int x = int(box.left()); x <= int(box.right()); x += 3)
        if (outline.containsPoint(QPointF(x, y), Qt::OddEvenFill) && edgeDistance(QPointF(x, y)) >= 8) {
          ++inside;
          filled += isFill({x, y});
        }
    // With too few samples the shares tested below would mean little.
    ASSERT_GT(inside, 10);
    if (c.hatched) {
      // A hatch colours only part of the area: of 200 samples, more than 10 and fewer than 100
      // must have the fill colour. A solid fill must reach 160, the rest being left for the label.
      EXPECT_GT(filled, inside / 20) << "fill " << filled << " of " << inside;
      EXPECT_LT(filled, inside / 2) << "fill " << filled << " of " << inside;
    } else {
      EXPECT_GT(filled, inside * 8 / 10) << "fill " << filled << " of " << inside;
    }

    // The casing: outward from each long edge's middle (the discussion and outlook rings are grown
    // beyond the product's own), a black line right after the coloured outline.
    int edges = 0, cased = 0;
    for (int i = 0; i < outline.size(); ++i) {
      const QPointF a = outline[i], b = outline[(i + 1) % outline.size()];
      const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
      // On a short edge the walk outward could run into the outline of a neighbouring edge.
      if (length < 15) continue;
      ++edges;
      // A unit vector at right angles to the edge. Which side it points to depends on the
      // direction in which the product lists its vertices, so it is turned round if a point 3
      // pixels along it lies inside.
      QPointF normal(-(b.y() - a.y()) / length, (b.x() - a.x()) / length);
      const QPointF mid = (a + b) / 2;
      if (outline.containsPoint(mid + 3 * normal, Qt::OddEvenFill)) normal = -normal;
      // Past the coloured outline, the black line (smoothed into its neighbours).
      const auto at = [&](int t) { return (mid + t * normal).toPoint(); };
      // The walk starts 4 pixels inside, so that it crosses the whole outline where the ring was
      // not grown. It first goes on to the outline and then past it, for up to 60 pixels, which
      // leaves room for the grown rings.
      int t = -4;
      while (t < 60 && shot.rect().contains(at(t)) && !isOutline(at(t))) ++t;
      while (t < 60 && shot.rect().contains(at(t)) && isOutline(at(t))) ++t;
      // One of the next three pixels must be clearly darker than the outline, below 80 percent of
      // its value. If the walk ran out or left the picture, the edge counts as having no casing.
      bool dark = false;
      for (int k = t; k < t + 3 && t < 60; ++k)
        dark = dark || (shot.rect().contains(at(k)) && shot.pixelColor(at(k)).value() < 0.8 * line.value());
      cased += dark;
    }
    // Without this a polygon with no long edge would pass the comparison below as zero against
    // zero.
    ASSERT_GT(edges, 1);
    EXPECT_EQ(cased, edges) << "casing";

    // The label: light pixels inside the area that go when the label is turned off.
    c.style->ShowLabel = false;
    // The view and the ring stay the same and only the label goes, so the pixels that differ
    // between the two pictures are those of the text.
    c.draw(w, ring);
    const QImage bare = MapWindowHarness::Save(w, std::string("StormArea_") + c.layer + "_NoLabel");
    // A pixel counts only if it changed and is also at least 40 lighter than the fill. The second
    // condition keeps the text and leaves out its darker backing.
    int label = 0;
    for (int y = int(box.top()); y <= int(box.bottom()); ++y)
      for (int x = int(box.left()); x <= int(box.right()); ++x)
        if (shot.rect().contains(x, y) && outline.containsPoint(QPointF(x, y), Qt::OddEvenFill) &&
            shot.pixel(x, y) != bare.pixel(x, y) && shot.pixelColor(x, y).lightness() > want.lightness() + 40)
          ++label;
    EXPECT_GT(label, 40) << "label";

  }
}

}  // namespace
}  // namespace NBRClient::Testing
