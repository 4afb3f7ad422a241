#pragma once
// The radar storm-cell product: switch, feed address, interval, last update, the view filter
// that narrows the cells requested, the centroid and track style and one style for each of
// the three detection markers.
#include <cstdint>
#include <memory>
#include <string>

#include <DateTime.h>

#include "CentroidConfig.h"
#include "DownloadInterval.h"
#include "Filter.h"
#include "StormElementConfig.h"

namespace NBRConfig {

struct StormAttributesConfig {
  bool Checked = false;
  std::shared_ptr<StormElementConfig> MesoConfig = std::make_shared<StormElementConfig>();
  std::shared_ptr<StormElementConfig> HailConfig = std::make_shared<StormElementConfig>();
  std::shared_ptr<StormElementConfig> TVSConfig = std::make_shared<StormElementConfig>();
  std::shared_ptr<NBRConfig::CentroidConfig> CentroidConfig = std::make_shared<NBRConfig::CentroidConfig>();
  std::int16_t DownloadInterval = DefaultDownloadInterval;  // minutes
  Platform::Date LastUpdated = 0;
  std::string URL;
  std::shared_ptr<Filter> ViewFilter = std::make_shared<Filter>();

  // The stormattributes element as text.
  std::string ToXML() const;
};

}  // namespace NBRConfig
