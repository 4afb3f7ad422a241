/*
 * Holds the drawing styles for mesoscale discussions on top of the settings area products share.
 * Each style is its own shared object, created with default values, which ReadDiscussions fills in
 * place and ToXML writes out. Copying the struct therefore shares the styles instead of
 * duplicating them.
 */
#pragma once
// Mesoscale discussion settings: one drawing style per discussion type.
#include <memory>
#include <string>

#include "AreaProductConfig.h"
#include "StormElementConfig.h"

namespace NBRConfig {

struct MDConfig : AreaProductConfig {
  // A style set to null is not recreated on reading: ReadStyle raises error 91 for it.
  std::shared_ptr<StormElementConfig> SeverePotential = std::make_shared<StormElementConfig>();
  std::shared_ptr<StormElementConfig> SevereWatch = std::make_shared<StormElementConfig>();
  std::shared_ptr<StormElementConfig> FreezingRain = std::make_shared<StormElementConfig>();
  std::shared_ptr<StormElementConfig> TornadoWatch = std::make_shared<StormElementConfig>();
  std::shared_ptr<StormElementConfig> HeavyRain = std::make_shared<StormElementConfig>();
  std::shared_ptr<StormElementConfig> HeavySnow = std::make_shared<StormElementConfig>();
  std::shared_ptr<StormElementConfig> MixedPrecip = std::make_shared<StormElementConfig>();
  std::shared_ptr<StormElementConfig> Other = std::make_shared<StormElementConfig>();

  // The mesoscalediscussions element as text.
  std::string ToXML() const;
};

}  // namespace NBRConfig
