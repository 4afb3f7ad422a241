// Converts a GeoJSON outline file into a shapefile for the shipped map styles:
//   mapkit_convert IN.geojson OUT.shp
// Run by the build, so the styles' shapefiles come from the public-domain outlines.
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogrsf_frmts.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN.geojson OUT.shp\n", argv[0]);
    return 2;
  }
  GDALAllRegister();
  const char* in_drivers[] = {"GeoJSON", nullptr};
  GDALDatasetH src = GDALOpenEx(argv[1], GDAL_OF_VECTOR | GDAL_OF_READONLY, in_drivers, nullptr, nullptr);
  if (!src) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  char* args[] = {const_cast<char*>("-f"), const_cast<char*>("ESRI Shapefile"), const_cast<char*>("-overwrite"),
                  const_cast<char*>("-lco"), const_cast<char*>("ENCODING=UTF-8"), const_cast<char*>("-select"),
                  const_cast<char*>("name,postal,region"), nullptr};
  // Lakes have no postal code or region: keep their name only.
  char* lakeArgs[] = {const_cast<char*>("-f"), const_cast<char*>("ESRI Shapefile"), const_cast<char*>("-overwrite"),
                      const_cast<char*>("-lco"), const_cast<char*>("ENCODING=UTF-8"), const_cast<char*>("-select"),
                      const_cast<char*>("name"), nullptr};
  bool hasRegion = GDALDataset::FromHandle(src)->GetLayer(0)->GetLayerDefn()->GetFieldIndex("region") >= 0;
  GDALVectorTranslateOptions* options = GDALVectorTranslateOptionsNew(hasRegion ? args : lakeArgs, nullptr);
  int failed = 0;
  GDALDatasetH out = GDALVectorTranslate(argv[2], nullptr, 1, &src, options, &failed);
  GDALVectorTranslateOptionsFree(options);
  if (out) GDALClose(out);
  GDALClose(src);
  if (!out || failed) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
