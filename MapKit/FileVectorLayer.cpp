/*
 * Loads a GIS file's shapes into memory and writes shapefiles back. Open runs its path and file
 * checks before any reading, then fills the layer through the plain shapefile reader or Gis(), and
 * lays a saved style over the parameters last. Build and SaveAll both end in WriteShapefile, which
 * relies on the shapeType_ that reading or building left behind.
 */
#include "FileVectorLayer.h"

#include <QFileInfo>

#include "Error.h"
#include "GdalSupport.h"
#include "GisFiles.h"
#include "ParamsXml.h"
#include "ShapefileReader.h"
#include "ShapefileSet.h"

namespace MapKit {

namespace {

// Refuses the shape types a shapefile cannot hold.
void CheckShapefileType(int shapeType) {
  switch (shapeType) {
    case XgisShapeTypePoint:
    case XgisShapeTypeMultiPoint:
    case XgisShapeTypeArc:
    case XgisShapeTypePolygon: return;
    default: throw Error(InvalidArgument, "A shapefile needs a point, multipoint, line or polygon shape type.");
  }
}

}  // namespace

FileVectorLayer::FileVectorLayer() = default;

std::shared_ptr<FileVectorLayer> FileVectorLayer::Open(const std::string& path, const std::string& driver,
                                                       const std::string& query, const LayerLimits& limits) {
  CheckLocalPath(path);
  CheckSideFiles(path);
  // Read as the files are: only the set's own reader finishes a save a kill stopped, so that
  // opening a GIS file never renames or removes anything beside it.
  if (driver == "ESRI Shapefile") {
    CheckRecordCounts(path);
    CheckOneSave(path);
  }
  auto layer = std::make_shared<FileVectorLayer>();
  layer->Layer::SetPath(path);
  layer->query_ = query;
  // Plain shapefiles (the map styles' outlines) open without loading GDAL.
  const auto plain = driver == "ESRI Shapefile" && query.empty() ? ReadPlainShapefile(*layer, path, limits) : std::nullopt;
  // No value here, as with another driver or a query, sends the file to Read, which passes query_
  // on.
  if (plain) layer->shapeType_ = *plain;
  else layer->Read(driver, limits);
  layer->writable_ = driver == "ESRI Shapefile";
  if (QFileInfo::exists(QString::fromStdString(layer->StylePath()))) {
    // Starts from the layer's present parameters, so whatever the style file leaves untouched
    // keeps its value.
    DrawParams params = layer->Params();
    ReadParamsFile(layer->StylePath(), params);
    layer->Params() = params;
  }
  return layer;
}

void FileVectorLayer::Read(const std::string& driver, const LayerLimits& limits) {
  shapeType_ = Gis().ReadVector(*this, Path(), driver, query_, limits);
}

void FileVectorLayer::Build(const std::string& path, const MapKit::Extent& extent, int shapeType) {
  CheckNotRemote(path);
  if (UpperExtension(path) != "SHP") throw Error(InvalidArgument, "Only shapefiles (.shp) can be built.");
  CheckShapefileType(shapeType);
  // The checks above throw before this point, so a refused path or type leaves the layer as it
  // was.
  RevertAll();
  shapeType_ = shapeType;
  builtExtent_ = extent;
  Layer::SetPath(path);
  writable_ = true;
  WriteShapefile(path);
}

bool FileVectorLayer::SaveAll(const ShapefileCheck& mayReplace) {
  // Only Open with the shapefile driver and Build set writable_, so a newly constructed layer is
  // refused too.
  if (!writable_) throw Error(Refused, "Layer \"" + Name() + "\" cannot be written: only shapefiles can.");
  return WriteShapefile(Path(), mayReplace);
}

bool FileVectorLayer::WriteShapefile(const std::string& path, const ShapefileCheck& mayReplace) const {
  int type = shapeType_;
  // An unknown type falls back to the first shape's type, and to point when there are no shapes to
  // ask.
  if (type == XgisShapeTypeUnknown && !Shapes().empty()) type = Shapes().front()->ShapeType();
  if (type == XgisShapeTypeUnknown) type = XgisShapeTypePoint;
  return Gis().WriteShapefile(*this, path, type, mayReplace);
}

void FileVectorLayer::SaveStyle() const {
  // With an empty path StylePath() would be just ".style", a file in the working directory.
  if (Path().empty()) throw Error(InvalidArgument, "Layer \"" + Name() + "\" has no file to keep its style beside.");
  WriteParamsFile(StylePath(), Params());
}

MapKit::Extent FileVectorLayer::Extent() const {
  MapKit::Extent e = VectorLayer::Extent();
  // The built extent stands in only while the shapes' own extent is empty.
  return e.IsEmpty() ? builtExtent_ : e;
}

}  // namespace MapKit
