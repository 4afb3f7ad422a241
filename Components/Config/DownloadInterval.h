#pragma once
#include <cstdint>

namespace NBRConfig {

// A product's download interval in minutes when none is stored: the one the settings page
// offers, so a page saved unchanged writes back what was held.
inline constexpr std::int16_t DefaultDownloadInterval = 5;

}  // namespace NBRConfig
