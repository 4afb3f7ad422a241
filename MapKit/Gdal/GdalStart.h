#pragma once
// Starting GDAL once inside the module, and keeping its messages to the caller's error.
#include <string>

namespace MapKit {

// Registers the drivers once and keeps GDAL from writing side files next to the data.
void EnsureGdal();

// Gives back what reading a coordinate system leaves behind: PROJ's open database and its
// caches (about 4 MB), which GDAL would otherwise hold for the whole session although a
// file's coordinate system is read only while it opens. The next file opens them again (some
// tens of milliseconds). Only on the thread that read, while no dataset or coordinate system
// object is alive.
void ReleaseGdalProjectionCaches();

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
