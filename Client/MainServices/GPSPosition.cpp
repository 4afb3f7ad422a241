/*
 * Switches the position record on or off and renders it as text. Either switch wipes the previous
 * fix first and raises its event last, so handlers that read the record find the cleared fix and
 * the new status.
 */
#include "GPSPosition.h"

#include "Convert.h"

namespace NBRClient {

void GPSPosition::Active(bool value) {
  // The reset writes the fields directly: IsUpdated and Accuracy stay as they are.
  latitude_ = 0;
  longitude_ = 0;
  active_ = value;
  altitude_ = 0;
  direction_ = 0;
  speed_ = 0;
  dateTime_ = kNoTime;
  description_.clear();
  satellitesInView_ = 0;
  satellitesLocked_ = 0;
  status_ = value ? kConnecting : kInactive;
  if (value)
    OnActivate.Raise();
  else
    OnDeactivate.Raise();
}

std::string GPSPosition::ToString() const {
  using namespace Platform;
  // Status prints as its number, so a 3D fix reads 4; description and accuracy are left out.
  return "Speed: " + FromSingle(speed_) + "\r\nDirection: " + FromSingle(direction_) +
         "\r\nAltitude: " + FromDouble(altitude_) + "\r\nLatitude: " + FromDouble(latitude_) +
         "\r\nLongitude: " + FromDouble(longitude_) + "\r\nSatellitesInView: " + FromInteger(satellitesInView_) +
         "\r\nSatellitesLocked: " + FromInteger(satellitesLocked_) + "\r\nDateTime: " + FromDate(dateTime_) +
         "\r\nStatus: " + FromInteger(status_);
}

}  // namespace NBRClient
