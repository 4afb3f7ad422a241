#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Feed(const std::vector<std::uint8_t>& input) { LLVMFuzzerTestOneInput(input.data(), input.size()); }

// The fuzz seeds, cut short at many places and with bytes changed, run through the fuzz
// entry point under the sanitizers: every load either succeeds or fails with an error.
TEST(FuzzSeedsTest, SeedsAndTheirMutationsLoadOrFailCleanly) {
  const std::filesystem::path seeds = std::string(NBR_SOURCE_DIR) + "/Components/StormTracking/fuzz/seeds";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
    const std::vector<std::uint8_t> seed = ReadAll(entry.path());
    ASSERT_FALSE(seed.empty());
    Feed(seed);
    for (std::uint8_t selector = '0'; selector <= '7'; ++selector) {  // every loader on every seed
      std::vector<std::uint8_t> other = seed;
      other[0] = selector;
      Feed(other);
    }
    const size_t step = std::max<size_t>(1, seed.size() / 40);
    for (size_t cut = 1; cut < seed.size(); cut += step) Feed({seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(cut)});
    const std::uint8_t replacements[] = {'<', '>', '"', '/', '0', '-', 'x', ' ', 0};
    for (size_t at = 1, n = 0; at < seed.size(); at += step, ++n) {
      std::vector<std::uint8_t> changed = seed;
      changed[at] = replacements[n % std::size(replacements)];
      Feed(changed);
    }
    ++count;
  }
  EXPECT_GE(count, 8);
}

}  // namespace
