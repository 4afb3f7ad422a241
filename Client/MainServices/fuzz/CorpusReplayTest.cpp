// Runs the fuzz entry point over the receiver logs and mutations of them, so that a build
// without libFuzzer still exercises the sentence decoder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <vector>

#include "SentenceFuzzTarget.h"

TEST(SentenceCorpusTest, LogsAndTheirMutationsDecodeSafely) {
  std::mt19937 random(4242);
  int logs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(NBR_MAIN_TEST_DATA)) {
    if (entry.path().extension() != ".log") continue;
    ++logs;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Without checksums, mutated sentences reach the decoder instead of the framer's check.
    text = std::regex_replace(text, std::regex(R"(\*[0-9A-Fa-f]{2})"), "");
    const std::vector<std::uint8_t> seed(text.begin(), text.end());
    NBRClient::Fuzz::SentenceInput(seed.data(), seed.size());
    for (int round = 0; round < 50; ++round) {
      std::vector<std::uint8_t> mutated = seed;
      const int edits = 1 + static_cast<int>(random() % 32);
      for (int e = 0; e < edits && !mutated.empty(); ++e) {
        const std::size_t at = random() % mutated.size();
        switch (random() % 4) {
          case 0: mutated[at] = static_cast<std::uint8_t>("0123456789.,-NSEWAV9"[random() % 20]); break;
          case 1: mutated.erase(mutated.begin() + static_cast<long>(at)); break;
          case 2: mutated.insert(mutated.begin() + static_cast<long>(at), static_cast<std::uint8_t>(random())); break;
          default: mutated[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
        }
      }
      NBRClient::Fuzz::SentenceInput(mutated.data(), mutated.size());
    }
  }
  EXPECT_GE(logs, 3);
}
