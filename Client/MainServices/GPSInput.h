#pragma once
// The main window's GPS input: turns the receiver's decoded sentences into the client's
// position record and switches the receiver on and off for the "GPSActivate" command.
// Only a valid fix moves the position (positions are shared with other users), and the
// receiver state follows the fix quality the receiver reports.
#include <cstdint>
#include <functional>
#include <memory>

#include "ConfigurationManager.h"
#include "GPSPosition.h"
#include "GPSSentence.h"
#include "MapManager.h"
#include "NMEAComm.h"
#include "QueueManager.h"
#include "SettingsStore.h"

namespace NBRClient {

class GPSInput {
 public:
  // The checked state of the "GPSActivate" command, 0 or 1: as it stands before the click,
  // and the new state to show. A host whose toolkit ticks the command itself reads the
  // state from the receiver (GPSPosition::Active), which the command always matches.
  struct Command {
    std::function<std::int32_t()> state;
    std::function<void(std::int32_t)> setState;
  };

  struct Peers {
    GPSPosition& gps;
    NMEAComm& port;
    Platform::SettingsStore& settings;
    std::shared_ptr<NBRConfig::ConfigurationManager> configuration;
    std::shared_ptr<NBRMap::MapManager> maps;
    std::shared_ptr<NBRDownload::QueueManager> queue;
    Command activateCommand;
  };

  // Connects to the port's sentence event for the life of this object.
  explicit GPSInput(Peers peers);

  void NMEAComm_ReceiveSentence(const GPSSentence& sentence);
  // Toggles the receiver. Never throws: failures go to the console and leave the receiver
  // off, the command unticked and the record showing the error.
  void cmdGPSActivate_Click();

  static constexpr double kKnotsToMph = 1.15077945;
  static constexpr double kMetresToFeet = 3.2808399;

 private:
  void Activate();
  void Deactivate();
  void Failed();
  void DeviceLost();
  void SetPositionTrackingInterval(const char* key, const char* defaultMinutes);

  Peers peers_;
  std::int16_t fixMode_ = 0;  // the last GSA fix mode, 0 before any
  Platform::ScopedConnection connection_;
  Platform::ScopedConnection lostConnection_;
};

}  // namespace NBRClient
