#include "FolderFinder.h"

#include <algorithm>

#include <QTreeWidgetItem>

#include "CatalogTree.h"
#include "CatalogWindow.h"

namespace NBRClient {

namespace {

bool IsFolder(const QTreeWidgetItem* node) { return NBRMap::IsFolderTag(CatalogWindow::Tag(node)); }

// Visits the ID of every map below the catalog's node.
template <typename Visit>
void ForEachMap(const NBRMap::CatalogNode& node, const Visit& visit) {
  for (const NBRMap::CatalogNode& child : node.Children) {
    if (child.IsFolder())
      ForEachMap(child, visit);
    else
      visit(child.ID);
  }
}

}  // namespace

FolderFinder::FolderFinder(const QTreeWidgetItem* root, const NBRMap::CatalogStructure& catalog, MapNode mapNode)
    : root_(root), catalog_(catalog), mapNode_(std::move(mapNode)) {}

std::optional<std::vector<int>> FolderFinder::Find(const QTreeWidgetItem* folder) {
  if (!root_ || !folder) return std::nullopt;
  std::vector<const QTreeWidgetItem*> below;  // from the folder up to a child of the root
  for (const QTreeWidgetItem* node = folder; node != root_; node = node->parent()) {
    if (!node || !IsFolder(node)) return std::nullopt;
    below.push_back(node);
  }
  std::vector<int> place;
  const Siblings* siblings = &catalog_.Children;
  for (auto node = below.rbegin(); node != below.rend(); ++node) {
    const std::optional<int> index = Step(*node, *siblings);
    if (!index) return std::nullopt;
    place.push_back(*index);
    siblings = &(*siblings)[static_cast<std::size_t>(*index)].Children;
  }
  return place;
}

std::optional<int> FolderFinder::Step(const QTreeWidgetItem* folder, const Siblings& siblings) {
  const QString title = folder->text(0);
  const std::vector<int>& candidates = CatalogFolders(siblings, title.toStdString());
  if (candidates.empty()) return std::nullopt;
  Group& group = TreeFolders(folder->parent(), title);
  // The only folder of its title on both sides: it is the one, whatever it holds now.
  if (group.folders.size() == 1 && candidates.size() == 1) return candidates.front();
  if (group.pairedIn != &siblings) Pair(group, folder->parent(), siblings, candidates);
  const auto at = std::find(group.folders.begin(), group.folders.end(), folder) - group.folders.begin();
  const int index = group.paired.at(static_cast<std::size_t>(at));
  return index < 0 ? std::nullopt : std::optional<int>(index);
}

// A folder of the tree and a candidate of the catalog are one when the candidate holds some
// of the folder's maps and none of its same-titled siblings', and no other candidate holds
// any of its maps: another program may have added maps to it or taken some out. A folder
// that holds no map is told apart by nothing: any candidate may be it with maps added.
// Each candidate's maps are looked up in the tree by ID, so the tree's folders are not walked.
void FolderFinder::Pair(Group& group, const QTreeWidgetItem* parent, const Siblings& siblings,
                        const std::vector<int>& candidates) const {
  const std::size_t count = group.folders.size();
  std::unordered_map<const QTreeWidgetItem*, std::size_t> indexOf;
  for (std::size_t k = 0; k < count; ++k) indexOf.emplace(group.folders[k], k);
  // Each folder's candidates holding some of its maps, and whether that candidate holds
  // maps of that folder only.
  std::vector<std::vector<std::pair<int, bool>>> heldBy(count);
  std::vector<int> seenIn(count, -1);
  for (const int candidate : candidates) {
    std::vector<std::size_t> holds;
    ForEachMap(siblings[static_cast<std::size_t>(candidate)], [&](const std::string& id) {
      const QTreeWidgetItem* node = mapNode_ ? mapNode_(id) : nullptr;
      while (node && node->parent() != parent) node = node->parent();
      if (const auto k = indexOf.find(node); k != indexOf.end() && seenIn[k->second] != candidate) {
        seenIn[k->second] = candidate;
        holds.push_back(k->second);
      }
    });
    for (const std::size_t k : holds) heldBy[k].emplace_back(candidate, holds.size() == 1);
  }
  group.paired.assign(count, -1);
  for (std::size_t k = 0; k < count; ++k)
    if (heldBy[k].size() == 1 && heldBy[k].front().second) group.paired[k] = heldBy[k].front().first;
  group.pairedIn = &siblings;
}

FolderFinder::Group& FolderFinder::TreeFolders(const QTreeWidgetItem* parent, const QString& title) {
  auto [groups, made] = treeFolders_.try_emplace(parent);
  if (made)
    for (int i = 0; i < parent->childCount(); ++i)
      if (const QTreeWidgetItem* child = parent->child(i); IsFolder(child)) groups->second[child->text(0)].folders.push_back(child);
  return groups->second[title];
}

const std::vector<int>& FolderFinder::CatalogFolders(const Siblings& siblings, const std::string& title) {
  auto [groups, made] = catalogFolders_.try_emplace(&siblings);
  if (made)
    for (std::size_t i = 0; i < siblings.size(); ++i)
      if (siblings[i].IsFolder()) groups->second[siblings[i].Title].push_back(static_cast<int>(i));
  return groups->second[title];
}

}  // namespace NBRClient
