/*
 * Computes sunrise and sunset from a date, a position and a zone offset in whole hours, with
 * trigonometry in degrees. SunTimes returns clock text such as "6:05", or "0" when the sun does
 * not cross the horizon that day. SunTimeOfToday supplies the date and offset from ClientContext,
 * parses that text into a date and falls back to 7:00 today on "0" or an error.
 */
#include "Math.h"

#include <cmath>
#include <cstdio>

#include "ClientContext.h"

namespace NBRClient::Math {

namespace {
constexpr double kSinCosFactor = 0.017453292519943278;
constexpr double kInverseFactor = 57.29577951308238;

double Floor(double x) { return std::floor(x); }

// Sun-crossing angles pass through FixAngle only when they leave [0, 360].
double FixWhenOutside(double x) { return (x < 0 || x > 360) ? FixAngle(x) : x; }

Platform::Date Today() { return Platform::DatePart(ClientContext::Instance().Clock().LocalNow()); }

Platform::Date SunTimeOfToday(double latitude, double longitude, bool rise) {
  const char* source = rise ? "SunRise" : "SunSet";
  // Read once, so the calculation, the result and the fallback share one day even if midnight
  // passes meanwhile.
  const Platform::Date today = Today();
  const Platform::Date fallback = today + 7.0 / 24.0;
  try {
    const std::string t = SunTimes(latitude, longitude, rise, today, ClientContext::Instance().LocalTime());
    if (t == "0") {
      // A polar day or night lasts for weeks: say so once, not on every redraw.
      if (ClientContext::Instance().ReportOnce(rise ? "SunriseCannotBeCalculated" : "SunsetCannotBeCalculated"))
        ReportError("SunTimes",
                    Platform::Error(0, "SunTimes", rise ? "Sunrise cannot be calculated" : "Sunset cannot be calculated"));
      return fallback;
    }
    int hours = 0, minutes = 0;
    if (std::sscanf(t.c_str(), "%d:%d", &hours, &minutes) != 2 || hours < 0 || hours > 23 || minutes < 0 ||
        minutes > 59)
      Platform::Raise(13, source, "Type mismatch");
    return Platform::MakeDate(Platform::Split(today).year, Platform::Split(today).month, Platform::Split(today).day,
                              hours, minutes);
  } catch (...) {
    ReportCaught(source);
    return fallback;
  }
}
}  // namespace

double DegToRad(double x) { return (kPi / 180.0) * x; }
double RadToDeg(double x) { return x * 57.2957795; }

// The result lies above 0 and up to 360, so a full turn gives 360 and not 0: 720 becomes 360, and
// -30 becomes 330.
double FixAngle(double x) {
  double a = x - 360.0 * Floor(x / 360.0);
  if (!(a > 0)) a += 360.0;
  return a;
}

double SafeSqrt(double x) { return x > 0 ? std::sqrt(x) : 0.0; }
double SinD(double x) { return std::sin(x * kSinCosFactor); }
double CosD(double x) { return std::cos(x * kSinCosFactor); }

// Builds the arc cosine from the arc tangent; 0.5 gives -0.5236 + 1.5708 = 1.0472, which is 60
// degrees. The ends are handled apart because the root is 0 there, and a value outside -1 to 1
// gives 0 instead of NaN.
double ArcCos(double x) {
  if (x == 1) return 0;
  const double root = std::sqrt(1 - x * x);
  if (std::isnan(root) || root == 0) return x == -1 ? kPi : 0.0;
  const double result = std::atan(-x / root) + 2 * std::atan(1.0);
  return std::isfinite(result) ? result : 0.0;
}

double AcosD(double x) { return ArcCos(x) * kInverseFactor; }

double AtnD(double x) {
  const double result = std::atan(x) * (180.0 / kPi);
  return std::isfinite(result) ? result : 0.0;
}

// Takes the acute angle first, mirrors it for negative x and then gives it the sign of y: y = 1, x
// = -1 goes from pi/4 to 3pi/4. Nearly zero x skips the division, so 0, 0 gives pi/2, unlike
// std::atan2.
float Atan2(float y, float x) {
  double t = std::fabs(x) < 1e-15 ? kPi / 2 : std::fabs(std::atan(static_cast<double>(y) / x));
  if (x < 0) t = kPi - t;
  return static_cast<float>(y >= 0 ? t : -t);
}

double Atan2D(double y, double x) {
  return static_cast<double>(Atan2(static_cast<float>(y), static_cast<float>(x))) * kInverseFactor;
}

std::string SunTimes(double latitude, double longitude, bool rise, Platform::Date localDay, int localTime) {
  const Platform::CivilTime civil = Platform::Split(localDay);
  const long y = civil.year, m = civil.month, D = civil.day;
  // A day count in which 1 January 2000 is 1. The divisions must stay integer divisions, as the
  // formula relies on their truncation.
  const double d = static_cast<double>(367 * y - (7 * (y + (m + 9) / 12)) / 4 + (275 * m) / 9 + D - 730530);

  const double w = 282.9404 + 0.0000470935 * d;
  const double e = 0.016709 - 0.000000001151 * d;
  const double M = FixAngle(356.047 + 0.9856002585 * d);
  const double oblecl = 23.4393 - 0.0000003563 * d;
  const double L = FixWhenOutside(w + M);

  // One correction step stands in for solving Kepler's equation, which is enough at so small an
  // eccentricity. The factor 180/pi keeps the term in degrees.
  const double E = M + (180.0 / kPi) * e * SinD(M) * (1 + e * CosD(M));
  const double x = CosD(E) - e;
  const double yv = SafeSqrt(1 - e * e) * SinD(E);
  const double v = Atan2D(yv, x);
  const double r = SafeSqrt(x * x + yv * yv);

  const double lon = FixWhenOutside(v + w);
  const double xs = r * CosD(lon);
  const double ys = r * SinD(lon);
  const double xe = xs;
  const double ye = ys * CosD(oblecl);
  const double ze = ys * SinD(oblecl);
  const double RA = Atan2D(ye, xe);
  const double decl = Atan2D(ze, SafeSqrt(xe * xe + ye * ye));

  const double GMST0 = FixWhenOutside(L + 180);
  // The hour in universal time when the sun is highest, at 15 degrees an hour with east longitude
  // positive. RA 10, GMST0 190 and longitude 15 give -13, hence 11. Whole days left over do no
  // harm, as the hours are wrapped below.
  double T = (RA - GMST0 - longitude) / 15.0;
  if (T < 0) T += 24;

  const double cosH = (SinD(-0.833) - SinD(latitude) * SinD(decl)) / (CosD(latitude) * CosD(decl));
  // Outside these bounds the sun stays up or down all day. The negated form also catches NaN.
  if (!(cosH > -1 && cosH < 1)) return "0";
  const double H = AcosD(cosH) / 15.0;
  const double t = rise ? T - H : T + H;

  // Floor, not a cast, keeps times before midnight right: t = -3.5 gives minute 30 and hour -4,
  // and with localTime 2 the result is 22:30. Minutes are cut, not rounded.
  const int minutes = static_cast<int>(Floor((t - Floor(t)) * 60));
  // The clock hour wraps: a place far west of the user's zone sets after local midnight.
  int hours = static_cast<int>(Floor(t)) + localTime;
  hours = ((hours % 24) + 24) % 24;
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", hours, minutes);
  return text;
}

std::string SunTimes(double latitude, double longitude, bool rise) {
  return SunTimes(latitude, longitude, rise, Today(), ClientContext::Instance().LocalTime());
}

Platform::Date SunRise(double latitude, double longitude) { return SunTimeOfToday(latitude, longitude, true); }
Platform::Date SunSet(double latitude, double longitude) { return SunTimeOfToday(latitude, longitude, false); }

}  // namespace NBRClient::Math
