/*
 * Checks the path and its side files before the raster is read, then fills a new layer with the
 * path, picture and place found.
 */
#include "RasterLayer.h"

#include "Error.h"
#include "GdalSupport.h"
#include "GisFiles.h"

namespace MapKit {

std::shared_ptr<RasterLayer> RasterLayer::Open(const std::string& path, const std::string& driver) {
  CheckLocalPath(path);
  CheckSideFiles(path);
  RasterPicture read = Gis().ReadRaster(path, driver);
  auto layer = std::make_shared<RasterLayer>();
  layer->ImageLayer::SetPath(path);
  layer->SetPicture(read.Picture);
  layer->SetExtent(read.Where);
  return layer;
}

}  // namespace MapKit
