#pragma once
#include <cstdint>

namespace NBRConfig {

// The colour scale a colour step belongs to.
enum class LevelType : std::int32_t {
  Wind = 0,
  Temp = 1,
  Dew = 2,
};

}  // namespace NBRConfig
