/*
 * Decides from names and file status alone whether a path may be given to GDAL, and with which
 * driver. One group of checks covers the layer file itself, another the files beside it that GDAL
 * would open unasked. The extension functions then lead from the path to a driver name and the
 * kind of data. No file is opened here.
 */
#include "GdalSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "Error.h"
#include "Names.h"

namespace MapKit {

void CheckNotRemote(const std::string& path) {
  if (path.empty()) throw Error(InvalidArgument, "No file path given.");
  // Compared in lower case, so "/VSICURL/" is refused like "/vsicurl/". A null byte is refused as
  // well, since C functions would stop there and open a shorter name than the one checked.
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // GDAL reads "/vsi..." prefixes as virtual file systems (network, archives).
  if (lower.rfind("/vsi", 0) == 0 || lower.find("://") != std::string::npos || path.find('\0') != std::string::npos)
    throw Error(Refused, "\"" + path + "\" is not a local file; only local files can be opened as layers.");
}

void CheckLocalPath(const std::string& path) {
  CheckNotRemote(path);
  // stat follows symbolic links, so a link to a regular file passes. A folder is reported as not
  // found.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) throw Error(NotFound, "File \"" + path + "\" not found.");
  if (!S_ISREG(st.st_mode))
    throw Error(NotFound, "\"" + path + "\" is not a regular file (a pipe, socket or device); only files open as layers.");
}

namespace {

// A folder can be a side file's name ("roads.old"); GDAL finds nothing to read there. Only
// what can block or never end a read is refused.
bool Blocks(const std::filesystem::path& file) {
  // A file that does not exist, or whose status cannot be read, does not count as blocking.
  struct stat st{};
  return ::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

[[noreturn]] void RefuseSideFile(const std::filesystem::path& side, const std::string& path) {
  throw Error(Refused, "\"" + side.string() + "\" beside \"" + path +
                           "\" is not a regular file (a pipe, socket or device), so the layer is not opened.");
}

}  // namespace

void CheckSideFiles(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path file(path);
  const std::string name = file.filename().string();
  const std::size_t dot = name.rfind('.');
  // "roads.shp" gives "roads.", which also fits "roads.shp.xml" but not "roads2.dbf". A name whose
  // only dot comes first, such as ".roads", is kept whole.
  const std::string stem = (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".";
  // A bare file name has no parent, so the current folder is searched.
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    // A folder that cannot be listed: GDAL then tries each side file by name.
    for (std::string extension : {"shx", "dbf", "prj", "cpg", "qix", "sbn", "sbx", "xml", "dat", "id", "map", "ind", "mid",
                                  "wld", "tfw", "tifw", "jgw", "jpgw", "bpw", "bmpw", "hdr", "stx", "clr", "ovr", "aux.xml"}) {
      // The first pass tries lower case, the second upper: for "roads.shp" these include
      // "roads.dbf", "roads.shp.dbf" and "roads.DBF".
      for (int upper = 0; upper < 2; ++upper) {
        if (upper) std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::toupper(c); });
        for (const std::string& side : {stem + extension, name + "." + extension})
          if (Blocks(folder / side)) RefuseSideFile(folder / side, path);
      }
    }
    return;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string entry = it->path().filename().string();
    // The layer file itself is skipped. The name is compared first, so only entries that share the
    // stem cost a stat.
    if (entry != name && SameName(entry.substr(0, stem.size()), stem) && Blocks(it->path())) RefuseSideFile(it->path(), path);
  }
}


std::string UpperExtension(const std::string& path) {
  auto slash = path.find_last_of('/');
  auto dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "/maps.old/roads" gives "", while
  // "roads.shp.xml" gives "XML".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
  return ext;
}

// The comparison is exact, so the extension must already be in upper case, as UpperExtension
// returns it.
std::string DriverForExtension(const std::string& ext, bool& isRaster) {
  struct Row {
    const char* ext;
    const char* driver;
    bool raster;
  };
  // A driver named here must also be registered in EnsureGdal, or opening a file with it fails.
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
  // Set on a miss too, so the caller's variable has a value in either case.
  isRaster = false;
  return {};
}

}  // namespace MapKit
