/*
 * Cuts a byte stream into sentences with a small state machine that survives from one Feed call to
 * the next. A byte is handled in one of three states: skipping the rest of a rejected sentence,
 * searching for "$", or gathering into current_. A line end passes the gathered text to Finish,
 * which checks and splits it; bad input goes through Reject or FlushUnframed into the error list
 * of the same result.
 */
#include "NmeaReader.h"

namespace NBRGPS {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }

// Empty fields are kept, so positions stay fixed: "A,,B" gives three fields. An empty body gives
// one empty field, which lets Finish use fields[0] unchecked.
std::vector<std::string> SplitFields(std::string_view body) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = body.find(',', start);
    fields.emplace_back(body.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

}  // namespace

std::string_view NmeaSentence::Type() const {
  return text.size() >= 6 ? std::string_view(text).substr(3, 3) : std::string_view();
}

std::string NmeaError::Description() const {
  switch (kind) {
    case NmeaErrorKind::Unframed: return "Text outside a sentence: " + text;
    case NmeaErrorKind::Truncated: return "Sentence cut short: " + text;
    case NmeaErrorKind::BadCharacter: return "Invalid character in sentence: " + text;
    case NmeaErrorKind::Overlong: return "Sentence too long: " + text;
    case NmeaErrorKind::BadChecksum: return "Checksum mismatch: " + text;
  }
  return text;
}

unsigned char NmeaReader::Checksum(std::string_view body) {
  unsigned char sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  return sum;
}

NmeaReadResult NmeaReader::Feed(std::string_view bytes) {
  NmeaReadResult result;
  for (const char c : bytes) {
    if (c == '$') {
      if (!current_.empty()) Reject(result, NmeaErrorKind::Truncated);
      FlushUnframed(result);
      skipping_ = false;
      current_.assign(1, '$');
      continue;
    }
    if (skipping_) {
      skipping_ = c != '\r' && c != '\n';
      continue;
    }
    if (current_.empty()) {
      if (!IsBlank(c)) {
        if (unframed_.size() < kMaxSentence) unframed_ += c;
        // The count goes on to the limit and then flushes, so endless noise gives one error per
        // 160 non-blank characters even when no "$" ever comes.
        if (++unframedCount_ >= kMaxSentence) FlushUnframed(result);
      }
      continue;
    }
    // The LF of a CR LF pair arrives with current_ already empty and is dropped as a blank.
    if (c == '\r' || c == '\n') {
      Finish(result);
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) {
      current_ += c;
      Reject(result, NmeaErrorKind::BadCharacter);
      skipping_ = true;
      continue;
    }
    if (current_.size() >= kMaxSentence) {
      Reject(result, NmeaErrorKind::Overlong);
      skipping_ = true;
      continue;
    }
    current_ += c;
  }
  return result;
}

void NmeaReader::Clear() {
  current_.clear();
  skipping_ = false;
  unframed_.clear();
  unframedCount_ = 0;
}

void NmeaReader::Finish(NmeaReadResult& result) {
  std::string_view body = std::string_view(current_).substr(1);
  const std::size_t star = body.find('*');
  NmeaSentence sentence;
  if (star != std::string_view::npos) {
    const std::string_view digits = body.substr(star + 1);
    const int high = digits.size() == 2 ? HexValue(digits[0]) : -1;
    const int low = digits.size() == 2 ? HexValue(digits[1]) : -1;
    // For "$AB*03" the sum is 0x41 XOR 0x42 = 3, and the digits give 0 * 16 + 3, so it passes. A
    // digit count other than two fails as well.
    if (high < 0 || low < 0 || Checksum(body.substr(0, star)) != high * 16 + low) {
      Reject(result, NmeaErrorKind::BadChecksum);
      return;
    }
    sentence.hasChecksum = true;
    body = body.substr(0, star);
  }
  sentence.fields = SplitFields(body);
  sentence.fields[0].insert(0, 1, '$');
  // The body view points into current_, so the split must be done before this move.
  sentence.text = std::move(current_);
  current_.clear();
  result.sentences.push_back(std::move(sentence));
}

void NmeaReader::Reject(NmeaReadResult& result, NmeaErrorKind kind) {
  result.errors.push_back({kind, current_.substr(0, kMaxSentence)});
  current_.clear();
}

void NmeaReader::FlushUnframed(NmeaReadResult& result) {
  if (unframedCount_ > 0) result.errors.push_back({NmeaErrorKind::Unframed, unframed_});
  unframed_.clear();
  unframedCount_ = 0;
}

}  // namespace NBRGPS
