#pragma once
// How storm-cell centroids and their projected tracks are drawn, and the alert sound of a
// centroid.
#include <cstdint>
#include <string>

namespace NBRConfig {

struct CentroidConfig {
  std::string AlertSound;
  std::int16_t BlinkRate = 0;
  bool Blink = false;
  std::int16_t LineWidth = 0;  // width of the track line
  std::int32_t Color = 0;      // colour number as files store it, red in the low byte
  bool ShowTrack = false;
  bool ShowCentroid = false;
  bool ShowCellID = false;
};

}  // namespace NBRConfig
