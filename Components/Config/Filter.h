#pragma once
// Narrows the storm cells or stations a feed is asked for to chosen regions, states and
// stations. The lists keep the order and duplicates they are given; nothing here sorts or
// clears them.
#include <cstdint>
#include <memory>
#include <string>

#include <Collection.h>

#include "FilterAction.h"

namespace NBRConfig {

using StringCollection = Platform::Collection<std::string>;

struct Filter {
  std::int16_t Range = 0;  // held in memory only
  FilterAction Action = FilterAction::Disabled;
  std::shared_ptr<StringCollection> StationCollection = std::make_shared<StringCollection>();
  std::shared_ptr<StringCollection> StateCollection = std::make_shared<StringCollection>();
  std::shared_ptr<StringCollection> RegionCollection = std::make_shared<StringCollection>();
  std::string Country;  // a country selected as a whole; empty when none
};

}  // namespace NBRConfig
