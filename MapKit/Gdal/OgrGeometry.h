#pragma once
// Shapes as GDAL/OGR geometries, for writing files and for the geometry operations.
#include <cstdint>
#include <memory>

#include "Shape.h"

class OGRGeometry;

namespace MapKit {

// A point shape with one point becomes a point, other point shapes a multipoint, lines a
// multilinestring and polygons a polygon whose first ring is the outside (later rings are
// holes). Parts too short for their kind are left out. None for an unknown shape type.
std::unique_ptr<OGRGeometry> ToOgrGeometry(const Shape& shape);

// The number of vertices the geometry holds, in all its parts; 0 for none.
std::uint64_t VertexCount(const OGRGeometry* geometry);

}  // namespace MapKit
