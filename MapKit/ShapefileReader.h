#pragma once
// Plain shapefiles read without GDAL, so that opening the map style's outlines loads neither
// GDAL nor PROJ. The layer it makes is the one the GDAL reader makes from the same files: the
// same fields, shapes, rings in the same order and field texts. What it cannot reproduce exactly
// (a coordinate system other than degrees, text in another code page, polygon rings whose
// grouping is in doubt, any damage) it leaves to GDAL, whose messages then reach the user.
#include <optional>
#include <string>
#include <string_view>

#include "LayerLimits.h"
#include "VectorLayer.h"

namespace MapKit {

// The files of one shapefile; a side file that is not there has no value.
struct ShapefileFiles {
  std::string_view Shp, Shx, Dbf;
  std::optional<std::string_view> Cpg, Prj;
  bool HasFieldXml = false;  // "<name>.shp.xml", whose field names GDAL would take instead
};

// Reads the shapefile at path (with its .shx, .dbf, .cpg and .prj beside it) into an empty
// layer. Returns the type of the first shape made (XgisShapeTypeUnknown when none), or nothing
// when GDAL must read the file: then the layer is untouched. A file over the limits is refused
// with the GDAL reader's Error(TooLarge).
std::optional<int> ReadPlainShapefile(VectorLayer& layer, const std::string& path, const LayerLimits& limits);

// The same on files already in memory; path only names the file in errors.
std::optional<int> ReadPlainShapefile(VectorLayer& layer, const ShapefileFiles& files, const std::string& path,
                                      const LayerLimits& limits);

// Raises Error(BadFormat) when the shapefile at path and its .shx and .dbf (those that are
// there) do not hold the same number of records: files of different saves, no one shapefile.
void CheckRecordCounts(const std::string& path);

}  // namespace MapKit
