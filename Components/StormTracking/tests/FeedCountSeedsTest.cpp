// The feed count's fuzz seeds (and the loaders'), cut short at many places and with bytes
// changed, held against the parse as the fuzz target holds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "../fuzz/CountAgainstParse.h"

namespace {

std::string SeedText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(FeedCountSeedsTest, TheCountIsNeverBelowTheParseOfASeedOrAChangeOfOne) {
  int count = 0;
  for (const char* folder : {"count-seeds", "seeds"}) {
    const std::filesystem::path seeds = std::string(NBR_SOURCE_DIR) + "/Components/StormTracking/fuzz/" + folder;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
      const std::string seed = SeedText(entry.path());
      ASSERT_FALSE(seed.empty()) << entry.path();
      // The first byte of a seed chooses the read size below and is not feed text, so it is cut
      // off here. The emptiness check above must come first, since substr(1) on an empty view
      // throws.
      const std::string_view feed = std::string_view(seed).substr(1);
      // The first byte maps to a read size from 1 to 64: the character '0' is 48, so it gives
      // reads of 49.
      for (const size_t piece : {size_t{1} + static_cast<unsigned char>(seed[0]) % 64, size_t{1}, size_t{7}})
        ASSERT_EQ(NBRSTManagerFuzz::CountBelowParse(feed, piece), "") << entry.path() << " in reads of " << piece;
      // About sixty places are tried per feed: 600 bytes give a step of 10. Without the lower
      // bound of 1, a feed under 60 bytes would have step 0 and the loops would never end.
      const size_t step = std::max<size_t>(1, feed.size() / 60);
      for (size_t cut = 0; cut < feed.size(); cut += step)
        ASSERT_EQ(NBRSTManagerFuzz::CountBelowParse(feed.substr(0, cut), 3), "") << entry.path() << " cut at " << cut;
      const char replacements[] = {'<', '>', '"', '\'', '/', '-', '?', '!', '[', ']', ' ', 'x', '\0'};
      for (size_t at = 0, k = 0; at < feed.size(); at += step, ++k) {
        std::string changed(feed);
        changed[at] = replacements[k % std::size(replacements)];
        ASSERT_EQ(NBRSTManagerFuzz::CountBelowParse(changed, 5), "") << entry.path() << " changed at " << at;
      }
      ++count;
    }
  }
  // Guards against passing with nothing checked, as empty seed folders would skip the loops.
  EXPECT_GE(count, 16);
}

}  // namespace
