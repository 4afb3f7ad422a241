/*
 * Keeps bounds that grow as points and other rectangles are included, and answers whether they
 * hold a point or meet another rectangle. Emptiness is not a flag but follows from minima above
 * maxima.
 */
#pragma once
// An axis-aligned rectangle in map units. A default one is empty and absorbs nothing.
#include <algorithm>
#include <limits>

#include "Point.h"

namespace MapKit {

struct Extent {
  // Inverted infinities let the first included point set both ends: after (3, 4), XMin and XMax
  // are 3.
  double XMin = std::numeric_limits<double>::infinity();
  double YMin = std::numeric_limits<double>::infinity();
  double XMax = -std::numeric_limits<double>::infinity();
  double YMax = -std::numeric_limits<double>::infinity();

  static Extent Of(double xmin, double ymin, double xmax, double ymax) {
    return Extent{xmin, ymin, xmax, ymax};
  }
  // Written as a negation so that a NaN bound counts as empty too.
  bool IsEmpty() const { return !(XMin <= XMax && YMin <= YMax); }
  double Width() const { return IsEmpty() ? 0 : XMax - XMin; }
  double Height() const { return IsEmpty() ? 0 : YMax - YMin; }
  // Needs a rectangle that is not empty: the default one gives NaN.
  Point Center() const { return {(XMin + XMax) / 2, (YMin + YMax) / 2}; }

  void Include(const Point& p) {
    XMin = std::min(XMin, p.X);
    YMin = std::min(YMin, p.Y);
    XMax = std::max(XMax, p.X);
    YMax = std::max(YMax, p.Y);
  }
  void Include(const Extent& e) {
    if (e.IsEmpty()) return;
    XMin = std::min(XMin, e.XMin);
    YMin = std::min(YMin, e.YMin);
    XMax = std::max(XMax, e.XMax);
    YMax = std::max(YMax, e.YMax);
  }
  // Borders count as inside.
  bool Contains(const Point& p) const {
    return p.X >= XMin && p.X <= XMax && p.Y >= YMin && p.Y <= YMax;
  }
  bool Intersects(const Extent& e) const {
    return !IsEmpty() && !e.IsEmpty() && e.XMin <= XMax && e.XMax >= XMin && e.YMin <= YMax &&
           e.YMax >= YMin;
  }
  // A negative d shrinks, and may leave an empty result.
  Extent Grown(double d) const { return IsEmpty() ? *this : Of(XMin - d, YMin - d, XMax + d, YMax + d); }
  friend bool operator==(const Extent&, const Extent&) = default;
};

}  // namespace MapKit
