#pragma once
// An in-memory vector layer: text fields and shapes kept in creation order (the order they
// are drawn in), with a spatial index for locating shapes near a point.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Layer.h"
#include "Shape.h"
#include "SpatialIndex.h"

namespace MapKit {

struct Field {
  std::string Name;
  int Type = XgisFieldTypeString;
  int Width = 0;
  int Decimals = 0;
};

class VectorLayer : public Layer {
 public:
  VectorLayer();
  ~VectorLayer() override;

  // Adds a field; a field of that name (no case) already there is left as it is.
  void AddField(const std::string& name, int type, int width, int decimals);
  const std::vector<Field>& Fields() const { return fields_; }
  int FindField(const std::string& name) const;  // -1 when missing

  std::shared_ptr<Shape> CreateShape(int shapeType);
  // A point shape at `at`; a point that is not finite is refused before any shape is made.
  std::shared_ptr<Shape> CreatePoint(const Point& at);
  // Adds a copy of the shape's geometry (and field values of the same names when
  // copyFields) as a new shape of this layer, with the layer's drawing parameters. A shape of
  // this layer copied with its fields shares its points and values until either changes.
  std::shared_ptr<Shape> AddShape(const Shape& shape, bool copyFields);
  std::shared_ptr<Shape> GetShape(int uid) const;  // none when missing
  // The layer's one set equal to `params`, made the first time (kept until RevertAll).
  std::shared_ptr<const DrawParams> SharedParams(const DrawParams& params);
  void Delete(int uid);
  // Removes every shape; the fields stay.
  void RevertAll();
  const std::vector<std::shared_ptr<Shape>>& Shapes() const {
    if (unmade_) MakeShapes();
    return shapes_;
  }
  int ShapeCount() const { return static_cast<int>(Shapes().size()); }

  // The shape nearest to the point within the precision (map units), or none. Of shapes at
  // the same distance the one drawn last wins.
  std::shared_ptr<Shape> Locate(const Point& point, double precision) const;

  MapKit::Extent Extent() const override;
  // The shapes within the reach with their fields and own parameters; the copy has no index.
  // It shares their points and values (an edit of a shape copies them first) and makes its
  // shapes when they are first read, on the thread that draws it: the window thread hands
  // over a list kept while nothing changes, whatever the number of shapes.
  std::shared_ptr<Layer> DrawingCopy(const MapKit::Extent& reach) const override;

  // Geometry version: changes with every edit of any shape, to a value no other layer had.
  std::uint64_t Version() const { return version_; }
  // Changes with anything a drawing of the shapes shows: shapes made or removed, their points,
  // field values and own parameters (counted when they are asked for to be changed), fields.
  std::uint64_t Looks() const { return looks_; }
  // The frame digest of the shapes, kept with the layer for one state of its looks and of the
  // layer's parameters.
  struct ShapesDigest {
    std::uint64_t looks = 0, params = 0, value = 0;
    bool set = false;
  };
  ShapesDigest& CachedShapesDigest() const { return digest_; }

 protected:
  virtual void ShapesChanged() {}

 private:
  friend class Shape;
  void ShapeGeometryChanged(Shape& shape, bool growOnly);
  void Detach(Shape& shape);
  void RefreshIndex() const;
  void MakeShapes() const;
  void LooksChanged();

  // A drawing copy's shapes until they are made (those within its reach).
  struct Unmade {
    int type = 0;
    int uid = 0;
    std::shared_ptr<Shape::Body> body;
    std::shared_ptr<const DrawParams> params;
    std::shared_ptr<const std::string> label;
  };
  using UnmadeList = std::vector<Unmade>;
  mutable std::shared_ptr<const UnmadeList> unmade_;
  MapKit::Extent reach_;
  // The list handed to drawing copies while the looks stay as they were.
  mutable std::shared_ptr<const UnmadeList> handedOver_;
  std::uint64_t looks_ = 0;
  mutable ShapesDigest digest_;

  std::vector<Field> fields_;
  // The sets handed out by SharedParams, by digest.
  std::unordered_multimap<std::uint64_t, std::shared_ptr<const DrawParams>> sharedParams_;
  std::vector<std::shared_ptr<Shape>> shapes_;
  std::unordered_map<int, std::shared_ptr<Shape>> byUid_;
  int nextUid_ = 1;
  std::uint64_t version_ = NextSerial();
  mutable MapKit::Extent extent_;
  mutable bool extentDirty_ = false;
  mutable SpatialIndex index_;
  mutable bool indexDirty_ = false;
  mutable std::vector<int> pending_;
};

}  // namespace MapKit
