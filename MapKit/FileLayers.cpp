/*
 * Maps a file's extension to a driver name and a raster flag, which together pick the layer class
 * that reads it; an empty driver name means the format is unsupported.
 */
#include "FileLayers.h"

#include "Error.h"
#include "FileVectorLayer.h"
#include "GdalSupport.h"
#include "RasterLayer.h"

namespace MapKit {

bool IsSupportedFileLayer(const std::string& path) {
  bool raster = false;
  return !DriverForExtension(UpperExtension(path), raster).empty();
}

std::shared_ptr<Layer> OpenFileLayer(const std::string& path, const std::string& name, const std::string& query) {
  CheckLocalPath(path);
  bool raster = false;
  std::string driver = DriverForExtension(UpperExtension(path), raster);
  if (driver.empty()) throw Error(InvalidArgument, "\"" + path + "\" is of no supported layer format.");
  std::shared_ptr<Layer> layer;
  // The query reaches vector files only; for a raster it is ignored.
  if (raster) layer = RasterLayer::Open(path, driver);
  else layer = FileVectorLayer::Open(path, driver, query);
  layer->SetName(name);
  return layer;
}

}  // namespace MapKit
