/*
 * Draws surface observations as station plots into the layer _METAR. DrawObservations empties the
 * layer, builds a Plotter for the pass, gives it the visible extent and then sends each record
 * through Plot. Plot stores the station's place, colour, record and name in members, which the
 * symbol and label helpers read, so these work only after Plot has set them. Style, size, spacing,
 * shadow and zoom are fixed for the pass, while fonts and some switches are read again for each
 * station. The functions after the class turn values into flight categories, symbol files and
 * lengths without any shared state.
 */
#include "ObservationPlots.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "ClientContext.h"
#include "Convert.h"
#include "Font.h"
#include "METAR.h"
#include "METARConfig.h"
#include "MapKit/DrawParams.h"
#include "MapKit/Shape.h"
#include "MapKit/SymbolList.h"
#include "MapKit/Utils.h"
#include "MapKit/VectorLayer.h"
#include "MapKit/Viewer.h"
#include "Math.h"
#include "ObsSettings.h"
#include "StormLayers.h"
#include "Util.h"
#include "WeatherPictures.h"

namespace NBRClient::Overlays {
namespace {

constexpr int kShadowColor = 4210752;  // RGB(64, 64, 64)
// Blue sits in the highest of the three colour bytes: 200 * 65536 = 13107200.
constexpr int kPressureBox = 13107200;  // RGB(0, 0, 200)
constexpr int kLayerValue = 0;          // keep the layer's label style

int Rounded(double value) { return static_cast<int>(std::nearbyint(value)); }

// Where a label goes relative to its station: positive `ax` is east and positive `ay` north, both
// multiplied by the step and scaled to map units when the label is made.
struct Label {
  double ax, ay;  // anchor in units of the offset step
  int position;
  int alignment;  // kLayerValue keeps the layer's
};

// One kind of label with its two layouts. The common font key applies in all styles; the graphic
// key and its default are read only in style 2.
struct LabelKind {
  const char* fontKey;
  const char* graphicFontKey;
  const char* graphicFontDefault;
  Label small;    // styles 0, 1 and 3
  Label graphic;  // style 2
};

const LabelKind kWaveLabel{"STObsWaveFont", "STObsWaveFontGraphic", ObsSettings::kWaveFontGraphic,
                           {1, -1.25, 128, 1}, {0, -3.5, 16, 2}};
const LabelKind kStationLabel{"STObsStationFont", "STObsStationFontGraphic", ObsSettings::kStationFontGraphic,
                              {1, -1.25, 32, kLayerValue}, {0, 3.3, 16, 2}};
const LabelKind kPressureLabel{"STObsPresFont", "STObsPresFontGraphic", ObsSettings::kPresFontGraphic,
                               {1, 1.25, 32, kLayerValue}, {-2.3, 1.5, 8, 3}};
const LabelKind kTempLabel{"STObsTempFont", "STObsTempFontGraphic", ObsSettings::kTempFontGraphic,
                           {-1, 1.25, 8, kLayerValue}, {7.25, 1.5, 8, 1}};
const LabelKind kVisLabel{"STObsVisFont", "STObsVisFontGraphic", ObsSettings::kVisFontGraphic,
                          {-2.5, 0, 8, 3}, {-2.5, -1.5, 8, 3}};
const LabelKind kDewLabel{"STObsDewFont", "STObsDewFontGraphic", ObsSettings::kDewFontGraphic,
                          {-1, -1.25, 8, kLayerValue}, {6, -1.7, 8, 1}};

// Everything one pass draws with, read once at its start.
class Plotter {
 public:
  Plotter(const ObservationPass& pass, MapKit::VectorLayer& layer) : pass_(pass), layer_(layer) {
    const auto& read = pass.setting;
    style_ = Platform::ToLong(read("STObsStyle", ObsSettings::kStyle));
    symbolColor_ = Platform::ToLong(read("STObsSymbolColor", ObsSettings::kSymbolColor));
    const std::string size = read("STObsSymbolSize", ObsSettings::kSymbolSize);
    // A size that is no number would stop every pass: draw at the default size instead.
    size_ = Platform::IsNumeric(size) ? Platform::ToLong(size) : Platform::ToLong(ObsSettings::kSymbolSize);
    shadow_ = Platform::ToBoolean(read("STObsShadow", ObsSettings::kShadow));
    spacing_ = Platform::ToLong(read("STObsSymbolSpacing", ObsSettings::kSymbolSpacing));
    // The unit of all label and symbol offsets, a fifth of the symbol size in whole pixels: size
    // 46 gives 9.2 and so 9. Changing the size moves the labels along with it.
    step_ = Rounded(size_ * 0.2);
    zoom_ = pass.gis.Zoom();
  }

