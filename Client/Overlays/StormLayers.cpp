/*
 * Holds the steps the storm overlays share: readying a layer, styling a cased area, building
 * labels and discs, and placing a card. PrepareStormLayer tolerates failures, while StormLayer
 * throws for callers that cannot go on without the layer. PrepareStormLayer comes before
 * SetStormFields, since it creates the fields that the latter fills by name.
 */
#include "StormLayers.h"

#include <cmath>

#include "Error.h"
#include "MapKit/DrawParams.h"
#include "MapKit/Shape.h"
#include "MapKit/Topology.h"
#include "MapKit/VectorLayer.h"
#include "MapKit/Viewer.h"
#include "Util.h"

namespace NBRClient::Overlays {

void PrepareStormLayer(MapKit::Viewer& gis, const std::string& layerName) {
  std::shared_ptr<MapKit::VectorLayer> layer;
  try {
    layer = gis.GetVector(layerName);
  } catch (...) {
  }
  if (!layer) return;
  try {
    layer->RevertAll();
  } catch (...) {
  }
  static const std::pair<const char*, int> fields[] = {{"Index", 10}, {"Type", 35}, {"Name", 35}};
  // Each field has its own try, so one failure does not cost the others; the lookup keeps repeated
  // calls from adding a field twice.
  for (const auto& [name, width] : fields) {
    try {
      if (layer->FindField(name) < 0) layer->AddField(name, MapKit::XgisFieldTypeString, width, 0);
    } catch (...) {
    }
  }
}

std::shared_ptr<MapKit::VectorLayer> StormLayer(MapKit::Viewer& gis, const std::string& layerName) {
  auto layer = gis.GetVector(layerName);
  if (!layer) throw Platform::Error(91, "DocumentForm", "Object variable or With block variable not set (no layer \"" + layerName + "\")");
  return layer;
}

void StyleArea(MapKit::VectorLayer& layer, MapKit::Shape& casing, MapKit::Shape& area,
               const NBRConfig::StormElementConfig& style, const AreaStyleRule& rule) {
  const std::int32_t width = style.BorderWidth;
  // Set before both parameter sets below are taken from the layer, so casing and area start with
  // the same value. A style of 0 or less means no fill and takes the rule's fallback.
  layer.Params().Transparency = style.Transparency <= 0 ? rule.fallbackTransparency : style.Transparency;

  MapKit::DrawParams c = layer.Params();
  c.Area.OutlineColor = 0;
  c.Area.OutlineStyle = MapKit::XpsSolid;
  c.Area.Pattern = MapKit::XbsClear;
  // With a border of 3 the casing is 5 pixels wide, leaving 1 black pixel on each side of the
  // area's outline.
  c.Area.OutlineWidth = -(width + 2);
  casing.SetParams(c);

  MapKit::DrawParams a = layer.Params();
  a.Area.OutlineColor = style.Color;
  a.Area.OutlineStyle = MapKit::XpsSolid;
  a.Area.OutlineWidth = -width;
  a.Area.Color = style.Color;
  if (style.Transparency <= 0) {
    a.Area.Pattern = MapKit::XbsClear;
  } else {
    a.Area.Pattern = rule.fillPattern;
    a.Area.OutlineColor = Util::DarkenColor(style.Color, rule.outlineDarkening);
  }
  a.Labels.Color = Util::DarkenColor(style.Color, 0.2);
  if (Util::GetColorLightness(style.Color) > 0.9) a.Labels.FontColor = 1;
  area.SetParams(a);
}

// Expects the first line to be in the label already; an empty label would begin with a blank line.
void AppendLabelLine(std::string& label, const std::string& line) {
  label += '\r';
  label += line;
}

void SetStormFields(MapKit::Shape& shape, const std::string& index, const std::string& type, const std::string& name) {
  shape.SetField("Index", index);
  shape.SetField("Type", type);
  shape.SetField("Name", name);
}

std::shared_ptr<MapKit::Shape> Disc(const MapKit::Point& center, double radius) {
  MapKit::Shape point(MapKit::XgisShapeTypePolygon);
  point.AddPoint(center);
  return MapKit::Topology::MakeBuffer(point, radius, 9);
}

// The card sits 225 twips left of the element and its bottom edge 150 below, 15 and 10 pixels at
// 15 twips each. With origin (3000, 1500), pixel (100, 200) and gisTop 600, Left is 1500 + 3000 -
// 225 = 4275 and TopBeforeHeight is 600 + 3000 + 1500 + 150 = 5250.
CardPosition PlaceCard(const MapKit::Point& origin, double pixelX, double pixelY, double gisTop, double twipsPerPixelX,
                       double twipsPerPixelY) {
  CardPosition p;
  p.Left = static_cast<std::int32_t>(std::nearbyint(twipsPerPixelX * pixelX + origin.X - 225));
  p.TopBeforeHeight = static_cast<std::int32_t>(std::nearbyint(gisTop + (twipsPerPixelY * pixelY + origin.Y + 150)));
  return p;
}

}  // namespace NBRClient::Overlays
