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
    if (characters == kShownCharacters) {
      cut = i;
      break;
    }
    ++characters;
  }
  std::string shown = label.substr(0, cut);
  if (cut < label.size()) shown += "...";
  std::replace(shown.begin(), shown.end(), '|', '/');
  return shown;
}

PositionAge PositionAgeOf(Platform::Date reportDateUtc, Platform::Date utcNow) {
  const auto minutes = Platform::BoundariesCrossed(Platform::DateUnit::Minute, reportDateUtc, utcNow);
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
    const bool home = p->Direction < 0;
    const auto symbol = symbols.Prepare((programFolder / "Symbols" / (home ? "home.cgm" : "mobile.cgm")).string());
    const double rotate = home ? 0 : Math::DegToRad(p->Direction);
    std::vector<std::shared_ptr<MapKit::Shape>> made;

    const auto marked = [&](int color, int size) {
      auto shape = layer->CreatePoint(at);
      auto& marker = shape->Params().Marker;
      marker.Symbol = symbol;
      marker.SymbolRotate = rotate;
      marker.Color = color;
      marker.Size = size;
      made.push_back(shape);
      return shape;
    };
    marked(kWhite, home ? -19 : -25);
    auto& labels = marked(kBlue, home ? -16 : -20)->Params().Labels;
    labels.Value = PositionLabel(p->Label);
    labels.Color = kBlue;
    labels.Font.Name = "Tahoma";
    labels.Font.Size = 8;
    labels.Font.Bold = true;

    if (!p->WebcamURL.empty()) {
      auto webcam = layer->CreatePoint(at);
      auto& params = webcam->Params();
      params.Marker.Size = -8;
      params.Marker.Pattern = MapKit::XbsClear;
      params.Labels.Value = "w";
      params.Labels.Alignment = MapKit::XgisLabelAlignmentCenter;
      params.Labels.Position = MapKit::XgisLabelPositionDownCenter;
      params.Labels.Color = kBlue;
      params.Labels.Font.Name = "Arial";
      params.Labels.Font.Size = 8;
      params.Labels.Font.Bold = false;
      made.push_back(webcam);
    }

    const PositionAge age = PositionAgeOf(p->ReportDate, utcNow);
    if (age != PositionAge::Plain) {
      auto mark = layer->CreatePoint(at);
      auto& marker = mark->Params().Marker;
      marker.Pattern = MapKit::XbsSolid;
      if (age == PositionAge::Fresh) {
        marker.Style = MapKit::XgisMarkerStyleCircle;
        marker.Color = kGreen;
        marker.Size = -6;
      } else {
        marker.OutlineWidth = -1;
        marker.OutlineColor = kWhite;
        marker.Style = MapKit::XgisMarkerStyleDiagCross;
        marker.Color = kDarkRed;
        marker.Size = -8;
      }
      made.push_back(mark);
    }
    for (const auto& shape : made) SetStormFields(*shape, p->Index, "Position", p->Label + "'s Position");
  }
  gis.InvalidateExtent(gis.VisibleExtent());
}

}  // namespace NBRClient::Overlays