  // The tests run from cheap to costly, and a station dropped by any of them leaves nothing in the
  // layer. The symbol comes first, because it decides whether the labels are drawn at all.
  void Plot(const NBRSTManager::METAR& m) {
    const auto longitude = m.NumericLongitude();
    if (!longitude) return;  // a station that cannot be placed
    at_ = {*longitude, m.Latitude};
    if (!MapKit::Utils::GisIsPointInsideExtent(at_, visible_)) return;
    color_ = style_ == 1 ? CategoryColor(m) : symbolColor_;
    // Thins out crowded stations. The spacing is in pixels, so it is divided by the zoom: 50
    // pixels at 25 pixels per map unit search 2 map units around. The layer holds what earlier
    // stations of this pass drew, so the first in the collection keeps its place and the order of
    // the records affects which ones show.
    if (layer_.Locate(at_, spacing_ / zoom_)) return;
    // Must be set before the first shape is made, since AddShape reads the record's Index through
    // this pointer.
    record_ = &m;
    name_ = m.Station + " Surface Observation";

    if (!StationSymbol(m)) return;
    const bool graphic = style_ == 2;
    const auto& config = pass_.config;
    // The wave label needs three things at once: a station in "BB", a setting that is a number
    // other than 0, and a height above 0.
    if (m.State == "BB" && Platform::ToDouble(pass_.setting("STObsWave", ObsSettings::kWave)) != 0 && m.WaveHeight > 0)
      AddLabel(kWaveLabel, Platform::FromSingle(m.WaveHeight) + " ft", std::nullopt, std::nullopt);
    if (config.ShowLabel) AddLabel(kStationLabel, Upper(m.Station), std::nullopt, std::nullopt);
    if (config.ShowPressure) AddLabel(kPressureLabel, Util::FormatPressure(m.Pressure), kWhite, kPressureBox);
    const std::string degree = graphic ? "\xC2\xBA" : "";
    if (config.ShowTemp && m.Temperature != 0)
      AddLabel(kTempLabel, std::to_string(m.Temperature) + degree, kWhite,
               Util::GetColorLevel(*config.TempColorCollection, m.Temperature));
    if (Platform::ToBoolean(pass_.setting("STObsVis", ObsSettings::kVisibility)) && m.Visibility > 0)
      AddLabel(kVisLabel, Platform::FromSingle(m.Visibility) + "mi", kWhite, kShadowColor);
    if (config.ShowDew && m.Dewpoint != 0)
      AddLabel(kDewLabel, std::to_string(m.Dewpoint) + degree, kWhite,
               Util::GetColorLevel(*config.DewColorCollection, m.Dewpoint));
    const int code = static_cast<int>(m.Weather);
    if (config.ShowWeather && code != 0) {
      // A code without a symbol gives an empty name and draws nothing. Otherwise the symbol stands
      // 1.5 steps west of the station, with a shadow slightly smaller than itself: size 45 gives
      // 20 for the symbol and 18 for the shadow.
      const std::string file = WeatherSymbolFile(code);
      if (!file.empty())
        AddSymbol(Offset(-1.5 * step_, 0), file, color_, -Rounded(size_ / 2.25), 0, -Rounded(size_ / 2.5));
    }
    if (config.ShowPressureRise && m.PressureChange != 0) {
      // Symbol and shadow have the same size here, 16 for a station size of 40, and stand one step
      // east of the station.
      const int size = -Rounded(size_ / 2.5);
      AddSymbol(Offset(step_, 0), PressureTendencyFile(m.PressureChange), color_, size, 0, size);
    }
  }

