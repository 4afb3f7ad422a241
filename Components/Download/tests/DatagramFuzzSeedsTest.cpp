// Runs the datagram fuzz target over its seeds, so every build exercises it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(DatagramFuzzSeedsTest, EverySeedRuns) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(NBR_SOURCE_DIR "/Components/Download/fuzz/seeds")) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    ++seeds;
  }
  EXPECT_GT(seeds, 5);
}

}  // namespace
