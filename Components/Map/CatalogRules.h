#pragma once
// Rules that every reader and writer of catalogs applies alike, so that whatever one of them
// accepts the others accept too.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Xml.h"

namespace NBRMap {

// Deeper nesting is refused: a hostile file must not exhaust the stack.
inline constexpr int MaxDepth = 100;

// Error 5 from `source` when `depth` exceeds MaxDepth.
void CheckDepth(int depth, const char* source);
// Error 5 from `source` when the document nests folders deeper than MaxDepth, checked
// before anything walks it; also for a document the XML layer refused as too deep.
void CheckDepth(const Platform::XmlDocument& document, const char* source);
// Error 5 from `source` when `id` cannot name a file in Temp or Cache; `what` names the map.
void CheckMapId(const std::string& id, const std::string& what, const char* source);

// A folder's transparency or smoothing text as a 16-bit number; nothing when it is none. One
// bad folder value must not make a whole catalog unusable: the folder is read without it.
std::optional<std::int16_t> FolderNumber(std::string_view text);

// The bits of CatalogNode::GivenEmpty for an element: its transparency and smoothing given as
// empty text.
int GivenEmptyOf(const Platform::XmlNode& element);

}  // namespace NBRMap
