#pragma once
// A georeferenced raster file (BIL, BMP, JPEG, TIFF) shown as an image layer. The picture's
// place comes from the file's georeferencing (its own or a world file); a raster without it
// is refused, since there is no telling where it belongs.
#include <memory>
#include <string>

#include "ImageLayer.h"

namespace MapKit {

class RasterLayer : public ImageLayer {
 public:
  // Reads the file with the named GDAL driver. Pictures larger than 4096 pixels on a side
  // are read reduced.
  static std::shared_ptr<RasterLayer> Open(const std::string& path, const std::string& driver);
};

}  // namespace MapKit
