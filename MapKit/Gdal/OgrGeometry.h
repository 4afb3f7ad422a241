#pragma once
// Shapes as GDAL/OGR geometries, for writing files.
#include <cstdint>
#include <memory>

#include "Shape.h"

class OGRGeometry;

namespace MapKit {

// The shape as OGR reads its well-known binary (ShapeWkb). None for an unknown shape type.
std::unique_ptr<OGRGeometry> ToOgrGeometry(const Shape& shape);

// The number of vertices the geometry holds, in all its parts; 0 for none.
std::uint64_t VertexCount(const OGRGeometry* geometry);

}  // namespace MapKit
