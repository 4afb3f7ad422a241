#pragma once
// A uniform grid over shape boxes, so that finding the shapes near a point costs a few
// cells rather than a walk over the layer. Entries added since the last build wait in a short
// list; the grid is rebuilt when that list outgrows it.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "Extent.h"

namespace MapKit {

class SpatialIndex {
 public:
  struct Entry {
    int key;
    MapKit::Extent box;
  };

  void Build(std::vector<Entry> entries);
  void Insert(const Entry& entry);
  void Clear();
  // Calls visit once with the key of every entry whose box meets the area.
  void Query(const MapKit::Extent& area, const std::function<void(int)>& visit) const;
  std::size_t Size() const { return entries_.size(); }

 private:
  static std::int64_t CellKey(std::int64_t cx, std::int64_t cy) { return (cx << 32) ^ (cy & 0xFFFFFFFF); }
  void Place(std::size_t entryIndex);

  std::vector<Entry> entries_;
  double cell_ = 0;
  std::unordered_map<std::int64_t, std::vector<std::size_t>> cells_;
  std::vector<std::size_t> large_;
  std::size_t placed_ = 0;  // entries_[0, placed_) are in the grid, the rest wait
  mutable std::vector<std::uint32_t> seen_;
  mutable std::uint32_t query_ = 0;
};

}  // namespace MapKit
