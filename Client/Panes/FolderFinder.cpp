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

// A folder and a candidate are one when each is the other's choice and no other folder chose
// that candidate: a folder chooses the candidate holding most of its maps, a candidate the
// folder it holds most maps of, none on a tie. So another program may have added maps to the
// folder, taken some out or moved some to a namesake. A pair leaves the others to choose among
// those left, so a folder whose maps two candidates held equally may then choose. A candidate
// two folders chose is neither's: folders merged into one, nothing tells which it is. A folder
// that holds no map is told apart by nothing: any candidate may be it with maps added.
// Each candidate's maps are looked up in the tree by ID, so the tree's folders are not walked.
void FolderFinder::Pair(Group& group, const QTreeWidgetItem* parent, const Siblings& siblings,
                        const std::vector<int>& candidates) const {
  const std::size_t count = group.folders.size();
  std::unordered_map<const QTreeWidgetItem*, std::size_t> indexOf;
  for (std::size_t k = 0; k < count; ++k) indexOf.emplace(group.folders[k], k);
  // How many of a folder's maps a candidate (by its index in `candidates`) holds: each
  // folder's candidates and each candidate's folders.
  using Shares = std::vector<std::pair<std::size_t, int>>;
  std::vector<Shares> shares(count), held(candidates.size());
  std::vector<int> tally(count, 0);
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    std::vector<std::size_t> holds;
    ForEachMap(siblings[static_cast<std::size_t>(candidates[c])], [&](const std::string& id) {
      const QTreeWidgetItem* node = mapNode_ ? mapNode_(id) : nullptr;
      while (node && node->parent() != parent) node = node->parent();
      if (const auto k = indexOf.find(node); k != indexOf.end() && tally[k->second]++ == 0) holds.push_back(k->second);
    });
    for (const std::size_t k : holds) {
      shares[k].emplace_back(c, tally[k]);
      held[c].emplace_back(k, tally[k]);
      tally[k] = 0;
    }
  }
  group.paired.assign(count, -1);
  std::vector<bool> taken(candidates.size(), false);
  // The one of `among` with most maps that is not `gone`; -1 on a tie.
  const auto most = [](const Shares& among, const auto& gone) {
    int best = -1, maps = 0;
    for (const auto& [one, shared] : among) {
      if (gone(one) || shared < maps) continue;
      best = shared > maps ? static_cast<int>(one) : -1;
      maps = shared;
    }
    return best;
  };
  std::vector<int> choice(count, -1), choosers(candidates.size(), 0);
  std::vector<std::size_t> due;  // candidates that may be paired now
  const auto choose = [&](std::size_t k) {
    choice[k] = most(shares[k], [&](std::size_t c) { return taken[c]; });
    if (choice[k] >= 0 && ++choosers[static_cast<std::size_t>(choice[k])] == 1) due.push_back(static_cast<std::size_t>(choice[k]));
  };
  for (std::size_t k = 0; k < count; ++k) choose(k);
  // Each round pairs what the last one left pairable, so the order of candidates does not
  // count. A folder leaves its choice only when paired with it: a candidate two chose stays
  // unpaired.
  while (!due.empty()) {
    std::vector<std::pair<std::size_t, std::size_t>> now;
    for (const std::size_t c : due) {
      if (taken[c] || choosers[c] != 1) continue;
      const int k = most(held[c], [&](std::size_t other) { return group.paired[other] >= 0; });
      if (k >= 0 && choice[static_cast<std::size_t>(k)] == static_cast<int>(c)) now.emplace_back(c, k);
    }
    due.clear();
    for (const auto& [c, k] : now) {
      taken[c] = true;
      group.paired[k] = candidates[c];
    }
    for (const auto& [c, k] : now) {
      for (const auto& [other, shared] : held[c])
        if (group.paired[other] < 0 && choice[other] < 0) choose(other);
      for (const auto& [other, shared] : shares[k])
        if (!taken[other]) due.push_back(other);
    }
  }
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
