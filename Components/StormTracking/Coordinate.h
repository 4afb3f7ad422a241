#pragma once
// One vertex of an area outline, in decimal degrees.
#include "Collection.h"

namespace NBRSTManager {

struct Coordinate {
  double Longitude = 0;  // east positive
  double Latitude = 0;   // north positive
};

// An outline: vertices in feed order, held without keys.
using CoordinateList = Platform::Collection<Coordinate>;

}  // namespace NBRSTManager
