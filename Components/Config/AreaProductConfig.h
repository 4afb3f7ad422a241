#pragma once
// What the warning, watch, discussion and outlook settings share: the product's switch,
// feed address, download interval and last update time, and how their element is written.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <DateTime.h>

#include "DownloadInterval.h"
#include "StormElementConfig.h"

namespace NBRConfig {

struct AreaProductConfig {
  bool Checked = false;            // switched on: downloaded and drawn
  std::int16_t Transparency = 0;   // held in memory only
  std::int16_t DownloadInterval = DefaultDownloadInterval;  // minutes
  Platform::Date LastUpdated = 0;
  std::string URL;

 protected:
  using NamedStyle = std::pair<std::string_view, const std::shared_ptr<StormElementConfig>*>;
  // The section's element: its frame around each style, wrapped in an element of its name.
  std::string AreaXML(std::string_view element, std::initializer_list<NamedStyle> styles) const;
};

}  // namespace NBRConfig
