#pragma once
// One alert perimeter: a circle on the earth with the storm conditions that raise an alert
// inside it. A plain property bag; the scans write the three result members.
#include <cstdint>
#include <string>

namespace NBRSAP {

struct Perimeter {
  // Results of the last point tested against this perimeter; never stored in the file.
  std::string DirectionDesc;
  double Distance = 0;  // nautical miles
  std::string Label;
  std::int16_t Direction = 0;  // whole degrees seen from the centre, -1 when unknown

  bool IsActive = false;

  std::int16_t ObsWeatherValue = 0;
  bool ObsWeather = false;
  double ObsPressureValue = 0;
  bool ObsPressure = false;
  std::int16_t ObsDewValue = 0;
  bool ObsDew = false;
  std::int16_t ObsTempValue = 0;
  bool ObsTemp = false;
  std::int16_t ObsWindDirectionValue = 0;  // compass sector 0 North .. 7 Northwest
  bool ObsWindDirection = false;
  std::int16_t ObsWindSpeedValue = 0;  // knots
  bool ObsWindSpeed = false;
  std::int16_t ObsSkyValue = 0;
  bool ObsSky = false;

  double SACellTopsValue = 0;  // thousands of feet
  bool SACellTops = false;
  std::int16_t SAVILValue = 0;
  bool SAVIL = false;
  bool SAHailSize = false;
  double SAHailSizeValue = 0;  // inches
  std::int16_t SAPOHValue = 0;
  bool SAPOH = false;
  bool SAMeso = false;
  bool SATVS = false;
  std::int16_t SADbzValue = 0;
  bool SADbz = false;

  bool MDMixedPrecip = false;
  bool MDFreezingRain = false;
  bool MDHeavySnow = false;
  bool MDHeavyRain = false;
  bool MDSeverePotential = false;
  bool MDTornadoWatch = false;
  bool MDSevereWatch = false;

  bool OutlookHigh = false;
  bool OutlookModerate = false;
  bool OutlookSlight = false;
  bool OutlookGeneral = false;

  bool WatchFlashFlood = false;
  bool WatchSevere = false;
  bool WatchTornado = false;

  bool WarningFlashFlood = false;
  bool WarningSevere = false;
  bool WarningTornado = false;

  std::int16_t Range = 0;  // statute miles, as the user enters and sees it
  double Longitude = 0;    // degrees, east positive
  double Latitude = 0;     // degrees, north positive
};

}  // namespace NBRSAP
