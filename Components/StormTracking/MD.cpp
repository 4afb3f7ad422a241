/*
 * Maps a discussion's MDType to an English label through one switch.
 */
#include "MD.h"

namespace NBRSTManager {

std::string MD::MDTypeString() const {
  switch (MDType) {
    case MDStormType::Other: return "Other";
    case MDStormType::TornadoWatch: return "Tornado Watch MD";
    case MDStormType::SevereWatch: return "Severe Thunderstorm Watch MD";
    case MDStormType::SeverePotential: return "Severe Thunderstorm Potential";
    case MDStormType::HeavyRain: return "Heavy Rain";
    case MDStormType::HeavySnow: return "Heavy Snow";
    case MDStormType::FreezingRain: return "Freezing Rain";
    case MDStormType::MixedPrecip: return "Mixed Precipitation";
    case MDStormType::ConvectiveTrends: return "Convective Trends";
  }
  // Reached only when MDType holds a number with no enumerator, as a cast from an integer can
  // give; the label is then empty.
  return {};
}

}  // namespace NBRSTManager
