#pragma once
// The filter, transparency and smoothing that every map of a catalog file takes from its
// folders, by map ID, as a map manager of its own reads them: what a save must keep.
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "MapManager.h"
#include "Xml.h"

namespace NBRClient::Testing {

using ResolvedSettings = std::map<std::string, std::tuple<std::string, int, int>>;

inline ResolvedSettings ResolvedSettingsOf(const std::string& file) {
  NBRMap::MapManager manager;
  manager.Load(file);
  ResolvedSettings settings;
  for (const auto& map : *manager.MapCollection()) settings[map->ID] = {map->Filter, map->Transparency, map->Smoothing};
  return settings;
}

// The display values that the catalog element and its folders give as empty text, each as
// its element's title and the attribute's name: a save writes them back as they were read.
inline std::set<std::string> EmptyValuesOf(const std::string& file) {
  std::set<std::string> empty;
  const auto walk = [&](const auto& self, const Platform::XmlNode& element) -> void {
    for (const auto& [name, value] : element.Attributes())
      if (value.empty() && (name == "filter" || name == "transparency" || name == "smoothing"))
        empty.insert(element.Attribute("title").value_or("") + " " + name);
    for (const Platform::XmlNode& child : element.ChildElements()) self(self, child);
  };
  walk(walk, Platform::XmlDocument::LoadFile(file).Root());
  return empty;
}

}  // namespace NBRClient::Testing
