#include "FeedCount.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Error.h"
#include "RegularFile.h"

namespace NBRSTManager {

namespace {

constexpr std::string_view kCData = "[CDATA[";

// What a byte is to the count, as the parser's own character classes have it.
enum : std::uint8_t { kBlank = 1, kNameStart = 2, kTagStop = 4 };

constexpr std::array<std::uint8_t, 256> kClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (const char c : {' ', '\t', '\r', '\n'}) classes[static_cast<unsigned char>(c)] = kBlank;
  for (int c = 'a'; c <= 'z'; ++c) classes[static_cast<size_t>(c)] = kNameStart;
  for (int c = 'A'; c <= 'Z'; ++c) classes[static_cast<size_t>(c)] = kNameStart;
  for (int c = 0x80; c <= 0xff; ++c) classes[static_cast<size_t>(c)] = kNameStart;  // every byte of UTF-8 beyond ASCII
  classes['_'] = classes[':'] = kNameStart;
  classes['"'] = classes['\''] = classes['>'] = kTagStop;
  return classes;
}();

std::uint8_t ClassOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }

std::string Grouped(std::int64_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x | 0x20) == (y | 0x20);
         });
}

}  // namespace

void FeedCount::StartElement() {
  ++elements_;
  ++nodes_;
  if (++depth_ == recordDepth_) ++records_;
}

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

size_t FeedCount::Scan(std::string_view t, bool last) {
  const size_t n = t.size();
  size_t i = 0;
  // Whether the `count` bytes from i on are there to look at (at the end of the file, the
  // bytes that are there are all there is).
  const auto sees = [&](size_t count) { return last || i + count <= n; };
  const auto at = [&](size_t k) { return i + k < n ? t[i + k] : '\0'; };
  const auto starts = [&](std::string_view s) { return t.substr(i, s.size()) == s; };
  // Moves to the next `c`; false, at the end, when there is none.
  const auto skipTo = [&](char c) {
    const void* found = std::memchr(t.data() + i, c, n - i);
    i = found ? static_cast<size_t>(static_cast<const char*>(found) - t.data()) : n;
    return found != nullptr;
  };
  // Ends a comment ("-->"), a CDATA section ("]]>") or a processing instruction ("?>") at
  // the first ">" after `needed` of `repeated`.
  const auto ending = [&](char repeated, size_t needed, State after) {
    const size_t from = i;
    const bool found = skipTo('>');
    size_t k = i;
    while (k > from && t[k - 1] == repeated && i - k < needed) --k;
    const size_t before = std::min(needed, k == from ? run_ + (i - k) : i - k);
    if (!found) {
      run_ = before;
      return;
    }
    ++i;
    run_ = 0;
    if (before >= needed) state_ = after;
  };
  while (i < n) {
    switch (state_) {
      case State::Text: {
        // Blanks that start a run are layout, or the text of an element with nothing else.
        while (i < n && ClassOf(t[i]) == kBlank) {
          ++i;
          blanks_ = true;
        }
        if (i == n) return n;
        if (t[i] != '<') {
          if (depth_ > 0) ++nodes_;  // a text; outside the root the parser keeps none
          childless_ = false;
          state_ = State::Data;
          break;
        }
        if (!sees(kCData.size() + 2)) return i;
        if (blanks_ && depth_ > 0 && childless_ && at(1) == '/') ++nodes_;
        blanks_ = false;
        if (at(1) != '/') childless_ = false;  // the open element gets a child (an end tag says so itself)
        if (at(1) == '?') {
          ++nodes_;
          state_ = State::Pi;
          run_ = 0;
          i += 2;
        } else if (at(1) == '/') {
          state_ = State::EndTag;
          i += 2;
        } else if (starts("<!--")) {
          ++nodes_;
          state_ = State::Comment;
          run_ = 0;
          i += 4;
        } else if (starts("<![CDATA[")) {
          ++nodes_;
          state_ = State::CData;
          run_ = 0;
          i += 9;
        } else if (at(1) == '!') {
          ++nodes_;
          state_ = State::Doctype;  // the only other "<!" the parser takes
          groups_ = 0;
          i += 2;
        } else {
          StartElement();
          state_ = State::Tag;
          slash_ = false;
          blank_ = false;
          ++i;
        }
        break;
      }
      case State::Data:
        if (!skipTo('<')) return n;
        state_ = State::Text;
        blanks_ = false;
        break;
      case State::Tag: {
        // Names, blanks and "=" up to a value or the tag's end, in one go; a name after a
        // blank begins an attribute.
        size_t end = i;
        bool blank = blank_;
        for (; end < n; ++end) {
          const std::uint8_t c = ClassOf(t[end]);
          if (c == kTagStop) break;
          if (blank && c == kNameStart) ++nodes_;
          blank = c == kBlank;
        }
        const bool slash = end > i ? t[end - 1] == '/' : slash_;
        if (end == n) {
          slash_ = slash;
          blank_ = blank;
          return n;
        }
        if (t[end] == '>') {
          childless_ = !slash;
          if (slash && depth_ > 0) --depth_;
          state_ = State::Text;
        } else {
          quote_ = t[end];
          state_ = State::TagQuote;
        }
        slash_ = false;
        blank_ = false;
        i = end + 1;
        break;
      }
      case State::TagQuote:
      case State::DoctypeQuote:
        if (!skipTo(quote_)) return n;
        ++i;
        state_ = state_ == State::TagQuote ? State::Tag : State::Doctype;
        break;
      case State::EndTag:
        if (!skipTo('>')) return n;
        ++i;
        if (depth_ > 0) --depth_;
        childless_ = false;
        state_ = State::Text;
        break;
      case State::Pi: ending('?', 1, State::Text); break;
      case State::DoctypePi: ending('?', 1, State::Doctype); break;
      case State::Comment: ending('-', 2, State::Text); break;
      case State::DoctypeComment: ending('-', 2, State::Doctype); break;
      case State::CData: ending(']', 2, State::Text); break;
      case State::Doctype: {
        const char c = t[i];
        if (c == '<') {
          if (!sees(4)) return i;
          if (starts("<![")) {
            state_ = State::DoctypeIgnore;
            ignored_ = 0;
            i += 3;
          } else if (starts("<!--")) {
            state_ = State::DoctypeComment;
            run_ = 0;
            i += 4;
          } else if (at(1) == '!') {
            ++groups_;
            i += 2;
          } else if (at(1) == '?') {
            state_ = State::DoctypePi;
            run_ = 0;
            i += 2;
          } else {
            ++i;  // refused by the parser
          }
        } else if (c == '"' || c == '\'') {
          quote_ = c;
          state_ = State::DoctypeQuote;
          ++i;
        } else if (c == '>') {
          ++i;
          if (groups_ == 0)
            state_ = State::Text;
          else
            --groups_;
        } else {
          ++i;
        }
        break;
      }
      case State::DoctypeIgnore:
        if (!sees(3)) return i;
        if (starts("<![")) {
          ++ignored_;
          i += 3;
        } else if (starts("]]>")) {
          i += 3;
          if (ignored_ == 0)
            state_ = State::Doctype;
          else
            --ignored_;
        } else {
          ++i;
        }
        break;
    }
  }
  return n;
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
                  "Object variable not set: \"" + file + "\" is missing, unreadable or not well-formed XML (" + problem +
                      ")");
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
