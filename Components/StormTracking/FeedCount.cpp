#include "FeedCount.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Error.h"
#include "RegularFile.h"

namespace NBRSTManager {

namespace {

constexpr std::string_view kCData = "[CDATA[";

// The parser's blanks.
enum : std::uint8_t { kBlank = 1 };

constexpr std::array<std::uint8_t, 256> kClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (const char c : {' ', '\t', '\r', '\n'}) classes[static_cast<unsigned char>(c)] = kBlank;
  return classes;
}();

std::uint8_t ClassOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }

// The text as masks of 64 bytes, a bit a byte (the lowest bit the first byte), one for each
// character the count looks for: the count finds its way from mask to mask without a branch
// per byte. A block is classified once, when it is first looked into; the last is read
// through a copy padded with zero bytes, which match nothing but "not a blank".
constexpr size_t kBlockSize = 64;

class Blocks {
 public:
  enum Mask { Lt, Gt, DoubleQuote, SingleQuote, TagStop, NotBlank, kMasks };

  Blocks(const char* text, size_t size) : text_(text), size_(size) {}

  // The masks of the block that holds `pos` (below the text's size).
  [[gnu::always_inline]] const std::uint64_t* Of(size_t pos) {
    const size_t start = pos & ~(kSize - 1);
    if (start != at_) Classify(start);
    return masks_;
  }

  // The first byte from `pos` on that `mask` marks, or the text's size.
  [[gnu::always_inline]] size_t Next(size_t pos, Mask mask) {
    while (pos < size_) {
      const size_t start = pos & ~(kSize - 1);
      if (start != at_) Classify(start);
      if (const std::uint64_t found = masks_[mask] & (~std::uint64_t{0} << (pos & (kSize - 1))))
        return std::min(size_, start + static_cast<size_t>(std::countr_zero(found)));
      pos = start + kSize;
    }
    return size_;
  }

 private:
  static constexpr size_t kSize = kBlockSize;

  [[gnu::noinline]] void Classify(size_t start) {
    at_ = start;
    const char* p = text_ + start;
    char padded[kSize] = {};
    if (start + kSize > size_) {
      std::memcpy(padded, p, size_ - start);
      p = padded;
    }
    std::uint64_t lt = 0, gt = 0, dq = 0, sq = 0, blank = 0;
#if defined(__SSE2__)
    const auto eq = [](__m128i b, char c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(c)); };
    for (int at = 0; at < 64; at += 16) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      const auto bits = [&](__m128i m) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << at;
      };
      lt |= bits(eq(b, '<'));
      gt |= bits(eq(b, '>'));
      dq |= bits(eq(b, '"'));
      sq |= bits(eq(b, '\''));
      blank |= bits(_mm_or_si128(_mm_or_si128(eq(b, ' '), eq(b, '\t')), _mm_or_si128(eq(b, '\n'), eq(b, '\r'))));
    }
#else
    for (size_t at = 0; at < kSize; ++at) {
      const std::uint64_t bit = std::uint64_t{1} << at;
      lt |= p[at] == '<' ? bit : 0;
      gt |= p[at] == '>' ? bit : 0;
      dq |= p[at] == '"' ? bit : 0;
      sq |= p[at] == '\'' ? bit : 0;
      blank |= ClassOf(p[at]) == kBlank ? bit : 0;
    }
#endif
    masks_[Lt] = lt;
    masks_[Gt] = gt;
    masks_[DoubleQuote] = dq;
    masks_[SingleQuote] = sq;
    masks_[TagStop] = dq | sq | gt;
    masks_[NotBlank] = ~blank;
  }

  const char* text_;
  size_t size_;
  size_t at_ = static_cast<size_t>(-1);
  std::uint64_t masks_[kMasks] = {};
};

Blocks::Mask QuoteMask(char quote) { return quote == '"' ? Blocks::DoubleQuote : Blocks::SingleQuote; }

// The bits from `from` (below 64) on, and those below it.
std::uint64_t From(size_t from) { return ~std::uint64_t{0} << from; }
std::uint64_t Below(size_t count) { return count >= 64 ? ~std::uint64_t{0} : ~From(count); }

// How many bits are set (without the instruction, which not every x86-64 has).
int Ones(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ULL);
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
}

// Each bit the parity of the bits up to it: set inside a quoted value (its opening quote
// included), clear outside (its closing quote included).
std::uint64_t Inside(std::uint64_t quotes) {
  for (int shift = 1; shift < 64; shift *= 2) quotes ^= quotes << shift;
  return quotes;
}

