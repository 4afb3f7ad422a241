#pragma once
// One shape of a vector layer: parts of points, text field values, its own label text and,
// when set, drawing parameters of its own. The points and values are shared with the layer's
// drawing copies (drawn on a worker), and with the layer's copies of the shape (AddShape),
// until one changes them: a change gives the shape a copy of its own first. Label and drawing
// parameters are shared too: shapes drawn alike hold one set between them (SetParams), and
// drawings share the sets and labels rather than copying them; a set is copied only when a
// shape that shares it is to change it (Params).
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

  // The parameters to change: the shape's own set, copied first from the layer's or from the
  // set it shares. Hold the reference only while changing them.
  DrawParams& Params();
  // Draws with a set equal to `params`: its layer's one set of those values, shared with every
  // other shape of the layer set alike (a shape of no layer keeps a copy).
  void SetParams(const DrawParams& params);
  // The parameters it is drawn with: its own, else its layer's.
  const DrawParams& EffectiveParams() const;
  bool HasOwnParams() const { return params_ != nullptr; }

  // The shape's own label text ("\r" starts a line), drawn in place of its parameters'
  // Labels.Value; empty for none. A label field, when set, still comes first.
  void SetLabel(std::string text);
  const std::string& Label() const;
  // The text its label shows: the label field's value, else its own label, else Labels.Value.
  std::string LabelText() const;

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
  // Shared with drawings and, when set by SetParams, with other shapes; changed in place only
  // when the shape made it (paramsOwned_) and holds it alone.
  std::shared_ptr<const DrawParams> params_;
  bool paramsOwned_ = false;
  std::shared_ptr<const std::string> label_;  // none for no label of its own
  std::uint64_t version_ = 1;
  bool indexed_ = false;
  bool pending_ = false;
  bool shrunkWhileLocked_ = false;
  mutable Projection projection_;
};

}  // namespace MapKit
