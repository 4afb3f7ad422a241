/*
 * Writes the outlook styles from high to general risk through AreaXML.
 */
#include "OutlookConfig.h"

namespace NBRConfig {

std::string OutlookConfig::ToXML() const {
  return AreaXML("convectiveoutlooks", {{"high", &HighRisk}, {"moderate", &ModerateRisk}, {"slight", &SlightRisk}, {"general", &GeneralRisk}});
}

}  // namespace NBRConfig
