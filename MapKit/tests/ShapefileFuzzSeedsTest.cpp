// Runs the shapefile fuzz target over its seeds and over truncations and single-byte changes
// of them, so that the harness and the reader's bounds checks are exercised in every build.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void Feed(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

}  // namespace

TEST(ShapefileFuzzSeedsTest, SeedsTruncationsAndMutationsReadOrAreLeftToGdal) {
  std::vector<std::string> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(NBR_SOURCE_DIR "/MapKit/fuzz/seeds")) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GE(seeds.size(), 6u);
  const char replacements[] = {'\0', '\x01', '\x7F', '\x80', '\xFF', '*', ' ', '9', '\x0D'};
  for (const std::string& seed : seeds) {
    Feed(seed);
    const std::size_t step = seed.size() / 200 + 1;
    for (std::size_t length = 0; length < seed.size(); length += step) Feed(seed.substr(0, length));
    for (std::size_t at = 0; at < seed.size(); at += step) {
      std::string mutated = seed;
      mutated[at] = replacements[at % sizeof(replacements)];
      Feed(mutated);
    }
  }
}
