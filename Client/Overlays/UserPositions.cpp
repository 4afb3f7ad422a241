/*
 * Draws other users' positions as small stacks of point shapes on one map layer. DrawPositions
 * prepares the layer, then walks the collection; for each position inside the map it adds a halo,
 * the coloured symbol with its label and, where they apply, a webcam letter and an age mark.
 * PositionLabel and PositionAgeOf supply the text and the age class and touch no shared state. The
 * shapes are added from the bottom up, so the order of the steps in the loop matters.
 */
#include "UserPositions.h"

#include <algorithm>

#include "ClientContext.h"
#include "MapKit/DrawParams.h"
#include "MapKit/Shape.h"
#include "MapKit/SymbolList.h"
#include "MapKit/Utils.h"
#include "MapKit/VectorLayer.h"
#include "MapKit/Viewer.h"
#include "Math.h"
#include "Components/StormTracking/Position.h"
#include "StormLayers.h"

namespace NBRClient::Overlays {
namespace {

// Colours hold red in the lowest byte, then green, then blue: 17 + 109 * 256 + 185 * 65536 =
// 12152081.
constexpr int kBlue = 12152081;  // RGB(17, 109, 185)
constexpr int kGreen = 65280;
constexpr int kDarkRed = 225;  // RGB(225, 0, 0)
constexpr std::size_t kShownCharacters = 17;

}  // namespace

std::string PositionLabel(const std::string& label) {
  // Count characters by their lead bytes, so a name is never cut inside a character.
  std::size_t characters = 0;
  std::size_t cut = label.size();
  for (std::size_t i = 0; i < label.size(); ++i) {
    if ((static_cast<unsigned char>(label[i]) & 0xC0) == 0x80) continue;
    // The test comes before the count, so the lead byte of the 18th character sets the cut: 17
    // characters stay whole, 18 become 17 and the dots.
    if (characters == kShownCharacters) {
      cut = i;
      break;
    }
    ++characters;
  }
  std::string shown = label.substr(0, cut);
  if (cut < label.size()) shown += "...";
  // Working byte by byte cannot damage a longer UTF-8 character: its bytes are all 0x80 or above.
  std::replace(shown.begin(), shown.end(), '|', '/');
  return shown;
}

PositionAge PositionAgeOf(Platform::Date reportDateUtc, Platform::Date utcNow) {
  const auto minutes = Platform::BoundariesCrossed(Platform::DateUnit::Minute, reportDateUtc, utcNow);
  // 15 and 60 both end up as Plain; a negative count, from a report dated after now, passes this
  // first test.
  if (minutes < 15) return PositionAge::Fresh;
  if (minutes > 60) return PositionAge::Stale;
  return PositionAge::Plain;
}

void DrawPositions(MapKit::Viewer& gis, const std::string& mapTitle, const std::filesystem::path& programFolder,
                   Platform::Date utcNow, const NBRSTManager::PositionCollection& WC) {
  auto layer = gis.GetVector("_PosTrack");
  if (!layer) return;
  PrepareStormLayer(gis, "_PosTrack");
  WriteLine("Plotting Position Tracking on \"" + mapTitle + "\"...");
  MapKit::SymbolList symbols;
  const MapKit::Extent mapExtent = gis.Extent();
  for (const auto& p : WC) {
    const MapKit::Point at{p->Longitude, p->Latitude};
    if (!MapKit::Utils::GisIsPointInsideExtent(at, mapExtent)) continue;
    // A negative direction selects the home symbol; 0 is a heading like any other and leaves the
    // mobile symbol unturned.
    const bool home = p->Direction < 0;
    const auto symbol = symbols.Prepare((programFolder / "Symbols" / (home ? "home.cgm" : "mobile.cgm")).string());
    const double rotate = home ? 0 : Math::DegToRad(p->Direction);
    // Every mark of a position shares the first one's point and fields.
    std::shared_ptr<MapKit::Shape> first;
    // The first call creates the point and its fields, later calls add further shapes from it;
    // `first` is declared inside the loop so that the next position starts anew.
    const auto point = [&] {
      if (first) return layer->AddShape(*first, true);
      first = layer->CreatePoint(at);
      SetStormFields(*first, p->Index, "Position", p->Label + "'s Position");
      return first;
    };

    const auto marked = [&](int color, int size) {
      auto shape = point();
      MapKit::DrawParams params = layer->Params();
      params.Marker.Symbol = symbol;
      params.Marker.SymbolRotate = rotate;
      params.Marker.Color = color;
      params.Marker.Size = size;
      return std::pair{shape, params};
    };
    // The halo is 5 larger than the mobile symbol and 3 larger than the home one, which leaves a
    // white rim.
    const auto [shadow, shadowParams] = marked(kWhite, home ? -19 : -25);
    shadow->SetParams(shadowParams);
    auto [mark, params] = marked(kBlue, home ? -16 : -20);
    params.Labels.Color = kBlue;
    params.Labels.Font.Name = "Tahoma";
    params.Labels.Font.Size = 8;
    params.Labels.Font.Bold = true;
    mark->SetParams(params);
    mark->SetLabel(PositionLabel(p->Label));

    if (!p->WebcamURL.empty()) {
      auto webcam = point();
      MapKit::DrawParams w = layer->Params();
      w.Marker.Size = -8;
      w.Marker.Pattern = MapKit::XbsClear;
      w.Labels.Value = "w";
      w.Labels.Alignment = MapKit::XgisLabelAlignmentCenter;
      w.Labels.Position = MapKit::XgisLabelPositionDownCenter;
      w.Labels.Color = kBlue;
      w.Labels.Font.Name = "Arial";
      w.Labels.Font.Size = 8;
      w.Labels.Font.Bold = false;
      webcam->SetParams(w);
    }

    const PositionAge age = PositionAgeOf(p->ReportDate, utcNow);
    if (age != PositionAge::Plain) {
      auto ageMark = point();
      MapKit::DrawParams m = layer->Params();
      m.Marker.Pattern = MapKit::XbsSolid;
      if (age == PositionAge::Fresh) {
        m.Marker.Style = MapKit::XgisMarkerStyleCircle;
        m.Marker.Color = kGreen;
        m.Marker.Size = -6;
      } else {
        m.Marker.OutlineWidth = -1;
        m.Marker.OutlineColor = kWhite;
        m.Marker.Style = MapKit::XgisMarkerStyleDiagCross;
        m.Marker.Color = kDarkRed;
        m.Marker.Size = -8;
      }
      ageMark->SetParams(m);
    }
  }
  gis.InvalidateExtent(gis.VisibleExtent());
}

}  // namespace NBRClient::Overlays
