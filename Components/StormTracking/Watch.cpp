/*
 * Gives the display text of a watch's kind; a value outside the four enumerators passes the switch
 * and yields an empty string.
 */
#include "Watch.h"

namespace NBRSTManager {

std::string Watch::WatchTypeString() const {
  switch (WatchType) {
    case StormType::Unknown: return "Unknown Watch";
    case StormType::Tornado: return "Tornado Watch";
    case StormType::Severe: return "Severe Thunderstorm Watch";
    case StormType::FlashFlood: return "Flash Flood Watch";
  }
  return {};
}

}  // namespace NBRSTManager
