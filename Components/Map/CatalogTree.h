#pragma once
// The catalog trees of the client's catalog pane and of the catalog editor: nodes with a
// text, a tick, a key and a tag that tells the node's kind. Both windows turn their tree
// into a CatalogStructure for MapManager::Save with StructureOfTree, and keep a folder's
// display settings in its tag with FolderTag and ApplyFolderTag.
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CatalogStructure.h"
#include "Xml.h"

namespace NBRMap {

// A map node's tag. A folder's tag is "Folder" or "Folder|" with its display settings.
inline constexpr std::string_view kMapTag = "Map";
inline constexpr std::string_view kFolderTag = "Folder";

// What StructureOfTree reads of one tree node.
struct CatalogTreeItem {
  std::string Text;
  bool Checked = false;
  std::string Key;  // a map node's key is its map ID
  std::string Tag;
  // The folder has no filter of its own although its tag shows an empty one: its maps go on
  // taking the enclosing folder's filter. A tag without a filter inherits it anyway.
  bool FilterInherited = false;
};

// Tags and keys compare exactly: "folder" is not a folder tag.
bool IsFolderTag(std::string_view tag);

// "Folder|" followed by filter="..." transparency="..." smoothing="..." (values escaped, an
// unset one empty).
std::string FolderAttributeTag(const CatalogNode& folder);
// "Folder|" when the folder has no display setting; otherwise FolderAttributeTag.
std::string FolderTag(const CatalogNode& folder);

// The tag of a folder read from its catalog element: "Folder|" for an element of fewer than
// three attributes, else the attribute form of its display values (a transparency or
// smoothing that is no 16-bit number left empty). `filterInherited` tells whether the
// element gave no filter of its own, whatever its tag.
std::string LoadedFolderTag(const Platform::XmlNode& element, bool& filterInherited);

// Puts the display settings held in a folder tag on `folder`. A filter given in the tag is
// set, an empty one too (it keeps the maps below from taking an enclosing folder's filter);
// an empty transparency or smoothing leaves that setting unset. Error 13 when the text after
// "|" is not attribute text or a number does not convert.
void ApplyFolderTag(std::string_view tag, CatalogNode& folder);

// The display settings of a tree node's folder tag and FilterInherited, on `folder`: an
// empty filter in the tag is the folder's own unless the folder inherits it. Error 13 as
// ApplyFolderTag.
void ApplyFolderSettings(const CatalogTreeItem& item, CatalogNode& folder);

namespace detail {
// The structure node of one tree node below the first, given its children's structure
// nodes; none for a node that stands for nothing in a catalog.
std::optional<CatalogNode> StructureNode(const CatalogTreeItem& item, bool hasChildren,
                                         std::vector<CatalogNode> children);

template <typename Item, typename Describe, typename Children>
std::vector<CatalogNode> StructureChildren(const Item& item, Describe& describe, Children& children);

template <typename Item, typename Describe, typename Children>
std::optional<CatalogNode> StructureNodeOf(const Item& item, Describe& describe, Children& children) {
  const auto& below = children(item);
  const bool hasChildren = std::begin(below) != std::end(below);
  return StructureNode(describe(item), hasChildren,
                       hasChildren ? StructureChildren(item, describe, children) : std::vector<CatalogNode>{});
}

template <typename Item, typename Describe, typename Children>
std::vector<CatalogNode> StructureChildren(const Item& item, Describe& describe, Children& children) {
  std::vector<CatalogNode> nodes;
  for (const auto& child : children(item))
    if (auto node = StructureNodeOf(child, describe, children)) nodes.push_back(std::move(*node));
  return nodes;
}
}  // namespace detail

// The structure of a tree read from its first node down, children in tree order:
// `describe(item)` gives a node's CatalogTreeItem, `children(item)` its child nodes. The
// first node is the catalog (its text, tick and, with a folder tag, the display settings of
// ApplyFolderSettings); below it a node with children is a folder
// (display settings by ApplyFolderSettings), a childless node tagged "Map" a map (its key the ID), a
// childless node with a folder tag an empty folder, and any other node is left out. Other
// top-level nodes are not part of the catalog and are not read.
template <typename Item, typename Describe, typename Children>
CatalogStructure StructureOfTree(const Item& first, Describe describe, Children children) {
  const CatalogTreeItem root = describe(first);
  CatalogStructure structure;
  structure.Title = root.Text;
  structure.Checked = root.Checked;
  if (IsFolderTag(root.Tag)) {
    CatalogNode settings;
    ApplyFolderSettings(root, settings);
    structure.Filter = std::move(settings.Filter);
    structure.Transparency = settings.Transparency;
    structure.Smoothing = settings.Smoothing;
  }
  structure.Children = detail::StructureChildren(first, describe, children);
  return structure;
}

}  // namespace NBRMap
