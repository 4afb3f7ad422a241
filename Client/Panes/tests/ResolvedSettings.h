#pragma once
// The filter, transparency and smoothing that every map of a catalog file takes from its
// folders, by map ID, as a map manager of its own reads them: what a save must keep.
#include <map>
#include <string>
#include <tuple>

#include "MapManager.h"

namespace NBRClient::Testing {

using ResolvedSettings = std::map<std::string, std::tuple<std::string, int, int>>;

inline ResolvedSettings ResolvedSettingsOf(const std::string& file) {
  NBRMap::MapManager manager;
  manager.Load(file);
  ResolvedSettings settings;
  for (const auto& map : *manager.MapCollection()) settings[map->ID] = {map->Filter, map->Transparency, map->Smoothing};
  return settings;
}

}  // namespace NBRClient::Testing
