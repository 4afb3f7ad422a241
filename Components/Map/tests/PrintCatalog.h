/*
 * Prints catalog trees depth first on one line, so that a failed GoogleTest comparison shows
 * titles and settings instead of raw bytes. The PrintTo overloads stay in the namespace of the
 * node types, because GoogleTest finds them by argument-dependent lookup.
 */
#pragma once
// Readable failure messages for catalog trees.
#include <ostream>

#include "CatalogStructure.h"

namespace NBRMap {

inline void PrintTo(const CatalogNode& node, std::ostream* out) {
  *out << (node.IsFolder() ? "folder" : "map") << "{\"" << node.Title << "\" " << node.Checked;
  if (!node.ID.empty()) *out << " id=" << node.ID;
  // The test is for presence, not value: a setting that is present but zero is still printed.
  if (node.Filter) *out << " filter=" << *node.Filter;
  if (node.Transparency) *out << " transparency=" << *node.Transparency;
  if (node.Smoothing) *out << " smoothing=" << *node.Smoothing;
  for (const CatalogNode& child : node.Children) {
    *out << " ";
    PrintTo(child, out);
  }
  *out << "}";
}

inline void PrintTo(const CatalogStructure& structure, std::ostream* out) {
  *out << "catalog{\"" << structure.Title << "\" " << structure.Checked;
  if (structure.Filter) *out << " filter=" << *structure.Filter;
  if (structure.Transparency) *out << " transparency=" << *structure.Transparency;
  if (structure.Smoothing) *out << " smoothing=" << *structure.Smoothing;
  for (const CatalogNode& child : structure.Children) {
    *out << " ";
    PrintTo(child, out);
  }
  *out << "}";
}

}  // namespace NBRMap
