#pragma once
// The client's one record of the GPS receiver: its state and its last fix. The main window
// owns it; map windows follow it through OnActivate and OnDeactivate, the GPS pane shows it
// and position reports send it.
#include <cstdint>
#include <string>

#include "DateTime.h"
#include "Event.h"

namespace NBRClient {

class GPSPosition {
 public:
  // Receiver states as the GPS pane shows them.
  enum StatusValue : std::int32_t {
    kError = -1,       // the device could not be opened or closed
    kInactive = 0,
    kConnecting = 1,   // switched on, no fix yet
    kConnected = 2,    // the map window's simulator
    kFix2D = 3,
    kFix3D = 4,
  };

  // The time a reset leaves: noon of the zero date, which readers take as no time yet.
  static constexpr Platform::Date kNoTime = 0.5;

  std::int16_t SatellitesLocked() const { return satellitesLocked_; }
  void SatellitesLocked(std::int16_t value) { satellitesLocked_ = value; }

  float Accuracy() const { return accuracy_; }
  void Accuracy(float value) { accuracy_ = value; updated_ = true; }

  // UTC, as the sentence gives it (a time of day alone from GGA and GLL).
  Platform::Date DateTime() const { return dateTime_; }
  void DateTime(Platform::Date value) { dateTime_ = value; updated_ = true; }

  std::int32_t Status() const { return status_; }
  void Status(std::int32_t value) { status_ = value; }

  std::int16_t SatellitesInView() const { return satellitesInView_; }
  void SatellitesInView(std::int16_t value) { satellitesInView_ = value; updated_ = true; }

  double longitude() const { return longitude_; }  // degrees, west negative
  void longitude(double value) { longitude_ = value; updated_ = true; }

  double latitude() const { return latitude_; }  // degrees, south negative
  void latitude(double value) { latitude_ = value; updated_ = true; }

  double Altitude() const { return altitude_; }  // feet
  void Altitude(double value) { altitude_ = value; updated_ = true; }

  float Direction() const { return direction_; }  // course over ground, degrees
  void Direction(float value) { direction_ = value; updated_ = true; }

  float Speed() const { return speed_; }  // miles per hour
  void Speed(float value) { speed_ = value; updated_ = true; }

  // True from the first write of a fix value on; nothing clears it.
  bool IsUpdated() const { return updated_; }

  // Writing resets the fix (even to the same value), sets the status to connecting or
  // inactive and raises OnActivate or OnDeactivate.
  bool Active() const { return active_; }
  void Active(bool value);

  const std::string& Description() const { return description_; }
  void Description(std::string value) { description_ = std::move(value); }

  // Nine "Name: value" lines joined by CR LF, without a line break at the end.
  std::string ToString() const;

  Platform::Event<> OnActivate;
  Platform::Event<> OnDeactivate;

 private:
  std::int16_t satellitesLocked_ = 0;
  float accuracy_ = 0;
  Platform::Date dateTime_ = 0;
  std::int32_t status_ = kInactive;
  std::int16_t satellitesInView_ = 0;
  double longitude_ = 0;
  double latitude_ = 0;
  double altitude_ = 0;
  float direction_ = 0;
  float speed_ = 0;
  bool updated_ = false;
  bool active_ = false;
  std::string description_;
};

}  // namespace NBRClient
