#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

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
  std::vector<std::string> refusals;
  EXPECT_EQ(TransferAllowance::FromSettings(settings, &refusals).BaseSeconds, 300);
  EXPECT_TRUE(refusals.empty());
  settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimeBase", "5");
  settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimePerMB", "2");
  settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimeLongest", "60");
  EXPECT_EQ(TransferAllowance::FromSettings(settings).SecondsFor(3'000'000), 11);
  EXPECT_EQ(TransferAllowance::FromSettings(settings).SecondsFor(100'000'000), 60);
  for (const char* bad : {"-1", "ten", "5s", ""}) {
    settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimeBase", bad);
    refusals.clear();
    EXPECT_EQ(TransferAllowance::FromSettings(settings, &refusals).BaseSeconds, 300) << bad;
    ASSERT_EQ(refusals.size(), 1u) << bad;
    EXPECT_EQ(refusals[0], "DownloadEngine\\TransferTimeBase is \"" + std::string(bad) +
                               "\", which is not a whole number of seconds of at least 0; 300 holds.");
  }
  // No setting overflows the sum, however large: it stays at its saturated value.
  settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimeBase", "9223372036854775807");
  settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimePerMB", "9223372036854775807");
  settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimeLongest", "86400");
  EXPECT_EQ(TransferAllowance::FromSettings(settings).SecondsFor(1'000'000'000'000'000'000), 86'400);
  TransferAllowance unbounded = TransferAllowance::FromSettings(settings);
  unbounded.LongestSeconds = TransferAllowance::kSaturated;
  EXPECT_EQ(unbounded.SecondsFor(1'000'000'000'000'000'000), TransferAllowance::kSaturated);
  EXPECT_EQ(unbounded.SecondsFor(std::numeric_limits<std::int64_t>::max()), TransferAllowance::kSaturated);
}

// The bound on a transfer's whole time takes only sane values: below a minute it would end
// every transfer, storm feeds included, and far above a day it would bound nothing. Any other
// value is refused with one sentence and the ten minutes hold.
TEST(TransferAllowanceTest, TheLongestTimeOutsideAMinuteToADayIsRefusedAndTheDefaultHolds) {
  const struct {
    const char* text;
    std::int64_t longest;  // 600, the default, where refused
    bool refused;
  } table[] = {
      {"0", 600, true},
      {"1", 600, true},
      {"59", 600, true},
      {"60", 60, false},
      {"3600", 3600, false},
      {"86400", 86'400, false},
      {"86401", 600, true},
      {"9223372036854775807", 600, true},
      {"99999999999999999999999", 600, true},
      {"-1", 600, true},
      {"-600", 600, true},
      {"ten minutes", 600, true},
      {"600s", 600, true},
      {" 600", 600, true},
      {"", 600, true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.text);
    Platform::MemorySettingsStore settings;
    settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimeLongest", row.text);
    std::vector<std::string> refusals;
    const TransferAllowance allowance = TransferAllowance::FromSettings(settings, &refusals);
    EXPECT_EQ(allowance.LongestSeconds, row.longest);
    EXPECT_EQ(allowance.SecondsFor(1'000'000'000'000), row.longest);
    if (row.refused) {
      ASSERT_EQ(refusals.size(), 1u);
      EXPECT_EQ(refusals[0], "DownloadEngine\\TransferTimeLongest is \"" + std::string(row.text) +
                                 "\", which is not a whole number of seconds from 60 to 86400; 600 holds.");
    } else {
      EXPECT_TRUE(refusals.empty()) << refusals[0];
    }
    // A reader that does not ask for the reasons gets the same allowance.
    EXPECT_EQ(TransferAllowance::FromSettings(settings).LongestSeconds, row.longest);
  }
}

}  // namespace
