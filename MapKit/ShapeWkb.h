#pragma once
// A shape as well-known binary, the form both GEOS (the geometry operations) and OGR (the
// shapefile writer) read, so that both take a shape the same way.
#include <optional>
#include <vector>

#include "Shape.h"

namespace MapKit {

// Little-endian well-known binary of the shape: a point shape with one point is a point, other
// point shapes a multipoint, lines a multilinestring and polygons a polygon whose first ring is
// the outside (later rings are holes). Parts too short for their kind are left out; rings are
// closed. None for a shape type that has no geometry.
std::optional<std::vector<unsigned char>> ShapeWkb(const Shape& shape);

}  // namespace MapKit
