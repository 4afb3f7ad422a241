#pragma once
// Fills an area's vertex list, leaving out a vertex that the list already holds (exactly the
// same latitude and longitude). A hash of the vertices seen keeps long outlines linear.
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "Coordinate.h"

namespace NBRSTManager {

class Outline {
 public:
  explicit Outline(CoordinateList& vertices) : vertices_(vertices) {
    for (const auto& v : vertices) seen_.insert(Key(v->Latitude, v->Longitude));
  }

  bool CoordinateExists(double latitude, double longitude) const {
    return seen_.count(Key(latitude, longitude)) != 0;
  }

  // Appends the vertex unless it is a repeat; true when it was appended.
  bool Append(double latitude, double longitude) {
    if (!seen_.insert(Key(latitude, longitude)).second) return false;
    auto vertex = std::make_shared<Coordinate>();
    vertex->Latitude = latitude;
    vertex->Longitude = longitude;
    vertices_.Add(std::move(vertex));
    return true;
  }

 private:
  struct VertexKey {
    std::uint64_t lat, lon;
    bool operator==(const VertexKey&) const = default;
  };
  struct VertexHash {
    size_t operator()(const VertexKey& k) const noexcept {
      return static_cast<size_t>(k.lat * 0x9E3779B97F4A7C15ull ^ (k.lon + 0x7F4A7C159E3779B9ull + (k.lat << 6)));
    }
  };
  // Exact equality of doubles, with 0 and -0 alike as "==" has them.
  static std::uint64_t Bits(double value) {
    if (value == 0) value = 0;
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  }
  static VertexKey Key(double latitude, double longitude) { return {Bits(latitude), Bits(longitude)}; }

  CoordinateList& vertices_;
  std::unordered_set<VertexKey, VertexHash> seen_;
};

}  // namespace NBRSTManager
