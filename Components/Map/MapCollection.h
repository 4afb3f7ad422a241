#pragma once
// The maps of a catalog in insertion order, keyed by map ID without regard to case. Unlike
// the general collection, a look-up that finds nothing gives no map rather than an error:
// the queue, the map windows and the editor ask for IDs that may have gone.
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Collection.h"
#include "Map.h"

namespace NBRMap {

class MapCollection {
 public:
  using Pointer = std::shared_ptr<Map>;
  using const_iterator = Platform::Collection<Map>::const_iterator;

  // Appends the map, under `sKey` when it is not empty. A key already present (any case)
  // is error 457 and adds nothing. Returns the very map it was given.
  Pointer Add(Pointer objNewMember, std::string_view sKey = {});

  // The map under that ID or at that 1-based position; no map (null) when there is none.
  template <std::integral Position>
  Pointer Item(Position position) const {
    const auto wide = static_cast<std::int64_t>(position);
    if (wide < 1 || wide > maps_.Count()) return nullptr;
    return maps_.Item(wide);
  }
  Pointer Item(std::string_view key) const;
  Pointer Item(const char* key) const { return Item(std::string_view(key)); }
  Pointer Item(const std::string& key) const { return Item(std::string_view(key)); }

  std::int32_t Count() const { return maps_.Count(); }

  // Removes by key or position: error 5 for a key nobody has, 9 for a position outside
  // 1..Count; the collection is then unchanged.
  template <std::integral Position>
  void Remove(Position position) { maps_.Remove(position); }
  void Remove(std::string_view key) { maps_.Remove(key); }
  void Remove(const char* key) { Remove(std::string_view(key)); }
  void Remove(const std::string& key) { Remove(std::string_view(key)); }

  const_iterator begin() const { return maps_.begin(); }
  const_iterator end() const { return maps_.end(); }

 private:
  Platform::Collection<Map> maps_;
};

}  // namespace NBRMap
