#pragma once
// A folder of the catalog pane's tree found in a catalog: the file read again, or the one a
// save wrote. A folder has no key that outlives a read. It is known by its title under its
// parent; among sibling folders of one title, by the maps it holds anywhere below it (a map
// ID is unique in a catalog): it is the namesake holding most of them, where the two match one
// to one. Where nothing tells it apart it is not found: what the user left on it is never put
// on another folder.
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QHash>
#include <QString>

#include "CatalogStructure.h"

class QTreeWidgetItem;

namespace NBRClient {

class FolderFinder {
 public:
  // The tree's map node of that ID, or null (also where a node of another kind has it as key).
  using MapNode = std::function<const QTreeWidgetItem*(const std::string& id)>;

  // `root`: the node of the tree's catalog, which is the catalog's root in `catalog`.
  FolderFinder(const QTreeWidgetItem* root, const NBRMap::CatalogStructure& catalog, MapNode mapNode);

  // The child indices from the catalog's root down to the folder `folder` is (none for the
  // root itself); nothing when no folder or more than one could be it, or `folder` is not
  // a folder of the tree's catalog.
  std::optional<std::vector<int>> Find(const QTreeWidgetItem* folder);

 private:
  using Siblings = std::vector<NBRMap::CatalogNode>;
  // The folders of one title among one parent's children in the tree.
  struct Group {
    std::vector<const QTreeWidgetItem*> folders;
    // Each folder's index among the catalog's siblings `pairedIn`, or -1: made once, and only
    // for a title that siblings on either side share.
    const Siblings* pairedIn = nullptr;
    std::vector<int> paired;
  };

  // The index among `siblings` of the folder `folder` is; nothing as for Find.
  std::optional<int> Step(const QTreeWidgetItem* folder, const Siblings& siblings);
  Group& TreeFolders(const QTreeWidgetItem* parent, const QString& title);
  const std::vector<int>& CatalogFolders(const Siblings& siblings, const std::string& title);
  void Pair(Group& group, const QTreeWidgetItem* parent, const Siblings& siblings, const std::vector<int>& candidates) const;

  const QTreeWidgetItem* root_;
  const NBRMap::CatalogStructure& catalog_;
  MapNode mapNode_;
  // Each parent's child folders by title, made the first time a search passes the parent:
  // only the parents above the folders looked for are grouped.
  std::unordered_map<const QTreeWidgetItem*, QHash<QString, Group>> treeFolders_;
  std::unordered_map<const Siblings*, std::unordered_map<std::string, std::vector<int>>> catalogFolders_;
};

}  // namespace NBRClient
