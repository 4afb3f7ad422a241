#include "GdalSupport.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <gdal_frmts.h>
#include <ogr_srs_api.h>
#include <ogrsf_frmts.h>
#include <proj.h>
#include <malloc.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "Error.h"

namespace MapKit {

namespace {

// Long enough that the files of one map style, opened in a row, share one database opening.
constexpr int kProjectionCachesKeptMs = 3000;

void ReleaseProjectionCachesWhenIdle() {
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return;
  static QTimer* timer = nullptr;
  if (!timer) {
    timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setInterval(kProjectionCachesKeptMs);
    QObject::connect(timer, &QTimer::timeout, [] { ReleaseProjectionCaches(); });
    QObject::connect(app, &QObject::destroyed, [] { timer = nullptr; });
  }
  timer->start();
}

}  // namespace

void ReleaseProjectionCaches() {
  OSRCleanup();     // this thread's PROJ context, which holds the database
  proj_cleanup();   // PROJ's own cache of open databases
  malloc_trim(0);   // what they held lies between live blocks: without this it stays resident
}

void EnsureGdal() {
  ReleaseProjectionCachesWhenIdle();
  static std::once_flag once;
  std::call_once(once, [] {
    // No .aux.xml files beside the user's data, and no network access of any kind.
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    CPLSetConfigOption("GDAL_HTTP_TIMEOUT", "1");
    CPLSetConfigOption("CPL_VSIL_CURL_ALLOWED_EXTENSIONS", "none");
    // Only the drivers that DriverForExtension names (every file is opened through one of
    // them): registering all of GDAL's costs time and memory for formats no layer can use.
    GDALRegister_EHdr();
    GDALRegister_BMP();
    GDALRegister_JPEG();
    GDALRegister_GTiff();
    RegisterOGRShape();
    RegisterOGRDXF();
    RegisterOGRDGN();
    RegisterOGRAVCE00();
    RegisterOGRTAB();
    RegisterOGRTiger();
  });
}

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

void QuietGdalErrors::Handle(int errorClass, int, const char* message) {
  auto* self = static_cast<QuietGdalErrors*>(CPLGetErrorHandlerUserData());
  if (!self || errorClass < CE_Failure || self->failed_) return;
  self->failed_ = true;
  self->first_ = message ? message : "read error";
}

QuietGdalErrors::QuietGdalErrors() {
  CPLPushErrorHandlerEx([](CPLErr cls, CPLErrorNum num, const char* msg) { Handle(cls, num, msg); }, this);
  CPLErrorReset();
}

QuietGdalErrors::~QuietGdalErrors() { CPLPopErrorHandler(); }

std::string LastGdalError(const std::string& fallback) {
  const char* msg = CPLGetLastErrorMsg();
  return msg && *msg ? std::string(msg) : fallback;
}

}  // namespace MapKit
