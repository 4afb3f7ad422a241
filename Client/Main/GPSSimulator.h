#pragma once
// The GPS simulator behind the "GPSTest" tool: made-up fixes written once a second into the
// client's one receiver state, drifting south-west from a random start in the United
// States, with the process-wide GPS flag set while it runs. There is one for the whole
// program, run by the main window; the map windows only show what the receiver state holds.
#include <QObject>

#include <functional>
#include <memory>
#include <random>

#include "DateTime.h"

class QTimer;

namespace NBRClient {

class GPSPosition;

class GPSSimulator : public QObject {
  Q_OBJECT

 public:
  struct Host {
    std::shared_ptr<GPSPosition> GPS;
    // The clock of the fixes' times; the client's clock when null.
    const Platform::Clock* Clock = nullptr;
    // The modal warning shown when the simulator starts.
    std::function<void()> ShowWarning;
    // A uniform random number in [0, 1); unset, the simulator seeds its own from the clock.
    std::function<double()> Random;
  };

  // Degrees the position moves per fix.
  static constexpr double kLatitudeStep = 0.0002;
  static constexpr double kLongitudeStep = 0.00028;

  explicit GPSSimulator(Host host, QObject* parent = nullptr);
  ~GPSSimulator() override;

  // The tool was pressed (on) or released (off). Switching on what already runs changes
  // nothing, so a second press never shows a second warning or jumps the position.
  void cmdGPSTest_Click(bool pressed);
  // One simulated fix.
  void GPSTestTimer_Timer();
  bool Running() const;

  QTimer* GPSTestTimer = nullptr;

 private:
  double Rnd();

  Host host_;
  std::mt19937 random_;
  bool randomSeeded_ = false;
};

}  // namespace NBRClient
