#pragma once
// The shape of a catalog as the catalog trees hold it: folders nested to any depth, maps at
// any level, each with its tick. The client's catalog pane and the catalog editor build one
// from their trees and hand it to MapManager::Save, which takes every other setting of a map
// from the map collection. FromXml reads a catalog document (MapManager::ToXML after a load)
// the way the trees read it, so that a tree can start from it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace NBRMap {

struct CatalogNode {
  enum class NodeKind { Folder, Map };

  NodeKind Kind = NodeKind::Folder;
  std::string Title;
  bool Checked = false;
  std::string ID;  // a map's ID: the key of its map in the map collection

  // A folder's image settings, handed down to every map below it. Each one left empty
  // lets the maps take the value of the enclosing folder.
  std::optional<std::string> Filter;
  std::optional<std::int16_t> Transparency;
  std::optional<std::int16_t> Smoothing;

  std::vector<CatalogNode> Children;  // a folder's folders and maps in tree order

  static CatalogNode MakeFolder(std::string title, bool checked, std::vector<CatalogNode> children = {});
  static CatalogNode MakeMap(std::string title, bool checked, std::string id);

  bool IsFolder() const { return Kind == NodeKind::Folder; }
  bool operator==(const CatalogNode&) const = default;
};

struct CatalogStructure {
  std::string Title;  // the root node's text; Save writes MapManager::Title instead
  bool Checked = false;
  // The catalog's own image settings, handed down to every map as a folder's are.
  std::optional<std::string> Filter;
  std::optional<std::int16_t> Transparency;
  std::optional<std::int16_t> Smoothing;
  std::vector<CatalogNode> Children;

  // The catalog as a folder without children: title, tick and image settings, so that a
  // tree's root node can carry them in its tag (FolderAttributeTag) up to the next save.
  CatalogNode RootFolder() const;

  // Reads the text of a catalog document: an element with content is a folder, an empty
  // "map" element a map, an empty "folder" element an empty folder; anything else is
  // skipped; the root's and each folder's image settings are read alike, a transparency or
  // smoothing that is empty or no number left unset. Raises 91
  // for text that is not XML, 13 for a tick that does not convert, 5 for folders nested too
  // deeply.
  static CatalogStructure FromXml(std::string_view catalogXml);

  bool operator==(const CatalogStructure&) const = default;
};

}  // namespace NBRMap
