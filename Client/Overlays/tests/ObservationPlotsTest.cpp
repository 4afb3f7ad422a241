// Observation station plots in a map window: thinning, the station model's symbols and
// labels, the flight category colours, the pictures, the wind arrows, bad settings, the
// selection messages, and pictures of the four styles from the real METAR collective.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>

#include "AppConfig.h"
#include "ConfigurationManager.h"
#include "Convert.h"
#include "METAR.h"
#include "METARConfig.h"
#include "MapKit/Shape.h"
#include "MapKit/Symbol.h"
#include "MapKit/VectorLayer.h"
#include "MapKit/Viewer.h"
#include "MapWindowHarness.h"
#include "Math.h"
#include "ObsSettings.h"
#include "Overlays/ObservationPlots.h"
#include "StormTrackingManager.h"

namespace NBRClient::Testing {
namespace {

using namespace NBRSTManager;
using Overlays::FlightCategory;

// A station in the middle of the test view, with every value set.
std::shared_ptr<METAR> Station(const std::string& index, double lon = -95, double lat = 35,
                               const std::function<void(METAR&)>& edit = {}) {
  // The defaults give a small, known plot: no weather, no pressure change and a ceiling of 0.
  // `edit` runs last, so it can override any value set here, and an empty one is skipped.
  auto m = std::make_shared<METAR>();
  m->Index = index;
  m->Station = "k" + index;
  m->State = "OK";
  m->Longitude = Platform::FromDouble(lon);
  m->Latitude = lat;
  m->Sky = SkyType::Scattered;
  m->Weather = WeatherType::NoneReported;
  m->WindSpeed = 10;
  m->WindDirection = 200;
  m->Temperature = 72;
  m->Dewpoint = 55;
  m->Pressure = 1012.5;
  m->PressureChange = 0;
  m->Visibility = 10;
  m->Ceiling = 0;
  if (edit) edit(*m);
  return m;
}

// Stations are added in the order given, which the thinning test relies on: the earlier one wins.
// The index is the key, so give each station its own.
std::shared_ptr<METARCollection> Stations(const std::vector<std::shared_ptr<METAR>>& records) {
  auto c = std::make_shared<METARCollection>();
  for (const auto& r : records) c->Add(r, r->Index);
  return c;
}

// Replaces the table rather than adding to it. Thresholds are listed in ascending order, and a
// value takes the colour of the last one it reaches: with 70 and 85 in the temperature table, 72
// gets the colour of 70, 65280. The cast narrows each threshold to 16 bits.
void AddLevels(NBRConfig::ColorLevelCollection& levels, std::initializer_list<std::pair<int, int>> table) {
  levels.Clear();
  for (const auto& [value, color] : table) {
    auto level = std::make_shared<NBRConfig::ColorLevel>();
    level->Value = static_cast<std::int16_t>(value);
    level->Color = color;
    levels.Add(level);
  }
}

bool Has(const std::vector<std::string>& items, const std::string& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

std::string Join(const std::vector<std::string>& items) {
  std::string all;
  for (const auto& i : items) all += "  " + i + "\n";
  return all;
}

// Drives a map window's observation plot and reads the shapes of its layer back as text. Tests
// change settings with Set, hand a feed to STM_OnMETARUpdate and check what Describe returns.
// googletest builds a new fixture, and with it a new harness, for each test.
class ObservationPlotsTest : public ::testing::Test {
 protected:
  ObservationPlotsTest() {
    auto& m = Switches();
    m.ShowSky = m.ShowWind = m.ShowLabel = m.ShowPressure = m.ShowTemp = m.ShowDew = m.ShowWeather =
        m.ShowPressureRise = true;
    AddLevels(*m.TempColorCollection, {{-20, 16711935}, {32, 16711680}, {50, 16776960}, {70, 65280}, {85, 65535}, {95, 255}});
    AddLevels(*m.DewColorCollection, {{0, 2763429}, {50, 65280}, {60, 65535}, {65, 33023}, {70, 255}});
    AddLevels(*m.WindColorCollection, {{0, 65280}, {25, 65535}, {35, 33023}, {50, 255}});
  }

  // The default view is 10 by 10 degrees with the default station at its centre. The repaint timer
  // is stopped and its flag cleared so that the test itself decides when to plot.
  DocumentForm& Window(QSize size = {400, 425}, MapKit::Extent view = MapKit::Extent::Of(-100, 30, -90, 40)) {
    DocumentForm& w = h.Open("DemoPlains", size);
    w.GIS->SetVisibleExtent(view);
    w.RepaintTimer->stop();
    w.mRepaintPending = false;
    w.GIS->Get("_METAR")->SetActive(true);
    return w;
  }
  NBRConfig::METARConfig& Switches() { return *h.Config().STConfig->METARConfig; }
  void Set(const char* key, const std::string& value) { h.Settings().Set("Nimbrel 2.5", "StormTracking", key, value); }

  // Every shape of the layer, described with its offset in pixels from `station` (east and
  // north positive): symbols as "<symbol> <size> c<colour> r<degrees> @dx,dy", labels as
  // "'<text>' p<position> a<alignment> f<font colour> b<box colour> <font> @dx,dy".
  static std::vector<std::string> Describe(DocumentForm& w, const MapKit::Point& station, const std::string& index = "") {
    std::vector<std::string> items;
    // Offsets are degrees times zoom, rounded to whole pixels: at a zoom of 40, a shape 0.2
    // degrees west of the station gives -8.
    const double zoom = w.GIS->Zoom();
    for (const auto& shape : w.GIS->GetVector("_METAR")->Shapes()) {
      if (!index.empty() && shape->GetField("Index") != index) continue;
      const auto p = shape->GetPoint(0, 0);
      std::ostringstream at;
      at << " @" << std::lround((p.X - station.X) * zoom) << "," << std::lround((p.Y - station.Y) * zoom);
      const auto& params = shape->EffectiveParams();
      std::ostringstream out;
      // A marker size of 0 tells a shape that carries only a label from one that shows a symbol.
      if (params.Marker.Size == 0) {
        const auto& l = params.Labels;
        out << "'" << l.Value << "' p" << l.Position << " a" << l.Alignment << " f" << l.FontColor << " b" << l.Color
            << " " << l.Font.Name << ";" << l.Font.Size << ";" << l.Font.Bold << ";" << l.Font.Italic << at.str();
      } else {
        // The rotation is held in radians and written in degrees; a marker without a symbol is
        // written as "none".
        const auto& m = params.Marker;
        out << (m.Symbol ? m.Symbol->Name() : "none") << " " << m.Size << " c" << m.Color << " r"
            << std::lround(m.SymbolRotate * 180 / Math::kPi) << at.str();
      }
      items.push_back(out.str());
    }
    return items;
  }

  // Sends a single station through the window's own update handler. Each update replaces the
  // earlier plot, so calls can follow one another without mixing.
  std::vector<std::string> PlotOne(DocumentForm& w, const std::function<void(METAR&)>& edit) {
    w.STM_OnMETARUpdate(Stations({Station("ID1", -95, 35, edit)}));
    return Describe(w, {-95, 35});
  }

  std::string Console() const { return h.ConsoleText(); }
  // The console's lines from a position on, as written.
  std::vector<std::string> LinesFrom(std::size_t start) const {
    // A line starts after a line break, so text before the first break is not returned and a break
    // at the very end gives an empty last line. One leading space is dropped: "\r\n a\r\n" gives
    // "a" and "".
    std::vector<std::string> lines;
    const std::string text = Console().substr(start);
    std::size_t at = 0;
    while ((at = text.find("\r\n", at)) != std::string::npos) {
      at += 2;
      const std::size_t end = text.find("\r\n", at);
      std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (!line.empty() && line.front() == ' ') line.erase(0, 1);
      lines.push_back(line);
    }
    return lines;
  }

  MapWindowHarness h;
};

// With a spacing of 20 pixels, a station 12 pixels from an earlier one is dropped whole; at three
// times the zoom the same two lie 36 pixels apart and both are drawn.
TEST_F(ObservationPlotsTest, ThinningKeepsTheEarlierStationUntilZoomedIn) {
  DocumentForm& w = Window();
  Set("STObsSymbolSpacing", "20");
  const double zoom = w.GIS->Zoom();
  const double apart = 12 / zoom;  // 12 pixels east of the first
  const auto feed = Stations({Station("ID1"), Station("ID2", -95 + apart, 35)});
  w.STM_OnMETARUpdate(feed);
  const auto layer = w.GIS->GetVector("_METAR");
  // Without this check the loop below would also pass on an empty layer.
  ASSERT_GT(layer->ShapeCount(), 0);
  for (const auto& s : layer->Shapes()) EXPECT_EQ(s->GetField("Index"), "ID1");

  w.GIS->SetZoom(zoom * 3);  // now 36 pixels apart
  w.STM_OnMETARUpdate(feed);
  std::set<std::string> plotted;
  for (const auto& s : layer->Shapes()) plotted.insert(s->GetField("Index"));
  EXPECT_EQ(plotted, (std::set<std::string>{"ID1", "ID2"}));

  // A label's anchor blocks a later station as the symbol does: the temperature label sits
  // 8 pixels west and 10 north (N 40), 12.8 pixels from the station itself.
  Set("STObsSymbolSpacing", "5");
  // The zoom is read again because it has changed. ID3 is placed exactly on the anchor of ID1's
  // temperature label: further from the station than the 5 pixel spacing, but 0 pixels from the
  // label.
  const double z = w.GIS->Zoom();
  w.STM_OnMETARUpdate(Stations({Station("ID1"), Station("ID3", -95 - 8 / z, 35 + 10 / z)}));
  for (const auto& s : layer->Shapes()) EXPECT_EQ(s->GetField("Index"), "ID1");
}

// Checks the station model item by item. The barb is turned by the wind direction less 180
// degrees, so 200 gives r20, and the label boxes of 72 and 55 degrees take the colours of the
// levels 70 and 50, both 65280.
TEST_F(ObservationPlotsTest, StationModelValues) {
  DocumentForm& w = Window();
  // Fresh settings: size 40 (offset step 8), no shadow, white symbols, fonts Arial 8.
  const auto plain = PlotOne(w, {});
  const std::string font = " Arial;8;0;0";
  for (const std::string& item : std::vector<std::string>{"metar_sky_sct -40 c16777215 r0 @0,0", "metar_barb_10 -40 c16777215 r20 @0,0",
        "'KID1' p32 a2 f16777215 b0" + font + " @8,-10", "'1012.5 MB' p32 a2 f16777215 b13107200" + font + " @8,10",
        "'72' p8 a2 f16777215 b65280" + font + " @-8,10", "'55' p8 a2 f16777215 b65280" + font + " @-8,-10"})
    EXPECT_TRUE(Has(plain, item)) << item << "\n" << Join(plain);
  // The six are sky, barb, station name, pressure, temperature and dew point. Weather and tendency
  // add nothing here, because no weather is reported and the pressure change is 0.
  EXPECT_EQ(plain.size(), 6u) << Join(plain);

  struct Case {
    const char* what;
    std::function<void(METAR&)> edit;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // Entries in `present` must match a whole description; entries in `absent` are fragments that no
  // item may contain. Direction -1 is turned like a real one: -1 - 180 = -181, which is 179. The
  // wave label shares its anchor with the station name and differs in its position code, 128
  // against 32.
  const std::vector<Case> cases = {
      {"temperature 0 has no label", [](METAR& m) { m.Temperature = 0; }, {}, {"'0' p8"}},
      {"dew point 0 has no label", [](METAR& m) { m.Dewpoint = 0; }, {}, {"'0' p8"}},
      {"pressure -1 keeps an empty label", [](METAR& m) { m.Pressure = -1; }, {"'' p32 a2 f16777215 b13107200" + font + " @8,10"}, {}},
      {"wind -1 draws no barb", [](METAR& m) { m.WindSpeed = -1; }, {}, {"metar_barb"}},
      {"direction -1 turns the barb 179 degrees", [](METAR& m) { m.WindDirection = -1; }, {"metar_barb_10 -40 c16777215 r179 @0,0"}, {}},
      {"calm draws the calm barb", [](METAR& m) { m.WindSpeed = 0; }, {"metar_barb_0 -40 c16777215 r20 @0,0"}, {}},
      {"48 knots is the flag", [](METAR& m) { m.WindSpeed = 48; }, {"metar_barb_50 -40 c16777215 r20 @0,0"}, {}},
      {"1000 knots draws no barb", [](METAR& m) { m.WindSpeed = 1000; }, {}, {"metar_barb"}},
      {"weather 100 draws no weather symbol", [](METAR& m) { m.Weather = WeatherType::Other; }, {}, {"metar_weather"}},
      {"weather 4 is smoke", [](METAR& m) { m.Weather = WeatherType::Smoke; }, {"metar_weather_smoke -18 c16777215 r0 @-12,0"}, {}},
      {"rising pressure", [](METAR& m) { m.PressureChange = 0.4; }, {"metar_pres_rising -16 c16777215 r0 @8,0"}, {}},
      {"falling pressure", [](METAR& m) { m.PressureChange = -0.4; }, {"metar_pres_falling -16 c16777215 r0 @8,0"}, {}},
      {"sky not reported", [](METAR& m) { m.Sky = SkyType::NotReported; }, {"metar_sky_nr -40 c16777215 r0 @0,0"}, {}},
      {"a land station shows no waves", [](METAR& m) { m.WaveHeight = 2.5F; }, {}, {" ft'"}},
      {"a buoy shows its waves", [](METAR& m) { m.State = "BB"; m.WaveHeight = 2.5F; }, {"'2.5 ft' p128 a1 f16777215 b0" + font + " @8,-10"}, {}},
      {"a buoy without waves", [](METAR& m) { m.State = "BB"; m.WaveHeight = 0; }, {}, {" ft'"}},
      {"\"bb\" is no buoy", [](METAR& m) { m.State = "bb"; m.WaveHeight = 2.5F; }, {}, {" ft'"}},
  };
  // The switch is on for the whole table, so the land station and the "bb" case go without a wave
  // label because of their state alone.
  Set("STObsWave", "1");
  for (const auto& c : cases) {
    const auto drawn = PlotOne(w, c.edit);
    for (const auto& item : c.present) EXPECT_TRUE(Has(drawn, item)) << c.what << ": " << item << "\n" << Join(drawn);
    for (const auto& part : c.absent)
      for (const auto& item : drawn) EXPECT_EQ(item.find(part), std::string::npos) << c.what << ": " << item;
  }
  // The buoy's wave label follows its switch.
  Set("STObsWave", "0");
  for (const auto& item : PlotOne(w, [](METAR& m) { m.State = "BB"; m.WaveHeight = 2.5F; }))
    EXPECT_EQ(item.find(" ft'"), std::string::npos) << item;
}

// Sizes and offsets follow the symbol size through a step of a fifth of it. At 40 the step is 8:
// weather sits 12 west with size 18, the tendency 8 east with size 16. At 50 the step is 10,
// giving 15 and 22, then 10 and 20. A shadow is moved one pixel east and one south, and the
// weather symbol's shadow is also 2 smaller.
TEST_F(ObservationPlotsTest, ShadowsSizesAndVisibility) {
  DocumentForm& w = Window();
  Set("STObsShadow", "1");
  Set("STObsVis", "1");
  Set("STObsSymbolColor", "255");
  struct Case {
    const char* size;
    std::vector<std::string> expected;
  };
  // Other shapes may be present besides those listed. The visibility label sits half the symbol
  // size to the west, 20 at size 40, on a box in the shadow's grey.
  const std::vector<Case> cases = {
      {"40",
       {"metar_weather_rain_lgt -16 c4210752 r0 @-11,-1", "metar_weather_rain_lgt -18 c255 r0 @-12,0",
        "metar_pres_rising -16 c4210752 r0 @9,-1", "metar_pres_rising -16 c255 r0 @8,0",
        "metar_sky_sct -40 c4210752 r0 @1,-1", "metar_barb_10 -40 c4210752 r20 @1,-1",
        "'0.5mi' p8 a3 f16777215 b4210752 Arial;8;0;0 @-20,0"}},
      {"50", {"metar_weather_rain_lgt -20 c4210752 r0 @-14,-1", "metar_weather_rain_lgt -22 c255 r0 @-15,0",
              "metar_pres_rising -20 c255 r0 @10,0", "metar_sky_sct -50 c255 r0 @0,0"}},
      // A size that is no number draws at the default size.
      {"big", {"metar_weather_rain_lgt -18 c255 r0 @-12,0", "metar_sky_sct -40 c255 r0 @0,0"}},
  };
  for (const auto& c : cases) {
    Set("STObsSymbolSize", c.size);
    const auto drawn = PlotOne(w, [](METAR& m) {
      m.Weather = WeatherType::ContinuousRainLight;
      m.PressureChange = 1;
      m.Visibility = 0.5F;
    });
    for (const auto& item : c.expected) EXPECT_TRUE(Has(drawn, item)) << "size " << c.size << ": " << item << "\n" << Join(drawn);
  }
  // A shadow lies beneath its symbol: it is added first.
  Set("STObsSymbolSize", "40");
  const auto drawn = PlotOne(w, {});
  EXPECT_EQ(drawn[0], "metar_sky_sct -40 c4210752 r0 @1,-1");
  EXPECT_EQ(drawn[1], "metar_sky_sct -40 c255 r0 @0,0");
}

// The worse of ceiling and visibility decides: 10000 ft with 0.75 mi is LIFR, and so is 400 ft
// with 10 mi.
TEST_F(ObservationPlotsTest, FlightCategories) {
  struct Case {
    double ceiling, visibility;
    FlightCategory expected;
  };
  // A 0 counts as no value, so 0 and 0 is VFR, and 999 ft with 0 mi is IFR by the ceiling alone.
  // The edges belong to the better category at the low end: 1000 ft with 3 mi is MVFR, 500 ft with
  // 1 mi is IFR. At the high end 3000 ft and 5 mi are still MVFR.
  const Case cases[] = {
      {0, 0, FlightCategory::VFR},       {3500, 10, FlightCategory::VFR},  {0, 6, FlightCategory::VFR},
      {3000, 10, FlightCategory::MVFR},  {5000, 5, FlightCategory::MVFR},  {1000, 3, FlightCategory::MVFR},
      {400, 10, FlightCategory::LIFR},   {3000, 2, FlightCategory::IFR},   {999, 0, FlightCategory::IFR},
      {500, 1, FlightCategory::IFR},     {400, 0.5, FlightCategory::LIFR}, {0, 0.5, FlightCategory::LIFR},
      {10000, 0.75, FlightCategory::LIFR},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Overlays::FlightCategoryOf(c.ceiling, c.visibility), c.expected) << c.ceiling << " ft, " << c.visibility << " mi";

  // The category colour takes the place of the symbol colour for every symbol; shadows stay grey.
  DocumentForm& w = Window();
  Set("STObsStyle", "1");
  Set("STObsShadow", "1");
  Set("STObsAvIFRColor", "123456");
  // A ceiling of 3000 alone would be MVFR, but 2 miles makes it IFR, so the colour set above must
  // appear.
  const auto drawn = PlotOne(w, [](METAR& m) {
    m.Ceiling = 3000;
    m.Visibility = 2;
    m.Weather = WeatherType::Haze;
    m.PressureChange = -1;
  });
  for (const std::string item :
       {"metar_sky_sct -40 c123456 r0 @0,0", "metar_barb_10 -40 c123456 r20 @0,0", "metar_weather_haze -18 c123456 r0 @-12,0",
        "metar_pres_falling -16 c123456 r0 @8,0", "metar_sky_sct -40 c4210752 r0 @1,-1"})
    EXPECT_TRUE(Has(drawn, item)) << item << "\n" << Join(drawn);
  const auto vfr = PlotOne(w, [](METAR& m) { m.Ceiling = 0; m.Visibility = 0; });
  EXPECT_TRUE(Has(vfr, "metar_sky_sct -40 c" + std::to_string(ObsSettings::kAvVFRColor) + " r0 @0,0")) << Join(vfr);
}

// A weather code with a picture of its own wins over the sky: 19 gives the funnel even with sky 5.
// Codes 0 and 100 fall back to the sky's picture, where a clear sky has a night version. Code 1
// has no picture and does not fall back, so its result is empty.
TEST_F(ObservationPlotsTest, PicturesByWeatherSkyAndDaylight) {
  struct Case {
    int weather, sky;
    bool day;
    const char* expected;
  };
  const Case cases[] = {
      {0, 4, false, "Icons/METAR_GRAPHIC_OVC.BMP"},      {0, 0, false, "Icons/METAR_GRAPHIC_CLR_NGT.BMP"},
      {100, 3, true, "Icons/METAR_GRAPHIC_BKN.BMP"},     {0, 5, true, ""},
      {100, 5, false, ""},                               {19, 5, true, "Icons/METAR_GRAPHIC_FUNNEL.BMP"},
      {1, 0, true, ""},                                  {96, 0, true, "Icons/METAR_GRAPHIC_THUNDER_RAIN.BMP"},
      {53, 2, false, "Icons/METAR_GRAPHIC_RAIN.BMP"},    {99, 2, true, "Icons/METAR_GRAPHIC_THUNDER_HEAVY.BMP"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Overlays::GraphicPicture(c.weather, c.sky, c.day), c.expected) << c.weather << "/" << c.sky << "/" << c.day;

  // In the window: night after sunset, labels in the picture style's own fonts and places.
  DocumentForm& w = Window();
  Set("STObsStyle", "2");
  h.Config().AppConfig->LocalTime = -6;  // the station's own zone, so its day lies within one date
  // 1.0 / 1440 of a day is one minute, so the clock stands just past sunset here and just past
  // sunrise further down, and the two pictures must differ.
  h.Clock().Set(Platform::LocalToUtc(Math::SunSet(35, -95) + 1.0 / 1440));
  auto drawn = PlotOne(w, [](METAR& m) { m.Sky = SkyType::Clear; });
  EXPECT_EQ(drawn[0], "metar_graphic_clr_ngt -40 c8421504 r0 @0,0");
  for (const std::string& item : std::vector<std::string>{"'KID1' p16 a2 f16777215 b0 Arial;9;1;0 @0,26", "'72\xC2\xBA' p8 a1 f16777215 b65280 Arial;19;1;0 @58,12",
                                 "'55\xC2\xBA' p8 a1 f16777215 b65280 Arial;13;1;0 @48,-14",
                                 "'1012.5 MB' p8 a3 f16777215 b13107200 Arial;9;1;1 @-18,12"})
    EXPECT_TRUE(Has(drawn, item)) << item << "\n" << Join(drawn);
  h.Clock().Set(Platform::LocalToUtc(Math::SunRise(35, -95) + 1.0 / 1440));
  drawn = PlotOne(w, [](METAR& m) { m.Sky = SkyType::Clear; });
  EXPECT_EQ(drawn[0], "metar_graphic_clr -40 c8421504 r0 @0,0");
  // A station without a picture is left out whole.
  EXPECT_TRUE(PlotOne(w, [](METAR& m) { m.Sky = SkyType::NotReported; }).empty());
}

// The arrow grows with the wind up to a cap: at size 40, 36 and 999 knots both give 60. Calm, -1
// and 1000 knots give 0, which means no arrow. 1 and 2 knots share one length, while 3 is already
// longer.
TEST_F(ObservationPlotsTest, WindArrows) {
  struct Case {
    int size, knots, length;
  };
  const Case cases[] = {{40, 0, 0}, {40, -1, 0}, {40, 1, 5}, {40, 2, 5}, {40, 3, 12}, {40, 13, 26},
                        {40, 36, 60}, {40, 999, 60}, {40, 1000, 0}, {50, 14, 41}, {20, 1, 2}};
  for (const auto& c : cases) EXPECT_EQ(Overlays::WindVectorLength(c.size, c.knots), c.length) << c.size << "/" << c.knots;

  DocumentForm& w = Window();
  Set("STObsStyle", "3");
  Set("STObsShadow", "1");
  // 30 knots reaches the level 25 but not 35, hence colour 65535; a direction of 90 turns the
  // arrow by 90 - 180 = -90, written as 270.
  auto drawn = PlotOne(w, [](METAR& m) { m.WindSpeed = 30; m.WindDirection = 90; });
  EXPECT_TRUE(Has(drawn, "metar_vector -54 c65535 r270 @0,0")) << Join(drawn);
  EXPECT_TRUE(Has(drawn, "metar_vector -54 c4210752 r270 @1,-1")) << Join(drawn);
  // Calm: no arrow, the labels all the same.
  drawn = PlotOne(w, [](METAR& m) { m.WindSpeed = 0; });
  for (const auto& item : drawn) EXPECT_EQ(item.find("metar_vector"), std::string::npos) << item;
  EXPECT_TRUE(Has(drawn, "'72' p8 a2 f16777215 b65280 Arial;8;0;0 @-8,10")) << Join(drawn);
}

TEST_F(ObservationPlotsTest, BadSettings) {
  DocumentForm& w = Window();
  // A style this program does not know: no station symbol, and the labels, weather and
  // tendency symbols of the station model where the station model puts them.
  const auto edit = [](METAR& m) {
    m.Weather = WeatherType::Smoke;
    m.PressureChange = 1.5;
  };
  Set("STObsStyle", "0");
  // The expected result is style 0 without its sky and barb symbols; it is compared as a whole,
  // order included.
  std::vector<std::string> model;
  for (const std::string& item : PlotOne(w, edit))
    if (item.rfind("metar_sky_", 0) != 0 && item.rfind("metar_barb_", 0) != 0) model.push_back(item);
  ASSERT_TRUE(Has(model, "metar_weather_smoke -18 c16777215 r0 @-12,0")) << Join(model);
  ASSERT_TRUE(Has(model, "metar_pres_rising -16 c16777215 r0 @8,0")) << Join(model);
  for (const char* style : {"7", "-1", "4"}) {
    Set("STObsStyle", style);
    EXPECT_EQ(PlotOne(w, edit), model) << style;
  }
  std::string console = Console();
  EXPECT_EQ(console.find("DocumentForm:OnMETARUpdate"), std::string::npos) << console;

  // A wave switch that is no number ends the pass at the buoy; what was drawn stays.
  Set("STObsStyle", "0");
  Set("STObsWave", "often");
  // ID1 is a land station and is drawn in full, since the wave switch matters only for state BB.
  // ID2 fails while its labels are drawn, when its symbols are already on the layer.
  w.STM_OnMETARUpdate(Stations({Station("ID1", -97, 35), Station("ID2", -93, 35, [](METAR& m) { m.State = "BB"; })}));
  console = Console();
  EXPECT_NE(console.find("DocumentForm:OnMETARUpdate"), std::string::npos) << console;
  std::set<std::string> indexes;
  for (const auto& s : w.GIS->GetVector("_METAR")->Shapes()) indexes.insert(s->GetField("Index"));
  EXPECT_EQ(indexes, (std::set<std::string>{"ID1", "ID2"}));  // the buoy's symbols came before its labels
}

TEST_F(ObservationPlotsTest, EmptyCollectionAndFields) {
  DocumentForm& w = Window();
  PlotOne(w, {});
  const auto layer = w.GIS->GetVector("_METAR");
  for (const auto& s : layer->Shapes()) {
    EXPECT_EQ(s->GetField("Type"), "METAR");
    EXPECT_EQ(s->GetField("Name"), "kID1 Surface Observation");
  }
  // The console length is kept so that the search finds the message of the empty update and not
  // that of the plot before it.
  const std::size_t before = Console().size();
  w.STM_OnMETARUpdate(Stations({}));
  EXPECT_EQ(layer->ShapeCount(), 0);
  EXPECT_NE(Console().find("Plotting Surface Observations on \"Plains\"...", before), std::string::npos);
  // Stations outside the view are not drawn.
  w.STM_OnMETARUpdate(Stations({Station("ID1", -120, 35)}));
  EXPECT_EQ(layer->ShapeCount(), 0);
}

// One selection event is raised while two windows are open. Both share the counter, so a count of
// 1 shows that a single window opened the card.
TEST_F(ObservationPlotsTest, SelectionMessagesAndCard) {
  DocumentForm& a = Window();
  DocumentForm& b = Window();
  b.ActivateForm();
  int cards = 0;
  for (DocumentForm* w : {&a, &b})
    w->host().ShowObsCard = [&](const std::shared_ptr<METAR>&, std::int32_t, std::int32_t) { ++cards; };
  std::size_t start = Console().size();
  h.STM().OnMETARSelected.Raise(Station("ID1"));
  EXPECT_EQ(cards, 1);
  // Texts are compared to the letter. A station in view gives two messages, each followed by an
  // empty line; the one at -120 lies outside the view, gives only the second message and leaves
  // the count at 1.
  EXPECT_EQ(LinesFrom(start), (std::vector<std::string>{"Selected \"kID1\" Surface Obseration.", "",
                                                         "Selected \"kID1 Surface Observation\".", ""}));
  start = Console().size();
  h.STM().OnMETARSelected.Raise(Station("ID2", -120, 35));
  EXPECT_EQ(cards, 1);
  EXPECT_EQ(LinesFrom(start), (std::vector<std::string>{"Selected \"kID2 Surface Observation\".", ""}));
}

// The real collective as a feed, in each style; the pictures are looked at.
TEST_F(ObservationPlotsTest, FourStylesFromTheCollective) {
  h.STM().LoadMETAR(std::string(NBR_TEST_DATA) + "/obs_collective.xml");
  Set("STObsShadow", "1");
  Set("STObsVis", "1");
  Set("STObsSymbolSpacing", "25");
  const char* const names[] = {"ObsStandard", "ObsAviation", "ObsGraphical", "ObsWindVectors"};
  // The loop counter is both the style setting and the index into `names`, so the names must stay
  // in the order of the style numbers.
  for (int style = 0; style < 4; ++style) {
    DocumentForm& w = Window({700, 560}, MapKit::Extent::Of(-100.5, 32.5, -90.5, 45));
    Set("STObsStyle", std::to_string(style));
    Set("STObsSymbolSize", style == 2 ? "46" : "45");
    // The map must be complete before the first picture is taken; otherwise map parts arriving
    // late would count as changes made by the plot.
    MapWindowHarness::WaitForMaps(w);
    const QImage before = w.grab().toImage();
    w.STM_OnMETARUpdate(h.STM().METARCollection());
    std::set<std::string> stations;
    for (const auto& s : w.GIS->GetVector("_METAR")->Shapes()) stations.insert(s->GetField("Name"));
    EXPECT_EQ(stations, (std::set<std::string>{"KSPS Surface Observation", "KALO Surface Observation",
                                               "KEST Surface Observation", "KAMW Surface Observation"}))
        << names[style];
    const QImage shot = MapWindowHarness::Save(w, names[style]);
    // The plot changes the map at Estherville's station.
    const QPoint at = w.GIS->MapToScreen({-94.75, 43.41}) + w.GIS->pos();
    // Compares 13 by 13 pixels around the station, 169 in all, and asks for more than 10 to differ
    // from the picture taken before the plot.
    int changed = 0;
    for (int dx = -6; dx <= 6; ++dx)
      for (int dy = -6; dy <= 6; ++dy) changed += shot.pixel(at + QPoint(dx, dy)) != before.pixel(at + QPoint(dx, dy));
    EXPECT_GT(changed, 10) << names[style];
  }
}

}  // namespace
}  // namespace NBRClient::Testing
