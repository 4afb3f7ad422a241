#pragma once
// Geometry operations of the overlays: buffers, differences and geodesic circles. Results
// are free shapes (of no layer); VectorLayer::AddShape puts a copy into a layer.
#include <memory>

#include "Point.h"
#include "Shape.h"

namespace MapKit {

enum CombineOperation : int {
  XgisCombineUnion = 0,
  XgisCombineIntersection = 1,
  XgisCombineDifference = 2,
  XgisCombineSymmetricalDifference = 3,
};

class Topology {
 public:
  // The shape grown by distance (map units) into a polygon, its round ends drawn with
  // pointsPerQuarter points to the quarter circle. A shape that is one point (also a
  // polygon holding a single point) becomes a circle of 4 x pointsPerQuarter points.
  // None for an empty shape or a distance that is not above 0.
  static std::shared_ptr<Shape> MakeBuffer(const Shape& shape, double distance, int pointsPerQuarter);

  // a and b combined; for XgisCombineDifference the part of a outside b. None when the
  // result is empty.
  static std::shared_ptr<Shape> CombineShapes(const Shape& a, const Shape& b, int operation);

  // A polygon of the points at a great-circle distance (degrees of arc) from the centre, as
  // seen on a map in degrees: a range ring that widens with latitude.
  static std::shared_ptr<Shape> GeodesicCircle(const Point& center, double radiusDegrees, int pointsPerQuarter);
};

}  // namespace MapKit
