#pragma once
// What the GDAL-based readers share: starting GDAL once, the check that a layer path names
// a local file, and the one driver that each file extension may be opened with.
#include <string>

namespace MapKit {

// Registers the drivers once and keeps GDAL from writing side files next to the data. On the
// window thread it also arranges for ReleaseProjectionCaches a while after the last call.
void EnsureGdal();

// Gives back what reading a coordinate system leaves behind: PROJ's open database and its
// caches (about 4 MB), which GDAL would otherwise hold for the whole session although a
// file's coordinate system is read only while it opens. The next file opens them again (some
// tens of milliseconds). Only on the thread that read, while no dataset or coordinate system
// object is alive.
void ReleaseProjectionCaches();

// Throws Error(Refused) for anything but a plain local path: GDAL's virtual file systems
// ("/vsi...") and addresses ("://") would let a layer file fetch or unpack from elsewhere.
void CheckNotRemote(const std::string& path);
// CheckNotRemote, and Error(NotFound) when no regular file is there.
void CheckLocalPath(const std::string& path);

// The text after the last "." in upper case; "" when the name has none.
std::string UpperExtension(const std::string& path);

// The GDAL driver for a file extension ("ESRI Shapefile" for SHP), "" when the extension
// names no format we read. isRaster tells which kind the driver reads.
std::string DriverForExtension(const std::string& upperExtension, bool& isRaster);

// Keeps GDAL's messages off the console while a reader runs and remembers the first
// failure, so that a file GDAL reads only in part reaches the caller as an error.
class QuietGdalErrors {
 public:
  QuietGdalErrors();
  ~QuietGdalErrors();
  QuietGdalErrors(const QuietGdalErrors&) = delete;
  QuietGdalErrors& operator=(const QuietGdalErrors&) = delete;
  bool Failed() const { return failed_; }
  const std::string& FirstFailure() const { return first_; }

 private:
  static void Handle(int errorClass, int number, const char* message);
  bool failed_ = false;
  std::string first_;
};

// The last GDAL error text, or the fallback when GDAL left none.
std::string LastGdalError(const std::string& fallback);

}  // namespace MapKit
