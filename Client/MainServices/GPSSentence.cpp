/*
 * Turns the split fields of one NMEA sentence into typed values, with the layout chosen by
 * sentence type. Decode settles validity first and parses position and time only for a valid fix;
 * the helpers check a field's text before converting it. Malformed text raises a TypeMismatch out
 * of Decode, so the caller gets a complete record or none. Absent fields read as empty, which
 * numbers and counts take as zero but angles, dates and times reject.
 */
#include "GPSSentence.h"

#include <algorithm>
#include <cmath>

#include "Convert.h"
#include "Error.h"
#include "GPSController.h"
#include "Text.h"

namespace NBRClient {

namespace {

constexpr const char* kSentenceSource = "NMEAComm";

[[noreturn]] void Malformed(const std::string& what) {
  Platform::Raise(Platform::TypeMismatch, kSentenceSource, "Type mismatch: " + what);
}

// Index 0 is the address, so data fields start at 1. It keeps only a reference and must not
// outlive the sentence.
class Fields {
 public:
  explicit Fields(const NBRGPS::NmeaSentence& s) : s_(s) {}
  // An absent field reads as empty: receivers leave trailing fields off.
  const std::string& operator[](std::size_t i) const {
    // Static, because the operator returns a reference that has to stay valid after the call.
    static const std::string kEmpty;
    return i < s_.fields.size() ? s_.fields[i] : kEmpty;
  }
  std::size_t Count() const { return s_.fields.size(); }