  // Must be called before the first Plot, which leaves out every station outside this extent.
  void SetVisible(const MapKit::Extent& e) { visible_ = e; }

 private:
  // The style's symbol at the station; false when the station is left out altogether. A style
  // this program does not know draws no symbol but keeps the station model's labels.
  bool StationSymbol(const NBRSTManager::METAR& m) {
    const auto& config = pass_.config;
    // Wind direction tells where the wind comes from; half a turn makes it the direction it blows
    // to. From 270 degrees becomes 90, or about 1.571 radians.
    const double rotate = Math::DegToRad((m.WindDirection + 180) % 360);
    switch (style_) {
      // Styles 0 and 1 draw the same symbols. They differ only in the colour Plot has chosen: the
      // fixed one for 0, the flight category's for 1.
      case 0:
      case 1: {
        if (config.ShowSky) {
          const std::string file = SkySymbolFile(static_cast<int>(m.Sky));
          if (!file.empty()) AddSymbol(at_, file, color_, -size_, 0, -size_);
        }
        if (config.ShowWind) {
          const std::string file = BarbSymbolFile(m.WindSpeed);
          if (!file.empty()) AddSymbol(at_, file, color_, -size_, rotate, -size_);
        }
        return true;
      }
      case 2: {
        // The minute of sunrise counts as day and that of sunset as night. One local time serves
        // the whole pass, while sunrise and sunset are worked out for each station's own place.
        const bool day = pass_.localNow >= Math::SunRise(m.Latitude, at_.X) && pass_.localNow < Math::SunSet(m.Latitude, at_.X);
        const std::string file = GraphicPicture(static_cast<int>(m.Weather), static_cast<int>(m.Sky), day);
        if (file.empty()) return false;
        // The picture is added directly and not through AddSymbol, so it gets no shadow, tint or
        // rotation.
        auto shape = AddShape(at_);
        auto& marker = shape->Params().Marker;
        marker.Symbol = symbols_.Prepare(Path(file));
        marker.Size = -size_;
        return true;
      }
      case 3: {
        // Calm wind gives length 0 and no arrow, yet the station still counts as drawn and keeps
        // its labels.
        const int length = WindVectorLength(size_, m.WindSpeed);
        if (length > 0)
          AddSymbol(at_, "Symbols/METAR_VECTOR.cgm",
                    Util::GetColorLevel(*config.WindColorCollection, m.WindSpeed), -length, rotate, -length);
        return true;
      }
      default:
        return true;
    }
  }

  std::int32_t CategoryColor(const NBRSTManager::METAR& m) const {
    const auto read = [&](const char* key, int fallback) {
      // The temporary string made for the fallback lives until the end of this statement, so the
      // pointer is valid during the call but must not be kept by the setting function.
      return Platform::ToLong(pass_.setting(key, std::to_string(fallback).c_str()));
    };
    switch (FlightCategoryOf(m.Ceiling, m.Visibility)) {
      case FlightCategory::VFR: return read("STObsAvVFRColor", ObsSettings::kAvVFRColor);
      case FlightCategory::MVFR: return read("STObsAvMVFRColor", ObsSettings::kAvMVFRColor);
      case FlightCategory::IFR: return read("STObsAvIFRColor", ObsSettings::kAvIFRColor);
      default: return read("STObsAvLIFRColor", ObsSettings::kAvLIFRColor);
    }
  }

  // Turns a pixel offset into map units, so that the distance on screen stays the same at any
  // zoom. With a step of 8, a label 1.25 steps south is 10 pixels away, which at 20 pixels per map
  // unit is 0.5.
  MapKit::Point Offset(double a, double b) const { return {at_.X + a / zoom_, at_.Y + b / zoom_}; }

  std::string Path(const std::string& relative) const { return (pass_.programFolder / relative).string(); }

  std::shared_ptr<MapKit::Shape> AddShape(const MapKit::Point& p) {
    auto shape = layer_.CreatePoint(p);
    SetStormFields(*shape, record_->Index, "METAR", name_);
    return shape;
  }

