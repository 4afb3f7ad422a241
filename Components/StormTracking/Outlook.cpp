/*
 * Gives the display text of an outlook area's risk category; a value outside the enumerators
 * leaves the switch and yields empty text.
 */
#include "Outlook.h"

namespace NBRSTManager {

std::string Outlook::OutlookTypeString() const {
  switch (OutlookType) {
    case OutlookStormType::Unknown: return "Unknown";
    case OutlookStormType::General: return "General Thunderstorms";
    case OutlookStormType::Slight: return "Slight Risk";
    case OutlookStormType::Moderate: return "Moderate Risk";
    case OutlookStormType::High: return "High Risk";
  }
  return {};
}

}  // namespace NBRSTManager
