#pragma once
#include <cstdint>

namespace NBRConfig {

// The kind of storm element a drawing style is for.
enum class StormElement : std::int32_t {
  Unknown = 0,
  Tornado = 1,
  Severe = 2,
  FlashFlood = 3,
  GeneralRisk = 10,
  SlightRisk = 11,
  ModerateRisk = 12,
  HighRisk = 13,
  GeneralMD = 20,
};

}  // namespace NBRConfig
