#pragma once
// The main window's answer to a perimeter alert: the message on the console, then, while the
// perimeter layer is switched on, the element selected (panes and the active map show it)
// and its alert sound played when the user wants sounds.
#include <cstdint>
#include <memory>
#include <string>

#include "AlertSoundPlayer.h"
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

  // The owner connects SAP_OnAlert to the perimeter manager's OnAlert.
  explicit AlertHandler(Peers peers) : peers_(std::move(peers)) {}

  // The console line is written first, so that a failing selection or sound cannot lose it;
  // such a failure then passes to the scan that raised the alert.
  void SAP_OnAlert(std::string& Message, std::string& StormID, std::string& SAType, double& Distance,
                   std::int16_t& Direction, std::string& PerimeterLabel, std::int16_t& StormDirection,
                   std::int16_t& StormSpeed, float& ETA);

 private:
  Peers peers_;
};

}  // namespace NBRClient
