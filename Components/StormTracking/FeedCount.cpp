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

constexpr std::string_view kComment = "--";
constexpr std::string_view kCData = "[CDATA[";

std::string Grouped(std::int64_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

}  // namespace

void FeedElementCount::StartElement() {
  ++elements_;
  if (++depth_ == recordDepth_) ++records_;
}

void FeedElementCount::Read(std::string_view bytes) {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at < end) {
    // Text and attribute values are most of a feed: skipped to their end at once.
    if (state_ == State::Text || state_ == State::TagQuote) {
      const char stop = state_ == State::Text ? '<' : quote_;
      const void* found = std::memchr(at, stop, static_cast<size_t>(end - at));
      if (!found) return;
      at = static_cast<const char*>(found);
    }
    Step(*at++);
  }
}

void FeedElementCount::Step(char c) {
  switch (state_) {
    case State::Text:
      if (c == '<') state_ = State::Open;
      return;
    case State::Open:
      if (c == '/') {
        state_ = State::EndTag;
      } else if (c == '?') {
        state_ = State::Pi;
        question_ = false;
      } else if (c == '!') {
        state_ = State::Bang;
        bang_.clear();
      } else {
        StartElement();
        state_ = State::Tag;
        slash_ = false;
        Step(c);  // the name's first character, or the ">" of a malformed "<>"
      }
      return;
    case State::Tag:
      if (c == '"' || c == '\'') {
        quote_ = c;
        state_ = State::TagQuote;
      } else if (c == '>') {
        if (slash_ && depth_ > 0) --depth_;
        state_ = State::Text;
      }
      slash_ = c == '/';
      return;
    case State::TagQuote:
      if (c == quote_) state_ = State::Tag;
      return;
    case State::EndTag:
      if (c == '>') {
        if (depth_ > 0) --depth_;
        state_ = State::Text;
      }
      return;
    case State::Pi:
      if (c == '>' && question_) state_ = State::Text;
      question_ = c == '?';
      return;
    case State::Bang:
      bang_ += c;
      if (bang_ == kComment) {
        state_ = State::Comment;
        run_ = 0;
      } else if (bang_ == kCData) {
        state_ = State::CData;
        run_ = 0;
      } else if (!kComment.starts_with(bang_) && !kCData.starts_with(bang_)) {
        state_ = State::Doctype;
        run_ = 0;
        Step(c);
      }
      return;
    case State::Comment:
      if (c == '>' && run_ >= 2) state_ = State::Text;
      run_ = c == '-' ? run_ + 1 : 0;
      return;
    case State::CData:
      if (c == '>' && run_ >= 2) state_ = State::Text;
      run_ = c == ']' ? run_ + 1 : 0;
      return;
    case State::Doctype:
      if (c == '"' || c == '\'') {
        quote_ = c;
        state_ = State::DoctypeQuote;
      } else if (c == '[') {
        ++run_;
      } else if (c == ']') {
        --run_;
      } else if (c == '>' && run_ <= 0) {
        state_ = State::Text;
      }
      return;
    case State::DoctypeQuote:
      if (c == quote_) state_ = State::Doctype;
      return;
  }
}

void RaiseBeyondBound(const FeedBound& bound, bool records) {
  Platform::Raise(Platform::Overflow, "NBRSTManager",
                  records ? "the feed holds more than " + Grouped(bound.records) + " " + bound.recordName +
                                ", the most a feed of " + bound.recordName + " may hold"
                          : "the feed holds more than " + Grouped(bound.elements) + " elements, the most a feed of " +
                                bound.recordName + " may hold");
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
    if (count.Records() > bound.records || count.Elements() > bound.elements) {
      ::close(fd);
      RaiseBeyondBound(bound, count.Records() > bound.records);
    }
  }
  ::close(fd);
}

}  // namespace NBRSTManager