std::string Grouped(std::int64_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

}  // namespace

void FeedCount::Read(std::string_view bytes) {
  // The few bytes held back are read again with the start of these, never with all of them.
  while (!held_.empty() && !bytes.empty()) {
    const size_t heldBefore = held_.size();
    const size_t take = std::min<size_t>(bytes.size(), 32);
    held_.append(bytes.substr(0, take));
    const size_t used = Scan(held_, false);
    if (used >= heldBefore) {
      bytes.remove_prefix(used - heldBefore);
      held_.clear();
      break;
    }
    held_.erase(0, used);
    bytes.remove_prefix(take);
  }
  if (held_.empty()) held_.assign(bytes.substr(Scan(bytes, false)));
}

void FeedCount::Finish() {
  Scan(held_, true);
  held_.clear();
}

size_t FeedCount::Scan(std::string_view text, bool last) {
  // The figures and the state live in locals while the bytes are read: the compiler keeps
  // them in registers, where members would be read back from memory around every call.
  const char* const t = text.data();
  const size_t n = text.size();
  Blocks blocks(t, n);
  size_t i = 0;
  State state = state_;
  std::int64_t nodes = nodes_, elements = elements_, records = records_, depth = depth_;
  bool childless = childless_, blanks = blanks_, slash = slash_;
  const auto stop = [&](size_t at) {
    state_ = state;
    nodes_ = nodes;
    elements_ = elements;
    records_ = records;
    depth_ = depth;
    childless_ = childless;
    blanks_ = blanks;
    slash_ = slash;
    return at;
  };
  // Whether the `count` bytes from i on are there to look at (at the end of the file, the
  // bytes that are there are all there is).
  const auto sees = [&](size_t count) { return last || i + count <= n; };
  const auto at = [&](size_t k) { return i + k < n ? t[i + k] : '\0'; };
  const auto starts = [&](std::string_view s) { return text.substr(i, s.size()) == s; };
  // The end of a start tag: "/>" closes the element at once.
  const auto tagEnd = [&](size_t end) {
    childless = !slash;
    if (slash && depth > 0) --depth;
    slash = false;
    i = end + 1;
    state = State::Text;
  };
  // The end of an end tag.
  const auto endTagEnd = [&](size_t end) {
    if (depth > 0) --depth;
    childless = false;
    i = end + 1;
    state = State::Text;
  };
  // Ends a comment ("-->"), a CDATA section ("]]>") or a processing instruction ("?>") at
  // the first ">" after `needed` of `repeated`.
  const auto ending = [&](char repeated, size_t needed, State after) {
    const size_t from = i;
    i = blocks.Next(i, Blocks::Gt);
    size_t k = i;
    while (k > from && t[k - 1] == repeated && i - k < needed) --k;
    const size_t before = std::min(needed, k == from ? run_ + (i - k) : i - k);
    if (i == n) {
      run_ = before;
      return;
    }
    ++i;
    run_ = 0;
    if (before >= needed) state = after;
  };
  while (i < n) {
    switch (state) {
      case State::Text: {
        // Text, end tags and start tags with their values, one after the other without
        // leaving this loop: most of a feed. Anything else goes by the other states.
        for (;;) {
          // Blanks that start a run are layout, or the text of an element with nothing else.
          if (ClassOf(t[i]) == kBlank) {
            blanks = true;
            i = blocks.Next(i, Blocks::NotBlank);
            if (i == n) return stop(n);
          }
          if (t[i] != '<') {
            if (depth > 0) ++nodes;  // a text; outside the root the parser keeps none
            childless = false;
            blanks = false;
            i = blocks.Next(i, Blocks::Lt);
            if (i == n) {
              state = State::Data;
              return stop(n);
            }
          }
          if (!sees(kCData.size() + 2)) return stop(i);
          const char second = at(1);
          if (second == '/') {
            if (blanks && depth > 0 && childless) ++nodes;
            blanks = false;
            const size_t end = blocks.Next(i + 2, Blocks::Gt);
            if (end == n) {
              state = State::EndTag;
              return stop(n);
            }
            endTagEnd(end);
            if (i == n) return stop(n);
            continue;
          }
          blanks = false;
          childless = false;  // the open element gets a child
          ++nodes;
          if (second == '?' || second == '!') break;
          ++elements;
          if (++depth == recordDepth_) ++records;
          // The tag: names, blanks and "=" up to a value or its end; each value is an
          // attribute's. Values in double quotes, as feeds write them, are passed a block
          // at a time: what lies inside them is told by the parity of the quotes before.
          ++i;
          bool inQuote = false;
          for (size_t pos = i; pos < n;) {
            const std::uint64_t* m = blocks.Of(pos);
            const size_t start = pos & ~(kBlockSize - 1), from = pos & (kBlockSize - 1);
            const std::uint64_t quotes = m[Blocks::DoubleQuote] & From(from);
            const std::uint64_t inside =
                quotes || inQuote ? Inside(quotes) ^ (inQuote ? ~std::uint64_t{0} : 0) : 0;  // most tags hold no value
            const std::uint64_t ends = m[Blocks::Gt] & ~inside & From(from);
            const std::uint64_t singles = m[Blocks::SingleQuote] & ~inside & From(from);
            const size_t end = ends ? static_cast<size_t>(std::countr_zero(ends)) : kBlockSize;
            const size_t single = singles ? static_cast<size_t>(std::countr_zero(singles)) : kBlockSize;
            const size_t upTo = std::min(end, single);
            if (quotes) nodes += Ones(quotes & inside & Below(upTo));
            if (upTo < kBlockSize) {
              // At the tag's end, or at a value in single quotes (the loop below takes it on).
              i = start + upTo;
              inQuote = false;
              break;
            }
            inQuote = (inside >> 63) != 0;
            pos = start + kBlockSize;
            i = std::min(pos, n);
          }
          if (i == n) {  // the read ends inside the tag
            quote_ = '"';
            slash = !inQuote && t[n - 1] == '/';
            state = inQuote ? State::TagQuote : State::Tag;
            return stop(n);
          }
          if (t[i] == '>') {
            slash = t[i - 1] == '/';
            tagEnd(i);
            if (i == n) return stop(n);
            continue;
          }
          for (;;) {
            const size_t end = blocks.Next(i, Blocks::TagStop);
            if (end == n) {
              slash = end > i ? t[end - 1] == '/' : slash;
              state = State::Tag;
              return stop(n);
            }
            if (end > i) slash = t[end - 1] == '/';
            if (t[end] == '>') {
              tagEnd(end);
              break;
            }
            ++nodes;
            slash = false;
            const size_t close = blocks.Next(end + 1, QuoteMask(t[end]));
            if (close == n) {
              quote_ = t[end];
              state = State::TagQuote;
              return stop(n);
            }
            i = close + 1;
          }
          if (i == n) return stop(n);
        }
        if (at(1) == '?') {
          state = State::Pi;
          run_ = 0;
          i += 2;
        } else if (starts("<!--")) {
          state = State::Comment;
          run_ = 0;
          i += 4;
        } else if (starts("<![CDATA[")) {
          state = State::CData;
          run_ = 0;
          i += 9;
        } else {
          state = State::Doctype;  // the only other "<!" the parser takes
          groups_ = 0;
          i += 2;
        }
        break;
      }
      // Where a read ended inside a text, a tag, a value or an end tag.
      case State::Data:
        i = blocks.Next(i, Blocks::Lt);
        if (i == n) return stop(n);
        state = State::Text;
        break;
      case State::Tag: {
        const size_t end = blocks.Next(i, Blocks::TagStop);
        if (end > i) slash = t[end - 1] == '/';
        if (end == n) return stop(n);
        if (t[end] == '>') {
          tagEnd(end);
        } else {
          ++nodes;
          slash = false;
          quote_ = t[end];
          state = State::TagQuote;
          i = end + 1;
        }
        break;
      }
      case State::TagQuote:
      case State::DoctypeQuote:
        i = blocks.Next(i, QuoteMask(quote_));
        if (i == n) return stop(n);
        ++i;
        state = state == State::TagQuote ? State::Tag : State::Doctype;
        break;
      case State::EndTag: {
        const size_t end = blocks.Next(i, Blocks::Gt);
        if (end == n) return stop(n);
        endTagEnd(end);
        break;
      }
      case State::Pi: ending('?', 1, State::Text); break;
      case State::DoctypePi: ending('?', 1, State::Doctype); break;
      case State::Comment: ending('-', 2, State::Text); break;
      case State::DoctypeComment: ending('-', 2, State::Doctype); break;
      case State::CData: ending(']', 2, State::Text); break;
      case State::Doctype: {
        const char c = t[i];
        if (c == '<') {
          if (!sees(4)) return stop(i);
          if (starts("<![")) {
            state = State::DoctypeIgnore;
            ignored_ = 0;
            i += 3;
          } else if (starts("<!--")) {
            state = State::DoctypeComment;
            run_ = 0;
            i += 4;
          } else if (at(1) == '!') {
            ++groups_;
            i += 2;
          } else if (at(1) == '?') {
            state = State::DoctypePi;
            run_ = 0;
            i += 2;
          } else {
            ++i;  // refused by the parser
          }
        } else if (c == '"' || c == '\'') {
          quote_ = c;
          state = State::DoctypeQuote;
          ++i;
        } else if (c == '>') {
          ++i;
          if (groups_ == 0)
            state = State::Text;
          else
            --groups_;
        } else {
          ++i;
        }
        break;
      }
      case State::DoctypeIgnore:
        if (!sees(3)) return stop(i);
        if (starts("<![")) {
          ++ignored_;
          i += 3;
        } else if (starts("]]>")) {
          i += 3;
          if (ignored_ == 0)
            state = State::Doctype;
          else
            --ignored_;
        } else {
          ++i;
        }
        break;
    }
  }
  return stop(n);
}

