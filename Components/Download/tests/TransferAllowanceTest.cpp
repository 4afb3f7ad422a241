/*
 * Checks how long a transfer may run: a base time, plus time earned per million bytes received,
 * cut off at a longest time. The first test takes the defaults and pins both the verdict at steady
 * rates and the seconds granted. The other two fill a settings store held in memory, build the
 * allowance with FromSettings and compare the result and the list of refusals. Between them they
 * cover values that are missing, valid, malformed, out of range and large enough to overflow the
 * sum.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <string>
#include <vector>

#include "SettingsStore.h"
#include "TransferAllowance.h"

using NBRDownload::TransferAllowance;

namespace {

// Whether a transfer at a steady rate is still allowed to run after `seconds`.
bool StillAllowed(const TransferAllowance& a, std::int64_t bytesPerSecond, std::int64_t seconds) {
  // The bytes follow from rate and time: 20,000 B/s for 600 s makes 12,000,000 bytes, which would
  // earn 720 s on top of the base of 300 but is held to 600.
  return !a.Exceeded(seconds, bytesPerSecond * seconds);
}

TEST(TransferAllowanceTest, SaneRatesCompleteAndADripOrALongMapIsGivenUpWithinMinutes) {
  const TransferAllowance defaults;
  // The limit itself is still allowed, so the cases come in pairs around it: 600 and 601 s, 300
  // and 301 s. The 200 B/s drip has 61,000 bytes after 305 s, which earn under 4 s on top of 300,
  // so it is already too late.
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
  // The defaults give 300 s plus 60 s per million bytes, at most 600 s. Half a million bytes earn
  // 30 s, which makes 330; four million earn 240, which makes 540; a thousand million run into the
  // bound.
  EXPECT_EQ(defaults.SecondsFor(500'000), 330);
  EXPECT_EQ(defaults.SecondsFor(4'000'000), 540);
  EXPECT_EQ(defaults.SecondsFor(1'000'000'000), 600);
}

TEST(TransferAllowanceTest, SettingsThatAreNoWholeNumberKeepTheirDefaults) {
  Platform::MemorySettingsStore settings;
  std::vector<std::string> refusals;
  // A setting that is absent takes its default without a refusal, unlike one that is present but
  // empty, as the loop below shows.
  EXPECT_EQ(TransferAllowance::FromSettings(settings, &refusals).BaseSeconds, 300);
  EXPECT_TRUE(refusals.empty());
  settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimeBase", "60");
  settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimePerMB", "2");
  settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimeLongest", "100");
  // 60 + 3 * 2 = 66 s. The next line would come to 60 + 100 * 2 = 260 s and is held to the longest
  // time of 100.
  EXPECT_EQ(TransferAllowance::FromSettings(settings).SecondsFor(3'000'000), 66);
  EXPECT_EQ(TransferAllowance::FromSettings(settings).SecondsFor(100'000'000), 100);
  for (const char* bad : {"-1", "ten", "5s", ""}) {
    settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimeBase", bad);
    // Cleared for each value so that the count of one concerns this value alone; the other two
    // settings stay valid throughout.
    refusals.clear();
    EXPECT_EQ(TransferAllowance::FromSettings(settings, &refusals).BaseSeconds, 300) << bad;
    ASSERT_EQ(refusals.size(), 1u) << bad;
    EXPECT_EQ(refusals[0], "DownloadEngine\\TransferTimeBase is \"" + std::string(bad) +
                               "\", which is not a whole number of seconds of at least 60; 300 holds.");
  }
  // No setting overflows the sum, however large: it stays at its saturated value.
  settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimeBase", "9223372036854775807");
  // 10^18 bytes are 10^12 million, and that many times this value is far beyond 64 bits. The
  // longest time must still win over the saturated sum.
  settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimePerMB", "9223372036854775807");
  settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimeLongest", "86400");
  EXPECT_EQ(TransferAllowance::FromSettings(settings).SecondsFor(1'000'000'000'000'000'000), 86'400);
  TransferAllowance unbounded = TransferAllowance::FromSettings(settings);
  // Set on the object because the setting takes at most 86400. With the bound out of the way, the
  // saturated sum itself shows.
  unbounded.LongestSeconds = TransferAllowance::kSaturated;
  EXPECT_EQ(unbounded.SecondsFor(1'000'000'000'000'000'000), TransferAllowance::kSaturated);
  EXPECT_EQ(unbounded.SecondsFor(std::numeric_limits<std::int64_t>::max()), TransferAllowance::kSaturated);
}

// The base and the bound on a transfer's whole time take only sane values: below a minute
// either would end every transfer, storm feeds included (the base when no time is earned per
// million bytes), and far above a day the bound would bound nothing. Any other value is
// refused with one sentence and its default holds.
TEST(TransferAllowanceTest, AnAbsurdBaseOrLongestTimeIsRefusedAndTheDefaultHolds) {
  // Both ends of the range are tried from each side: 59 and 60, 86400 and 86401. A number too long
  // for 64 bits, a unit after the digits and a leading space are refused like plain words. The
  // base has a lower limit only.
  const struct {
    const char* key;
    const char* text;
    std::int64_t base, longest;  // 300 and 600, the defaults, where refused
    bool refused;
  } table[] = {
      {"TransferTimeLongest", "0", 300, 600, true},
      {"TransferTimeLongest", "1", 300, 600, true},
      {"TransferTimeLongest", "59", 300, 600, true},
      {"TransferTimeLongest", "60", 300, 60, false},
      {"TransferTimeLongest", "3600", 300, 3600, false},
      {"TransferTimeLongest", "86400", 300, 86'400, false},
      {"TransferTimeLongest", "86401", 300, 600, true},
      {"TransferTimeLongest", "9223372036854775807", 300, 600, true},
      {"TransferTimeLongest", "99999999999999999999999", 300, 600, true},
      {"TransferTimeLongest", "-1", 300, 600, true},
      {"TransferTimeLongest", "-600", 300, 600, true},
      {"TransferTimeLongest", "ten minutes", 300, 600, true},
      {"TransferTimeLongest", "600s", 300, 600, true},
      {"TransferTimeLongest", " 600", 300, 600, true},
      {"TransferTimeLongest", "", 300, 600, true},
      {"TransferTimeBase", "0", 300, 600, true},
      {"TransferTimeBase", "1", 300, 600, true},
      {"TransferTimeBase", "59", 300, 600, true},
      {"TransferTimeBase", "60", 60, 600, false},
      {"TransferTimeBase", "450", 450, 600, false},
      {"TransferTimeBase", "-60", 300, 600, true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(row.key) + "=" + row.text);
    Platform::MemorySettingsStore settings;
    // With nothing earned per million bytes, the time no longer depends on size and is simply the
    // smaller of base and longest. A longest time of 60 therefore cuts the default base to 60,
    // while a base of 450 stays below 600 and holds.
    settings.Set("Nimbrel 2.5", "DownloadEngine", "TransferTimePerMB", "0");
    settings.Set("Nimbrel 2.5", "DownloadEngine", row.key, row.text);
    std::vector<std::string> refusals;
    const TransferAllowance allowance = TransferAllowance::FromSettings(settings, &refusals);
    EXPECT_EQ(allowance.BaseSeconds, row.base);
    EXPECT_EQ(allowance.LongestSeconds, row.longest);
    // A silent server, with nothing earned per byte, and a transfer far past the bound.
    EXPECT_EQ(allowance.SecondsFor(0), std::min(row.base, row.longest));
    EXPECT_EQ(allowance.SecondsFor(1'000'000'000'000), std::min(row.base, row.longest));
    if (row.refused) {
      // The two settings have different ranges and defaults, so the expected sentence depends on
      // the key.
      const bool longest = std::string(row.key) == "TransferTimeLongest";
      ASSERT_EQ(refusals.size(), 1u);
      EXPECT_EQ(refusals[0], "DownloadEngine\\" + std::string(row.key) + " is \"" + row.text +
                                 "\", which is not a whole number of seconds " +
                                 (longest ? "from 60 to 86400; 600 holds." : "of at least 60; 300 holds."));
    } else {
      // The streamed part is evaluated only when the check fails, and then the list has a first
      // element.
      EXPECT_TRUE(refusals.empty()) << refusals[0];
    }
    // A reader that does not ask for the reasons gets the same allowance.
    const TransferAllowance unasked = TransferAllowance::FromSettings(settings);
    EXPECT_EQ(std::pair(unasked.BaseSeconds, unasked.LongestSeconds), std::pair(row.base, row.longest));
  }
}

}  // namespace
