#pragma once
// Counts the elements of a feed file as its bytes are read, before any tree is built, so that
// a feed beyond its product's bound is refused without the memory its tree and records would
// take. The count follows the syntax the parser reads: markup inside comments, CDATA sections,
// processing instructions, a document type and attribute values is no element; where the
// parser would refuse the text, the count may say anything (the parse then fails).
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
  // The end of the file: the few bytes held back to tell what a "<" begins are counted.
  void Finish();

  std::int64_t Records() const { return records_; }
  std::int64_t Elements() const { return elements_; }

 private:
  enum class State {
    Text, Tag, TagQuote, EndTag, Pi, Comment, CData,
    // inside <!DOCTYPE ...>: its groups, an ignored section, and what it may quote
    Doctype, DoctypeIgnore, DoctypeQuote, DoctypeComment, DoctypePi,
  };
  // Counts from `text`; gives how many bytes it took, fewer than all only when it needs to
  // see bytes that are not there yet (and `last` is false).
  size_t Scan(std::string_view text, bool last);
  void StartElement();

  int recordDepth_;
  State state_ = State::Text;
  std::int64_t records_ = 0;
  std::int64_t elements_ = 0;
  std::int64_t depth_ = 0;
  std::int64_t groups_ = 0;   // open "<!" groups of a document type
  std::int64_t ignored_ = 0;  // nested ignored sections in one
  char quote_ = 0;
  bool slash_ = false;  // the last character of a tag was "/"
  int run_ = 0;         // "-" that may end a comment, "]" that may end a CDATA section, "?" a PI
  std::string held_;    // bytes held back from the last read
};

// Reads the feed file `file` and raises error 6 (overflow), saying what and how many, as soon
// as it holds more records or elements than `bound` allows. A file that cannot be read is left
// for the parser to report.
void CheckFeedBound(const std::string& file, int recordDepth, const FeedBound& bound);

}  // namespace NBRSTManager
