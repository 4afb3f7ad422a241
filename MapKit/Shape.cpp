/*
 * Keeps a shape's points, field values, drawing parameters and label, and answers geometry
 * questions about them. Points and values sit in a body that may be shared with a drawing, so
 * changes go through Edit, which copies a shared body first. Geometry changes then pass through
 * Changed, which raises the version and tells the layer, or waits for Unlock while the shape is
 * locked. Changes of looks or values call the layer's LooksChanged. A shape without a layer works
 * too, but has no fields.
 */
#include "Shape.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "Error.h"
#include "VectorLayer.h"

namespace MapKit {

namespace {

// The nearest point is found by projecting p on the line and clamping to the ends. For p (3, 4)
// and a segment from (0, 0) to (2, 0), t = 1.5 becomes 1 and the distance is about 4.12. A segment
// without length counts as its start point.
double SegmentDistance(const Point& p, const Point& a, const Point& b) {
  double dx = b.X - a.X, dy = b.Y - a.Y;
  double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  double x = a.X + t * dx - p.X, y = a.Y + t * dy - p.Y;
  return std::sqrt(x * x + y * y);
}

// Even-odd test over all rings, so holes count as outside.
bool InsideRings(const std::vector<std::vector<Point>>& parts, const Point& p) {
  bool inside = false;
  for (const auto& ring : parts) {
    std::size_t n = ring.size();
    if (n < 3) continue;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
      const auto& a = ring[i];
      const auto& b = ring[j];
      // One end must lie strictly above p and the other not, so a vertex at p's height is counted
      // once, and level edges are skipped before they could divide by zero.
      if ((a.Y > p.Y) != (b.Y > p.Y) && p.X < (b.X - a.X) * (p.Y - a.Y) / (b.Y - a.Y) + a.X)
        inside = !inside;
    }
  }
  return inside;
}

}  // namespace

Shape::Shape(int shapeType) : type_(shapeType), body_(std::make_shared<Body>()) {}

Shape::Shape(int shapeType, std::shared_ptr<Body> body) : type_(shapeType), body_(std::move(body)) {}

// Copies the body when someone else still holds it, so a drawing keeps reading the old points
// undisturbed.
Shape::Body& Shape::Edit() {
  // Only this thread hands the body out; a drawing that let go of it has finished reading it
  // (its release pairs with the fence).
  if (body_.use_count() > 1)
    body_ = std::make_shared<Body>(*body_);
  else
    std::atomic_thread_fence(std::memory_order_acquire);
  return *body_;
}

// The level never drops, and Lock(0) still locks at 1.
void Shape::Lock(int level) { lockLevel_ = std::max(lockLevel_, std::max(level, 1)); }

// One call ends the lock, however often Lock was called. The level goes to 0 first, or Changed
// would only note the change again instead of telling the layer.
void Shape::Unlock() {
  if (lockLevel_ == 0) return;
  lockLevel_ = 0;
  Changed(!shrunkWhileLocked_);
  shrunkWhileLocked_ = false;
}

// growOnly says that the shape only gained points, so its extent cannot have shrunk. Under a lock
// a single change of the other kind is remembered for the whole batch.
void Shape::Changed(bool growOnly) {
  ++version_;
  if (lockLevel_ > 0) {
    shrunkWhileLocked_ = shrunkWhileLocked_ || !growOnly;
    return;
  }
  if (layer_) layer_->ShapeGeometryChanged(*this, growOnly);
}

void Shape::AddPart() {
  Edit().parts.emplace_back();
  Changed(true);
}

// Checked before Edit, so a refused point leaves the shape as it was; a NaN would spoil the extent
// and later distances.
void Shape::AddPoint(const Point& p) {
  if (!std::isfinite(p.X) || !std::isfinite(p.Y)) throw Error(InvalidArgument, "A point needs finite coordinates.");
  Body& body = Edit();
  if (body.parts.empty()) body.parts.emplace_back();
  body.parts.back().push_back(p);
  body.extent.Include(p);
  Changed(true);
}

void Shape::SetPosition(const Point& p) {
  if (!std::isfinite(p.X) || !std::isfinite(p.Y)) throw Error(InvalidArgument, "A point needs finite coordinates.");
  Body& body = Edit();
  body.parts.assign(1, std::vector<Point>{p});
  body.extent = {};
  body.extent.Include(p);
  Changed(false);
}

// Field values, label and parameters stay.
void Shape::Reset() {
  Body& body = Edit();
  body.parts.clear();
  body.extent = {};
  Changed(false);
}

int Shape::GetPartSize(int part) const {
  if (part < 0 || part >= GetNumParts()) throw Error(InvalidArgument, "Part index out of range.");
  return static_cast<int>(body_->parts[static_cast<std::size_t>(part)].size());
}

Point Shape::GetPoint(int part, int index) const {
  // GetPartSize also checks the part, so both indexes are covered.
  if (index < 0 || index >= GetPartSize(part)) throw Error(InvalidArgument, "Point index out of range.");
  return body_->parts[static_cast<std::size_t>(part)][static_cast<std::size_t>(index)];
}

int Shape::PointCount() const {
  int n = 0;
  for (const auto& part : body_->parts) n += static_cast<int>(part.size());
  return n;
}

