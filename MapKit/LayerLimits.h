#pragma once
// What one vector layer read from a file may hold. A file over it is refused whole, before or
// while it is read, so that no file can take the memory or keep the window busy for long.
#include <cstddef>
#include <string>

namespace MapKit {

struct LayerLimits {
  std::size_t MaxFeatures = 1'000'000;
  std::size_t MaxVertices = 10'000'000;

  // The end of every refusal: "; a layer may hold at most ... vertices."
  std::string RefusalEnd() const {
    return "; a layer may hold at most " + std::to_string(MaxFeatures) + " features and " + std::to_string(MaxVertices) +
           " vertices.";
  }
};

}  // namespace MapKit
