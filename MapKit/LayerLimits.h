#pragma once
// What one vector layer read from a file may hold. A file over it is refused whole, before or
// while it is read, so that no file can take the memory or keep the window busy for long.
#include <cstddef>

namespace MapKit {

struct LayerLimits {
  std::size_t MaxFeatures = 1'000'000;
  std::size_t MaxVertices = 10'000'000;
};

}  // namespace MapKit
