#pragma once
// One shape of a vector layer: parts of points, text field values and, when set, its own
// drawing parameters (a copy of the layer's made on first change). The points and values are
// shared with the layer's drawing copies (drawn on a worker) until the shape changes: a
// change gives the shape a copy of its own first.
#include <QPolygonF>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DrawParams.h"
#include "Extent.h"
#include "Point.h"

namespace MapKit {

class VectorLayer;

class Shape {
 public:
  // A shape of no layer, such as a buffer result; AddShape copies it into a layer.
  explicit Shape(int shapeType);

  int Uid() const { return uid_; }
  int ShapeType() const { return type_; }
  VectorLayer* GetLayer() const { return layer_; }

  // Edits are batched between Lock and Unlock; the spatial index follows at Unlock.
  void Lock(int level);
  void Unlock();
  void AddPart();
  void AddPoint(const Point& p);
  // Point shapes: moves the shape's point there (adds it when the shape has none).
  void SetPosition(const Point& p);
  void Reset();  // removes every part

  int GetNumParts() const { return static_cast<int>(body_->parts.size()); }
  int GetPartSize(int part) const;
  Point GetPoint(int part, int index) const;
  int PointCount() const;
  const std::vector<std::vector<Point>>& Parts() const { return body_->parts; }
  bool IsEmpty() const { return PointCount() == 0; }

  MapKit::Extent Extent() const { return body_->extent; }
  // A point on the shape: its only point, the middle vertex of a line, or the centroid of a
  // polygon's first part when it lies inside, else a vertex.
  Point PointOnShape() const;
  Point Centroid() const;
  // Planar length of the lines in map units.
  double Length() const;
  // Planar distance from p to the shape (0 inside a polygon).
  double DistanceTo(const Point& p) const;

  // Field values by field name (no case). A field that the layer lacks reads as "".
  void SetField(const std::string& name, const std::string& value);
  std::string GetField(const std::string& name) const;

  // The parameters to change: the shape's own set, copied from the layer on first use.
  DrawParams& Params();
  // The parameters it is drawn with: its own, else its layer's.
  const DrawParams& EffectiveParams() const;
  bool HasOwnParams() const { return params_ != nullptr; }

  // Removes the shape from its layer.
  void Delete();

  // Screen geometry cache of the renderer, valid for one view stamp.
  struct Projection {
    std::uint64_t stamp = 0;
    std::uint64_t version = 0;
    std::vector<QPolygonF> parts;
  };
  Projection& CachedProjection() const { return projection_; }
  std::uint64_t Version() const { return version_; }

 private:
  friend class VectorLayer;
  // What the shape holds apart from how it is drawn, never changed while shared.
  struct Body {
    std::vector<std::vector<Point>> parts;
    MapKit::Extent extent;
    std::vector<std::string> values;  // by field index
  };
  Shape(int shapeType, std::shared_ptr<Body> body);
  // The body to change: the shape's own, copied first when a drawing shares it.
  Body& Edit();
  void Changed(bool growOnly);

  int type_;
  int uid_ = 0;
  VectorLayer* layer_ = nullptr;
  int lockLevel_ = 0;
  std::shared_ptr<Body> body_;
  std::unique_ptr<DrawParams> params_;
  std::uint64_t version_ = 1;
  bool indexed_ = false;
  bool pending_ = false;
  bool shrunkWhileLocked_ = false;
  mutable Projection projection_;
};

}  // namespace MapKit
