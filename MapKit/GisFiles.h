#pragma once
// GIS files that only GDAL reads live behind this interface, implemented by a module of its
// own (libMapKitGdal.so beside libMapKit.so) that is opened on the first file that needs it.
// GDAL and the hundred-odd libraries it brings cost every launch time before `main` and tens
// of MB resident, and most sessions never open such a file.
#include <QImage>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Extent.h"
#include "LayerLimits.h"

namespace MapKit {

class VectorLayer;

// The files of one shapefile, in the order they are saved.
inline const std::vector<std::string>& ShapefileSetExtensions() {
  static const std::vector<std::string> extensions = {".shp", ".shx", ".dbf", ".prj", ".cpg"};
  return extensions;
}
// Asked with each file of a set about to be saved and the complete temporary that is to
// replace it; false leaves the old set as it is.
using ShapefileCheck =
    std::function<bool(const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& fileAndTemporary)>;

// A raster file's picture and where its edges lie on the map.
struct RasterPicture {
  QImage Picture;
  MapKit::Extent Where;
};

class GisFiles {
 public:
  virtual ~GisFiles() = default;

  // Adds every feature of the file at path, opened with the named GDAL driver, to the layer
  // as shapes with their fields, in degrees. A query keeps only the features that match it
  // as an attribute filter. Throws Error(TooLarge) for a file over the limits (a DXF drawing
  // counted with its blocks inserted), Error(BadFormat) for one that cannot be read whole.
  // Returns the shape type of the first shape made (XgisShapeTypeUnknown for none).
  virtual int ReadVector(VectorLayer& into, const std::string& path, const std::string& driver,
                         const std::string& query, const LayerLimits& limits) = 0;

  // Writes the layer's shapes of the given type with its fields as a shapefile at path, the
  // whole set (ShapefileSetExtensions) replaced as one through any links its names are, once
  // every new file is written. `mayReplace` is asked right before; false leaves the old set.
  virtual bool WriteShapefile(const VectorLayer& from, const std::string& path, int shapeType,
                              const ShapefileCheck& mayReplace = {}) = 0;

  // Reads a georeferenced, north-up raster in degrees; larger pictures come reduced.
  virtual RasterPicture ReadRaster(const std::string& path, const std::string& driver) = 0;

  // Gives back PROJ's open database and caches that reading a coordinate system leaves
  // behind. Only on the thread that read, while no file is being read there.
  virtual void ReleaseProjectionCaches() = 0;
};

// Changes whenever GisFiles changes, so that a module of another build is refused.
inline constexpr int kGisFilesVersion = 2;

// The module's one entry point: its GisFiles, or null for another interface version.
using GisFilesEntry = GisFiles* (*)(int version);
inline constexpr const char* kGisFilesEntryName = "MapKitGisFiles";

// The module, opened on the first call (on the calling thread). Throws Error(NotFound) when
// it is missing or does not answer its entry point. On the window thread each call also
// arranges for the projection caches to be given back a while after the last one.
GisFiles& Gis();

// Opens the module at path and asks its entry point; the same errors as Gis(). A module once
// opened stays loaded for the life of the process.
GisFiles& OpenGisModule(const std::string& path);

// Where Gis() looks: libMapKitGdal.so in the folder that holds libMapKit.so.
std::string GisModulePath();

// GisFiles::ReleaseProjectionCaches when the module is loaded; nothing otherwise.
void ReleaseProjectionCaches();

}  // namespace MapKit
