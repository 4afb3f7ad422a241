#pragma once
// The keys of a catalog tree's folder nodes: "Folder" and a counter from 1. A map's node is
// keyed by the map's ID, and an ID may read like a folder key ("Folder3"): the counter passes
// over every such ID of the tree, without regard to case as map IDs are compared, so that a
// folder never shares its key with a map and an edit of the folder never lands on the map.
#include <string>
#include <unordered_set>
#include <vector>

#include "CatalogStructure.h"

namespace NBRMap {

class FolderKeys {
 public:
  // Keys for a tree without maps yet (a new catalog; maps added later get GUIDs).
  FolderKeys() = default;
  // Keys for the tree of this catalog.
  explicit FolderKeys(const CatalogStructure& catalog);

  // The next key: none given before, none a map of the catalog has.
  std::string Next();

 private:
  void TakeMapIDs(const std::vector<CatalogNode>& nodes);

  long long counter_ = 1;
  std::unordered_set<std::string> mapKeys_;  // the map IDs that read like folder keys, in lower case
};

}  // namespace NBRMap