 private:
  const NBRGPS::NmeaSentence& s_;
};

bool AllDigits(std::string_view text) {
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return !text.empty();
}

// "hhmmss" with an optional fraction (dropped).
Platform::Date TimeOfDay(const std::string& field) {
  if (field.size() < 6 || !AllDigits(field.substr(0, 6))) Malformed("time \"" + field + "\"");
  const int h = std::stoi(field.substr(0, 2)), m = std::stoi(field.substr(2, 2)), s = std::stoi(field.substr(4, 2));
  // Second 60 is let through for leap seconds and becomes 59 below.
  if (h > 23 || m > 59 || s > 60) Malformed("time \"" + field + "\"");
  // A leap second must not roll the time over into the next day.
  return Platform::MakeDate(1899, 12, 30, h, m, std::min(s, 59));
}

// "ddmmyy"; two-digit years from 80 on are of the twentieth century.
Platform::Date DateOf(const std::string& field) {
  if (field.size() != 6 || !AllDigits(field)) Malformed("date \"" + field + "\"");
  const int d = std::stoi(field.substr(0, 2)), mo = std::stoi(field.substr(2, 2)), y = std::stoi(field.substr(4, 2));
  if (d < 1 || d > 31 || mo < 1 || mo > 12) Malformed("date \"" + field + "\"");
  // "230394" gives 23 March 1994; year 79 would give 2079.
  return Platform::MakeDate(y < 80 ? 2000 + y : 1900 + y, mo, d);
}

// "ddmm.mmmm" or "dddmm.mmmm" with its hemisphere letter, to signed degrees.
double Angle(const std::string& value, const std::string& hemisphere, bool latitude) {
  const std::string h = Platform::ToUpperAscii(hemisphere);
  const bool hemisphereOk = latitude ? (h == "N" || h == "S") : (h == "E" || h == "W");
  const std::size_t point = value.find('.');
  const bool fractionOk = point != std::string::npos &&
                          (point + 1 == value.size() || AllDigits(std::string_view(value).substr(point + 1)));
  // The point must follow at least three digits, one of degrees and two of minutes; in "4807.038"
  // it stands at 4.
  if (!hemisphereOk || !fractionOk || point < 3 || !AllDigits(std::string_view(value).substr(0, point)))
    Malformed(std::string(latitude ? "latitude" : "longitude") + " \"" + value + "," + hemisphere + "\"");
  // The result is used as degrees, whatever the callee's name says: it is checked against 90 or
  // 180 and returned.
  const double degrees = NBRGPS::GPSController::Degree2Radian(value, hemisphere);
  // Minutes need their own check: "4875.0" would come out as 49.25 degrees and pass the range
  // test.
  const double minutes = std::fmod(std::abs(Platform::ToDouble(value)), 100.0);
  if (minutes >= 60 || std::abs(degrees) > (latitude ? 90 : 180))
    Malformed(std::string(latitude ? "latitude" : "longitude") + " \"" + value + "\" out of range");
  return degrees;
}

// Values outside [low, high] are no reading of a real receiver (a float would overflow too).
double NumberOrZero(const std::string& field, const char* what, double low, double high) {
  // A missing speed thus reads as standing still, and GPSInput then keeps its last course.
  if (field.empty()) return 0;
  if (!Platform::IsNumeric(field)) Malformed(std::string(what) + " \"" + field + "\"");
  const double value = Platform::ToDouble(field);
  // NaN fails neither comparison, so only isfinite rejects it.
  if (!std::isfinite(value) || value < low || value > high)
    Malformed(std::string(what) + " \"" + field + "\" out of range");
  return value;
}

constexpr double kMaxKnots = 1000;
constexpr double kLowestMetres = -1000, kHighestMetres = 100000;

std::int16_t Count(const std::string& field, const char* what) {
  if (field.empty()) return 0;
  // Four digits at most, so the largest value, 9999, fits an int16.
  if (!AllDigits(field) || field.size() > 4) Malformed(std::string(what) + " \"" + field + "\"");
  return static_cast<std::int16_t>(std::stoi(field));
}

std::string Talker(std::string_view address) {
  const std::string id = Platform::ToUpperAscii(address.substr(0, 2));
  if (id == "GP") return "Global Positioning System (GPS)";
  if (id == "GL") return "GLONASS";
  if (id == "GN") return "Global Navigation Satellite System (GNSS)";
  if (id == "GA") return "Galileo";
  if (id == "GB" || id == "BD") return "BeiDou";
  if (id == "LC") return "Loran-C";
  return "Unknown talker (" + id + ")";
}

// A sentence without the mode field still counts as valid, since empty text differs from "N".
bool StatusValid(const std::string& status, const std::string& mode) {
  return Platform::EqualsIgnoreCase(status, "A") && !Platform::EqualsIgnoreCase(mode, "N");
}

}  // namespace

GPSSentence GPSSentence::Decode(const NBRGPS::NmeaSentence& sentence) {
  GPSSentence out;
  out.TypeID = std::string(sentence.Type());
  // Both arms yield a temporary string whose life this reference extends, so the view taken below
  // stays valid.
  const std::string& address = sentence.fields.empty() ? std::string() : sentence.fields[0];
  out.TalkerDescription = Talker(address.size() > 1 ? std::string_view(address).substr(1) : std::string_view());
  const Fields f(sentence);
  const std::string type = Platform::ToUpperAscii(out.TypeID);

  if (type == "RMC") {
    out.Valid = StatusValid(f[2], f[12]);
    // Leaving here matters: a void sentence may have empty position fields, on which Angle would
    // raise.
    if (!out.Valid) return out;
    out.Latitude = Angle(f[3], f[4], true);
    out.Longitude = Angle(f[5], f[6], false);
    out.Speed = NumberOrZero(f[7], "speed", 0, kMaxKnots);
    out.TrackMadeGood = NumberOrZero(f[8], "course", -360, 360);
    // The time lies on the zero date, so the sum is the full moment: "230394" and "123519" give 23
    // March 1994, 12:35:19.
    out.DateTime = DateOf(f[9]) + TimeOfDay(f[1]);
  } else if (type == "GLL") {
    out.Valid = StatusValid(f[6], f[7]);
    if (!out.Valid) return out;
    out.Latitude = Angle(f[1], f[2], true);
    out.Longitude = Angle(f[3], f[4], false);
    out.DateTime = TimeOfDay(f[5]);
  } else if (type == "GGA") {
    out.FixQuality = Count(f[6], "fix quality");
    // Quality 0, also read from an empty field, and anything above 6 count as no fix.
    out.Valid = out.FixQuality >= 1 && out.FixQuality <= 6;
    if (!out.Valid) return out;
    out.DateTime = TimeOfDay(f[1]);
    out.Latitude = Angle(f[2], f[3], true);
    out.Longitude = Angle(f[4], f[5], false);
    out.AntennaAltitude = NumberOrZero(f[9], "altitude", kLowestMetres, kHighestMetres);
  } else if (type == "GSV") {
    // With 20 fields the loop visits 4, 8, 12 and 16; a 21st is skipped because 20 + 3 lies past
    // the end.
    out.SatellitesInView = Count(f[3], "satellites in view");
    // Groups of four fields per satellite; a trailing signal ID (NMEA 4.1) is no satellite.
    for (std::size_t at = 4; at + 3 < f.Count(); at += 4)
      if (!f[at].empty()) ++out.SatellitesListed;
  } else if (type == "GSA") {
    out.FixMode = Count(f[2], "fix mode");
  }
  // GSV, GSA and unknown types leave Valid at its default; GPSInput does not test it for them.
  return out;
}

}  // namespace NBRClient
