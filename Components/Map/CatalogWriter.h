#pragma once
// Composes the text of a catalog file from the tree of a catalog structure and the settings
// of the maps that it names.
#include <string>

#include "CatalogStructure.h"
#include "DateTime.h"
#include "MapCollection.h"

namespace NBRMap {

// Raises from "MapManager.Save": 91 for a structure map whose ID names no map of `maps`,
// 457 for an ID that stands twice in the structure, 5 for an ID that cannot name a file or
// for folders nested too deeply. The file would not load again in any of these cases.
std::string ComposeCatalog(const std::string& title, Platform::Date saved, const CatalogStructure& structure,
                           const MapCollection* maps);

}  // namespace NBRMap
