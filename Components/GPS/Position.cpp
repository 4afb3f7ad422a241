/*
 * Renders the stored fix values as text through the Platform conversion functions; the lines are
 * joined by CR LF with none after the last, and the status appears as its number.
 */
#include "Position.h"

#include "Convert.h"

namespace NBRGPS {

std::string Position::ToString() const {
  using namespace Platform;
  return "Speed: " + FromSingle(speed_) + "\r\n" +
         "Direction: " + FromSingle(direction_) + "\r\n" +
         "Altitude: " + FromDouble(altitude_) + "\r\n" +
         "Latitude: " + FromDouble(latitude_) + "\r\n" +
         "Longitude: " + FromDouble(longitude_) + "\r\n" +
         "SatellitesInView: " + FromInteger(satellitesInView_) + "\r\n" +
         "SatellitesLocked: " + FromInteger(satellitesLocked_) + "\r\n" +
         "DateTime: " + FromDate(dateTime_) + "\r\n" +
         "Status: " + FromInteger(status_);
}

}  // namespace NBRGPS
