#include "Topology.h"

#include <ogr_geometry.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Error.h"
#include "GdalSupport.h"
#include "OgrGeometry.h"

namespace MapKit {

namespace {

// Polygons that break the ring rules (crossing edges) are made valid first. The check is
// quiet: GEOS would otherwise print a warning for every crossing it finds.
std::unique_ptr<OGRGeometry> ToOgr(const Shape& s) {
  auto g = ToOgrGeometry(s);
  if (!g) return g;
  bool valid = false;
  {
    QuietGdalErrors quiet;
    valid = g->IsValid();
  }
  if (valid) return g;
  std::unique_ptr<OGRGeometry> fixed(g->MakeValid());
  return fixed ? std::move(fixed) : std::move(g);
}

void AddRings(Shape& out, const OGRPolygon& poly) {
  for (const auto* ring : poly) {
    out.AddPart();
    int n = ring->getNumPoints();
    // The ring repeats its first point at the end; shapes keep rings open.
    if (n > 1 && ring->getX(0) == ring->getX(n - 1) && ring->getY(0) == ring->getY(n - 1)) --n;
    for (int i = 0; i < n; ++i) out.AddPoint({ring->getX(i), ring->getY(i)});
  }
}

std::shared_ptr<Shape> FromOgrArea(const OGRGeometry* g) {
  if (!g || g->IsEmpty()) return nullptr;
  auto out = std::make_shared<Shape>(XgisShapeTypePolygon);
  auto type = wkbFlatten(g->getGeometryType());
  if (type == wkbPolygon) {
    AddRings(*out, *g->toPolygon());
  } else if (type == wkbMultiPolygon) {
    for (const auto* p : *g->toMultiPolygon()) AddRings(*out, *p);
  } else if (type == wkbGeometryCollection) {
    for (const auto* part : *g->toGeometryCollection()) {
      auto t = wkbFlatten(part->getGeometryType());
      if (t == wkbPolygon) AddRings(*out, *part->toPolygon());
      else if (t == wkbMultiPolygon)
        for (const auto* p : *part->toMultiPolygon()) AddRings(*out, *p);
    }
  }
  return out->IsEmpty() ? nullptr : out;
}

bool IsSinglePoint(const Shape& s, Point& where) {
  bool first = true;
  for (const auto& part : s.Parts())
    for (const auto& p : part) {
      if (first) where = p, first = false;
      else if (!(p == where)) return false;
    }
  return !first;
}

}  // namespace

std::shared_ptr<Shape> Topology::MakeBuffer(const Shape& shape, double distance, int pointsPerQuarter) {
  if (shape.IsEmpty() || !(distance > 0) || !std::isfinite(distance)) return nullptr;
  int q = std::clamp(pointsPerQuarter, 1, 90);
  Point c;
  if (IsSinglePoint(shape, c)) {
    auto circle = std::make_shared<Shape>(XgisShapeTypePolygon);
    circle->AddPart();
    for (int i = 0; i < 4 * q; ++i) {
      double a = 2 * std::numbers::pi * i / (4 * q);
      circle->AddPoint({c.X + distance * std::sin(a), c.Y + distance * std::cos(a)});
    }
    return circle;
  }
  EnsureGdal();
  auto geometry = ToOgr(shape);
  if (!geometry) return nullptr;
  std::unique_ptr<OGRGeometry> grown(geometry->Buffer(distance, q));
  if (!grown) throw Error(InvalidArgument, "The shape could not be buffered.");
  return FromOgrArea(grown.get());
}

std::shared_ptr<Shape> Topology::CombineShapes(const Shape& a, const Shape& b, int operation) {
  EnsureGdal();
  auto ga = ToOgr(a), gb = ToOgr(b);
  if (!ga || !gb) return nullptr;
  std::unique_ptr<OGRGeometry> result;
  switch (operation) {
    case XgisCombineUnion: result.reset(ga->Union(gb.get())); break;
    case XgisCombineIntersection: result.reset(ga->Intersection(gb.get())); break;
    case XgisCombineDifference: result.reset(ga->Difference(gb.get())); break;
    case XgisCombineSymmetricalDifference: result.reset(ga->SymDifference(gb.get())); break;
    default: throw Error(InvalidArgument, "Unknown combine operation " + std::to_string(operation) + ".");
  }
  return FromOgrArea(result.get());
}

std::shared_ptr<Shape> Topology::GeodesicCircle(const Point& center, double radiusDegrees, int pointsPerQuarter) {
  if (!(radiusDegrees > 0) || !std::isfinite(radiusDegrees)) return nullptr;
  int q = std::clamp(pointsPerQuarter, 1, 90);
  double lat1 = center.Y * std::numbers::pi / 180, lon1 = center.X * std::numbers::pi / 180,
         d = radiusDegrees * std::numbers::pi / 180;
  auto circle = std::make_shared<Shape>(XgisShapeTypePolygon);
  circle->AddPart();
  for (int i = 0; i < 4 * q; ++i) {
    double bearing = 2 * std::numbers::pi * i / (4 * q);
    double lat2 = std::asin(std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(bearing));
    double lon2 = lon1 + std::atan2(std::sin(bearing) * std::sin(d) * std::cos(lat1), std::cos(d) - std::sin(lat1) * std::sin(lat2));
    circle->AddPoint({lon2 * 180 / std::numbers::pi, lat2 * 180 / std::numbers::pi});
  }
  return circle;
}

}  // namespace MapKit
