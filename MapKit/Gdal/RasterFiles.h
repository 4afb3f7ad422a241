#pragma once
// Raster files through GDAL: what GisFiles::ReadRaster does.
#include <string>

#include "GisFiles.h"

namespace MapKit {

RasterPicture ReadRasterFile(const std::string& path, const std::string& driver);

}  // namespace MapKit
