#pragma once
// The fix record a host reads from the controller. Plain stored values without checks;
// IsUpdated turns True at the first write of a fix value and never back.
#include <cstdint>
#include <string>

#include "DateTime.h"
#include "DeviceStatus.h"

namespace NBRGPS {

class Position {
 public:
  std::int16_t SatellitesLocked() const { return satellitesLocked_; }
  void SetSatellitesLocked(std::int16_t value) { satellitesLocked_ = value; }

  float Accuracy() const { return accuracy_; }
  void SetAccuracy(float value) { accuracy_ = value; updated_ = true; }

  // UTC; the time of day alone (zero date part) from NMEA sentences.
  Platform::Date DateTime() const { return dateTime_; }
  void SetDateTime(Platform::Date value) { dateTime_ = value; updated_ = true; }

  DeviceStatus Status() const { return status_; }
  void SetStatus(DeviceStatus value) { status_ = value; }

  std::int16_t SatellitesInView() const { return satellitesInView_; }
  void SetSatellitesInView(std::int16_t value) { satellitesInView_ = value; updated_ = true; }

  double Longitude() const { return longitude_; }  // degrees, west negative
  void SetLongitude(double value) { longitude_ = value; updated_ = true; }

  double Latitude() const { return latitude_; }  // degrees, south negative
  void SetLatitude(double value) { latitude_ = value; updated_ = true; }

  double Altitude() const { return altitude_; }  // feet
  void SetAltitude(double value) { altitude_ = value; updated_ = true; }

  float Direction() const { return direction_; }  // course over ground, degrees
  void SetDirection(float value) { direction_ = value; updated_ = true; }

  float Speed() const { return speed_; }  // miles per hour
  void SetSpeed(float value) { speed_ = value; updated_ = true; }

  bool IsUpdated() const { return updated_; }

  // Nine "Name: value" lines joined by CR LF; Accuracy and IsUpdated are not listed.
  std::string ToString() const;

 private:
  std::int16_t satellitesLocked_ = 0;
  float accuracy_ = 0;
  Platform::Date dateTime_ = 0;
  DeviceStatus status_ = Disconnected;
  std::int16_t satellitesInView_ = 0;
  double longitude_ = 0;
  double latitude_ = 0;
  double altitude_ = 0;
  float direction_ = 0;
  float speed_ = 0;
  bool updated_ = false;
};

}  // namespace NBRGPS
