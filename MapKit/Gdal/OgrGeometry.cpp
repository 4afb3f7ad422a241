#include "OgrGeometry.h"

#include <ogr_geometry.h>

#include <vector>

namespace MapKit {

std::unique_ptr<OGRGeometry> ToOgrGeometry(const Shape& s) {
  switch (s.ShapeType()) {
    case XgisShapeTypePoint:
    case XgisShapeTypeMultiPoint: {
      if (s.ShapeType() == XgisShapeTypePoint && s.PointCount() == 1) {
        Point p = s.Parts().front().empty() ? s.PointOnShape() : s.Parts().front().front();
        return std::make_unique<OGRPoint>(p.X, p.Y);
      }
      auto mp = std::make_unique<OGRMultiPoint>();
      for (const auto& part : s.Parts())
        for (const auto& p : part) {
          OGRPoint pt(p.X, p.Y);
          mp->addGeometry(&pt);
        }
      return mp;
    }
    case XgisShapeTypeArc: {
      auto ml = std::make_unique<OGRMultiLineString>();
      for (const auto& part : s.Parts()) {
        if (part.size() < 2) continue;
        OGRLineString line;
        for (const auto& p : part) line.addPoint(p.X, p.Y);
        ml->addGeometry(&line);
      }
      return ml;
    }
    case XgisShapeTypePolygon: {
      auto poly = std::make_unique<OGRPolygon>();
      for (const auto& part : s.Parts()) {
        if (part.size() < 3) continue;
        OGRLinearRing ring;
        for (const auto& p : part) ring.addPoint(p.X, p.Y);
        ring.closeRings();
        poly->addRing(&ring);
      }
      return poly;
    }
    default: return nullptr;
  }
}

std::uint64_t VertexCount(const OGRGeometry* geometry) {
  std::uint64_t count = 0;
  // Parts are walked from a list of their own, so no nesting can exhaust the stack.
  std::vector<const OGRGeometry*> pending{geometry};
  while (!pending.empty()) {
    const OGRGeometry* g = pending.back();
    pending.pop_back();
    if (g == nullptr) continue;
    if (const auto* point = dynamic_cast<const OGRPoint*>(g)) {
      if (!point->IsEmpty()) ++count;
    } else if (const auto* curve = dynamic_cast<const OGRSimpleCurve*>(g)) {
      count += static_cast<std::uint64_t>(curve->getNumPoints());
    } else if (const auto* compound = dynamic_cast<const OGRCompoundCurve*>(g)) {
      for (const auto* part : *compound) pending.push_back(part);
    } else if (const auto* polygon = dynamic_cast<const OGRCurvePolygon*>(g)) {
      for (const auto* ring : *polygon) pending.push_back(ring);
    } else if (const auto* collection = dynamic_cast<const OGRGeometryCollection*>(g)) {
      for (const auto* part : *collection) pending.push_back(part);
    } else if (const auto* surface = dynamic_cast<const OGRPolyhedralSurface*>(g)) {
      for (const auto* part : *surface) pending.push_back(part);
    }
  }
  return count;
}

}  // namespace MapKit
