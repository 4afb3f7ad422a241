/*
 * Turns shapes into OGR geometries by way of their well-known binary, and counts the vertices of
 * an OGR geometry however deeply its parts are nested.
 */
#include "OgrGeometry.h"

#include <ogr_geometry.h>

#include <vector>

#include "ShapeWkb.h"

namespace MapKit {

std::unique_ptr<OGRGeometry> ToOgrGeometry(const Shape& s) {
  const auto wkb = ShapeWkb(s);
  if (!wkb) return nullptr;
  OGRGeometry* made = nullptr;
  // Bytes that OGR refuses give null, the same answer as a shape for which ShapeWkb has none.
  if (OGRGeometryFactory::createFromWkb(wkb->data(), nullptr, &made, wkb->size()) != OGRERR_NONE) return nullptr;
  return std::unique_ptr<OGRGeometry>(made);
}

std::uint64_t VertexCount(const OGRGeometry* geometry) {
  std::uint64_t count = 0;
  // Parts are walked from a list of their own, so no nesting can exhaust the stack.
  std::vector<const OGRGeometry*> pending{geometry};
  while (!pending.empty()) {
    const OGRGeometry* g = pending.back();
    pending.pop_back();
    // A null geometry adds nothing, which is how a feature without geometry counts as 0.
    if (g == nullptr) continue;
    if (const auto* point = dynamic_cast<const OGRPoint*>(g)) {
      if (!point->IsEmpty()) ++count;
    } else if (const auto* curve = dynamic_cast<const OGRSimpleCurve*>(g)) {
      // The repeated end point of a closed ring counts too: a square ring adds 5, not 4.
      count += static_cast<std::uint64_t>(curve->getNumPoints());
    } else if (const auto* compound = dynamic_cast<const OGRCompoundCurve*>(g)) {
      for (const auto* part : *compound) pending.push_back(part);
    } else if (const auto* polygon = dynamic_cast<const OGRCurvePolygon*>(g)) {
      // Rings are curves themselves, so they go back on the list and are counted on a later turn.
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
