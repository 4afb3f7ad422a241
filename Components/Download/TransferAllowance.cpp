/*
 * Works out how many seconds a download may take, from the bytes it has received so far. The
 * numbers behind that sum come from the user's settings, each parsed and checked against its
 * range, with the built-in default in place of a refused value. The limits put on them at reading
 * keep the later arithmetic inside 64 bits.
 */
#include "TransferAllowance.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "SettingsStore.h"

namespace NBRDownload {

namespace {

constexpr std::int64_t kLongestSetting = 1'000'000'000;  // about 31 years: nothing overflows
constexpr std::int64_t kNoMost = std::numeric_limits<std::int64_t>::max();

// The setting in whole seconds from `least` to `most`; the fallback, and a refusal, for any
// other text.
std::int64_t Seconds(const Platform::SettingsStore& settings, const char* key, std::int64_t fallback, std::int64_t least,
                     std::int64_t most, std::vector<std::string>* refusals) {
  const std::string text = settings.Get("Nimbrel 2.5", "DownloadEngine", key, std::to_string(fallback));
  std::int64_t value = 0;
  // from_chars has to consume the whole text, so an empty one, a leading blank or plus sign, or a
  // tail as in "60s" is refused.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  const bool whole = ec == std::errc() && end == text.data() + text.size();
  if (whole && value >= least && value <= most) return value;
  if (refusals) {
    const std::string range = most == kNoMost ? "of at least " + std::to_string(least)
                                              : "from " + std::to_string(least) + " to " + std::to_string(most);
    refusals->push_back("DownloadEngine\\" + std::string(key) + " is \"" + text + "\", which is not a whole number of seconds " +
                        range + "; " + std::to_string(fallback) + " holds.");
  }
  return fallback;
}

}  // namespace

std::int64_t TransferAllowance::SecondsFor(std::int64_t receivedBytes) const {
  constexpr std::int64_t kMillion = 1'000'000;
  const std::int64_t millions = receivedBytes > 0 ? receivedBytes / kMillion : 0;
  // The remainder is below a million and a rate from the settings at most a thousand million, so
  // the product fits. By default 2,500,000 bytes earn 300 + 2 * 60 + 30 = 450 seconds.
  const std::int64_t partSeconds = receivedBytes > 0 ? (receivedBytes % kMillion) * SecondsPerMillionBytes / kMillion : 0;
  // No setting can overflow the sum: past the largest value the allowance stays there.
  std::int64_t earned = kSaturated;
  // Dividing tests the product without forming it; a rate of 0 is caught first, as it cannot be
  // divided by.
  if (SecondsPerMillionBytes <= 0 || millions <= (kSaturated - BaseSeconds) / SecondsPerMillionBytes)
    earned = BaseSeconds + millions * SecondsPerMillionBytes + partSeconds;
  return std::min(earned, LongestSeconds);
}

TransferAllowance TransferAllowance::FromSettings(const Platform::SettingsStore& settings,
                                                  std::vector<std::string>* refusals) {
  TransferAllowance a;
  a.BaseSeconds = std::min(Seconds(settings, "TransferTimeBase", a.BaseSeconds, kBaseAtLeast, kNoMost, refusals), kLongestSetting);
  a.SecondsPerMillionBytes = std::min(
      Seconds(settings, "TransferTimePerMB", a.SecondsPerMillionBytes, 0, kNoMost, refusals), kLongestSetting);
  a.LongestSeconds = Seconds(settings, "TransferTimeLongest", a.LongestSeconds, kLongestAtLeast, kLongestAtMost, refusals);
  return a;
}

}  // namespace NBRDownload
