#pragma once
// The geographic bounds of a map image, in degrees. Nothing keeps the minimums below the
// maximums: the catalog editor shows whatever was typed.
namespace NBRMap {

struct Georeference {
  double YMax = 0;  // latitude of the top edge
  double YMin = 0;  // latitude of the bottom edge
  double XMax = 0;  // longitude of the right edge
  double XMin = 0;  // longitude of the left edge

  bool operator==(const Georeference&) const = default;
};

}  // namespace NBRMap
