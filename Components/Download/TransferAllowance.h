#pragma once
// How long one download may take in all: a base allowance plus time for every million bytes
// that have arrived, and never more than a bound whatever the size. A download at any sane
// rate keeps ahead of the first (a 1 GB map needs only about 17 KB/s), while a server that
// drips bytes just fast enough to pass the low-speed check falls behind within minutes. The
// bound keeps a slow map from holding the engine, and the warnings queued behind it, for
// hours: the engine serves one download at a time. The engine ends such a transfer; the queue
// pane gives up one the engine has not ended.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Platform {
class SettingsStore;
}

namespace NBRDownload {

struct TransferAllowance {
  // What the sum of base and per-byte time stays at when it would overflow.
  static constexpr std::int64_t kSaturated = std::numeric_limits<std::int64_t>::max() / 4;

  std::int64_t BaseSeconds = 300;
  std::int64_t SecondsPerMillionBytes = 60;
  // Ten minutes: a 5 MB map over a 10 KB/s mobile link (500 s) still arrives, and a warning
  // waits at most this long behind a map however slow its server.
  std::int64_t LongestSeconds = 600;

  // Seconds allowed for a transfer that has received this many bytes so far.
  std::int64_t SecondsFor(std::int64_t receivedBytes) const;
  bool Exceeded(std::int64_t elapsedSeconds, std::int64_t receivedBytes) const {
    return elapsedSeconds > SecondsFor(receivedBytes);
  }

  // What DownloadEngine\TransferTimeLongest may be: below a minute it would end every
  // transfer, storm feeds included; above a day it no longer bounds anything. The base may not
  // go below a minute either, for the same reason when the time per million bytes is 0.
  static constexpr std::int64_t kLongestAtLeast = 60;
  static constexpr std::int64_t kLongestAtMost = 86'400;
  static constexpr std::int64_t kBaseAtLeast = 60;

  // The user's settings DownloadEngine\TransferTimeBase, \TransferTimePerMB and
  // \TransferTimeLongest (seconds), read alike by the engine and the queue pane. A value that
  // is no whole number of at least 0, a base below the least above or a longest time outside
  // the range above keeps its default, and the reason goes into `refusals` (one sentence each)
  // for the caller to report.
  // Values of the first two above a thousand million seconds count as that.
  static TransferAllowance FromSettings(const Platform::SettingsStore& settings,
                                        std::vector<std::string>* refusals = nullptr);
};

}  // namespace NBRDownload
