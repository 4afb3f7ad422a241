#include "GdalStart.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <gdal_frmts.h>
#include <ogr_srs_api.h>
#include <ogrsf_frmts.h>
#include <proj.h>
#include <malloc.h>

#include <mutex>

namespace MapKit {

void ReleaseGdalProjectionCaches() {
  OSRCleanup();     // this thread's PROJ context, which holds the database
  proj_cleanup();   // PROJ's own cache of open databases
  malloc_trim(0);   // what they held lies between live blocks: without this it stays resident
}

void EnsureGdal() {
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
