/*
 * Hands out a cell's two detection collections, making each on its first get and keeping it so
 * that later gets share it; after a null is set, the next get starts afresh.
 */
#include "StormAttribute.h"

namespace NBRSTManager {

std::shared_ptr<NBRSTManager::MesoCollection> StormAttribute::MesoCollection() {
  if (!meso_) meso_ = std::make_shared<NBRSTManager::MesoCollection>();
  return meso_;
}

void StormAttribute::MesoCollection(std::shared_ptr<NBRSTManager::MesoCollection> collection) {
  meso_ = std::move(collection);
}

std::shared_ptr<NBRSTManager::TVSCollection> StormAttribute::TVSCollection() {
  if (!tvs_) tvs_ = std::make_shared<NBRSTManager::TVSCollection>();
  return tvs_;
}

void StormAttribute::TVSCollection(std::shared_ptr<NBRSTManager::TVSCollection> collection) {
  tvs_ = std::move(collection);
}

}  // namespace NBRSTManager
