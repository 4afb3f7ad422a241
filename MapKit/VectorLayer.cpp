/*
 * Holds shapes in a list in drawing order and in a map by uid, and the two must change together.
 * Edits only mark the spatial index and the extent as out of date or queue a shape; Locate and
 * Extent do the work when asked. Each change also renews the version or the looks counter and
 * drops the list kept for drawing copies. DrawingCopy hands that list on, and MakeShapes turns it
 * into shapes when the copy is first read.
 */
#include "VectorLayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Error.h"
#include "Names.h"

namespace MapKit {


VectorLayer::VectorLayer() = default;

// Shapes are shared and may outlive the layer, so their plain pointer back to it is cleared.
VectorLayer::~VectorLayer() {
  for (auto& s : shapes_) s->layer_ = nullptr;
}

void VectorLayer::AddField(const std::string& name, int type, int width, int decimals) {
  if (name.empty()) throw Error(InvalidArgument, "A field needs a name.");
  if (FindField(name) >= 0) return;
  fields_.push_back(Field{name, type, width, decimals});
  LooksChanged();
}

int VectorLayer::FindField(const std::string& name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (SameName(fields_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

std::shared_ptr<Shape> VectorLayer::CreateShape(int shapeType) {
  if (unmade_) MakeShapes();  // a new shape comes after them
  if (shapeType != XgisShapeTypePoint && shapeType != XgisShapeTypeMultiPoint &&
      shapeType != XgisShapeTypeArc && shapeType != XgisShapeTypePolygon)
    throw Error(InvalidArgument, "Unknown shape type " + std::to_string(shapeType) + ".");
  auto shape = std::make_shared<Shape>(shapeType);
  // Neither Delete nor RevertAll sets the counter back, so an old uid does not come to name a new
  // shape.
  shape->uid_ = nextUid_++;
  shape->layer_ = this;
  shapes_.push_back(shape);
  byUid_[shape->uid_] = shape;
  version_ = NextSerial();
  LooksChanged();
  ShapesChanged();
  return shape;
}

std::shared_ptr<Shape> VectorLayer::CreatePoint(const Point& at) {
  if (!std::isfinite(at.X) || !std::isfinite(at.Y)) throw Error(InvalidArgument, "A point needs finite coordinates.");
  auto shape = CreateShape(XgisShapeTypePoint);
  shape->AddPoint(at);
  return shape;
}

std::shared_ptr<Shape> VectorLayer::AddShape(const Shape& source, bool copyFields) {
  auto shape = CreateShape(source.ShapeType());
  if (copyFields && source.layer_ == this) {
    shape->body_ = source.body_;
    shape->Changed(true);
    return shape;
  }
  shape->Lock(1);
  for (const auto& part : source.Parts()) {
    shape->AddPart();
    for (const auto& p : part) shape->AddPoint(p);
  }
  shape->Unlock();
  // Values go over by field name, and those of fields this layer lacks are left out. A source
  // without a layer gives its points only.
  if (copyFields && source.GetLayer()) {
    for (const auto& f : source.GetLayer()->Fields())
      if (FindField(f.Name) >= 0) shape->SetField(f.Name, source.GetField(f.Name));
  }
  return shape;
}

std::shared_ptr<Layer> VectorLayer::DrawingCopy(const MapKit::Extent& reach) const {
  auto copy = std::make_shared<VectorLayer>();
  copy->CopyLayerState(*this);
  copy->fields_ = fields_;
  // The list takes in all shapes with points, whatever the reach, so that copies with different
  // reaches can share it. The reach is applied later, in MakeShapes.
  if (!handedOver_) {
    auto list = std::make_shared<UnmadeList>();
    list->reserve(Shapes().size());
    for (const auto& source : Shapes()) {
      if (source->Extent().IsEmpty()) continue;  // no points
      list->push_back({source->type_, source->uid_, source->body_, source->params_, source->label_});
    }
    handedOver_ = std::move(list);
  }
  copy->unmade_ = handedOver_;
  copy->reach_ = reach;
  return copy;
}

void VectorLayer::MakeShapes() const {
  // Made once, by the one thread that has the copy.
  auto& self = const_cast<VectorLayer&>(*this);
  // Taken out first: unmade_ is then null and Shapes() does not come back here, while the local
  // pointer keeps the entries alive through the loop. Only shapes_ is filled, not byUid_, so
  // GetShape does not find these shapes.
  const auto list = std::move(unmade_);
  unmade_.reset();
  for (const Unmade& unmade : *list) {
    if (!unmade.body->extent.Intersects(reach_)) continue;
    std::shared_ptr<Shape> shape(new Shape(unmade.type, unmade.body));
    shape->uid_ = unmade.uid;
    shape->layer_ = &self;
    shape->params_ = unmade.params;
    shape->label_ = unmade.label;
    self.shapes_.push_back(std::move(shape));
  }
}

void VectorLayer::LooksChanged() {
  ++looks_;
  handedOver_.reset();  // let go of the shapes' bodies: edits need not copy them
}

// The digest only narrows the search and the full comparison decides, so two different sets with
// the same digest are both kept.
std::shared_ptr<const DrawParams> VectorLayer::SharedParams(const DrawParams& params) {
  const std::uint64_t digest = DigestOf(params);
  const auto [first, last] = sharedParams_.equal_range(digest);
  for (auto it = first; it != last; ++it)
    if (*it->second == params) return it->second;
  return sharedParams_.emplace(digest, std::make_shared<const DrawParams>(params))->second;
}

std::shared_ptr<Shape> VectorLayer::GetShape(int uid) const {
  auto it = byUid_.find(uid);
  return it == byUid_.end() ? nullptr : it->second;
}

void VectorLayer::Detach(Shape& shape) {
  shape.layer_ = nullptr;
  shape.indexed_ = shape.pending_ = false;
}

void VectorLayer::Delete(int uid) {
  auto it = byUid_.find(uid);
  if (it == byUid_.end()) return;
  // Keeps the shape alive for Detach after both containers have let go of it.
  auto shape = it->second;
  byUid_.erase(it);
  // CreateShape puts each shape into both containers, so one found by uid is found here too.
  shapes_.erase(std::find(shapes_.begin(), shapes_.end(), shape));
  Detach(*shape);
  indexDirty_ = extentDirty_ = true;
  version_ = NextSerial();
  LooksChanged();
  ShapesChanged();
}

void VectorLayer::RevertAll() {
  unmade_.reset();
  sharedParams_.clear();
  for (auto& s : shapes_) Detach(*s);
  shapes_.clear();
  byUid_.clear();
  pending_.clear();
  index_.Clear();
  // An empty index and an empty extent are exact for no shapes, so nothing is left to recompute.
  indexDirty_ = false;
  extent_ = {};
  extentDirty_ = false;
  version_ = NextSerial();
  LooksChanged();
  ShapesChanged();
}

// With growOnly the shape's box can only have widened. A shape not yet in the index is queued once
// however many points it gets, so filling a new shape with 1000 points costs one insertion. One
// already indexed has an outdated box there, which calls for a full rebuild.
void VectorLayer::ShapeGeometryChanged(Shape& shape, bool growOnly) {
  version_ = NextSerial();
  LooksChanged();
  if (!growOnly) extentDirty_ = true;
  if (shape.indexed_) {
    indexDirty_ = true;
    extentDirty_ = true;
  } else {
    if (!shape.pending_) {
      shape.pending_ = true;
      pending_.push_back(shape.uid_);
    }
    // Growing only: the extent can take the new box at once.
    if (!extentDirty_) extent_.Include(shape.Extent());
  }
  ShapesChanged();
}

// Rebuilds the whole index when it is dirty, which covers the queued shapes as well; otherwise
// inserts just those.
void VectorLayer::RefreshIndex() const {
  if (indexDirty_) {
    std::vector<SpatialIndex::Entry> entries;
    entries.reserve(shapes_.size());
    for (const auto& s : shapes_) {
      entries.push_back({s->uid_, s->Extent()});
      s->indexed_ = true;
      s->pending_ = false;
    }
    index_.Build(std::move(entries));
    pending_.clear();
    indexDirty_ = false;
    return;
  }
  for (int uid : pending_) {
    auto it = byUid_.find(uid);
    if (it == byUid_.end()) continue;
    auto& s = *it->second;
    s.pending_ = false;
    if (s.indexed_) {  // changed again after it was placed
      indexDirty_ = true;
      continue;
    }
    s.indexed_ = true;
    index_.Insert({uid, s.Extent()});
  }
  pending_.clear();
  // Goes one level deep at most, since the rebuild clears the flag.
  if (indexDirty_) RefreshIndex();
}

std::shared_ptr<Shape> VectorLayer::Locate(const Point& point, double precision) const {
  // Written this way round so that NaN is refused along with negative values.
  if (!(precision >= 0)) return nullptr;
  RefreshIndex();
  std::shared_ptr<Shape> best;
  double bestDistance = std::numeric_limits<double>::infinity();
  int bestUid = -1;
  // The square only picks candidates and the true distance decides: with precision 5, a point
  // shape 4 east and 4 north is inside the square but 5.66 away, so it is dropped.
  MapKit::Extent area = MapKit::Extent::Of(point.X, point.Y, point.X, point.Y).Grown(precision);
  index_.Query(area, [&](int uid) {
    auto it = byUid_.find(uid);
    if (it == byUid_.end()) return;
    double d = it->second->DistanceTo(point);
    if (d > precision) return;
    // Uids rise in creation order, so the higher one is drawn later: of uids 3 and 7 at equal
    // distance, 7 wins in whatever order the index reports them.
    if (d < bestDistance || (d == bestDistance && uid > bestUid)) {
      best = it->second;
      bestDistance = d;
      bestUid = uid;
    }
  });
  return best;
}

MapKit::Extent VectorLayer::Extent() const {
  // Measured anew only after a change that may have shrunk it, as Include can only widen.
  if (extentDirty_) {
    extent_ = {};
    for (const auto& s : shapes_) extent_.Include(s->Extent());
    extentDirty_ = false;
  }
  return extent_;
}

}  // namespace MapKit
