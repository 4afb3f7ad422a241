#pragma once
// What the eight loaders share: open the feed, stamp a new collection with the feed's time,
// read one record per child (numbered "ID0", "ID1", ... over the records kept) and hand the
// finished collection back. Nothing is put in the manager's place here: a load that fails
// anywhere leaves the caller's current collection alone.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "Convert.h"
#include "Error.h"
#include "FeedCollection.h"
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
};

// What a record reader gets besides its element.
struct RecordContext {
  Platform::XmlNode parent;  // the root, or the station of a storm cell
  std::string index;         // "ID" and the record's number
  Platform::Date feedTime;   // the collection's LastUpdated
};

namespace detail {

// True for an element; false for blank text, which is layout (the parser keeps blanks that
// are an element's only content); any other node where elements belong is error 13.
inline bool IsElement(const Platform::XmlNode& node) {
  if (node.IsElement()) return true;
  if (node.Kind() == Platform::XmlNodeKind::Text &&
      node.Text().find_first_not_of(" \t\r\n") == std::string::npos)
    return false;
  Platform::Raise(Platform::TypeMismatch, "NBRSTManager",
                  "Type mismatch: found " + node.Name() + " where an element was expected");
}

[[noreturn]] inline void RaiseAtRecord(const Platform::Error& e, std::int64_t ordinal) {
  Platform::Raise(e.Number(), e.Source(),
                  e.Description() + " (record element " + std::to_string(ordinal) + ")");
}

}  // namespace detail

// `read(node, context)` returns the record, or nothing for a record the kind drops.
template <typename Record, typename ReadRecord>
std::shared_ptr<FeedCollection<Record>> LoadFeed(const std::string& file, const FeedLayout& layout,
                                                 ReadRecord&& read) {
  try {
    const Platform::XmlDocument doc = Platform::XmlDocument::LoadFile(file);
    if (!doc.HasRoot())
      Platform::Raise(Platform::ObjectNotSet, "NBRSTManager",
                      "Object variable not set: \"" + file +
                          "\" is missing, unreadable or not well-formed XML (" + doc.Problem() + ")");
    const Platform::XmlNode root = doc.Root();
    auto collection = std::make_shared<FeedCollection<Record>>();

    std::string stamp = FeedElement(root).Text(layout.dateAttribute);
    if (layout.removeGMT) stamp = Platform::ReplaceAll(stamp, "GMT", "");
    collection->LastUpdated =
        FeedElement::ToDate("attribute", layout.dateAttribute, stamp);

    std::int32_t counter = 0;
    std::int64_t ordinal = 0;
    auto take = [&](const Platform::XmlNode& node, const Platform::XmlNode& parent) {
      ++ordinal;
      try {
        std::shared_ptr<Record> record =
            read(node, RecordContext{parent, "ID" + std::to_string(counter), collection->LastUpdated});
        if (!record) return;
        if (counter == std::numeric_limits<std::int32_t>::max())
          Platform::Raise(Platform::Overflow, "NBRSTManager", "Overflow: too many records");
        collection->Add(record, record->Index);
        ++counter;
      } catch (const Platform::Error& e) {
        detail::RaiseAtRecord(e, ordinal);
      }
    };

    for (const Platform::XmlNode& child : root.ChildNodes()) {
      switch (layout.walk) {
        case RecordWalk::Elements:
          if (detail::IsElement(child)) take(child, root);
          break;
        case RecordWalk::ElementsOnly:
          if (child.IsElement()) take(child, root);
          break;
        case RecordWalk::StationElements:
          if (!detail::IsElement(child)) break;
          for (const Platform::XmlNode& cell : child.ChildNodes())
            if (detail::IsElement(cell)) take(cell, child);
          break;
      }
    }
    return collection;
  } catch (...) {
    Platform::RaiseAgain(layout.source, layout.prefix);
  }
}

}  // namespace NBRSTManager
