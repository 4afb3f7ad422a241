// The text, unit, time and colour members of Util.
#include "Util.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QUuid>

#include "Convert.h"
#include "ObsSettings.h"
#include "SettingsStore.h"

namespace NBRClient::Util {

namespace {
constexpr double kMillibarsPerInch = 33.8639;
// The masculine ordinal indicator that the client has always used as its degree mark.
constexpr const char* kOrdinalMark = "\u00BA";
// Looks much like kOrdinalMark but is another character. Latitudes and longitudes use this one,
// temperatures and directions the other, so code that compares or splits these texts must use the
// matching mark.
constexpr const char* kDegreeSign = "\u00B0";

// The date range that a date value may hold (years 100 to 9999).
constexpr double kFirstDate = -657434.0;
// The fraction admits times on the last day up to just before midnight.
constexpr double kLastDate = 2958465.999999;

std::string Whole(double value) { return Platform::FromDouble(Platform::RoundHalfEven(value)); }

// Thousands separated by ",", no decimals; nothing at all for 0, like the "#,###" pattern.
std::string GroupThousands(double value) {
  // The sign is dropped here and put back at the end, so that the separators are counted over
  // digits alone.
  const long long whole = std::llabs(static_cast<long long>(Platform::RoundHalfEven(value)));
  if (whole == 0) return "";
  std::string digits = std::to_string(whole);
  // Works from the right, so an insertion does not shift the places still to come: 1234567 becomes
  // 1234,567 and then 1,234,567.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
  return (value < 0 ? "-" : "") + digits;
}

std::string TwelveHour(const Platform::CivilTime& t) {
  // Hours 0 and 12 both read 12: 0:05 gives "12:05 AM", 12:05 gives "12:05 PM" and 13:05 gives
  // "1:05 PM".
  const int hour = t.hour % 12 == 0 ? 12 : t.hour % 12;
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d %s", hour, t.minute, t.hour < 12 ? "AM" : "PM");
  return text;
}

// A value that is not finite, or that the shift carries out of the date range, becomes date 0
// instead of raising.
Platform::Date ShiftHours(Platform::Date value, int hours) {
  if (!std::isfinite(value)) return 0;
  const Platform::Date shifted = Platform::AddTo(Platform::DateUnit::Hour, hours, value);
  return (shifted < kFirstDate || shifted > kLastDate) ? 0 : shifted;
}

struct Sector {
  int from, to;
  const char* name;
  const char* abbreviation;
};
// Both ends belong to a sector and the bounds are whole degrees, so there are no gaps: 22 is
// North, 23 Northeast. North has two rows because a range cannot wrap past 360.
constexpr Sector kSectors[] = {
    {0, 22, "North", "N"},        {23, 67, "Northeast", "NE"}, {68, 112, "East", "E"},
    {113, 157, "Southeast", "SE"}, {158, 202, "South", "S"},    {203, 247, "Southwest", "SW"},
    {248, 292, "West", "W"},      {293, 337, "Northwest", "NW"}, {338, 360, "North", "N"},
};

// Null below 0 and above 360; the callers turn that into an empty text.
const Sector* SectorOf(std::int16_t degrees) {
  for (const Sector& s : kSectors)
    if (degrees >= s.from && degrees <= s.to) return &s;
  return nullptr;
}

// Degrees, minutes and seconds computed from the number itself, carrying 60 seconds into
// the next minute and 60 minutes into the next degree.
std::string FormatDms(double value, const char* positive, const char* negative) {
  // The bound keeps the total of seconds well within a long long, where an oversized double would
  // make the cast undefined.
  if (!std::isfinite(value) || std::fabs(value) > 1e9) return "---";
  // Rounding the total once gives the carry for free: 40.9999 is 147599.64 seconds, rounded to
  // 147600, which reads 41 degrees, 0 minutes, 0 seconds and never 60 seconds.
  const long long totalSeconds = static_cast<long long>(Platform::RoundHalfEven(std::fabs(value) * 3600.0));
  const long long degrees = totalSeconds / 3600;
  const long long minutes = (totalSeconds % 3600) / 60;
  const long long seconds = totalSeconds % 60;
  return std::to_string(degrees) + kDegreeSign + " " + std::to_string(minutes) + "' " + std::to_string(seconds) +
         "\" " + (value >= 0 ? positive : negative);
}
}  // namespace

// ---- Texts of values ----

std::string FormatMiles(double miles) { return Whole(miles) + " mi"; }

// A negative amount stands for "less than": -0.5 reads "< 0.5 in".
std::string FormatInches(double inches) {
  return (inches < 0 ? "< " : "") + Platform::FromDouble(std::fabs(inches)) + " in";
}

std::string FormatFeet(double thousandsOfFeet) {
  // Written as a negation so that NaN, which fails every comparison, gives an empty text too.
  if (!(thousandsOfFeet > 0)) return "";
  return GroupThousands(thousandsOfFeet * 1000.0) + " ft";
}

std::string FormatPressure(double millibars) {
  if (!(millibars > 0)) return "";
  // The unit is read from the settings on each call, so a changed setting shows at the next
  // formatting. Only "1" selects inches; any other value gives millibars.
  if (Platform::DefaultSettingsStore().Get(kApp, ObsSettings::kSection, "STObsPresUnit", ObsSettings::kPressureUnit) == "1")
    return Platform::FromDouble(MillibarsToInches(millibars)) + "\"";
  return Platform::FromDouble(millibars) + " MB";
}

std::string FormatKnots(std::int16_t knots) { return knots < 0 ? "" : std::to_string(knots) + " KTS"; }

std::string FormatMph(std::int16_t mph) { return mph < 0 ? "" : std::to_string(mph) + " MPH"; }

std::string FormatMsAsKnots(std::int16_t metresPerSecond) {
  // One decimal, dropped when it is 0; a leading 0 so that calm reads "0kts", not ".kts".
  const double knots = Platform::RoundHalfEven(metresPerSecond * 1.942535, 1);
  // Taking whole tenths as an integer avoids stray binary digits: 10 m/s gives 19.4 knots, 194
  // tenths, "19.4kts". The minus sign is left out when the tenths round to 0.
  const long long tenths = std::llround(std::fabs(knots) * 10.0);
  std::string text = (knots < 0 && tenths > 0 ? "-" : "") + std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
  return text + "kts";
}

std::string FormatTemperature(std::int16_t fahrenheit) { return std::to_string(fahrenheit) + kOrdinalMark + "F"; }

std::string FormatDirection(std::int16_t degrees) {
  if (degrees < 0) return "";
  char number[8];
  // Padded to three places so that directions line up; the buffer holds even the longest 16-bit
  // value. Above 360 the abbreviation is empty but the number still shows.
  std::snprintf(number, sizeof number, "%3d", static_cast<int>(degrees));
  return GetDirectionAbbrev(degrees) + " - " + number + kOrdinalMark;
}

std::string GetDirectionName(std::int16_t degrees) {
  const Sector* s = SectorOf(degrees);
  return s ? s->name : "";
}

std::string GetDirectionAbbrev(std::int16_t degrees) {
  const Sector* s = SectorOf(degrees);
  return s ? s->abbreviation : "";
}

std::string FormatLatitude(double degrees) { return FormatDms(degrees, "N", "S"); }
std::string FormatLongitude(double degrees) { return FormatDms(degrees, "E", "W"); }

// ---- Units ----

float KnotsToMph(std::int16_t knots) { return static_cast<float>(static_cast<float>(knots) * kStatutePerNautical); }

float MphToKnots(std::int16_t mph) { return static_cast<float>(static_cast<float>(mph) / kStatutePerNautical); }

double MillibarsToInches(double millibars) {
  // For example, 1013.25 millibars give 29.92 inches.
  const double inches = Platform::RoundHalfEven(millibars / kMillibarsPerInch, 2);
  return std::isfinite(inches) ? inches : 0;
}

double GetMax(double a, double b) { return a > b ? a : b; }

std::int16_t GetRelativeHumidity(std::int16_t temperature, std::int16_t dewPoint) {
  const double t = temperature, td = dewPoint;
  // The ratio of two vapour pressures by the Magnus formula, in percent. The factor they share
  // cancels out and is left out; equal temperature and dew point give 100.
  const double value = 100.0 * std::pow(10.0, 7.5 * td / (237.7 + td)) / std::pow(10.0, 7.5 * t / (237.7 + t));
  return Platform::ToInteger(value);
}

// ---- Times ----

Platform::Date ToLocalTime(Platform::Date utc) { return ShiftHours(utc, ClientContext::Instance().LocalTime()); }

// The negated offset undoes ToLocalTime, except for a value that had already been turned into date
// 0.
Platform::Date ToUTC(Platform::Date local) { return ShiftHours(local, -ClientContext::Instance().LocalTime()); }

std::string FormatTime(Platform::Date value) { return TwelveHour(Platform::Split(value)); }

std::string FormatLocalTime(Platform::Date utc) { return FormatTime(ToLocalTime(utc)); }

std::string FormatLocalDateTime(Platform::Date utc) {
  const Platform::CivilTime t = Platform::Split(ToLocalTime(utc));
  return std::to_string(t.month) + "/" + std::to_string(t.day) + " " + TwelveHour(t);
}

std::string FormatTimePast(Platform::Date utc) {
  try {
    if (!std::isfinite(utc)) Platform::Raise(Platform::TypeMismatch, "Util:FormatTimePast:", "Type mismatch");
    // Whole-hour shifts move no minute boundary, so the count is taken between UTC times.
    std::int64_t minutes =
        Platform::BoundariesCrossed(Platform::DateUnit::Minute, utc, ClientContext::Instance().Clock().UtcNow());
    // A time ahead of the clock counts as just now and reads "0 minutes ago".
    if (minutes < 0) minutes = 0;
    // From 60 minutes on the text is the local clock time without a date, so a value from an
    // earlier day looks like one from today.
    if (minutes < 60) return std::to_string(minutes) + " minutes ago";
    return FormatLocalTime(utc);
  } catch (...) {
    ReportCaught("Util:FormatTimePast:");
    return "";
  }
}

// ---- Colours ----

std::int32_t GetRed(std::int32_t color) { return color & 0xFF; }
// Red is in the lowest byte and blue in the third, the reverse of the usual web notation: 255 is
// pure red.
std::int32_t GetGreen(std::int32_t color) { return (color >> 8) & 0xFF; }
std::int32_t GetBlue(std::int32_t color) { return (color >> 16) & 0xFF; }

double Max(double a, double b) { return a > b ? a : b; }
double Min(double a, double b) { return a < b ? a : b; }

std::int32_t ColorToRGB(std::int32_t color) { return color & 0xFFFFFF; }

// All three results lie between 0 and 1. For a grey, hue is left untouched, so callers must set it
// beforehand.
void RGBToHSL(std::int32_t color, double& hue, double& saturation, double& lightness) {
  const double r = GetRed(color) / 255.0, g = GetGreen(color) / 255.0, b = GetBlue(color) / 255.0;
  const double max = Max(r, Max(g, b));
  const double min = Min(r, Min(g, b));
  lightness = (max + min) / 2;
  if (max == min) {
    saturation = 0;
    return;
  }
  saturation = lightness >= 0.5 ? (max - min) / (2 - max - min) : (max - min) / (max + min);
  double h;
  if (max == r)
    h = (g - b) / (max - min);
  else if (max != g)
    h = (r - g) / (max - min) + 4;
  else
    h = (b - r) / (max - min) + 2;
  h /= 6;
  // Reds that lean towards blue come out negative and are moved up a full turn, about -0.08 to
  // 0.92.
  if (h < 0) h += 1;
  hue = h;
}

// Gives one channel from its place on the colour circle: rising over the first sixth, at temp2 up
// to a half, falling until two thirds, then at temp1. The hue is brought back by a single turn,
// enough for the thirds that HSLToRGB adds and takes away.
double HueToRGB(double temp1, double temp2, double hue) {
  if (hue < 0) hue += 1;
  if (hue > 1) hue -= 1;
  if (6 * hue < 1) return temp1 + (temp2 - temp1) * 6 * hue;
  if (2 * hue < 1) return temp2;
  if (3 * hue < 2) return temp1 + (temp2 - temp1) * (2.0 / 3.0 - hue) * 6;
  return temp1;
}

void HSLToRGB(double hue, double saturation, double lightness, double& red, double& green, double& blue) {
  if (saturation == 0) {
    red = green = blue = lightness;
    return;
  }
  const double temp2 = lightness > 0.5 ? lightness + saturation - lightness * saturation : lightness * (1 + saturation);
  const double temp1 = 2 * lightness - temp2;
  red = HueToRGB(temp1, temp2, hue + 1.0 / 3.0);
  green = HueToRGB(temp1, temp2, hue);
  blue = HueToRGB(temp1, temp2, hue - 1.0 / 3.0);
}

double GetColorLightness(std::int32_t color) {
  double h = 0, s = 0, l = 0;
  RGBToHSL(ColorToRGB(color), h, s, l);
  return l;
}

std::int32_t DarkenColor(std::int32_t color, double amount) {
  double h = 0, s = 0, l = 0;
  RGBToHSL(ColorToRGB(color), h, s, l);
  l -= amount;
  if (l < 0) l = 0;
  double r = 0, g = 0, b = 0;
  HSLToRGB(h, s, l, r, g, b);
  const auto channel = [](double v) {
    return static_cast<std::int32_t>(Platform::RoundHalfEven(std::clamp(v, 0.0, 1.0) * 255.0));
  };
  return channel(r) + channel(g) * 256 + channel(b) * 65536;
}

// ---- Text ----

std::string GetLastToken(std::string_view text, std::string_view delimiter) {
  if (delimiter.empty()) return "";
  const size_t last = text.rfind(delimiter);
  // A text without the delimiter gives an empty result, not the whole text; so does one that ends
  // with it.
  if (last == std::string_view::npos) return "";
  return std::string(text.substr(last + delimiter.size()));
}

std::string NewGuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

}  // namespace NBRClient::Util
