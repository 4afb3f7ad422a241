#pragma once
// Warning settings: one drawing style per storm type.
#include <memory>
#include <string>

#include "AreaProductConfig.h"
#include "StormElementConfig.h"

namespace NBRConfig {

struct WarningConfig : AreaProductConfig {
  std::shared_ptr<StormElementConfig> Tornado = std::make_shared<StormElementConfig>();
  std::shared_ptr<StormElementConfig> Severe = std::make_shared<StormElementConfig>();
  std::shared_ptr<StormElementConfig> FlashFlood = std::make_shared<StormElementConfig>();

  // The warnings element as text.
  std::string ToXML() const;
};

}  // namespace NBRConfig
