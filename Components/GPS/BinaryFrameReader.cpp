#include "BinaryFrameReader.h"

#include "MSG_1000.h"

namespace NBRGPS {

BinaryFrameReader::BinaryFrameReader(FrameHandler onFrame, ErrorHandler onError)
    : onFrame_(std::move(onFrame)), onError_(std::move(onError)) {}

void BinaryFrameReader::Feed(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) Push(byte);
}

void BinaryFrameReader::Clear() {
  position_ = 0;
  length_ = 0;
  lastWasSync0_ = false;
}

std::optional<FrameErrorKind> BinaryFrameReader::TestHeader(std::span<const std::uint8_t, kHeaderSize> header) {
  const std::int32_t sync = ReadInt16LE(header.data());
  const std::int32_t id = ReadInt16LE(header.data() + 2);
  const std::int32_t count = ReadInt16LE(header.data() + 4);
  const std::int32_t flags = ReadInt16LE(header.data() + 6);
  const std::int32_t check = ReadInt16LE(header.data() + 8);
  const auto fits = [](std::int32_t v) { return v >= -32768 && v <= 32767; };
  std::int32_t sum = count + id;
  if (!fits(sum)) return FrameErrorKind::HeaderOverflow;
  sum += flags;
  if (!fits(sum)) return FrameErrorKind::HeaderOverflow;
  sum += check;
  if (!fits(sum) || !fits(-sum)) return FrameErrorKind::HeaderOverflow;
  if (sync != -sum) return FrameErrorKind::HeaderMismatch;
  return std::nullopt;
}

void BinaryFrameReader::Push(std::uint8_t byte) {
  if (position_ == 0) {
    if (lastWasSync0_ && byte == kSync1) {
      frame_[0] = kSync0;
      frame_[1] = kSync1;
      position_ = 2;
      lastWasSync0_ = false;
    } else {
      lastWasSync0_ = byte == kSync0;
    }
    return;
  }
  frame_[position_++] = byte;
  if (position_ == kHeaderSize) {
    if (const auto error = TestHeader(std::span<const std::uint8_t, kHeaderSize>(frame_.data(), kHeaderSize)))
      return Drop(*error);
    const std::int32_t words = ReadInt16LE(frame_.data() + 4);
    const std::int32_t length = words > 0 ? static_cast<std::int32_t>(kHeaderSize) + 2 * words + 2
                                          : static_cast<std::int32_t>(kHeaderSize);
    if (words < 0 || length > static_cast<std::int32_t>(kMaxFrame)) return Drop(FrameErrorKind::TooLong);
    length_ = static_cast<std::size_t>(length);
  }
  if (position_ < kHeaderSize || position_ < length_) return;

  if (length_ > kHeaderSize) {
    std::uint16_t sum = 0;
    for (std::size_t i = kHeaderSize; i < length_; i += 2)
      sum = static_cast<std::uint16_t>(sum + static_cast<std::uint16_t>(ReadInt16LE(frame_.data() + i)));
    if (sum != 0) return Drop(FrameErrorKind::DataMismatch);
  }
  const std::size_t length = length_;
  position_ = 0;
  length_ = 0;
  onFrame_(std::span<const std::uint8_t>(frame_.data(), length));
}

void BinaryFrameReader::Drop(FrameErrorKind kind) {
  // Look for a sync word again in everything after the dropped one.
  std::array<std::uint8_t, kMaxFrame> rest{};
  const std::size_t count = position_ - 1;
  for (std::size_t i = 0; i < count; ++i) rest[i] = frame_[i + 1];
  Clear();
  if (onError_) onError_(kind);
  for (std::size_t i = 0; i < count; ++i) Push(rest[i]);
}

}  // namespace NBRGPS
