#pragma once
// The recent GPS speeds whose average the GPS pane and the arrival-time labels show, and the
// process-wide flag that a receiver or the map window's simulator is active.
#include <array>
#include <cstdint>

#include "GPSPosition.h"

namespace NBRClient {

class SpeedSamples {
 public:
  static constexpr int kSlots = 31;
  static constexpr float kEmpty = -1;

  // Stores at the next slot, going round after the last one.
  void Add(float speed);
  // Marks every slot empty; the next slot stays where it was.
  void Clear();
  // Mean of the samples that are 0 or more; 0 when there is none.
  float Average() const;

  float Sample(int slot) const { return samples_.at(static_cast<std::size_t>(slot)); }
  std::int16_t NextSlot() const { return index_; }

 private:
  std::array<float, kSlots> samples_{};
  std::int16_t index_ = 0;
};

// True while a receiver or the GPS simulator is active. False at start.
extern bool g_GPSActive;
extern SpeedSamples g_SpeedSamples;

namespace Util {
void AddGPSSpeed(float speed);
void ClearGPSSpeeds();
// Miles per hour; 0 while the receiver is connecting or failed, whatever the samples hold.
float GetGPSAverageSpeed(const GPSPosition& gps);
}  // namespace Util

}  // namespace NBRClient
