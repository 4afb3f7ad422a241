#pragma once
// The client's stateless helpers: great-circle ranges, bearings and course destinations;
// the texts in which every storm value is shown; unit, time and colour conversions. Every
// window formats values through these so that maps, lists and cards agree.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "ClientContext.h"
#include "DateTime.h"

namespace NBRClient {

// A map point: X is the longitude, Y the latitude, in degrees.
struct MapPoint {
  double X = 0;
  double Y = 0;
};

namespace Util {

// Statute miles in a nautical mile.
inline constexpr double kStatutePerNautical = 1.15077945;

namespace Detail {
// Records reach the helpers as objects or as shared pointers to them.
template <typename T>
const auto& Deref(const T& item) {
  if constexpr (requires { *item; })
    return *item;
  else
    return item;
}
}  // namespace Detail

// ---- Geography (distances in statute miles unless named otherwise) ----

// The great-circle distance between two positions.
double GetRange(double lat1, double lon1, double lat2, double lon2);
double NauticalMilesToDegrees(double nm);
double MilesToDegrees(double miles);
double DegreesToMiles(double degrees);
double NauticalToStatuteMiles(double nm);
// The bearing from p1 towards p2 on the flat map, degrees clockwise from north.
double GetBearing(const MapPoint& p1, const MapPoint& p2);
// The destination {latitude, longitude} after `distance` degrees of arc on the initial
// course `bearing` from (lat, lon); meant for short distances. The start on failure.
std::array<float, 2> GetCoordsBearing(float lat, float lon, double distance, double bearing);
float ArcCos(float x);
float ArcSin(float x);
// a - b * floor(a / b): the result takes the sign of b.
double FMod(double a, double b);

// The mean position of an area's vertices: any range of records (or pointers to them) with
// Latitude and Longitude. (0, 0), reported, for an empty range.
template <typename Coordinates>
MapPoint CalculateAverage(const Coordinates& coordinates) {
  double latitude = 0, longitude = 0;
  long count = 0;
  for (const auto& item : coordinates) {
    const auto& c = Detail::Deref(item);
    latitude += c.Latitude;
    longitude += c.Longitude;
    ++count;
  }
  if (count == 0) {
    ReportError("Util:CalculateAverage", Platform::Error(11, "Util:CalculateAverage", "Division by zero"));
    return {};
  }
  return MapPoint{longitude / static_cast<double>(count), latitude / static_cast<double>(count)};
}

// ---- Texts of values ----

std::string FormatMiles(double miles);
std::string FormatInches(double inches);
std::string FormatFeet(double thousandsOfFeet);
// Millibars, or inches of mercury when the user chose them (STObsPresUnit "1").
std::string FormatPressure(double millibars);
std::string FormatKnots(std::int16_t knots);
std::string FormatMph(std::int16_t mph);
std::string FormatMsAsKnots(std::int16_t metresPerSecond);
std::string FormatTemperature(std::int16_t fahrenheit);
std::string FormatDirection(std::int16_t degrees);
std::string GetDirectionName(std::int16_t degrees);
std::string GetDirectionAbbrev(std::int16_t degrees);
// Degrees, minutes and seconds with the hemisphere letter; "---" for no number.
std::string FormatLatitude(double degrees);
std::string FormatLongitude(double degrees);

// ---- Units ----

float KnotsToMph(std::int16_t knots);
float MphToKnots(std::int16_t mph);
double MillibarsToInches(double millibars);
double GetMax(double a, double b);
std::int16_t GetRelativeHumidity(std::int16_t temperature, std::int16_t dewPoint);

// ---- Times (product times are UTC; local time adds the client's whole-hour offset) ----

Platform::Date ToLocalTime(Platform::Date utc);
Platform::Date ToUTC(Platform::Date local);
std::string FormatTime(Platform::Date value);              // 6:05 PM
std::string FormatLocalTime(Platform::Date utc);           // 6:05 PM, local
std::string FormatLocalDateTime(Platform::Date utc);       // 5/3 6:05 PM, local
std::string FormatTimePast(Platform::Date utc);            // 12 minutes ago, or the local time

// ---- Colours (colour numbers: red in the lowest byte, then green, then blue) ----

std::int32_t GetRed(std::int32_t color);
std::int32_t GetGreen(std::int32_t color);
std::int32_t GetBlue(std::int32_t color);
double Max(double a, double b);
double Min(double a, double b);
std::int32_t ColorToRGB(std::int32_t color);
// Hue is left as passed for a grey.
void RGBToHSL(std::int32_t color, double& hue, double& saturation, double& lightness);
double HueToRGB(double temp1, double temp2, double hue);
void HSLToRGB(double hue, double saturation, double lightness, double& red, double& green, double& blue);
double GetColorLightness(std::int32_t color);
std::int32_t DarkenColor(std::int32_t color, double amount);

// The Color of the last level, in order, whose Value is at or below `value`; black when
// none is. Levels are records (or pointers to them) with Value and Color.
template <typename Levels>
std::int32_t GetColorLevel(const Levels& levels, std::int32_t value) {
  std::int32_t color = 0;
  for (const auto& item : levels) {
    const auto& level = Detail::Deref(item);
    if (level.Value <= value) color = static_cast<std::int32_t>(level.Color);
  }
  return color;
}

// ---- Text ----

// The last piece when the text splits into two or more at the delimiter, else "".
std::string GetLastToken(std::string_view text, std::string_view delimiter);

// A new GUID in its standard text form without braces: 36 characters, upper-case hexadecimal
// digits grouped 8-4-4-4-12 and joined by hyphens.
std::string NewGuid();

}  // namespace Util
}  // namespace NBRClient
