#pragma once
// Counts the elements of a feed file as its bytes are read, before any tree is built, so that
// a feed beyond its product's bound is refused without the memory its tree and records would
// take. The count follows the XML syntax the parser reads: markup inside comments, CDATA
// sections, processing instructions, the document type and attribute values is no element.
#include <cstdint>
#include <string>
#include <string_view>

#include "FeedBounds.h"

namespace NBRSTManager {

class FeedElementCount {
 public:
  // Records are the elements at `recordDepth` (the root is at depth 1).
  explicit FeedElementCount(int recordDepth) : recordDepth_(recordDepth) {}

  // The next bytes of the file, in order; a construct may span two calls.
  void Read(std::string_view bytes);

  std::int64_t Records() const { return records_; }
  std::int64_t Elements() const { return elements_; }

 private:
  enum class State { Text, Open, Tag, TagQuote, EndTag, Bang, Comment, CData, Doctype, DoctypeQuote, Pi };
  void Step(char c);
  void StartElement();

  int recordDepth_;
  State state_ = State::Text;
  std::int64_t records_ = 0;
  std::int64_t elements_ = 0;
  std::int64_t depth_ = 0;
  char quote_ = 0;
  bool slash_ = false;     // the last character of a tag was "/"
  int run_ = 0;            // "-" ending a comment, "]" ending a CDATA section, "[" levels of a document type
  bool question_ = false;  // the last character of a processing instruction was "?"
  std::string bang_;       // what follows "<!", until it tells a comment from CDATA from a document type
};

// Reads the feed file `file` and raises error 6 (overflow), saying what and how many, as soon
// as it holds more records or elements than `bound` allows. A file that cannot be read is left
// for the parser to report.
void CheckFeedBound(const std::string& file, int recordDepth, const FeedBound& bound);

// The refusal of a feed with more than `bound` allows of its records (or, with `records`
// false, of its elements).
[[noreturn]] void RaiseBeyondBound(const FeedBound& bound, bool records);

}  // namespace NBRSTManager
