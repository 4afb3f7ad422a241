#pragma once
// The storm-tracking branch of the settings: one section per product with its drawing
// styles, filters and colour scales. Sections are shared objects: reading a member hands
// out the held section, assigning one replaces it.
#include <memory>
#include <string>

#include "MDConfig.h"
#include "METARConfig.h"
#include "OutlookConfig.h"
#include "StormAttributesConfig.h"
#include "WarningConfig.h"
#include "WatchConfig.h"

namespace NBRConfig {

class STConfig {
 public:
  std::shared_ptr<NBRConfig::StormAttributesConfig> StormAttributesConfig =
      std::make_shared<NBRConfig::StormAttributesConfig>();
  std::shared_ptr<NBRConfig::METARConfig> METARConfig = std::make_shared<NBRConfig::METARConfig>();
  std::shared_ptr<NBRConfig::WarningConfig> WarningConfig = std::make_shared<NBRConfig::WarningConfig>();
  std::shared_ptr<NBRConfig::WatchConfig> WatchConfig = std::make_shared<NBRConfig::WatchConfig>();
  std::shared_ptr<NBRConfig::MDConfig> MDConfig = std::make_shared<NBRConfig::MDConfig>();
  std::shared_ptr<NBRConfig::OutlookConfig> OutlookConfig = std::make_shared<NBRConfig::OutlookConfig>();

  // The stconfig element as text.
  std::string ToXML() const;
};

}  // namespace NBRConfig
