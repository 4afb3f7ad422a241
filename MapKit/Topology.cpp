#include "Topology.h"

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "Error.h"
#include "ShapeWkb.h"

namespace MapKit {

namespace {

// A GEOS context of one operation, quiet: GEOS would otherwise print a notice for every
// crossing edge that a validity check finds, and the feeds send such areas now and then.
class GeosContext {
 public:
  GeosContext() : handle_(GEOS_init_r()) {
    GEOSContext_setNoticeMessageHandler_r(handle_, [](const char*, void*) {}, nullptr);
    GEOSContext_setErrorMessageHandler_r(handle_, [](const char*, void*) {}, nullptr);
  }
  ~GeosContext() { GEOS_finish_r(handle_); }
  GeosContext(const GeosContext&) = delete;
  GeosContext& operator=(const GeosContext&) = delete;
  GEOSContextHandle_t Handle() const { return handle_; }

 private:
  GEOSContextHandle_t handle_;
};

// A GEOS geometry owned by its context.
class Geometry {
 public:
  Geometry(const GeosContext& context, GEOSGeometry* g) : context_(context.Handle()), g_(g) {}
  ~Geometry() {
    if (g_) GEOSGeom_destroy_r(context_, g_);
  }
  Geometry(Geometry&& other) noexcept : context_(other.context_), g_(std::exchange(other.g_, nullptr)) {}
  Geometry& operator=(Geometry&&) = delete;
  const GEOSGeometry* Get() const { return g_; }
  explicit operator bool() const { return g_ != nullptr; }

 private:
  GEOSContextHandle_t context_;
  GEOSGeometry* g_;
};

// The shape as a GEOS geometry; polygons that break the ring rules (crossing edges) are made
// valid first. None for a shape type that has no geometry; a null geometry for one that GEOS
// refuses (a ring of fewer than four points), which no operation can take.
std::optional<Geometry> ToGeos(const GeosContext& context, const Shape& s) {
  const auto h = context.Handle();
  const auto wkb = ShapeWkb(s);
  if (!wkb) return std::nullopt;
  Geometry g(context, GEOSGeomFromWKB_buf_r(h, wkb->data(), wkb->size()));
  // A check that cannot decide (2) counts as valid.
  if (!g || GEOSisValid_r(h, g.Get()) != 0) return g;
  Geometry fixed(context, GEOSMakeValid_r(h, g.Get()));
  if (fixed) return fixed;
  return g;
}

void AddRing(const GeosContext& context, Shape& out, const GEOSGeometry* ring) {
  const auto h = context.Handle();
  const GEOSCoordSequence* points = GEOSGeom_getCoordSeq_r(h, ring);
  unsigned int n = 0;
  if (!points || !GEOSCoordSeq_getSize_r(h, points, &n)) return;
  out.AddPart();
  std::vector<Point> ringPoints(n);
  for (unsigned int i = 0; i < n; ++i) GEOSCoordSeq_getXY_r(h, points, i, &ringPoints[i].X, &ringPoints[i].Y);
  // The ring repeats its first point at the end; shapes keep rings open.
  if (n > 1 && ringPoints.front() == ringPoints.back()) ringPoints.pop_back();
  for (const Point& p : ringPoints) out.AddPoint(p);
}

void AddRings(const GeosContext& context, Shape& out, const GEOSGeometry* polygon) {
  const auto h = context.Handle();
  if (GEOSisEmpty_r(h, polygon) == 1) return;  // an empty polygon has no rings
  AddRing(context, out, GEOSGetExteriorRing_r(h, polygon));
  const int holes = GEOSGetNumInteriorRings_r(h, polygon);
  for (int i = 0; i < holes; ++i) AddRing(context, out, GEOSGetInteriorRingN_r(h, polygon, i));
}

// The polygons of a result as one shape; none when it holds no area.
std::shared_ptr<Shape> FromGeosArea(const GeosContext& context, const Geometry& g) {
  const auto h = context.Handle();
  if (!g || GEOSisEmpty_r(h, g.Get()) != 0) return nullptr;
  auto out = std::make_shared<Shape>(XgisShapeTypePolygon);
  const auto addPolygons = [&](const GEOSGeometry* part) {
    const int type = GEOSGeomTypeId_r(h, part);
    if (type == GEOS_POLYGON) {
      AddRings(context, *out, part);
    } else if (type == GEOS_MULTIPOLYGON) {
      const int n = GEOSGetNumGeometries_r(h, part);
      for (int i = 0; i < n; ++i) AddRings(context, *out, GEOSGetGeometryN_r(h, part, i));
    }
  };
  if (GEOSGeomTypeId_r(h, g.Get()) == GEOS_GEOMETRYCOLLECTION) {
    const int n = GEOSGetNumGeometries_r(h, g.Get());
    for (int i = 0; i < n; ++i) addPolygons(GEOSGetGeometryN_r(h, g.Get(), i));
  } else {
    addPolygons(g.Get());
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
  const GeosContext context;
  const auto geometry = ToGeos(context, shape);
  if (!geometry) return nullptr;
  const Geometry grown(context, *geometry ? GEOSBuffer_r(context.Handle(), geometry->Get(), distance, q) : nullptr);
  if (!grown) throw Error(InvalidArgument, "The shape could not be buffered.");
  return FromGeosArea(context, grown);
}

std::shared_ptr<Shape> Topology::CombineShapes(const Shape& a, const Shape& b, int operation) {
  const GeosContext context;
  const auto ga = ToGeos(context, a), gb = ToGeos(context, b);
  if (!ga || !gb) return nullptr;
  using Operation = GEOSGeometry* (*)(GEOSContextHandle_t, const GEOSGeometry*, const GEOSGeometry*);
  Operation combine = nullptr;
  switch (operation) {
    case XgisCombineUnion: combine = GEOSUnion_r; break;
    case XgisCombineIntersection: combine = GEOSIntersection_r; break;
    case XgisCombineDifference: combine = GEOSDifference_r; break;
    case XgisCombineSymmetricalDifference: combine = GEOSSymDifference_r; break;
    default: throw Error(InvalidArgument, "Unknown combine operation " + std::to_string(operation) + ".");
  }
  if (!*ga || !*gb) return nullptr;
  return FromGeosArea(context, Geometry(context, combine(context.Handle(), ga->Get(), gb->Get())));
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
