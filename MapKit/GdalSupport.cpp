#include "GdalSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "Error.h"

namespace MapKit {

void CheckNotRemote(const std::string& path) {
  if (path.empty()) throw Error(InvalidArgument, "No file path given.");
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // GDAL reads "/vsi..." prefixes as virtual file systems (network, archives).
  if (lower.rfind("/vsi", 0) == 0 || lower.find("://") != std::string::npos || path.find('\0') != std::string::npos)
    throw Error(Refused, "\"" + path + "\" is not a local file; only local files can be opened as layers.");
}

void CheckLocalPath(const std::string& path) {
  CheckNotRemote(path);
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) throw Error(NotFound, "File \"" + path + "\" not found.");
}

std::string UpperExtension(const std::string& path) {
  auto slash = path.find_last_of('/');
  auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
  return ext;
}

std::string DriverForExtension(const std::string& ext, bool& isRaster) {
  struct Row {
    const char* ext;
    const char* driver;
    bool raster;
  };
  static const Row rows[] = {
      {"BIL", "EHdr", true},   {"BMP", "BMP", true},        {"DGN", "DGN", false},       {"DXF", "DXF", false},
      {"E00", "AVCE00", false}, {"JPG", "JPEG", true},      {"JPEG", "JPEG", true},      {"MIF", "MapInfo File", false},
      {"SHP", "ESRI Shapefile", false}, {"TAB", "MapInfo File", false}, {"TIFF", "GTiff", true}, {"TIF", "GTiff", true},
      {"RTQ", "TIGER", false}, {"RT2", "TIGER", false},     {"RTZ", "TIGER", false},     {"RTC2", "TIGER", false},
  };
  for (const auto& r : rows)
    if (ext == r.ext) {
      isRaster = r.raster;
      return r.driver;
    }
  isRaster = false;
  return {};
}

}  // namespace MapKit