std::optional<Platform::XmlEncoding> FeedEncoding(std::string_view text) {
  const auto starts = [&](std::string_view s) { return text.substr(0, s.size()) == s; };
  if (starts("\xFE\xFF") || starts("\xFF\xFE") || text.substr(0, 4).find('\0') != std::string_view::npos)
    return std::nullopt;
  // The encoding a declaration names, up to the declaration's end.
  if (!starts("<?xml") || text.size() < 6 || ClassOf(text[5]) != kBlank) return Platform::XmlEncoding::Utf8;
  const std::string_view declaration = text.substr(0, text.find('?', 2));
  size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return Platform::XmlEncoding::Utf8;
  at += 8;
  const auto skipBlanks = [&] {
    while (at < declaration.size() && ClassOf(declaration[at]) == kBlank) ++at;
  };
  skipBlanks();
  if (at >= declaration.size() || declaration[at] != '=') return Platform::XmlEncoding::Utf8;
  ++at;
  skipBlanks();
  if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return Platform::XmlEncoding::Utf8;
  const size_t end = declaration.find(declaration[at], at + 1);
  if (end == std::string_view::npos) return Platform::XmlEncoding::Utf8;
  const std::string_view name = declaration.substr(at + 1, end - at - 1);
  return SameLetters(name, "ISO-8859-1") || SameLetters(name, "latin1") ? Platform::XmlEncoding::Latin1
                                                                          : Platform::XmlEncoding::Utf8;
}