Point Shape::Centroid() const {
  // Area centroid of the first ring with an area; else the mean of the vertices.
  for (const auto& ring : body_->parts) {
    // The sum a is twice the signed area, hence the 3 * a below. The square from (0, 0) to (2, 2)
    // gives a = 8 and cx = 24, so X = 1. The sign cancels, so either ring direction works.
    double a = 0, cx = 0, cy = 0;
    for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
      const auto& p = ring[i];
      const auto& q = ring[(i + 1) % n];
      double cross = p.X * q.Y - q.X * p.Y;
      a += cross;
      cx += (p.X + q.X) * cross;
      cy += (p.Y + q.Y) * cross;
    }
    if (type_ == XgisShapeTypePolygon && std::abs(a) > 1e-12) return {cx / (3 * a), cy / (3 * a)};
  }
  double sx = 0, sy = 0;
  int n = 0;
  for (const auto& part : body_->parts)
    for (const auto& p : part) sx += p.X, sy += p.Y, ++n;
  return n ? Point{sx / n, sy / n} : Point{};
}

// The centroid of a bent polygon or one with a hole can lie outside it; then its first vertex is
// taken. Lines give their middle vertex.
Point Shape::PointOnShape() const {
  if (IsEmpty()) return {};
  if (type_ == XgisShapeTypePolygon) {
    Point c = Centroid();
    if (InsideRings(body_->parts, c)) return c;
  }
  if (type_ == XgisShapeTypeArc) {
    for (const auto& part : body_->parts)
      if (!part.empty()) return part[part.size() / 2];
  }
  for (const auto& part : body_->parts)
    if (!part.empty()) return part.front();
  return {};
}

// In degrees, like the points. Polygon rings are closed here; a ring that already repeats its
// first point adds 0.
double Shape::Length() const {
  double total = 0;
  for (const auto& part : body_->parts)
    for (std::size_t i = 1; i < part.size(); ++i)
      total += std::hypot(part[i].X - part[i - 1].X, part[i].Y - part[i - 1].Y);
  if (type_ == XgisShapeTypePolygon)
    for (const auto& ring : body_->parts)
      if (ring.size() > 2) total += std::hypot(ring.front().X - ring.back().X, ring.front().Y - ring.back().Y);
  return total;
}

// Gives 0 inside a polygon, but not inside its holes, and infinity for a shape without points.
double Shape::DistanceTo(const Point& p) const {
  double best = std::numeric_limits<double>::infinity();
  if (type_ == XgisShapeTypePolygon && InsideRings(body_->parts, p)) return 0;
  bool closed = type_ == XgisShapeTypePolygon;
  for (const auto& part : body_->parts) {
    if (part.size() == 1) best = std::min(best, std::hypot(p.X - part[0].X, p.Y - part[0].Y));
    if (type_ == XgisShapeTypePoint || type_ == XgisShapeTypeMultiPoint) {
      for (const auto& q : part) best = std::min(best, std::hypot(p.X - q.X, p.Y - q.Y));
      continue;
    }
    for (std::size_t i = 1; i < part.size(); ++i) best = std::min(best, SegmentDistance(p, part[i - 1], part[i]));
    if (closed && part.size() > 2) best = std::min(best, SegmentDistance(p, part.back(), part.front()));
  }
  return best;
}

void Shape::SetField(const std::string& name, const std::string& value) {
  int index = layer_ ? layer_->FindField(name) : -1;
  if (index < 0) throw Error(InvalidArgument, "Field \"" + name + "\" does not exist.");
  auto& values = Edit().values;
  layer_->LooksChanged();
  // Values grow on demand, so a shape may hold fewer than the layer has fields; GetField reads the
  // rest as empty.
  if (values.size() <= static_cast<std::size_t>(index)) values.resize(static_cast<std::size_t>(index) + 1);
  values[static_cast<std::size_t>(index)] = value;
}

std::string Shape::GetField(const std::string& name) const {
  int index = layer_ ? layer_->FindField(name) : -1;
  const auto& values = body_->values;
  if (index < 0 || static_cast<std::size_t>(index) >= values.size()) return {};
  return values[static_cast<std::size_t>(index)];
}

// Each call counts as a change and may copy the set, so code that only reads should use
// EffectiveParams.
DrawParams& Shape::Params() {
  if (layer_) layer_->LooksChanged();  // about to be changed
  // As with the body: a drawing that let go of the set has finished reading it.
  if (!paramsOwned_ || params_.use_count() > 1) {
    auto own = std::make_shared<DrawParams>(params_ ? *params_ : layer_ ? layer_->Params() : DrawParams{});
    params_ = own;
    paramsOwned_ = true;
    return *own;
  }
  std::atomic_thread_fence(std::memory_order_acquire);
  // Made here as a changeable set, and held by this shape alone.
  return const_cast<DrawParams&>(*params_);
}

void Shape::SetParams(const DrawParams& params) {
  if (layer_) {
    layer_->LooksChanged();
    params_ = layer_->SharedParams(params);
    // The set may be shared with other shapes, so Params must copy it before the next edit.
    paramsOwned_ = false;
  } else {
    Params() = params;
  }
}

void Shape::SetLabel(std::string text) {
  if (text == Label()) return;
  if (text.empty()) label_.reset();
  else label_ = std::make_shared<const std::string>(std::move(text));
  if (layer_) layer_->LooksChanged();
}

const std::string& Shape::Label() const {
  static const std::string none;
  return label_ ? *label_ : none;
}

// A label field wins over the shape's own label, even when the field is empty.
std::string Shape::LabelText() const {
  const LabelParams& labels = EffectiveParams().Labels;
  if (!labels.Field.empty()) return GetField(labels.Field);
  return label_ ? *label_ : labels.Value;
}

const DrawParams& Shape::EffectiveParams() const {
  static const DrawParams defaults;
  if (params_) return *params_;
  return layer_ ? layer_->Params() : defaults;
}

void Shape::Delete() {
  // Without a layer this does nothing.
  if (layer_) layer_->Delete(uid_);
}

}  // namespace MapKit
