#pragma once
// The eight storm products as the client's panes know them: the map ID each is queued and
// downloaded under, the text of its node in the catalog tree, its picture key, the name of its
// last feed in the Cache folder, and the kind word of its records (which names its bound on
// what a feed may hold, NBRSTManager::FeedBoundOf).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace NBRClient::StormProducts {

struct Product {
  const char* ID;
  const char* Title;
  const char* ImageKey;
  const char* CacheFile;
  const char* Kind;
};

// The largest storm feed the client takes (the largest real feeds are a few MB). A feed is
// read whole on the window thread, so the engine's limit for map pictures is far too large.
// What a feed under this size may hold is bounded per product in FeedBounds.h.
inline constexpr std::int64_t kMaxFeedBytes = 64LL * 1024 * 1024;

// In the order of the catalog tree's storm-tracking branch.
const std::array<Product, 8>& All();

// The product with that map ID (compared exactly), or null.
const Product* Find(std::string_view id);

// The cache file name of a storm product, empty for any other map ID.
std::string CacheFileName(std::string_view id);
bool IsStormProduct(std::string_view id);

}  // namespace NBRClient::StormProducts
