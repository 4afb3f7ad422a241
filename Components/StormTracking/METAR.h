#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "DateTime.h"

namespace NBRSTManager {

enum class SkyType : std::int32_t {
  Clear = 0,
  Few = 1,
  Scattered = 2,
  Broken = 3,
  Overcast = 4,
  NotReported = 5,
};

// Present weather: code figures of the WMO present-weather table, plus Other.
enum class WeatherType : std::int32_t {
  NoneReported = 0,
  Smoke = 4,
  Haze = 5,
  FogLight = 10,
  Lightning = 13,
  PrecipNear = 16,
  Thunder = 17,
  Squall = 18,
  Funnel = 19,
  Duststorm = 31,
  Fog = 45,
  ContinuousDrizzleModerate = 53,
  ContinuousRainLight = 61,
  ContinuousRainModerate = 63,
  ContinuousRainHeavy = 65,
  FreezingRainLight = 66,
  FreezingRainHeavy = 67,
  ContinuousSnowLight = 71,
  ContinuousSnowModerate = 73,
  ContinuousSnowHeavy = 75,
  ShowerRainLight = 80,
  ShowerRainViolent = 82,
  ShowerSnow = 85,
  ShowerHail = 89,
  ThunderstormRain = 95,
  ThunderstormHail = 96,
  ThunderstormRainHeavy = 97,
  ThunderstormHailHeavy = 99,
  Other = 100,
};

// A longitude as the feed wrote it (trailing zeros and all), with its number worked out once
// when the text is set, so a scan over thousands of stations converts nothing.
class LongitudeText {
 public:
  LongitudeText() = default;
  LongitudeText(std::string text);  // NOLINT(google-explicit-constructor): reads as the text it holds
  LongitudeText(const char* text) : LongitudeText(std::string(text)) {}  // NOLINT(google-explicit-constructor)

  operator const std::string&() const { return text_; }  // NOLINT(google-explicit-constructor)
  const std::string& Text() const { return text_; }
  // Nothing when the text is no number.
  std::optional<double> Number() const { return number_; }

  friend bool operator==(const LongitudeText& a, std::string_view b) { return a.text_ == b; }

 private:
  std::string text_;
  std::optional<double> number_;
};

// One surface observation.
struct METAR {
  Platform::Date ObsTime = 0;
  double PressureChange = 0;  // above 0 rising, below 0 falling
  double Ceiling = 0;         // feet; 0 when not given
  float Visibility = 0;       // miles; 0 when not given
  std::string State;
  float WaveHeight = 0;  // feet
  std::string Station;
  // Kept as the feed wrote it (trailing zeros and all); read it through NumericLongitude.
  LongitudeText Longitude;
  double Latitude = 0;
  WeatherType Weather = WeatherType::NoneReported;
  SkyType Sky = SkyType::Clear;
  std::int16_t WindSpeed = -1;      // knots; -1 when not given
  std::int16_t WindDirection = -1;  // degrees; -1 when not given
  double Pressure = -1.0;           // millibars; -1 when not given
  std::int16_t Dewpoint = 0;        // Fahrenheit
  std::int16_t Temperature = 0;     // Fahrenheit
  std::string Index;

  std::string WeatherString() const;
  std::string SkyString() const;
  bool IsTargetable() const { return true; }
  bool HasBulletin() const { return false; }

  // The longitude as a number, independent of the process locale; nothing when the text
  // is no number, so that one bad station cannot break a scan or a map.
  std::optional<double> NumericLongitude() const { return Longitude.Number(); }
};

}  // namespace NBRSTManager
