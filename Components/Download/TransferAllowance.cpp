#include "TransferAllowance.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "SettingsStore.h"

namespace NBRDownload {

namespace {

constexpr std::int64_t kLongestSetting = 1'000'000'000;  // about 31 years: nothing overflows

std::int64_t Seconds(const Platform::SettingsStore& settings, const char* key, std::int64_t fallback) {
  const std::string text = settings.Get("Nimbrel 2.5", "DownloadEngine", key, std::to_string(fallback));
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return fallback;
  return std::min(value, kLongestSetting);
}

}  // namespace

std::int64_t TransferAllowance::SecondsFor(std::int64_t receivedBytes) const {
  constexpr std::int64_t kMillion = 1'000'000;
  const std::int64_t millions = receivedBytes > 0 ? receivedBytes / kMillion : 0;
  const std::int64_t partSeconds = receivedBytes > 0 ? (receivedBytes % kMillion) * SecondsPerMillionBytes / kMillion : 0;
  // No setting can overflow the sum: past the largest value the allowance stays there.
  std::int64_t earned = kSaturated;
  if (SecondsPerMillionBytes <= 0 || millions <= (kSaturated - BaseSeconds) / SecondsPerMillionBytes)
    earned = BaseSeconds + millions * SecondsPerMillionBytes + partSeconds;
  return std::min(earned, LongestSeconds);
}

TransferAllowance TransferAllowance::FromSettings(const Platform::SettingsStore& settings) {
  TransferAllowance allowance;
  allowance.BaseSeconds = Seconds(settings, "TransferTimeBase", allowance.BaseSeconds);
  allowance.SecondsPerMillionBytes = Seconds(settings, "TransferTimePerMB", allowance.SecondsPerMillionBytes);
  allowance.LongestSeconds = Seconds(settings, "TransferTimeLongest", allowance.LongestSeconds);
  return allowance;
}

}  // namespace NBRDownload
