#pragma once
// Point and extent helpers of the map window.
#include "Extent.h"
#include "Point.h"

namespace MapKit {

class Utils {
 public:
  static Point MakePoint(double x, double y) { return {x, y}; }
  static Extent GisExtent(double xmin, double ymin, double xmax, double ymax) {
    return Extent::Of(xmin, ymin, xmax, ymax);
  }
  // Borders count as inside.
  static bool GisIsPointInsideExtent(const Point& p, const Extent& e) { return e.Contains(p); }
  static Point GisCenterPoint(const Extent& e) { return e.Center(); }
  // Planar distance in map units.
  static double GisLineLength(const Point& a, const Point& b);
};

}  // namespace MapKit
