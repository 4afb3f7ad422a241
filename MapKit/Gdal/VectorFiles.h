#pragma once
// Vector files through GDAL/OGR: what GisFiles::ReadVector and WriteShapefile do.
#include <string>

#include "GisFiles.h"
#include "LayerLimits.h"

namespace MapKit {

class VectorLayer;

int ReadVectorFile(VectorLayer& into, const std::string& path, const std::string& driver, const std::string& query,
                   const LayerLimits& limits);
bool WriteShapefile(const VectorLayer& from, const std::string& path, int shapeType, const ShapefileCheck& mayReplace);

}  // namespace MapKit
