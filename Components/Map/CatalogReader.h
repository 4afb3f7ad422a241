#pragma once
// Reads a catalog file into a new catalog, apart from any manager, so that the manager takes
// it over only when the whole file has been read.
#include <memory>
#include <string>
#include <vector>

#include "CatalogStructure.h"
#include "DateTime.h"
#include "MapCollection.h"

namespace NBRMap {

struct LoadedCatalog {
  std::string Text;  // the document as the parser gives it back
  std::string Title;
  Platform::Date LastUpdated = 0;
  std::string CatalogVersion;
  bool Checked = false;
  std::shared_ptr<MapCollection> Maps;
  // What was read around: one line for each folder value left unset.
  std::vector<std::string> Problems;
};

// Raises -50 for a version below 2.0, 91 for a file that cannot be read or parsed, 94 for a
// missing attribute, 13 or 6 for a map or catalog value that does not convert, 13 for a folder holding
// something other than elements, 5 for a map ID that cannot name a file and 457 for two maps
// whose IDs differ at most in case. Every error comes from "MapManager.Load".
LoadedCatalog ReadCatalogFile(const std::string& file);

// A catalog file as a catalog tree takes it: the catalog, and its structure read from its text.
struct CatalogForTree {
  LoadedCatalog Catalog;
  CatalogStructure Structure;
};

// Reads a catalog file apart from any open catalog, as the load and then a catalog tree read
// it, and raises whatever either raises: a program refuses a file that its tree cannot take
// before it touches the catalog it has open.
CatalogForTree ReadCatalogForTree(const std::string& file);

}  // namespace NBRMap
