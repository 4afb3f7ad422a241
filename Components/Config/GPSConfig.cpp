/*
 * Writes the GPS receiver's settings as the gpsconfig element, with the home position in a nested
 * homebase element. The nesting matters because both levels have an icon, and the load reads the
 * home one from inside homebase.
 */
#include "GPSConfig.h"

#include <Convert.h>

#include "XmlLines.h"

namespace NBRConfig {

using Platform::FromBoolean;
using Platform::FromDouble;
using Platform::FromInteger;

std::string GPSConfig::ToXML() const {
  XmlLines x;
  // The protocol goes out as its number, so a value the enumeration does not name survives a load
  // and a save.
  x.Open(4, "gpsconfig")
      .Value(8, "protocol", FromInteger(static_cast<std::int32_t>(Protocol)))
      .Value(8, "commport", FromInteger(CommPort))
      .Value(8, "baudrate", BaudRate)
      .Value(8, "parity", Parity)
      .Value(8, "databits", FromInteger(DataBits))
      .Value(8, "stopbits", FromInteger(StopBits))
      .Value(8, "icon", FromInteger(Icon))
      .Value(8, "refreshinterval", FromInteger(RefreshInterval))
      .Value(8, "showtrail", FromBoolean(ShowTrail))
      .Open(8, "homebase")
      .Value(12, "icon", FromInteger(HomeIcon))
      .Value(12, "latitude", FromDouble(HomeLatitude))
      .Value(12, "longitude", FromDouble(HomeLongitude))
      .Value(12, "label", HomeLabel)
      .Close(8, "homebase")
      .Close(4, "gpsconfig");
  return x.Text();
}

}  // namespace NBRConfig
