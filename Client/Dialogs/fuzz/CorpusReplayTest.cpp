// Runs the fuzz entry point over its seeds, every cut of them at a spread of places and
// single-byte changes, so that a build without libFuzzer still reads custom-layers and
// region filter files the way the fuzzer does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LayerFilterFuzzTarget.h"

namespace {

void Feed(const std::string& input) {
  NBRClient::Fuzz::LayerAndFilterInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

}  // namespace

TEST(LayerFilterCorpusTest, SeedsCutsAndChangesLoadOrFailCleanly) {
  const char replacements[] = {'<', '>', '"', '&', '/', '\0', '\x01', 'x', '-', '9', '.', ' '};
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(NBR_LAYER_FILTER_SEEDS)) {
    ++seeds;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string seed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Feed(seed);
    for (size_t length = 0; length < seed.size(); length += 23) Feed(seed.substr(0, length));
    for (size_t at = 0; at < seed.size(); at += 13) {
      std::string changed = seed;
      changed[at] = replacements[at % sizeof(replacements)];
      Feed(changed);
    }
  }
  EXPECT_GE(seeds, 4);
}
