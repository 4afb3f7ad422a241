#include <gtest/gtest.h>

#include <limits>

#include "SettingsStore.h"
#include "TransferAllowance.h"

using NBRDownload::TransferAllowance;

namespace {

// Whether a transfer at a steady rate is still allowed to run after `seconds`.
bool StillAllowed(const TransferAllowance& a, std::int64_t bytesPerSecond, std::int64_t seconds) {
  return !a.Exceeded(seconds, bytesPerSecond * seconds);
}

TEST(TransferAllowanceTest, SaneRatesCompleteAndADripOrALongMapIsGivenUpWithinMinutes) {
  const TransferAllowance defaults;
  struct Case {
    const char* what;
    std::int64_t bytesPerSecond, seconds;
    bool allowed;
  } cases[] = {
      {"a 500 MB map at 1 MB/s, at its end", 1'000'000, 500, true},
      {"a 5 MB map at 10 KB/s, at its end", 10'000, 500, true},
      {"a 5 MiB map at 10 KiB/s, at its end", 10'240, 512, true},
      {"a 1 GB map at 20 KB/s, at the bound", 20'000, 600, true},
      {"the same map a second later, the warnings waiting behind it", 20'000, 601, false},
      {"a 1 GB map at 1 MB/s past the bound", 1'000'000, 601, false},
      {"a silent server within the base allowance", 0, 300, true},
      {"a silent server past it", 0, 301, false},
      {"a 200 B/s drip after five minutes and five seconds", 200, 305, false},
      {"the same drip a week later", 200, 7 * 86'400, false},
  };
  for (const Case& c : cases) EXPECT_EQ(StillAllowed(defaults, c.bytesPerSecond, c.seconds), c.allowed) << c.what;
  EXPECT_EQ(defaults.SecondsFor(500'000), 330);
  EXPECT_EQ(defaults.SecondsFor(4'000'000), 540);
  EXPECT_EQ(defaults.SecondsFor(1'000'000'000), 600);
}

TEST(TransferAllowanceTest, SettingsThatAreNoWholeNumberKeepTheirDefaults) {
  Platform::MemorySettingsStore settings;
  EXPECT_EQ(TransferAllowance::FromSettings(settings).BaseSeconds, 300);
  settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimeBase", "5");
  settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimePerMB", "2");
  settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimeLongest", "9");
  EXPECT_EQ(TransferAllowance::FromSettings(settings).SecondsFor(3'000'000), 9);
  settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimeLongest", "20");
  EXPECT_EQ(TransferAllowance::FromSettings(settings).SecondsFor(3'000'000), 11);
  for (const char* bad : {"-1", "ten", "5s", ""}) {
    settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimeBase", bad);
    EXPECT_EQ(TransferAllowance::FromSettings(settings).BaseSeconds, 300) << bad;
  }
  // No setting overflows the sum, however large: it stays at its saturated value.
  settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimePerMB", "9223372036854775807");
  settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimeLongest", "9223372036854775807");
  EXPECT_EQ(TransferAllowance::FromSettings(settings).SecondsFor(1'000'000'000'000'000'000), 1'000'000'000);
  TransferAllowance unbounded = TransferAllowance::FromSettings(settings);
  unbounded.LongestSeconds = TransferAllowance::kSaturated;
  EXPECT_EQ(unbounded.SecondsFor(1'000'000'000'000'000'000), TransferAllowance::kSaturated);
  EXPECT_EQ(unbounded.SecondsFor(std::numeric_limits<std::int64_t>::max()), TransferAllowance::kSaturated);
}

}  // namespace
