#pragma once
#include <cstdint>

namespace NBRConfig {

// Whether and how a region filter applies to downloads. Values outside these are stored as
// they come.
enum class FilterAction : std::int32_t {
  Disabled = 0,  // not applied; its lists stay as they are
  Include = 1,   // ask the feed for the listed areas only
  Exclude = 2,   // ask the feed for everything but the listed areas
};

}  // namespace NBRConfig
