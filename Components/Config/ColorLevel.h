#pragma once
// One step of a colour scale: values at or above `Value` (up to the next step) take `Color`.
#include <cstdint>

#include <Collection.h>

#include "LevelType.h"

namespace NBRConfig {

struct ColorLevel {
  std::int32_t Color = 0;  // colour number as files store it, red in the low byte
  std::int16_t Value = 0;  // lower bound, in the units the observation record holds
  NBRConfig::LevelType LevelType = NBRConfig::LevelType::Wind;
};

// A colour scale, in the order its users walk it.
using ColorLevelCollection = Platform::Collection<ColorLevel>;

}  // namespace NBRConfig
