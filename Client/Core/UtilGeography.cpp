// The geographic members of Util.
#include <algorithm>
#include <cmath>

#include "Convert.h"
#include "Math.h"
#include "Util.h"

namespace NBRClient::Util {

namespace {
using Math::kPi;
constexpr double kTwoPi = 6.28318530717958;

// Called inside the callers' try blocks, so the error ends in their own catch: reported, and the
// fallback returned.
[[noreturn]] void InvalidCall(const std::string& source) {
  Platform::Raise(Platform::InvalidArgument, source, "Invalid procedure call or argument");
}
}  // namespace

// One nautical mile is one minute of arc, 10800 of them to pi radians: 60 nm gives 1 degree.
double NauticalMilesToDegrees(double nm) { return Math::RadToDeg((kPi / 10800.0) * nm); }

double MilesToDegrees(double miles) { return Math::RadToDeg((kPi / 10800.0) * (miles / kStatutePerNautical)); }

double DegreesToMiles(double degrees) { return Math::DegToRad(degrees) * (10800.0 / kPi) * kStatutePerNautical; }

double NauticalToStatuteMiles(double nm) { return nm * kStatutePerNautical; }

// Unlike std::fmod, FMod(-1, 360) is 359, which the longitude wrap in GetCoordsBearing relies on.
double FMod(double a, double b) { return a - b * std::floor(a / b); }

// The half-angle form keeps the divisor at 1 or more, so x = 1 gives pi/2 without a division by
// zero.
float ArcSin(float x) {
  return static_cast<float>(2.0 * std::atan(x / (1.0 + std::sqrt(1.0 - static_cast<double>(x) * x))));
}

float ArcCos(float x) {
  // At both ends the square root below is zero and would be the divisor.
  if (x == 1.0f) return 0.0f;
  if (x == -1.0f) return static_cast<float>(kPi);
  const double xd = x;
  return static_cast<float>(std::atan(-xd / std::sqrt(1.0 - xd * xd)) + 2.0 * std::atan(1.0));
}

double GetRange(double lat1, double lon1, double lat2, double lon2) {
  try {
    if (lat1 == lat2 && lon1 == lon2) return 0;
    if (!std::isfinite(lat1) || !std::isfinite(lon1) || !std::isfinite(lat2) || !std::isfinite(lon2))
      InvalidCall("Util:GetRange");
    // Double precision throughout, in the haversine form, so that short distances keep
    // their size instead of vanishing in the rounding of a cosine near 1.
    const double k = kPi / 180.0;
    const double sinLat = std::sin((lat2 - lat1) * k / 2);
    const double sinLon = std::sin((lon2 - lon1) * k / 2);
    double a = sinLat * sinLat + std::cos(lat1 * k) * std::cos(lat2 * k) * sinLon * sinLon;
    // Rounding may lift a just above 1 for opposite points, and sqrt(1 - a) would then be NaN.
    a = std::clamp(a, 0.0, 1.0);
    const double arc = 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
    return arc * (10800.0 / kPi) * kStatutePerNautical;
  } catch (...) {
    ReportCaught("Util:GetRange");
    return 0;
  }
}

double GetBearing(const MapPoint& p1, const MapPoint& p2) {
  try {
    if (!std::isfinite(p1.X) || !std::isfinite(p1.Y) || !std::isfinite(p2.X) || !std::isfinite(p2.Y))
      InvalidCall("Util:GetBearing");
    if (p1.X == p2.X && p1.Y == p2.Y) return 0;
    // A due north or south line has no finite slope, so it is settled before the division.
    if (p1.X == p2.X) return p2.Y > p1.Y ? 0 : 180;
    if (p1.Y == p2.Y) return p2.X > p1.X ? 90 : 270;
    // The slope's angle is measured from the east-west axis and turned into a compass bearing by
    // side. From (0, 0), (1, 1) gives 90 - 45 = 45 and (-1, 1) gives 270 + 45 = 315.
    const double a = Math::AtnD((p1.Y - p2.Y) / (p1.X - p2.X));
    if (p1.X < p2.X) return a < 0 ? 90 + std::fabs(a) : 90 - a;
    return a < 0 ? 270 + std::fabs(a) : 270 - a;
  } catch (...) {
    ReportCaught("Util:GetBearing");
    return 0;
  }
}

std::array<float, 2> GetCoordsBearing(float lat, float lon, double distance, double bearing) {
  try {
    const float k = static_cast<float>(kPi / 180.0);
    const float phi1 = lat * k;
    // Longitude is counted positive to the west from here on, hence the subtraction of delta and
    // the second negation at the return.
    const float lambda1 = -lon * k;
    const float d = static_cast<float>(distance * (kPi / 180.0));
    const float theta = static_cast<float>(bearing * (kPi / 180.0));

    const float sinPhi2 = static_cast<float>(std::sin(phi1) * std::cos(d) + std::cos(phi1) * std::sin(d) * std::cos(theta));
    // Written as a negated range test so that NaN fails it too; the catch then returns the start.
    if (!(sinPhi2 >= -1.0f && sinPhi2 <= 1.0f)) InvalidCall("Util:GetCoordsBearing");
    const float phi2 = ArcSin(sinPhi2);
    const float sinDelta = static_cast<float>(std::sin(theta) * std::sin(d) / std::cos(phi2));
    if (!(sinDelta >= -1.0f && sinDelta <= 1.0f)) InvalidCall("Util:GetCoordsBearing");
    const float delta = ArcSin(sinDelta);
    // Wraps across the date line: 2 degrees east of 179 is -181 here, becomes 179, and is returned
    // as -179.
    const float lambda2 = static_cast<float>(FMod(lambda1 - delta + kPi, kTwoPi) - kPi);
    return {static_cast<float>((180.0 / kPi) * phi2), static_cast<float>(-(180.0 / kPi) * lambda2)};
  } catch (...) {
    ReportCaught("Util:GetCoordsBearing (lat=" + Platform::FromSingle(lat) + " lon=" + Platform::FromSingle(lon) +
                 " d=" + Platform::FromDouble(distance) + " b=" + Platform::FromDouble(bearing) + ")");
    return {lat, lon};
  }
}

}  // namespace NBRClient::Util
