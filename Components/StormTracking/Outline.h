#pragma once
// Fills an area's vertex list, leaving out a vertex that the list already holds (exactly the
// same latitude and longitude). Short outlines are searched directly; past a few dozen
// vertices a hash of the vertices seen keeps long outlines linear.
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "Coordinate.h"

namespace NBRSTManager {

class Outline {
 public:
  explicit Outline(CoordinateList& vertices) : vertices_(vertices) {
    for (const auto& v : vertices) Remember(Key(v->Latitude, v->Longitude));
  }

  bool CoordinateExists(double latitude, double longitude) const {
    const VertexKey key = Key(latitude, longitude);
    if (!hashed_.empty()) return hashed_.count(key) != 0;
    for (size_t i = 0; i < fewCount_; ++i)
      if (few_[i] == key) return true;
    return false;
  }

  // Appends the vertex unless it is a repeat; true when it was appended.
  bool Append(double latitude, double longitude) {
    if (CoordinateExists(latitude, longitude)) return false;
    Remember(Key(latitude, longitude));
    vertices_.Add(Coordinate{longitude, latitude});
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

  static constexpr size_t kDirectSearch = 32;

  void Remember(const VertexKey& key) {
    if (!hashed_.empty()) {
      hashed_.insert(key);
    } else if (fewCount_ < kDirectSearch) {
      few_[fewCount_++] = key;
    } else {
      hashed_.insert(few_.begin(), few_.end());
      hashed_.insert(key);
      fewCount_ = 0;
    }
  }

  CoordinateList& vertices_;
  std::array<VertexKey, kDirectSearch> few_;  // no allocation for the usual short outline
  size_t fewCount_ = 0;
  std::unordered_set<VertexKey, VertexHash> hashed_;
};

}  // namespace NBRSTManager
