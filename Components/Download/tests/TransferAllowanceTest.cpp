#include <gtest/gtest.h>

#include "SettingsStore.h"
#include "TransferAllowance.h"

using NBRDownload::TransferAllowance;

namespace {

// Whether a transfer at a steady rate is still allowed to run after `seconds`.
bool StillAllowed(const TransferAllowance& a, std::int64_t bytesPerSecond, std::int64_t seconds) {
  return !a.Exceeded(seconds, bytesPerSecond * seconds);
}

TEST(TransferAllowanceTest, SaneRatesCompleteAndADripIsGivenUpWithinMinutes) {
  const TransferAllowance defaults;
  struct Case {
    const char* what;
    std::int64_t bytesPerSecond, seconds;
    bool allowed;
  } cases[] = {
      {"a 1 GB map at 1 MB/s, at its end", 1'000'000, 1'000, true},
      {"a 1 GB map at 20 KB/s, at its end", 20'000, 50'000, true},
      {"a 5 MB feed at 10 KB/s, at its end", 10'000, 500, true},
      {"a silent server within the base allowance", 0, 300, true},
      {"a silent server past it", 0, 301, false},
      {"a 200 B/s drip after five minutes and five seconds", 200, 305, false},
      {"the same drip a week later", 200, 7 * 86'400, false},
  };
  for (const Case& c : cases) EXPECT_EQ(StillAllowed(defaults, c.bytesPerSecond, c.seconds), c.allowed) << c.what;
  EXPECT_EQ(defaults.SecondsFor(1'000'000'000), 300 + 60'000);
  EXPECT_EQ(defaults.SecondsFor(500'000), 330);
}

TEST(TransferAllowanceTest, SettingsThatAreNoWholeNumberKeepTheirDefaults) {
  Platform::MemorySettingsStore settings;
  EXPECT_EQ(TransferAllowance::FromSettings(settings).BaseSeconds, 300);
  settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimeBase", "5");
  settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimePerMB", "2");
  EXPECT_EQ(TransferAllowance::FromSettings(settings).SecondsFor(3'000'000), 11);
  for (const char* bad : {"-1", "ten", "5s", ""}) {
    settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimeBase", bad);
    EXPECT_EQ(TransferAllowance::FromSettings(settings).BaseSeconds, 300) << bad;
  }
  // No setting overflows the sum, however large.
  settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimePerMB", "9223372036854775807");
  EXPECT_GT(TransferAllowance::FromSettings(settings).SecondsFor(1'000'000'000'000'000'000), 0);
}

}  // namespace
