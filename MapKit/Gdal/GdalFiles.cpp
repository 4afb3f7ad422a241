// The module's GisFiles: GDAL, OGR and PROJ are used nowhere else in MapKit.
#include "GdalStart.h"
#include "GisFiles.h"
#include "RasterFiles.h"
#include "VectorFiles.h"

namespace MapKit {

namespace {

// Stateless: each override hands its arguments on unchanged, so limits and errors are decided in
// the functions it calls.
class GdalFiles final : public GisFiles {
 public:
  int ReadVector(VectorLayer& into, const std::string& path, const std::string& driver, const std::string& query,
                 const LayerLimits& limits) override {
    return ReadVectorFile(into, path, driver, query, limits);
  }
  bool WriteShapefile(const VectorLayer& from, const std::string& path, int shapeType,
                      const ShapefileCheck& mayReplace) override {
    // The qualifier picks the free function; the plain name would find this member and call itself
    // without end.
    return MapKit::WriteShapefile(from, path, shapeType, mayReplace);
  }
  RasterPicture ReadRaster(const std::string& path, const std::string& driver) override {
    return ReadRasterFile(path, driver);
  }
  void ReleaseProjectionCaches() override { ReleaseGdalProjectionCaches(); }
};

}  // namespace

}  // namespace MapKit

extern "C" __attribute__((visibility("default"))) MapKit::GisFiles* MapKitGisFiles(int version) {
  // Built on the first call and shared by later ones; the caller must not delete it.
  static MapKit::GdalFiles files;
  // A caller built for another version gets null instead of an object whose virtual functions it
  // might call by a wrong layout.
  return version == MapKit::kGisFilesVersion ? &files : nullptr;
}
