#pragma once
// The binary position message (number 1000) of the Earthmate receivers, field by field as
// it lies on the wire: little-endian two's-complement words, packed without gaps.
#include <cstddef>
#include <cstdint>
#include <span>

namespace NBRGPS {

struct MSG_1000 {
  static constexpr std::size_t kSize = 110;  // bytes on the wire, sync word included
  static constexpr std::int16_t kMessageID = 1000;

  std::int16_t Sync = 0;
  std::int16_t MessageID = 0;
  std::int16_t WordCount = 0;
  std::int16_t Flags = 0;
  std::int16_t HChecksum = 0;
  std::int32_t SetTime = 0;
  std::int16_t SeqNum = 0;
  std::int16_t SatSeqNum = 0;
  std::int16_t SolValid = 0;    // 0: a valid solution
  std::int16_t SolType = 0;
  std::int16_t SolMeasure = 0;  // satellites used
  std::int16_t PolarNav = 0;
  std::int16_t GPSWeekNum = 0;
  std::int32_t GPSSeconds = 0;
  std::int32_t GPSNano = 0;
  std::int16_t UTCDay = 0;
  std::int16_t UTCMonth = 0;
  std::int16_t UTCYear = 0;
  std::int16_t UTCHours = 0;
  std::int16_t UTCMinutes = 0;
  std::int16_t UTCSeconds = 0;
  std::int32_t UTCNano = 0;
  std::int32_t Latitude = 0;   // 1e-8 radian
  std::int32_t Longitude = 0;  // 1e-8 radian
  std::int32_t Height = 0;
  std::int16_t GeoidalSep = 0;
  std::int32_t Speed = 0;      // 0.01 m/s
  std::int16_t Course = 0;     // 0.001 radian
  std::int16_t MagVar = 0;
  std::int16_t Climb = 0;
  std::int16_t MapDatum = 0;
  std::int32_t HorzPosErr = 0;
  std::int32_t VertPosErr = 0;
  std::int32_t TimeErr = 0;
  std::int16_t HorzVelErr = 0;
  std::int32_t ClockBias = 0;
  std::int32_t CBStdDev = 0;
  std::int32_t ClockDrift = 0;
  std::int32_t CDStdDev = 0;
  std::int16_t Checksum = 0;

  // Reads every field at its offset; `bytes` holds at least kSize bytes from the sync word.
  static MSG_1000 Decode(std::span<const std::uint8_t, kSize> bytes);
};

// Little-endian reads used by the frame reader and the decoder alike.
inline std::int16_t ReadInt16LE(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}
inline std::int32_t ReadInt32LE(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) |
                                   (static_cast<std::uint32_t>(p[3]) << 24));
}

}  // namespace NBRGPS
