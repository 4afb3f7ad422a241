/*
 * Wraps the keyed collection, testing for a key first so that an unknown ID gives null instead of
 * an error.
 */
#include "MapCollection.h"

namespace NBRMap {

MapCollection::Pointer MapCollection::Add(Pointer objNewMember, std::string_view sKey) {
  return maps_.Add(std::move(objNewMember), sKey);
}

MapCollection::Pointer MapCollection::Item(std::string_view key) const {
  if (!maps_.Contains(key)) return nullptr;
  return maps_.Item(key);
}

}  // namespace NBRMap
