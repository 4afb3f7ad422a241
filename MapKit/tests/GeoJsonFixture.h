#pragma once
// Reads the polygons of a GeoJSON file into a vector layer with "name" and "postal" fields,
// so that fixture maps can be drawn without any GIS file reader.
#include <memory>
#include <string>

#include "VectorLayer.h"

namespace MapKitTest {

std::shared_ptr<MapKit::VectorLayer> LoadGeoJsonPolygons(const std::string& path, const std::string& layerName);

}  // namespace MapKitTest
