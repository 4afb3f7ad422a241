/*
 * Keeps the latest 31 GPS speeds in a ring, averages those of 0 or more, and offers this through
 * free functions on one shared instance.
 */
#include "SpeedSamples.h"

namespace NBRClient {

bool g_GPSActive = false;
SpeedSamples g_SpeedSamples;

void SpeedSamples::Add(float speed) {
  // After slot 30 is written the index stands at 31, so the next call wraps to slot 0 and
  // overwrites the oldest speed.
  if (index_ < 0 || index_ >= kSlots) index_ = 0;
  samples_[static_cast<std::size_t>(index_)] = speed;
  ++index_;
}

void SpeedSamples::Clear() { samples_.fill(kEmpty); }

float SpeedSamples::Average() const {
  float sum = 0;
  int count = 0;
  for (const float sample : samples_) {
    if (sample >= 0) {
      sum += sample;
      ++count;
    }
  }
  return count == 0 ? 0.0F : sum / static_cast<float>(count);
}

namespace Util {

void AddGPSSpeed(float speed) { g_SpeedSamples.Add(speed); }

void ClearGPSSpeeds() { g_SpeedSamples.Clear(); }

float GetGPSAverageSpeed(const GPSPosition& gps) {
  if (gps.Status() == GPSPosition::kError || gps.Status() == GPSPosition::kConnecting) return 0;
  return g_SpeedSamples.Average();
}

}  // namespace Util
}  // namespace NBRClient
