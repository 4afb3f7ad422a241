#pragma once
// The feed count held against the parse of the same bytes: on any bytes, what the count says
// is never below what the parser builds, records, elements and nodes alike, also of a text it
// refuses part way (the tree it made until then took its memory all the same). Shared by the
// fuzz target and the test that replays its seeds.
#include <cstdint>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "FeedCount.h"
#include "Xml.h"

namespace NBRSTManagerFuzz {

// What the parser built, counted as the feed count counts: every element, attribute, text,
// CDATA section, comment, instruction, declaration and document type is a node.
struct ParsedFigures {
  std::int64_t elements = 0;
  std::int64_t nodes = 0;
  std::int64_t atDepth[4] = {};  // elements at depth 1 (the root) to 3
};

inline ParsedFigures ParsedFiguresOf(std::string_view bytes, Platform::XmlEncoding encoding) {
  pugi::xml_document doc;
  // The outcome is not looked at: a refused text leaves the tree built until the refusal.
  static_cast<void>(doc.load_buffer(bytes.data(), bytes.size(), Platform::XmlDocument::ParseOptions(),
                                    encoding == Platform::XmlEncoding::Utf8 ? pugi::encoding_utf8
                                                                            : pugi::encoding_latin1));
  struct Walker : pugi::xml_tree_walker {
    ParsedFigures figures;
    bool for_each(pugi::xml_node& node) override {
      ++figures.nodes;
      if (node.type() != pugi::node_element) return true;
      ++figures.elements;
      if (depth() < 3) ++figures.atDepth[depth() + 1];
      for (auto a = node.attributes_begin(); a != node.attributes_end(); ++a) ++figures.nodes;
      return true;
    }
  } walker;
  doc.traverse(walker);
  return walker.figures;
}

// Empty when the count, read whole and in reads of `piece` bytes, says the same both ways and
// is nowhere below the parse; otherwise what went wrong.
inline std::string CountBelowParse(std::string_view bytes, size_t piece) {
  const auto encoding = NBRSTManager::FeedEncoding(bytes);
  if (!encoding) return "";  // refused: the parser never sees it
  const ParsedFigures parsed = ParsedFiguresOf(bytes, *encoding);
  for (int depth = 2; depth <= 3; ++depth) {
    NBRSTManager::FeedCount whole(depth);
    whole.Read(bytes);
    whole.Finish();
    NBRSTManager::FeedCount pieces(depth);
    for (size_t at = 0; at < bytes.size(); at += piece) pieces.Read(bytes.substr(at, piece));
    pieces.Finish();
    const auto figures = [](const NBRSTManager::FeedCount& c) {
      return std::to_string(c.Records()) + " records, " + std::to_string(c.Elements()) + " elements, " +
             std::to_string(c.Nodes()) + " nodes";
    };
    if (figures(whole) != figures(pieces))
      return "read whole: " + figures(whole) + "; in reads of " + std::to_string(piece) + ": " + figures(pieces);
    if (whole.Records() < parsed.atDepth[depth] || whole.Elements() < parsed.elements || whole.Nodes() < parsed.nodes)
      return "counted " + figures(whole) + " at depth " + std::to_string(depth) + "; the parser built " +
             std::to_string(parsed.atDepth[depth]) + " records, " + std::to_string(parsed.elements) + " elements, " +
             std::to_string(parsed.nodes) + " nodes";
  }
  return "";
}

}  // namespace NBRSTManagerFuzz