[[noreturn]] void RaiseBeyondBound(const FeedBound& bound, BeyondBound what) {
  const std::string most = ", the most a feed of " + std::string(bound.recordName) + " may hold";
  switch (what) {
    case BeyondBound::Records:
      Platform::Raise(Platform::Overflow, "NBRSTManager",
                      "the feed holds more than " + Grouped(bound.records) + " " + bound.recordName + most);
    case BeyondBound::Elements:
      Platform::Raise(Platform::Overflow, "NBRSTManager",
                      "the feed holds more than " + Grouped(bound.elements) + " elements" + most);
    case BeyondBound::Nodes:
      break;
  }
  Platform::Raise(Platform::Overflow, "NBRSTManager",
                  "the feed holds more than " + Grouped(bound.nodes) +
                      " nodes (elements, attributes, texts, comments and instructions)" + most);
}

[[noreturn]] void RaiseNotLoaded(const std::string& file, const std::string& problem) {
  Platform::Raise(Platform::ObjectNotSet, "NBRSTManager",
                  "\"" + file + "\" is missing, unreadable or not well-formed XML (" + problem + ")");
}

CountedFeed ReadCountedFeed(const std::string& file, int recordDepth, const FeedBound& bound) {
  std::string text;
  try {
    text = Platform::ReadRegularFile(file);
  } catch (const Platform::Error& e) {
    RaiseNotLoaded(file, e.Description());
  }
  const std::optional<Platform::XmlEncoding> encoding = FeedEncoding(text);
  if (!encoding) RaiseNotLoaded(file, "UTF-16 or UTF-32 text: a storm feed is read only in UTF-8 or ISO-8859-1");
  FeedCount count(recordDepth);
  count.Read(text);
  count.Finish();
  if (count.Records() > bound.records) RaiseBeyondBound(bound, BeyondBound::Records);
  if (count.Elements() > bound.elements) RaiseBeyondBound(bound, BeyondBound::Elements);
  if (count.Nodes() > bound.nodes) RaiseBeyondBound(bound, BeyondBound::Nodes);
  return {std::move(text), *encoding};
}

}  // namespace NBRSTManager
