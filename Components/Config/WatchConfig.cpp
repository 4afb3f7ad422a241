/*
 * Composes the watches section from its three styles through AreaXML.
 */
#include "WatchConfig.h"

namespace NBRConfig {

std::string WatchConfig::ToXML() const {
  return AreaXML("watches", {{"tornado", &Tornado}, {"severe", &Severe}, {"flashflood", &FlashFlood}});
}

}  // namespace NBRConfig
