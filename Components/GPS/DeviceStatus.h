#pragma once
#include <cstdint>

namespace NBRGPS {

// The receiver state kept in the fix record.
enum DeviceStatus : std::int32_t {
  Disconnected = 0,
  Connecting = 1,
  Connected = 2,
  Locked = 3,
};

}  // namespace NBRGPS
