// The alert perimeters on the map: a centre cross and four two-tone range rings for each
// active perimeter in the layer "_SAP", and a new perimeter made at the context menu's point.
// Ranges are statute miles; the rings are great circles of that radius, so they stay true
// on the ground away from the equator.
#include <QAction>

#include <cmath>

#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "Convert.h"
#include "DocumentForm.h"
#include "Error.h"
#include "Math.h"
#include "NotLoadedWholeWords.h"
#include "Prompt.h"
#include "SAPManager.h"
#include "Topology.h"
#include "Util.h"
#include "VectorLayer.h"
#include "Viewer.h"

namespace NBRClient {

namespace {

constexpr std::int32_t kWhite = 16777215;
constexpr std::int32_t kCrossColor = 4259584;
// Points to the quarter circle of a ring.
constexpr int kRingSmoothness = 9;

struct Ring {
  double share;
  std::int32_t color;
  std::int16_t topWidth;
  std::int16_t underWidth;
  bool blackUnder;
};
constexpr Ring kRings[] = {
    {1.0, 65280, 2, 4, true},
    {0.75, 65535, 1, 2, false},
    {0.5, 45567, 1, 2, false},
    {0.25, 11775, 1, 2, false},
};

// The point `distance` degrees of arc due west of the centre on the great circle.
MapKit::Point WestPoint(double latitude, double longitude, double distance) {
  const double lat1 = Math::DegToRad(latitude);
  const double d = Math::DegToRad(distance);
  const double lat2 = std::asin(std::sin(lat1) * std::cos(d));
  const double dLon = std::atan2(-std::sin(d) * std::cos(lat1), std::cos(d) - std::sin(lat1) * std::sin(lat2));
  return {longitude + Math::RadToDeg(dLon), Math::RadToDeg(lat2)};
}

}  // namespace

void DocumentForm::LoadPerimeterLayers() {
  try {
    std::shared_ptr<MapKit::VectorLayer> layer = GIS->GetVector("_SAP");
    if (!layer) {
      if (GIS->Get("_SAP")) Platform::Raise(13, "DocumentForm:LoadPerimeterLayers", "Type mismatch: the layer \"_SAP\" holds no shapes");
      layer = std::make_shared<MapKit::VectorLayer>();
      layer->SetName("_SAP");
      GIS->Add(layer);
    }
    layer->RevertAll();

    MapKit::LabelParams& labels = layer->Params().Labels;
    labels.Pattern = MapKit::XbsClear;
    labels.OutlineWidth = 0;
    labels.Font.Size = 9;
    labels.Font.Bold = true;
    labels.FontColor = kWhite;
    labels.Position = MapKit::XgisLabelPositionDownCenter;
    labels.Width = -10000;
    labels.Height = -10000;
    labels.Alignment = MapKit::XgisLabelAlignmentCenter;
    labels.Color = Util::DarkenColor(kCrossColor, 0.2);
    layer->Params().Transparency = 90;
    layer->SetIncrementalPaint(false);
    layer->SetActive(StoredLayerVisibility("_SAP", true));

    const auto sap = host_.SAP;
    const auto perimeters = sap ? sap->PerimeterCollection() : nullptr;
    if (perimeters) {
      for (const auto& perimeter : *perimeters) {
        if (!perimeter || !perimeter->IsActive) continue;
        const MapKit::Point center{perimeter->Longitude, perimeter->Latitude};
        const double miles = perimeter->Range < 1 ? 10 : perimeter->Range;
        const double r = Util::MilesToDegrees(miles);
        for (const Ring& ring : kRings) {
          const double d = r * ring.share;
          const std::int32_t under = ring.blackUnder ? 0 : Util::DarkenColor(ring.color, 0.15);
          const MapKit::Point west = WestPoint(center.Y, center.X, d);
          AddRingLabel(Util::FormatMiles(Util::DegreesToMiles(d)), kWhite, Util::DarkenColor(ring.color, 0.2), west.Y,
                       west.X, *layer);
          AddRangeRing(center, d, ring.color, under, ring.topWidth, ring.underWidth, *layer);
        }
        auto cross = layer->CreatePoint(center);
        MapKit::DrawParams& p = cross->Params();
        p.Marker.OutlineWidth = 1;
        p.Marker.OutlineColor = 0;
        p.Marker.Color = kCrossColor;
        p.Marker.Size = -14;
        p.Marker.Style = MapKit::XgisMarkerStyleCross;
        p.Labels.Value = perimeter->Label;
      }
    }
  } catch (...) {
    ReportCaught("DocumentForm:LoadPerimeterLayers");
  }
  // A created or switched perimeter shows at once, not at the next pan or zoom.
  try {
    GIS->InvalidateExtent(GIS->VisibleExtent());
  } catch (...) {
  }
}

void DocumentForm::AddRingLabel(const std::string& text, std::int32_t fontColor, std::int32_t labelColor,
                                double latitude, double longitude, MapKit::VectorLayer& layer) {
  auto shape = layer.CreatePoint({longitude, latitude});
  MapKit::DrawParams& p = shape->Params();
  p.Marker.Size = 0;
  p.Labels.Value = text;
  p.Labels.Color = labelColor;
  p.Labels.FontColor = fontColor;
  p.Labels.Font.Size = 8;
  p.Labels.Position = MapKit::XgisLabelPositionMiddleCenter;
}

void DocumentForm::AddRangeRing(const MapKit::Point& center, double radius, std::int32_t ringColor,
                                std::int32_t underColor, std::int16_t topWidth, std::int16_t underWidth,
                                MapKit::VectorLayer& layer) {
  const auto circle = MapKit::Topology::GeodesicCircle(center, radius, kRingSmoothness);
  if (!circle) return;
  const auto add = [&](std::int32_t color, std::int16_t width) {
    auto shape = layer.AddShape(*circle, false);
    MapKit::AreaParams& area = shape->Params().Area;
    area.OutlineColor = color;
    area.OutlineStyle = MapKit::XpsSolid;
    area.Pattern = MapKit::XbsClear;
    area.OutlineWidth = -width;
  };
  add(underColor, underWidth);
  add(ringColor, topWidth);
}

void DocumentForm::cmdGISCreateSAP_Click() {
  if (!bActive()) return;
  try {
    const MapKit::Point point = GIS->ScreenToMap(QPoint(mMenuPointX, mMenuPointY));
    WriteLine("Creating Storm Alert Perimeter at (" + Platform::FromDouble(point.Y) + ", " +
              Platform::FromDouble(point.X) + ")...");
    auto perimeter = std::make_shared<NBRSAP::Perimeter>();
    perimeter->Latitude = point.Y;
    perimeter->Longitude = point.X;
    perimeter->Range = 75;
    const bool ok = host_.EditPerimeter && host_.EditPerimeter(perimeter);
    if (!ok) {
      WriteLine("Perimeter cancelled.");
      WriteLine("");
      return;
    }
    if (!host_.SAP || !host_.SAP->PerimeterCollection())
      Platform::Raise(91, "DocumentForm:GISCreateSAP", "Object variable or With block variable not set");
    host_.SAP->PerimeterCollection()->Add(perimeter);
    const auto config = host_.Config ? host_.Config : ClientContext::Instance().configurationManager;
    if (!config) Platform::Raise(91, "DocumentForm:GISCreateSAP", "Object variable or With block variable not set");
    const auto save = [&] { return host_.SAP->Save(config->PerimeterFile()); };
    // A file that did not load whole is written without the perimeters it kept back only on
    // the user's word, as the perimeter list warns; one withheld is not written at all.
    const auto agreed = [&] {
      if (!host_.SAP->LoadedInPart() || !host_.SAP->KeptAside()) return true;
      const std::string question = PerimetersNotLoaded(host_.SAP->KeptAside(), "are not in use",
                                                       "saving the perimeter made here writes") +
                                   " Save the perimeter file now?";
      return host_.Prompt && host_.Prompt->AskYesNo(this, "Storm Alert Perimeter", QString::fromStdString(question));
    };
    const bool saved = agreed() && SaveToldIn(host_.Prompt, this, "Storm Alert Perimeter", save);
    LoadPerimeterLayers();
    // The perimeter stays for the session; where the file was not written it is in the copy
    // the message named.
    WriteLine(saved ? "Perimeter created." : "Perimeter created for this session; the perimeter file was not saved.");
    WriteLine("");
  } catch (...) {
    ReportCaught("DocumentForm:GISCreateSAP");
  }
}

}  // namespace NBRClient
