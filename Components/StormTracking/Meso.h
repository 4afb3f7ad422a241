#pragma once
#include <string>

namespace NBRSTManager {

// One mesocyclone detection of a storm cell.
struct Meso {
  std::string Feature;  // upper case as loaded: "MESO", "3D SHR", "UNC SHR"
  double Shear = 0;
  double Elevation = 0;
  double Radius = 0;  // nautical miles
  double Height = 0;
  double MesoTop = 0;
  double MesoBase = 0;
  double Longitude = 0;
  double Latitude = 0;
};

}  // namespace NBRSTManager
