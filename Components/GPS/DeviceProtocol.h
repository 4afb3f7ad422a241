#pragma once
#include <cstdint>

namespace NBRGPS {

// The receiver protocols the GPS controller decodes. Stored as a 32-bit number in
// settings and read back unchecked.
enum DeviceProtocol : std::int32_t {
  NMEA = 0,       // NMEA 0183 sentences
  Earthmate = 1,  // that receiver family's binary position message
  Tripmate = 2,   // NMEA after that family's wake-up handshake
};

}  // namespace NBRGPS
