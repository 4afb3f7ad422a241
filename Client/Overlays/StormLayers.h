#pragma once
// What every storm overlay family shares: the three text fields of a storm layer, the
// casing-and-area styling of area products, the label lines and the card placement.
#include <cstdint>
#include <memory>
#include <string>

#include "MapKit/Point.h"
#include "StormElementConfig.h"

namespace MapKit {
class Shape;
class VectorLayer;
class Viewer;
}  // namespace MapKit

namespace NBRClient::Overlays {

// White as the map kit takes colours (0x00BBGGRR).
inline constexpr int kWhite = 0xFFFFFF;

// Empties the named layer and gives it the fields Index, Type and Name. Every failing step
// is skipped quietly; a missing layer changes nothing.
void PrepareStormLayer(MapKit::Viewer& gis, const std::string& layerName);

// The vector layer of that name, or an error (91) when the window has none.
std::shared_ptr<MapKit::VectorLayer> StormLayer(MapKit::Viewer& gis, const std::string& layerName);

// How one family styles its areas beyond the shared rules.
struct AreaStyleRule {
  int fallbackTransparency = 75;  // layer value while the style has no fill
  int fillPattern = 1;            // kit brush when the style fills
  double outlineDarkening = 0.1;  // of the coloured outline when the style fills
};

// Styles the black casing, the coloured area and the layer from a drawing style. The casing
// is two pixels wider than the area's outline (computed in 32 bits: the stored width may be
// the 16-bit maximum). The areas of one style share their drawing sets.
void StyleArea(MapKit::VectorLayer& layer, MapKit::Shape& casing, MapKit::Shape& area,
               const NBRConfig::StormElementConfig& style, const AreaStyleRule& rule);

// Appends a label line after a carriage return (lines are split on CR alone).
void AppendLabelLine(std::string& label, const std::string& line);

// A polygon of the point alone grown into a disc of `radius` degrees (none when the buffer
// gives nothing, as for a radius of 0); it belongs to no layer.
std::shared_ptr<MapKit::Shape> Disc(const MapKit::Point& center, double radius);

// Sets Index, Type and Name on a storm shape.
void SetStormFields(MapKit::Shape& shape, const std::string& index, const std::string& type, const std::string& name);

// Where a floating card goes beside an element, in screen twips: `origin` is the window's
// screen origin (twips), `pixel` the element's viewer pixel, `gisTop` the viewer's top
// within the window (twips).
struct CardPosition {
  std::int32_t Left = 0;
  std::int32_t TopBeforeHeight = 0;  // Top before the card's own height is taken off
  std::int32_t Top(std::int32_t cardHeight) const { return TopBeforeHeight - cardHeight; }
};
CardPosition PlaceCard(const MapKit::Point& origin, double pixelX, double pixelY, double gisTop,
                       double twipsPerPixelX = 15, double twipsPerPixelY = 15);

}  // namespace NBRClient::Overlays
