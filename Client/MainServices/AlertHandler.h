#pragma once
// The main window's answer to a perimeter alert: the message on the console, then, while the
// perimeter layer is switched on, the element selected (panes and the active map show it)
// and its alert sound played when the user wants sounds.
#include <cstdint>
#include <memory>
#include <string>

#include "AlertSoundPlayer.h"
#include "Event.h"
#include "SAPManager.h"
#include "SettingsStore.h"
#include "StormTrackingManager.h"

namespace NBRClient {

class AlertHandler {
 public:
  struct Peers {
    Platform::SettingsStore& settings;
    std::shared_ptr<NBRSTManager::StormTrackingManager> storms;
    std::shared_ptr<NBRSAP::SAPManager> sap;
    AlertSoundPlayer* player = nullptr;  // no sound without one
  };

  // Handles the perimeter manager's OnAlert for the life of this object.
  explicit AlertHandler(Peers peers);

  // The console line is written first, so that a failing selection or sound cannot lose it;
  // such a failure then passes to the scan that raised the alert.
  void SAP_OnAlert(std::string& Message, std::string& StormID, std::string& SAType, double& Distance,
                   std::int16_t& Direction, std::string& PerimeterLabel, std::int16_t& StormDirection,
                   std::int16_t& StormSpeed, float& ETA);

 private:
  Peers peers_;
  Platform::ScopedConnection connection_;
};

}  // namespace NBRClient
