#pragma once
// How long one download may take in all: a base allowance plus time for every million bytes
// that have arrived. A download at any sane rate keeps ahead of it (a 1 GB map needs only
// about 17 KB/s), while a server that drips bytes just fast enough to pass the low-speed
// check falls behind within minutes and is given up, so it cannot hold the engine and every
// product queued behind it. The engine ends such a transfer; the queue pane gives up one the
// engine has not ended.
#include <cstdint>

namespace Platform {
class SettingsStore;
}

namespace NBRDownload {

struct TransferAllowance {
  std::int64_t BaseSeconds = 300;
  std::int64_t SecondsPerMillionBytes = 60;

  // Seconds allowed for a transfer that has received this many bytes so far.
  std::int64_t SecondsFor(std::int64_t receivedBytes) const;
  bool Exceeded(std::int64_t elapsedSeconds, std::int64_t receivedBytes) const {
    return elapsedSeconds > SecondsFor(receivedBytes);
  }

  // The user's settings DownloadEngine\TransferTimeBase and \TransferTimePerMB (seconds),
  // read alike by the engine and the queue pane; a value that is no whole number of at
  // least 0 keeps its default.
  // Values above a thousand million seconds count as that.
  static TransferAllowance FromSettings(const Platform::SettingsStore& settings);
};

}  // namespace NBRDownload
