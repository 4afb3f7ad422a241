#pragma once
// Convective outlook settings: one drawing style per risk category.
#include <memory>
#include <string>

#include "AreaProductConfig.h"
#include "StormElementConfig.h"

namespace NBRConfig {

struct OutlookConfig : AreaProductConfig {
  std::shared_ptr<StormElementConfig> GeneralRisk = std::make_shared<StormElementConfig>();
  std::shared_ptr<StormElementConfig> SlightRisk = std::make_shared<StormElementConfig>();
  std::shared_ptr<StormElementConfig> ModerateRisk = std::make_shared<StormElementConfig>();
  std::shared_ptr<StormElementConfig> HighRisk = std::make_shared<StormElementConfig>();

  // The convectiveoutlooks element as text.
  std::string ToXML() const;
};

}  // namespace NBRConfig
