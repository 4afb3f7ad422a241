/*
 * Gives out numbered folder keys that differ from the catalog's map IDs, compared without regard
 * to ASCII case.
 */
#include "FolderKeys.h"

#include "CatalogTree.h"
#include "Text.h"

namespace NBRMap {

FolderKeys::FolderKeys(const CatalogStructure& catalog) { TakeMapIDs(catalog.Children); }

void FolderKeys::TakeMapIDs(const std::vector<CatalogNode>& nodes) {
  const std::string word = Platform::ToLowerAscii(kFolderTag);
  for (const CatalogNode& node : nodes) {
    if (node.IsFolder()) {
      TakeMapIDs(node.Children);
      continue;
    }
    std::string id = Platform::ToLowerAscii(node.ID);
    // Only an ID that begins with the word can equal a folder key, so the others are not kept.
    if (id.starts_with(word)) mapKeys_.insert(std::move(id));
  }
}

std::string FolderKeys::Next() {
  const std::string word(kFolderTag);
  std::string key;
  // With a map ID "FOLDER3", count 3 is passed over and Folder4 is tried next.
  do key = word + std::to_string(counter_++);
  while (mapKeys_.contains(Platform::ToLowerAscii(key)));
  return key;
}

}  // namespace NBRMap
