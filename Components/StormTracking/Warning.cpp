/*
 * Gives the display text of a warning's kind; a value outside the four enumerators passes the
 * switch and yields an empty string.
 */
#include "Warning.h"

namespace NBRSTManager {

std::string Warning::WarningTypeString() const {
  switch (WarningType) {
    case StormType::Unknown: return "Unknown Warning";
    case StormType::Tornado: return "Tornado Warning";
    case StormType::Severe: return "Svr Tstm Warning";
    case StormType::FlashFlood: return "Flash Flood Warning";
  }
  return {};
}

}  // namespace NBRSTManager
