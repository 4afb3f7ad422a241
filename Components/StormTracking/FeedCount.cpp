#include "FeedCount.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Error.h"
#include "RegularFile.h"

namespace NBRSTManager {

namespace {

constexpr std::string_view kCData = "[CDATA[";

std::string Grouped(std::int64_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

// The refusal of a feed with more than `bound` allows of its records (or, with `records`
// false, of its elements).
[[noreturn]] void RaiseBeyondBound(const FeedBound& bound, bool records) {
  Platform::Raise(Platform::Overflow, "NBRSTManager",
                  records ? "the feed holds more than " + Grouped(bound.records) + " " + bound.recordName +
                                ", the most a feed of " + bound.recordName + " may hold"
                          : "the feed holds more than " + Grouped(bound.elements) + " elements, the most a feed of " +
                                bound.recordName + " may hold");
}

}  // namespace

void FeedElementCount::StartElement() {
  ++elements_;
  if (++depth_ == recordDepth_) ++records_;
}

void FeedElementCount::Read(std::string_view bytes) {
  if (held_.empty()) {
    held_.assign(bytes.substr(Scan(bytes, false)));
    return;
  }
  const std::string joined = held_ + std::string(bytes);
  held_ = joined.substr(Scan(joined, false));
}

void FeedElementCount::Finish() {
  Scan(held_, true);
  held_.clear();
}

size_t FeedElementCount::Scan(std::string_view t, bool last) {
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
  // Ends a comment ("-->"), a CDATA section ("]]>") or a processing instruction ("?>").
  const auto ending = [&](char repeated, int needed, State after) {
    const char c = t[i++];
    if (c == '>' && run_ >= needed) {
      state_ = after;
      return;
    }
    run_ = c == repeated ? run_ + 1 : 0;
  };
  while (i < n) {
    switch (state_) {
      case State::Text:
        if (!skipTo('<')) return n;
        if (!sees(kCData.size() + 2)) return i;
        if (at(1) == '?') {
          state_ = State::Pi;
          run_ = 0;
          i += 2;
        } else if (at(1) == '/') {
          state_ = State::EndTag;
          i += 2;
        } else if (starts("<!--")) {
          state_ = State::Comment;
          run_ = 0;
          i += 4;
        } else if (starts("<![CDATA[")) {
          state_ = State::CData;
          run_ = 0;
          i += 9;
        } else if (at(1) == '!') {
          state_ = State::Doctype;  // the only other "<!" the parser takes
          groups_ = 0;
          i += 2;
        } else {
          StartElement();
          state_ = State::Tag;
          slash_ = false;
          ++i;
        }
        break;
      case State::Tag: {
        // Names, blanks and "=" up to a value or the tag's end, in one go.
        size_t end = i;
        while (end < n && t[end] != '"' && t[end] != '\'' && t[end] != '>') ++end;
        const bool slash = end > i ? t[end - 1] == '/' : slash_;
        if (end == n) {
          slash_ = slash;
          return n;
        }
        if (t[end] == '>') {
          if (slash && depth_ > 0) --depth_;
          state_ = State::Text;
        } else {
          quote_ = t[end];
          state_ = State::TagQuote;
        }
        slash_ = false;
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

void CheckFeedBound(const std::string& file, int recordDepth, const FeedBound& bound) {
  std::string notRegular;
  const int fd = Platform::OpenRegularFile(file, O_RDONLY | O_CLOEXEC, notRegular);
  if (fd < 0) return;
  FeedElementCount count(recordDepth);
  std::vector<char> buffer(256 * 1024);
  // Past the size any local file may have, the parser refuses the file by its size.
  for (std::uintmax_t read = 0; read <= Platform::kMaxLocalFileBytes;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    read += static_cast<std::uintmax_t>(got);
    count.Read(std::string_view(buffer.data(), static_cast<size_t>(got)));
    if (count.Records() > bound.records || count.Elements() > bound.elements) break;
  }
  ::close(fd);
  count.Finish();
  if (count.Records() > bound.records || count.Elements() > bound.elements)
    RaiseBeyondBound(bound, count.Records() > bound.records);
}

}  // namespace NBRSTManager
