#pragma once
#include <cstdint>
#include <string>

namespace NBRSTManager {

// One tornado vortex signature detection of a storm cell.
struct TVS {
  std::int16_t MaxShear = 0;
  double MaxDVHeight = 0;
  std::int16_t MaxDV = 0;
  std::int16_t LowerLevelDV = 0;
  std::int16_t AverageDV = 0;
  double MaxShearHeight = 0;
  double TVSTop = 0;
  double TVSBase = 0;
  double Depth = 0;
  double Longitude = 0;
  double Latitude = 0;
  std::string Feature;  // upper case as loaded
};

}  // namespace NBRSTManager
