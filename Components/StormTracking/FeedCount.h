#pragma once
// Counts what the parser would make of a feed file, from its bytes, before any tree is built,
// so that a feed beyond its product's bound is refused without the memory its tree and
// records would take. The count follows the syntax the parser reads, with the parser's options
// (Platform::XmlDocument): markup inside comments, CDATA sections, processing instructions, a
// document type and attribute values is no element; an attribute, a text, a comment, an
// instruction or a CDATA section is a node as an element is. Where the parser would refuse the
// text, the count is still never below what the parser made before it stopped.
//
// The count reads the bytes as ASCII-compatible text, as the parser reads a feed: a feed is
// parsed only in the encoding FeedEncoding gives it, never in one the parser guesses.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FeedBounds.h"
#include "Xml.h"

namespace NBRSTManager {

class FeedCount {
 public:
  // Records are the elements at `recordDepth` (the root is at depth 1).
  explicit FeedCount(int recordDepth) : recordDepth_(recordDepth) {}

  // Every attribute is counted by its value; the one attribute a broken tag may begin before
  // the parser stops, without a value, is counted from the start.
  static constexpr std::int64_t kUnfinishedAttribute = 1;

  // The next bytes of the file, in order; a construct may span two calls.
  void Read(std::string_view bytes);
  // The end of the file: the few bytes held back to tell what a "<" begins are counted.
  void Finish();

  std::int64_t Records() const { return records_; }
  std::int64_t Elements() const { return elements_; }
  std::int64_t Nodes() const { return nodes_; }

 private:
  enum class State {
    Text,  // where a run of text may begin: blanks so far, or nothing
    Data,  // in a text that is more than blanks
    Tag, TagQuote, EndTag, Pi, Comment, CData,
    // inside <!DOCTYPE ...>: its groups, an ignored section, and what it may quote
    Doctype, DoctypeIgnore, DoctypeQuote, DoctypeComment, DoctypePi,
  };
  // Counts from `text`; gives how many bytes it took, fewer than all only when it needs to
  // see bytes that are not there yet (and `last` is false).
  size_t Scan(std::string_view text, bool last);

  int recordDepth_;
  State state_ = State::Text;
  std::int64_t records_ = 0;
  std::int64_t elements_ = 0;
  std::int64_t nodes_ = kUnfinishedAttribute;
  std::int64_t depth_ = 0;
  std::int64_t groups_ = 0;   // open "<!" groups of a document type
  std::int64_t ignored_ = 0;  // nested ignored sections in one
  char quote_ = 0;
  bool slash_ = false;      // the last character of a tag was "/"
  bool blanks_ = false;     // the text run so far is blanks, and not empty
  bool childless_ = false;  // the open element has no child yet (its blanks alone are kept)
  size_t run_ = 0;          // "-" that may end a comment, "]" that may end a CDATA section, "?" a PI
  std::string held_;        // bytes held back from the last read
};

// The encoding the parser reads a feed in: ISO-8859-1 where the feed's declaration names it
// (as the parser's own guess would), UTF-8 otherwise; nothing for a feed in UTF-16 or UTF-32
// (a byte-order mark of one, or a zero byte among the first four), which no storm feed is
// read in. Both keep every character of the markup in one byte of its own ASCII value, so the
// count and the parse see the same characters.
std::optional<Platform::XmlEncoding> FeedEncoding(std::string_view text);

// A feed file's text, counted within its bound, and the encoding to parse it in.
struct CountedFeed {
  std::string text;
  Platform::XmlEncoding encoding;
};

// Reads the feed file `file` once. Raises error 91, as for a malformed feed, when it cannot be
// read or is in an encoding no feed is read in, and error 6 (overflow), saying what and how
// many, when it holds more records, elements or nodes than `bound` allows.
CountedFeed ReadCountedFeed(const std::string& file, int recordDepth, const FeedBound& bound);

// The refusal of a feed with more than `bound` allows of what `what` counts.
enum class BeyondBound { Records, Elements, Nodes };
[[noreturn]] void RaiseBeyondBound(const FeedBound& bound, BeyondBound what);

// Error 91 for a feed file that gives no document: missing, unreadable, not well-formed.
[[noreturn]] void RaiseNotLoaded(const std::string& file, const std::string& problem);

}  // namespace NBRSTManager
