#pragma once
// Frames the binary messages of the Earthmate receivers out of a serial byte stream. A
// message starts at the sync word FF 81 and has a five-word header (sync, message number,
// word count, flags, header check word) whose words add up to 0; a message with data
// carries that many data words and a data check word after the header. Bytes go in as
// they arrive, in pieces of any size (a sync word split between two pieces is still
// found). A header or data check that fails, or a message longer than kMaxFrame bytes,
// drops the frame and the search for the next sync word resumes right after the dropped
// sync word, so a false sync inside data costs nothing. Nothing is kept beyond kMaxFrame
// bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace NBRGPS {

enum class FrameErrorKind {
  HeaderOverflow,  // the header sum leaves the 16-bit range
  HeaderMismatch,  // the header words do not add up (often a false sync word)
  TooLong,         // the word count gives more than kMaxFrame bytes
  DataMismatch,    // the data check word does not match
};

class BinaryFrameReader {
 public:
  static constexpr std::size_t kMaxFrame = 256;
  static constexpr std::size_t kHeaderSize = 10;
  static constexpr std::uint8_t kSync0 = 0xFF;
  static constexpr std::uint8_t kSync1 = 0x81;

  using FrameHandler = std::function<void(std::span<const std::uint8_t> frame)>;
  using ErrorHandler = std::function<void(FrameErrorKind kind)>;

  BinaryFrameReader(FrameHandler onFrame, ErrorHandler onError);

  void Feed(std::span<const std::uint8_t> bytes);
  void Clear();
  // Where the next byte of the frame goes; 0 while searching for a sync word.
  std::size_t FramePosition() const { return position_; }

  // The header test: the five header words summed in signed 16-bit arithmetic must give 0
  // (sync = -(word count + message number + flags + header check)). Partial sums leaving
  // the 16-bit range are an overflow rather than a mismatch. No value when the test holds.
  static std::optional<FrameErrorKind> TestHeader(std::span<const std::uint8_t, kHeaderSize> header);

 private:
  void Push(std::uint8_t byte);
  void Drop(FrameErrorKind kind);

  FrameHandler onFrame_;
  ErrorHandler onError_;
  std::array<std::uint8_t, kMaxFrame> frame_{};
  std::size_t position_ = 0;
  std::size_t length_ = 0;
  bool lastWasSync0_ = false;
};

}  // namespace NBRGPS
