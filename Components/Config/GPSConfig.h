#pragma once
// The GPS receiver's serial settings, the own-track switch and the user's home position
// with the label and icon that the position report sends.
#include <cstdint>
#include <string>

#include <DeviceProtocol.h>

namespace NBRConfig {

struct GPSConfig {
  std::string HomeLabel;
  std::int16_t HomeIcon = 0;  // place in the avatar list; -1 for the user's own picture
  double HomeLongitude = 0;   // decimal degrees, east positive
  double HomeLatitude = 0;    // decimal degrees, north positive
  std::int16_t RefreshInterval = 0;
  std::string BaudRate;
  bool ShowTrail = false;
  std::int16_t Icon = 0;
  std::int16_t StopBits = 0;
  std::int16_t DataBits = 0;
  std::string Parity;
  std::int16_t CommPort = 0;  // 1 for the first port
  NBRGPS::DeviceProtocol Protocol = NBRGPS::NMEA;  // stored unchecked

  // The gpsconfig element as text.
  std::string ToXML() const;
};

}  // namespace NBRConfig