  // A marker symbol with its grey shadow copy beneath it, one pixel east and south.
  void AddSymbol(const MapKit::Point& p, const std::string& file, std::int32_t color, int size, double rotate,
                 int shadowSize) {
    const auto symbol = symbols_.Prepare(Path(file));
    const auto draw = [&](const MapKit::Point& where, std::int32_t c, int s) {
      auto& marker = AddShape(where)->Params().Marker;
      marker.Symbol = symbol;
      marker.Color = c;
      marker.Size = s;
      marker.SymbolRotate = rotate;
    };
    // The shadow has to be added before the symbol; the other way round it would cover it.
    if (shadow_) draw({p.X + 1 / zoom_, p.Y - 1 / zoom_}, kShadowColor, shadowSize);
    draw(p, color, size);
  }

  void AddLabel(const LabelKind& kind, const std::string& text, std::optional<int> fontColor,
                std::optional<int> boxColor) {
    const bool graphic = style_ == 2;
    // The small and the graphic layout place the same label differently, so a change to one
    // LabelKind entry must be looked at in both.
    const Label& place = graphic ? kind.graphic : kind.small;
    Font font;
    font.LoadFont(pass_.setting(kind.fontKey, ObsSettings::kLabelFont));
    if (graphic) font.LoadFont(pass_.setting(kind.graphicFontKey, kind.graphicFontDefault));
    auto shape = AddShape(Offset(place.ax * step_, place.ay * step_));
    auto& params = shape->Params();
    // A marker of size 0 leaves only the text visible at this point.
    params.Marker.Size = 0;
    auto& labels = params.Labels;
    labels.Value = text;
    labels.Position = place.position;
    // Settings passed as none, and an alignment of kLayerValue, are left untouched so that the
    // layer's own label style shows through.
    if (place.alignment != kLayerValue) labels.Alignment = place.alignment;
    if (fontColor) labels.FontColor = *fontColor;
    if (boxColor) labels.Color = *boxColor;
    labels.Font.Name = font.FontName;
    labels.Font.Size = font.Size;
    labels.Font.Bold = font.Bold;
    labels.Font.Italic = font.Italics;
    labels.Font.Underline = font.Underline;
  }

