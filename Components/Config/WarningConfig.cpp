/*
 * Writes the warnings element by handing its three styles to AreaXML.
 */
#include "WarningConfig.h"

namespace NBRConfig {

std::string WarningConfig::ToXML() const {
  return AreaXML("warnings", {{"tornado", &Tornado}, {"severe", &Severe}, {"flashflood", &FlashFlood}});
}

}  // namespace NBRConfig
