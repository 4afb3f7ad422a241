#pragma once
// What the eight loaders share: open the feed, stamp a new collection with the feed's time,
// read one record per child (numbered "ID0", "ID1", ... over the records kept) and hand the
// finished collection back. Nothing is put in the manager's place here: a load that fails
// anywhere leaves the caller's current collection alone.
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "Convert.h"
#include "Error.h"
#include "Event.h"
#include "FeedBounds.h"
#include "FeedCollection.h"
#include "FeedCount.h"
#include "FeedElement.h"
#include "Text.h"
#include "Xml.h"

namespace NBRSTManager {

enum class RecordWalk {
  Elements,         // every child of the root is a record and must be an element
  StationElements,  // every child of every child of the root (both levels elements)
  ElementsOnly,     // the element children of the root; other nodes are passed over
};

struct FeedLayout {
  const char* dateAttribute;
  bool removeGMT;
  RecordWalk walk;
  const char* source;
  const char* prefix;
  const FeedBound& bound;
};

// What a record reader gets besides its element.
struct RecordContext {
  pugi::xml_node parent;    // the root, or the station of a storm cell
  Platform::Date feedTime;  // the collection's LastUpdated
};

// How a record sits in its load's block: by default as it is made. Nothing inside the block
// may hold a pointer that owns the block, or the block would keep itself alive.
template <typename Record>
struct BlockEntry {
  Record record;
};

namespace detail {

// True for an element; false for blank text, which is layout (the parser keeps blanks that
// are an element's only content); any other node where elements belong is error 13.
inline bool IsElement(const pugi::xml_node& node) {
  if (node.type() == pugi::node_element) return true;
  if (node.type() == pugi::node_pcdata &&
      std::string_view(node.value()).find_first_not_of(" \t\r\n") == std::string_view::npos)
    return false;
  Platform::Raise(Platform::TypeMismatch, "NBRSTManager",
                  "Type mismatch: found " + Platform::XmlNode(node).Name() + " where an element was expected");
}

[[noreturn]] inline void RaiseAtRecord(const Platform::Error& e, std::int64_t ordinal) {
  Platform::Raise(e.Number(), e.Source(),
                  e.Description() + " (record element " + std::to_string(ordinal) + ")");
}

// "ID" and the number, without a stream or a temporary.
inline std::string RecordIndex(std::int32_t counter) {
  char text[16] = {'I', 'D'};
  const auto end = std::to_chars(text + 2, text + sizeof text, counter).ptr;
  return std::string(text, end);
}

// How many children a walk may take as records: room for them is made once.
inline size_t RecordRoom(const pugi::xml_node& root, RecordWalk walk) {
  size_t count = 0;
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (walk != RecordWalk::StationElements) {
      ++count;
      continue;
    }
    for (pugi::xml_node cell = child.first_child(); cell; cell = cell.next_sibling())
      if (cell.type() == pugi::node_element) ++count;
  }
  return count;
}

}  // namespace detail

// `read(node, context, record)` fills a record that already carries its "ID" number, and
// returns false for a record the kind drops (the number then goes to the next one).
//
// The records of one load are held by value in one block, each handed out as a shared
// pointer into it: no allocation per record, and a record kept from an earlier load keeps
// its block (and only that) alive after the manager has moved on.
template <typename Record, typename ReadRecord>
std::shared_ptr<FeedCollection<Record>> LoadFeed(const std::string& file, const FeedLayout& layout,
                                                 ReadRecord&& read) {
  try {
    // Counted before the file is parsed, in the encoding it is parsed in: a feed beyond its
    // bound never becomes a tree.
    CountedFeed feed = ReadCountedFeed(file, layout.walk == RecordWalk::StationElements ? 3 : 2, layout.bound);
    const Platform::XmlDocument doc = Platform::XmlDocument::Parse(std::move(feed.text), feed.encoding);
    if (!doc.HasRoot()) RaiseNotLoaded(file, doc.Problem());
    const pugi::xml_node root = doc.Root().Native();
    auto collection = std::make_shared<FeedCollection<Record>>();

    std::string stamp = FeedElement(root).Text(layout.dateAttribute);
    if (layout.removeGMT) stamp = Platform::ReplaceAll(stamp, "GMT", "");
    collection->LastUpdated =
        FeedElement::ToDate("attribute", layout.dateAttribute, stamp);

    // Room for every child the walk may take, so the block never moves a record once its
    // pointer is out.
    const size_t room = detail::RecordRoom(root, layout.walk);
    // A second guard: the tree holds no more records than the count let through.
    if (room > static_cast<size_t>(layout.bound.records)) RaiseBeyondBound(layout.bound, BeyondBound::Records);
    auto block = std::make_shared<std::vector<BlockEntry<Record>>>();
    block->reserve(room);
    collection->Reserve(room);

    std::int32_t counter = 0;
    std::int64_t ordinal = 0;
    auto take = [&](const pugi::xml_node& node, const pugi::xml_node& parent) {
      ++ordinal;
      try {
        BlockEntry<Record>& entry = block->emplace_back();
        Record& record = entry.record;
        record.Index = detail::RecordIndex(counter);
        if (!read(node, RecordContext{parent, collection->LastUpdated}, record)) {
          block->pop_back();
          return;
        }
        collection->Append(std::shared_ptr<Record>(block, &record), record.Index);
        ++counter;
      } catch (const Platform::Error& e) {
        detail::RaiseAtRecord(e, ordinal);
      }
    };

    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
      switch (layout.walk) {
        case RecordWalk::Elements:
          if (detail::IsElement(child)) take(child, root);
          break;
        case RecordWalk::ElementsOnly:
          if (child.type() == pugi::node_element) take(child, root);
          break;
        case RecordWalk::StationElements:
          if (!detail::IsElement(child)) break;
          for (pugi::xml_node cell = child.first_child(); cell; cell = cell.next_sibling())
            if (detail::IsElement(cell)) take(cell, child);
          break;
      }
    }
    return collection;
  } catch (...) {
    Platform::RaiseAgain(layout.source, layout.prefix);
  }
}

// Puts a loaded collection in place and announces it; the one it replaces is let go only
// after every handler has the new one.
template <typename C>
void PutInPlace(std::shared_ptr<C>& slot, std::shared_ptr<C> loaded, Platform::Event<std::shared_ptr<C>>& updated) {
  std::shared_ptr<C> previous = std::exchange(slot, loaded);
  updated.Raise(std::move(loaded));
  previous.reset();
}

}  // namespace NBRSTManager
