#pragma once
// A vector layer read from a GIS file (shapefile, MapInfo, DXF, DGN, E00, TIGER) into memory.
// Shapefiles can also be created and written back: every save rewrites the whole file, so
// deleted shapes leave no gaps. A style file beside the data ("<file>.style") keeps the
// layer's drawing parameters and is read back when the layer is opened.
#include <memory>
#include <string>

#include "GisFiles.h"
#include "LayerLimits.h"
#include "VectorLayer.h"

namespace MapKit {

class FileVectorLayer : public VectorLayer {
 public:
  FileVectorLayer();

  // Opens a local file with the named GDAL driver. A query keeps only the features that
  // match it as an attribute filter (a condition on field values, never a statement). A file
  // that holds more than the limits allow (a DXF drawing counted with its blocks inserted)
  // is refused with Error(TooLarge).
  static std::shared_ptr<FileVectorLayer> Open(const std::string& path, const std::string& driver,
                                               const std::string& query = {}, const LayerLimits& limits = {});

  // Creates an empty shapefile at path for shapes of the given type with this layer's
  // fields, and makes it this layer's file. The extent is kept as the layer's extent until
  // it holds shapes.
  void Build(const std::string& path, const MapKit::Extent& extent, int shapeType);
  // Writes every shape to the layer's shapefile, replacing what the file held; false when
  // `mayReplace` kept the old file set (see GisFiles::WriteShapefile).
  [[nodiscard]] bool SaveAll(const ShapefileCheck& mayReplace = {});
  bool Writable() const { return writable_; }
  const std::string& Query() const { return query_; }

  // The style file and its writing; reading happens in Open.
  std::string StylePath() const { return Path() + ".style"; }
  void SaveStyle() const;

  MapKit::Extent Extent() const override;

 private:
  void Read(const std::string& driver, const LayerLimits& limits);
  bool WriteShapefile(const std::string& path, const ShapefileCheck& mayReplace = {}) const;

  std::string query_;
  bool writable_ = false;
  int shapeType_ = XgisShapeTypeUnknown;
  MapKit::Extent builtExtent_;
};

}  // namespace MapKit
