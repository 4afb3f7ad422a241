/*
 * Pairs each discussion style with its element name and leaves the writing to AreaXML;
 * ReadDiscussions looks up the same names.
 */
#include "MDConfig.h"

namespace NBRConfig {

std::string MDConfig::ToXML() const {
  return AreaXML("mesoscalediscussions", {{"tornadowatch", &TornadoWatch}, {"severewatch", &SevereWatch}, {"severepotential", &SeverePotential}, {"heavyrain", &HeavyRain}, {"heavysnow", &HeavySnow}, {"freezingrain", &FreezingRain}, {"mixedprecip", &MixedPrecip}, {"other", &Other}});
}

}  // namespace NBRConfig
