// Runs the fuzz entry points over the receiver logs and over mutations of them, so that a
// build without libFuzzer still exercises them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "FuzzTargets.h"

namespace {

// Reads each log whole, as raw bytes. directory_iterator gives no fixed order, so the mutations a
// given log receives can differ between machines although the generator's seed is constant.
std::vector<std::vector<std::uint8_t>> Seeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(NBR_GPS_TEST_DATA)) {
    if (entry.path().extension() != ".log") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return seeds;
}

}  // namespace

TEST(CorpusReplayTest, LogsAndTheirMutationsRunCleanly) {
  const auto seeds = Seeds();
  // A wrong or empty data directory fails here; the loops below would otherwise pass without
  // running anything.
  ASSERT_GE(seeds.size(), 7u);
  std::mt19937 random(12345);
  for (const auto& seed : seeds) {
    NBRGPS::Fuzz::NmeaInput(seed.data(), seed.size());
    NBRGPS::Fuzz::BinaryInput(seed.data(), seed.size());
    for (int round = 0; round < 20; ++round) {
      // Each round starts from the unedited log, so damage does not build up over the rounds.
      std::vector<std::uint8_t> mutated = seed;
      const int edits = 1 + static_cast<int>(random() % 16);
      // The emptiness check guards the modulo below: a cut at position 0 leaves nothing, and
      // random() % 0 is undefined.
      for (int e = 0; e < edits && !mutated.empty(); ++e) {
        const std::size_t at = random() % mutated.size();
        switch (random() % 4) {
          case 0: mutated[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
          case 1: mutated.erase(mutated.begin() + static_cast<long>(at)); break;
          case 2: mutated.insert(mutated.begin() + static_cast<long>(at), static_cast<std::uint8_t>(random())); break;
          default: mutated.resize(at); break;
        }
      }
      NBRGPS::Fuzz::NmeaInput(mutated.data(), mutated.size());
      NBRGPS::Fuzz::BinaryInput(mutated.data(), mutated.size());
    }
  }
}
