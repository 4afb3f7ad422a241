#pragma once
// One NMEA sentence with the fields the client uses already decoded, as the serial input
// hands it to the main window. Decoding is strict about what makes a fix: a position is
// read only from a sentence that says it is valid, and must be a well-formed angle in range.
#include <cstdint>
#include <string>

#include "DateTime.h"
#include "NmeaReader.h"

namespace NBRClient {

struct GPSSentence {
  std::string TypeID;             // "RMC" of "$GPRMC", in the case the receiver sent
  std::string TalkerDescription;  // the satellite system the talker ID names
  // RMC: the fix's UTC date and time; GLL and GGA: the UTC time of day on the zero date.
  Platform::Date DateTime = 0;
  bool Valid = false;             // RMC and GLL status "A" (mode not "N"), GGA quality 1 to 6
  double Latitude = 0;            // degrees, south negative; only when Valid
  double Longitude = 0;           // degrees, west negative; only when Valid
  double Speed = 0;               // RMC: knots
  double TrackMadeGood = 0;       // RMC: degrees
  double AntennaAltitude = 0;     // GGA: metres
  std::int16_t FixQuality = 0;    // GGA: 0 none, 1 to 6 a real fix
  std::int16_t FixMode = 0;       // GSA: 1 none, 2 two-dimensional, 3 three-dimensional
  std::int16_t SatellitesInView = 0;   // GSV
  std::int16_t SatellitesListed = 0;   // GSV: satellites this one sentence lists

  // Raises error 13 with the source "NMEAComm" for a field that does not read.
  static GPSSentence Decode(const NBRGPS::NmeaSentence& sentence);
};

}  // namespace NBRClient
