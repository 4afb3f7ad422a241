#pragma once
// Opening a user's GIS file as a layer of the viewer, by its extension:
//   SHP, MIF, TAB, DXF, DGN, E00, RTQ/RT2/RTZ/RTC2 (TIGER)  -> FileVectorLayer
//   BIL, BMP, JPG/JPEG, TIF/TIFF                           -> RasterLayer
// Each file is opened only with the reader its extension names.
#include <memory>
#include <string>

#include "Layer.h"

namespace MapKit {

// True when the extension (any case) names one of the formats above.
bool IsSupportedFileLayer(const std::string& path);

// Opens the file as a layer named name. The query, for vector files, keeps the features
// that match it as an attribute filter. Throws Error: Refused for a path that is not a local
// file, NotFound, InvalidArgument for an unsupported extension or a bad query, BadFormat for
// a file that cannot be read (or a raster without georeferencing).
std::shared_ptr<Layer> OpenFileLayer(const std::string& path, const std::string& name, const std::string& query = {});

}  // namespace MapKit
