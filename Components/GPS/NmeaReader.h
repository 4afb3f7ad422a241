#pragma once
// Frames NMEA 0183 sentences out of a serial byte stream. Bytes go in as they arrive, in
// pieces of any size; every complete sentence comes out, in order. A sentence runs from "$"
// to the next CR or LF. When it carries a "*" checksum, the two hex digits must match the
// XOR of the characters between "$" and "*"; otherwise the sentence is dropped with an
// error. Garbled input (stray text, control bytes, a sentence cut short by the next "$",
// one longer than kMaxSentence) is skipped with an error and reading goes on with the next
// "$". What the reader holds between calls never exceeds kMaxSentence bytes.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace NBRGPS {

struct NmeaSentence {
  std::string text;                 // "$" through the checksum, without the line ending
  std::vector<std::string> fields;  // split at ","; fields[0] is "$" + address; no checksum
  bool hasChecksum = false;

  // Characters 4 to 6: the sentence type after a two-letter talker ("RMC" of "$GNRMC").
  std::string_view Type() const;
};

enum class NmeaErrorKind {
  Unframed,      // text outside any sentence
  Truncated,     // a new "$" before the line ended
  BadCharacter,  // a control or non-ASCII byte inside a sentence
  Overlong,      // no line end within kMaxSentence bytes
  BadChecksum,   // checksum present but wrong or malformed
};

struct NmeaError {
  NmeaErrorKind kind;
  std::string text;  // the rejected input, cut to at most kMaxSentence bytes

  std::string Description() const;
};

struct NmeaReadResult {
  std::vector<NmeaSentence> sentences;
  std::vector<NmeaError> errors;
};

class NmeaReader {
 public:
  // The standard allows 82 characters; proprietary sentences run longer.
  static constexpr std::size_t kMaxSentence = 160;

  NmeaReadResult Feed(std::string_view bytes);
  // Forgets a partial sentence (a new connection must not finish an old one).
  void Clear();
  // Bytes of a sentence begun but not yet ended.
  std::size_t Pending() const { return current_.size(); }

  // XOR of the characters between "$" and "*" (or the end).
  static unsigned char Checksum(std::string_view sentenceBody);

 private:
  void Finish(NmeaReadResult& result);
  void Reject(NmeaReadResult& result, NmeaErrorKind kind);
  void FlushUnframed(NmeaReadResult& result);

  std::string current_;   // the sentence being gathered, starting with "$"; empty when searching
  bool skipping_ = false;  // the rest of a rejected sentence, up to its line end or the next "$"
  std::string unframed_;  // a sample of stray text seen while searching
  std::size_t unframedCount_ = 0;
};

}  // namespace NBRGPS
