#pragma once
#include <cstdint>

namespace NBRSTManager {

// The threat of a warning or a watch.
enum class StormType : std::int32_t {
  Unknown = 0,
  Tornado = 1,
  Severe = 2,
  FlashFlood = 3,
};

}  // namespace NBRSTManager