  // Changes only the letters a to z. Other bytes, such as those of UTF-8 characters, pass through
  // whatever the locale.
  static std::string Upper(std::string text) {
    for (char& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
  }

  // Pass and layer are borrowed and must outlive the plotter; DrawObservations holds both for the
  // length of the pass.
  const ObservationPass& pass_;
  MapKit::VectorLayer& layer_;
  MapKit::SymbolList symbols_;
  MapKit::Extent visible_;
  std::int32_t style_ = 0;
  std::int32_t symbolColor_ = 0;
  std::int32_t size_ = 0;
  std::int32_t spacing_ = 0;
  bool shadow_ = false;
  int step_ = 0;
  double zoom_ = 1;
  // The station under way.
  const NBRSTManager::METAR* record_ = nullptr;
  MapKit::Point at_;
  std::int32_t color_ = 0;
  std::string name_;
};

}  // namespace

// A ceiling or visibility of 0 or less counts as not reported and cannot lower the category; with
// neither reported the result is VFR. Either value alone is enough: a ceiling of 800 with
// visibility 10 passes the first test but falls under 1000, giving IFR.
FlightCategory FlightCategoryOf(double ceiling, double visibility) {
  const bool hasCeiling = ceiling > 0;
  const bool hasVisibility = visibility > 0;
  const auto below = [&](double feet, double miles) {
    return (hasCeiling && ceiling < feet) || (hasVisibility && visibility < miles);
  };
  // The worst category must be tested first, since a ceiling of 400 also lies below the later
  // limits. The first two tests exclude their limits and the MVFR one includes them: exactly 1000
  // feet is MVFR, and so is exactly 3000.
  if (below(500, 1)) return FlightCategory::LIFR;
  if (below(1000, 3)) return FlightCategory::IFR;
  if ((hasCeiling && ceiling <= 3000) || (hasVisibility && visibility <= 5)) return FlightCategory::MVFR;
  return FlightCategory::VFR;
}

std::string SkySymbolFile(int sky) {
  static const char* const files[] = {"CLR", "FEW", "SCT", "BKN", "OVC", "NR"};
  // Guards the array lookup below; a number outside 0 to 5 draws no sky symbol.
  if (sky < 0 || sky > 5) return "";
  return std::string("Symbols/METAR_SKY_") + files[sky] + ".cgm";
}

std::string BarbSymbolFile(int knots) {
  // Each pair holds the highest speed of its band, and the first match wins, so the list must stay
  // in ascending order. 13 knots passes 2, 7 and 12 and stops at 17, giving the "15" barb. Speeds
  // above 999 find no band and draw none.
  static const std::pair<int, const char*> bands[] = {{0, "0"},   {2, "1"},   {7, "5"},   {12, "10"}, {17, "15"},
                                                      {22, "20"}, {27, "25"}, {37, "30"}, {47, "40"}, {999, "50"}};
  if (knots < 0) return "";
  for (const auto& [highest, name] : bands)
    if (knots <= highest) return std::string("Symbols/METAR_BARB_") + name + ".cgm";
  return "";
}

std::string WeatherSymbolFile(int code) {
  // Codes must match exactly, with no nearest match: 61 and 63 have symbols, 62 gives an empty
  // name.
  static const std::pair<int, const char*> files[] = {
      {4, "SMOKE"},           {5, "HAZE"},          {10, "FOG_LGT"},      {13, "LIGHTNING"},
      {16, "PRECIP_NEAR"},    {17, "THUNDER"},      {18, "SQUALL"},       {45, "FOG"},
      {61, "RAIN_LGT"},       {63, "RAIN_MOD"},     {65, "RAIN_HVY"},     {71, "SNOW_LGT"},
      {73, "SNOW_MOD"},       {75, "SNOW_HVY"},     {80, "SHOWER_RAIN"},  {82, "SHOWER_RAIN_HVY"},
      {89, "SHOWER_HAIL"},    {95, "THUNDER_RAIN"}, {97, "THUNDER_RAIN_HVY"}};
  for (const auto& [c, name] : files)
    if (c == code) return std::string("Symbols/METAR_WEATHER_") + name + ".cgm";
  return "";
}

std::string PressureTendencyFile(double change) {
  // A change of 0 would read as falling, so Plot asks only when the change is not 0.
  return change > 0 ? "Symbols/METAR_PRES_RISING.cgm" : "Symbols/METAR_PRES_FALLING.cgm";
}

std::string GraphicPicture(int weather, int sky, bool day) {
  const std::string file = WeatherPictureFile(weather, sky, day);
  // An empty name stays empty, without the folder in front, because StationSymbol takes it as the
  // sign to leave the station out.
  return file.empty() ? file : "Icons/" + file;
}

int WindVectorLength(int symbolSize, int knots) {
  // Highest speed and arrow length for a symbol size of 40, scaled to the actual size. 10 knots
  // falls in the class up to 13 with length 26; at size 46 that is 46 / 40 * 26 = 29.9, so 30. The
  // order must stay ascending here too.
  static const std::pair<int, int> classes[] = {{2, 5},   {5, 12},  {9, 19},  {13, 26}, {18, 33},
                                                {23, 40}, {28, 47}, {35, 54}, {999, 60}};
  if (knots < 1) return 0;
  for (const auto& [highest, length] : classes)
    if (knots <= highest) return Rounded(symbolSize / 40.0 * length);
  return 0;
}

void DrawObservations(const ObservationPass& pass, const NBRSTManager::METARCollection& WC) {
  MapKit::Viewer& gis = pass.gis;
  auto layer = gis.GetVector("_METAR");
  // A window without the layer is left alone before any setting is read or message written.
  if (!layer) return;
  PrepareStormLayer(gis, "_METAR");
  Plotter plotter(pass, *layer);
  WriteLine("Plotting Surface Observations on \"" + pass.mapTitle + "\"...");
  plotter.SetVisible(gis.VisibleExtent());
  for (const auto& m : WC) plotter.Plot(*m);
  gis.InvalidateExtent(gis.VisibleExtent());
}

}  // namespace NBRClient::Overlays
