/*
 * Turns warning and watch records into labelled polygons, one map layer per threat type. Both
 * public functions follow the same path: prepare the family's layers, pick the style for each
 * record's type, build the label from that style's switches, hand both to DrawRecord, and repaint
 * once at the end. DrawRecord finds the layer by joining the family name and the type's number, so
 * "_Warning" with type 2 goes to "_Warning2".
 */
#include "WarningWatchAreas.h"

#include <cmath>

#include "ClientContext.h"
#include "MapKit/DrawParams.h"
#include "MapKit/Shape.h"
#include "MapKit/VectorLayer.h"
#include "MapKit/Viewer.h"
#include "StormLayers.h"
#include "Util.h"
#include "Warning.h"
#include "WarningConfig.h"
#include "Watch.h"
#include "WatchConfig.h"

namespace NBRClient::Overlays {
namespace {

using NBRSTManager::StormType;

// Serves both families, since each config has the same three members. The pointer is borrowed from
// the config, which must outlive its use; it is null for other types and where the member itself
// is empty.
template <typename Config>
const NBRConfig::StormElementConfig* StyleOf(const Config& styles, StormType type) {
  switch (type) {
    case StormType::Tornado: return styles.Tornado.get();
    case StormType::Severe: return styles.Severe.get();
    case StormType::FlashFlood: return styles.FlashFlood.get();
    default: return nullptr;
  }
}

std::shared_ptr<MapKit::Shape> Polygon(MapKit::VectorLayer& layer, const NBRSTManager::CoordinateList& vertices) {
  auto shape = layer.CreateShape(MapKit::XgisShapeTypePolygon);
  // The points are added between Lock and Unlock, after a part has been opened for them; longitude
  // is X and latitude Y.
  shape->Lock(1);
  shape->AddPart();
  for (const auto& c : vertices) shape->AddPoint(MapKit::Point{c->Longitude, c->Latitude});
  shape->Unlock();
  return shape;
}

// One record: casing, area, style, label, fields. False when the type has no layer.
template <typename Record>
bool DrawRecord(MapKit::Viewer& gis, const std::string& family, int type, const NBRConfig::StormElementConfig* style,
                const Record& record, const std::string& kind, const std::string& name, const std::string& label) {
  if (!style) return false;
  auto layer = StormLayer(gis, family + std::to_string(type));
  // The casing goes in before the area so that it lies beneath it.
  auto casing = Polygon(*layer, *record.CoordinateCollection);
  SetStormFields(*casing, record.Index, kind, name);
  auto area = layer->AddShape(*casing, true);  // the same polygon and fields, held once
  StyleArea(*layer, *casing, *area, *style, AreaStyleRule{75, MapKit::XbsSolid, 0.1});
  area->SetLabel(label);
  return true;
}

}  // namespace

void DrawWarnings(MapKit::Viewer& gis, const std::string& mapTitle, const NBRConfig::WarningConfig& styles,
                  const NBRSTManager::WarningCollection& WC) {
  WriteLine("Plotting Warnings on \"" + mapTitle + "\"...");
  // All three layers are prepared before the first record, so a type with no record left ends up
  // empty instead of keeping old polygons.
  for (const char* name : {"_Warning1", "_Warning2", "_Warning3"}) PrepareStormLayer(gis, name);
  for (const auto& w : WC) {
    const auto* style = StyleOf(styles, w->WarningType);
    if (!style) continue;  // an unknown type has no layer; the records after it still draw
    std::string label;
    if (style->ShowLabel) label = w->WarningTypeString();
    // A negative direction or speed counts as unknown: its line stays in the label with nothing
    // after the colon.
    if (style->ShowDirection) AppendLabelLine(label, "Direction: " + (w->Direction < 0 ? std::string() : Util::FormatDirection(w->Direction)));
    if (style->ShowSpeed) AppendLabelLine(label, "Speed: " + (w->Speed < 0 ? std::string() : Util::FormatMph(w->Speed)));
    if (style->ShowTimeExpires) AppendLabelLine(label, "Until " + Util::FormatLocalTime(w->TimeExpires));
    DrawRecord(gis, "_Warning", static_cast<int>(w->WarningType), style, *w, "Warning", w->WarningTypeString(), label);
  }
  gis.InvalidateExtent(gis.VisibleExtent());
}

void DrawWatches(MapKit::Viewer& gis, const std::string& mapTitle, const NBRConfig::WatchConfig& styles,
                 const NBRSTManager::WatchCollection& WC) {
  WriteLine("Plotting Watches on \"" + mapTitle + "\"...");
  for (const char* name : {"_Watch1", "_Watch2", "_Watch3"}) PrepareStormLayer(gis, name);
  for (const auto& w : WC) {
    const auto* style = StyleOf(styles, w->WatchType);
    if (!style) continue;
    // In its default mode nearbyint rounds halves to even, so a zoom of 0.5 still counts as 0,
    // while 0.6 counts as 1.
    std::string label;
    // A tornado watch loses its type line when zoomed out to a whole-number zoom of 0.
    if (style->ShowLabel && (w->WatchType != StormType::Tornado || std::nearbyint(gis.Zoom()) != 0))
      label = w->WatchTypeString();
    if (style->ShowEffectiveTime)
      AppendLabelLine(label, "Valid " + Util::FormatLocalDateTime(w->TimeIssued) + " - " + Util::FormatLocalDateTime(w->TimeExpires));
    DrawRecord(gis, "_Watch", static_cast<int>(w->WatchType), style, *w, "Watch", w->WatchTypeString(), label);
  }
  gis.InvalidateExtent(gis.VisibleExtent());
}

}  // namespace NBRClient::Overlays
