#pragma once
// Plays the alert sound of a storm element: the sound that the element's kind and storm
// type name. The main window holds one; tests record the calls instead.
#include <string>

#include "StormTrackingManager.h"

namespace NBRClient {

class AlertSoundPlayer {
 public:
  virtual ~AlertSoundPlayer() = default;
  // `record` is what selecting StormID found (nothing when it found none); SAType is "TVS",
  // "Meso", "Centroid" or "Hail" for a storm cell and empty for every other kind.
  virtual void PlayAlertSound(const NBRSTManager::StormItem& record, const std::string& StormID,
                              const std::string& SAType) = 0;
};

}  // namespace NBRClient
