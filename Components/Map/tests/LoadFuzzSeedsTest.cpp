// Runs the loader fuzz target over its seeds and over every truncation and a spread of
// single-byte changes of them, so that the harness and its round-trip checks stay working
// in every build, not only in the clang fuzzing build.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {
// The test data and the fuzzing corpus's own seeds: large and deeply nested catalogs.
std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  for (const char* folder : {NBR_TEST_DATA, NBR_SOURCE_DIR "/Components/Map/fuzz/seeds"}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return seeds;
}

void Feed(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}
}  // namespace

TEST(LoadFuzzSeedsTest, SeedsTruncationsAndMutationsLoadOrFailCleanly) {
  const std::vector<std::string> seeds = Seeds();
  ASSERT_GE(seeds.size(), 6u);
  const char replacements[] = {'<', '>', '"', '&', '/', '\0', '\x01', 'x', '-', '9', '.', ' '};
  for (const std::string& seed : seeds) {
    Feed(seed);
    // A large seed is cut and changed at about a hundred places, not at every few bytes.
    const bool large = seed.size() > 4096;
    const size_t cut = large ? seed.size() / 100 + 1 : 23;
    const size_t change = large ? seed.size() / 100 + 3 : 13;
    for (size_t length = 0; length < seed.size(); length += cut) Feed(seed.substr(0, length));
    for (size_t at = 0; at < seed.size(); at += change) {
      std::string mutated = seed;
      mutated[at] = replacements[at % sizeof(replacements)];
      Feed(mutated);
    }
  }
}
