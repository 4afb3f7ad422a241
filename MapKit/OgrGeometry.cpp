/*
 * Builds a new OGR geometry, owned by the caller, from a shape's parts. Parts too short for their
 * type are left out, so a line or polygon result can be empty.
 */
#include "OgrGeometry.h"

#include <ogr_geometry.h>

namespace MapKit {

std::unique_ptr<OGRGeometry> ToOgrGeometry(const Shape& s) {
  switch (s.ShapeType()) {
    case XgisShapeTypePoint:
    case XgisShapeTypeMultiPoint: {
      if (s.ShapeType() == XgisShapeTypePoint && s.PointCount() == 1) {
        // The single point may lie in a later part when the first is empty.
        Point p = s.Parts().front().empty() ? s.PointOnShape() : s.Parts().front().front();
        return std::make_unique<OGRPoint>(p.X, p.Y);
      }
      auto mp = std::make_unique<OGRMultiPoint>();
      for (const auto& part : s.Parts())
        for (const auto& p : part) {
          OGRPoint pt(p.X, p.Y);
          // OGR stores a clone, so the local object may go out of scope.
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
        // Adds the first point again at the end when the ring is still open.
        ring.closeRings();
        poly->addRing(&ring);
      }
      return poly;
    }
    // Other shape types have no geometry here; callers must check for null.
    default: return nullptr;
  }
}

}  // namespace MapKit
