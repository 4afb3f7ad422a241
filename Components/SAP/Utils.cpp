/*
 * Places storm elements relative to a perimeter's centre and decides whether they lie within its
 * range. GetDistance feeds GetBearing, LeavePosition stores both results on the Perimeter, and
 * ArrivalTime later reads them from there, so the cell has to be tested first. Areas go vertex by
 * vertex through the point test, then through a flat frame centred on the perimeter. RangeTest
 * prepares the cheap refusals used for many points. A distance or bearing of -1 means it could not
 * be computed, and the range test and sector lookup both refuse it.
 */
#include "Utils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "Convert.h"
#include "Error.h"
#include "SettingsStore.h"

namespace NBRSAP::Utils {

namespace {

// A half circle is 180 * 60 = 10800 minutes of arc, so one radian is about 3437.75 nautical miles.
constexpr double kNauticalMilesPerRadian = 10800 / Pi;

// Both bounds are inclusive whole degrees. Neighbours meet without a gap only because bearings
// arrive as integers: 21 is North and 22 is Northeast.
struct Sector {
  const char* name;
  int low;
  int high;
};
// North also holds 337..360, checked apart.
constexpr Sector kSectors[] = {
    {"North", 0, 21},       {"Northeast", 22, 66},  {"East", 67, 111},  {"Southeast", 112, 156},
    {"South", 157, 201},    {"Southwest", 202, 246}, {"West", 247, 291}, {"Northwest", 292, 336},
};

// The sector check guards the table index. A bearing of -1 falls in no sector.
bool InSector(int bearing, int sector) {
  if (sector < 0 || sector > 7) return false;
  if (sector == 0 && bearing >= 337 && bearing <= 360) return true;
  return bearing >= kSectors[sector].low && bearing <= kSectors[sector].high;
}

float Clamp(float x) { return std::clamp(x, -1.0f, 1.0f); }

// Longitude difference folded into -180..180, so an area across the date line stays whole.
double LongitudeOffset(double longitude, double from) {
  // From -179 to 179 the raw difference is 358, which folds to -2.
  double d = std::fmod(longitude - from, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

// Vertices in a flat frame around the centre: x east, y north, both in degrees of arc.
struct Flat {
  double x;
  double y;
};

// A degree of longitude shrinks with the cosine of the latitude, so x is scaled by the cosine at
// the centre: at 60 degrees north, 2 degrees of longitude become 1.
std::vector<Flat> Flatten(std::span<const GeoPoint> vertices, double latitude, double longitude) {
  const double scale = std::cos(DegreesToRadians(latitude));
  std::vector<Flat> out;
  out.reserve(vertices.size());
  for (const GeoPoint& v : vertices)
    out.push_back(Flat{LongitudeOffset(v.Longitude, longitude) * scale, v.Latitude - latitude});
  return out;
}

// Even-odd test of the origin against the ring.
bool HoldsOrigin(const std::vector<Flat>& ring) {
  bool inside = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const Flat& a = ring[i];
    const Flat& b = ring[j];
    // Counting an end on the axis as below makes a shared vertex count once, and it keeps b.y -
    // a.y from being zero in the division.
    if ((a.y > 0) != (b.y > 0)) {
      // Where the edge meets the x axis: from (1,-1) to (3,1) this gives 1 + 1 * 2 / 2 = 2, which
      // is right of the origin and flips the answer.
      const double x = a.x + (0 - a.y) * (b.x - a.x) / (b.y - a.y);
      if (x > 0) inside = !inside;
    }
  }
  return inside;
}

}  // namespace

double DegreesToRadians(double degrees) { return degrees * (Pi / 180); }

float ArcSin(float x) {
  x = Clamp(x);
  const double v = x;
  // The half-angle form keeps the divisor at 1 or more, so an argument of exactly 1 needs no
  // special case.
  return static_cast<float>(2 * std::atan(v / (1 + std::sqrt(1 - v * v))));
}

float ArcCos(float x) {
  x = Clamp(x);
  const double v = x;
  // Each sign has its own formula so that the divisor stays at 1 or more; this one would divide by
  // zero at -1.
  if (v >= 0) return static_cast<float>(2 * std::atan(std::sqrt((1 - v) / (1 + v))));
  return static_cast<float>(Pi - 2 * std::atan(std::sqrt((1 + v) / (1 - v))));
}

double GetDistance(double latitude1, double longitude1, double latitude2, double longitude2) {
  const double phi1 = DegreesToRadians(latitude1);
  const double phi2 = DegreesToRadians(latitude2);
  const double lambda1 = DegreesToRadians(-longitude1);
  const double lambda2 = DegreesToRadians(-longitude2);
  const double halfPhi = std::sin((phi1 - phi2) / 2);
  const double halfLambda = std::sin((lambda1 - lambda2) / 2);
  const double a = halfPhi * halfPhi + halfLambda * halfLambda * (std::cos(phi2) * std::cos(phi1));
  // Coordinates that are not finite end here as -1 instead of passing NaN on to the callers.
  if (!std::isfinite(a) || a < 0) return -1;
  const float s = static_cast<float>(std::sqrt(a));
  const double c = 2.0 * static_cast<double>(ArcSin(s));
  const double distance = kNauticalMilesPerRadian * c;
  return std::isfinite(distance) ? distance : -1;
}

double GetBearing(double latitude1, double longitude1, double latitude2, double longitude2,
                  double distance) {
  // Written as a negation so that NaN is refused along with 0 and GetDistance's -1.
  if (!(distance > 0)) return -1;  // the same point, or no distance to work from
  const double d = distance * (Pi / 10800);
  const double phi1 = DegreesToRadians(latitude1);
  const double phi2 = DegreesToRadians(latitude2);
  const double lambda1 = DegreesToRadians(-longitude1);
  const double lambda2 = DegreesToRadians(-longitude2);
  const double quotient = (std::sin(phi2) - std::cos(d) * std::sin(phi1)) / (std::cos(phi1) * std::sin(d));
  if (!std::isfinite(quotient)) return -1;
  const float x = static_cast<float>(quotient);
  // The arc cosine covers only half the circle; the sign of the longitude difference picks which
  // half. Longitudes are west positive here, so a negative sine means point 2 lies to the east.
  const double course = std::sin(lambda2 - lambda1) < 0 ? static_cast<double>(ArcCos(x))
                                                         : TwoPi - static_cast<double>(ArcCos(x));
  const double degrees = std::floor(course * (180 / Pi));
  if (!std::isfinite(degrees)) return -1;
  // The course runs from point 1 to point 2, so it is turned round to look outward from point 2:
  // 224 becomes 404, then 44.
  return std::fmod(degrees + 180, 360.0);
}

// A range of 75 statute miles ends near 65.17 nautical miles. The lower check stops a distance of
// -1 from counting as inside.
bool IsWithinRange(double distance, std::int16_t range) {
  return distance >= 0 && distance * StatuteMilesPerNauticalMile < static_cast<double>(range);
}

// The perimeter is overwritten even when the point is outside, so it keeps the position of the
// last point tested.
bool InPerimeter(double latitude, double longitude, Perimeter& perimeter) {
  LeavePosition(latitude, longitude, GetDistance(latitude, longitude, perimeter.Latitude, perimeter.Longitude),
                perimeter);
  return IsWithinRange(perimeter.Distance, perimeter.Range);
}

void LeavePosition(double latitude, double longitude, double distance, Perimeter& perimeter) {
  perimeter.Distance = distance;
  perimeter.Direction = static_cast<std::int16_t>(
      GetBearing(latitude, longitude, perimeter.Latitude, perimeter.Longitude, perimeter.Distance));
  perimeter.DirectionDesc = BearingName(perimeter.Direction);
}

bool PointInRange(double latitude, double longitude, const Perimeter& perimeter) {
  return RangeTest(perimeter).Holds(Place(latitude, longitude));
}

PlacedPoint Place(double latitude, double longitude) {
  const double phi = DegreesToRadians(latitude);
  return PlacedPoint{latitude, longitude, phi, DegreesToRadians(-longitude), std::cos(phi)};
}

RangeTest::RangeTest(const Perimeter& perimeter)
    : latitude_(perimeter.Latitude),
      longitude_(perimeter.Longitude),
      range_(perimeter.Range),
      phi_(DegreesToRadians(perimeter.Latitude)),
      lambda_(DegreesToRadians(-perimeter.Longitude)),
      cosPhi_(std::cos(phi_)) {
  // The distance is worked in single precision; a relative margin of 1e-4 is far wider than
  // its steps, so no point the full test takes is refused here.
  constexpr double kMargin = 1 + 1e-4;
  const double nauticalMiles = perimeter.Range / StatuteMilesPerNauticalMile;
  // For a range of 75 the band is about 1.0863 degrees.
  latitudeBand_ = nauticalMiles / 60 * kMargin;  // 60 nautical miles a degree
  // Half the central angle at the edge; past about 70 degrees the arc sine is too steep for
  // the margin to hold, and so wide a range is not worth a refusal.
  const double halfAngle = nauticalMiles / kNauticalMilesPerRadian / 2 * kMargin;
  if (halfAngle > 1.2) {
    // An infinite limit leaves the refusing to the latitude band; the full distance decides the
    // rest.
    haversineLimit_ = std::numeric_limits<double>::infinity();
  } else {
    // Without the floor at 0, squaring would turn a negative range into a positive limit.
    const double edge = std::sin(std::max(halfAngle, 0.0));
    haversineLimit_ = edge * edge * kMargin;
  }
}

bool PolygonInPerimeter(std::span<const GeoPoint> vertices, Perimeter& perimeter) {
  for (const GeoPoint& v : vertices)
    if (InPerimeter(v.Latitude, v.Longitude, perimeter)) return true;
  // A single point has no edge to cross, and a range of zero or less matches nothing, even when
  // the area covers the centre.
  if (vertices.size() < 2 || !IsWithinRange(0, perimeter.Range)) return false;

  const std::vector<Flat> ring = Flatten(vertices, perimeter.Latitude, perimeter.Longitude);
  if (vertices.size() >= 3 && HoldsOrigin(ring)) {
    perimeter.Distance = 0;
    perimeter.Direction = -1;
    perimeter.DirectionDesc.clear();
    return true;
  }

  // No vertex inside and the centre outside the area: an edge may still cross the circle.
  double best = std::numeric_limits<double>::infinity();
  GeoPoint nearest;
  for (size_t i = 0; i < ring.size(); ++i) {
    // The modulo joins the last vertex to the first and closes the ring.
    const size_t j = (i + 1) % ring.size();
    const Flat& a = ring[i];
    const Flat& b = ring[j];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    // Fraction along the edge of the point closest to the centre, held to the edge's ends. From
    // (-1,1) to (1,1) it is 2 / 4 = 0.5, giving (0,1). An edge of no length uses its first vertex.
    const double t = length2 > 0 ? std::clamp(-(a.x * dx + a.y * dy) / length2, 0.0, 1.0) : 0.0;
    const double px = a.x + t * dx, py = a.y + t * dy;
    const double flat2 = px * px + py * py;
    if (flat2 < best) {
      best = flat2;
      const GeoPoint& va = vertices[i];
      const GeoPoint& vb = vertices[j];
      nearest = GeoPoint{va.Latitude + t * (vb.Latitude - va.Latitude),
                         va.Longitude + t * LongitudeOffset(vb.Longitude, va.Longitude)};
    }
  }
  // The flat frame only picks the candidate; the great-circle distance decides. It is checked
  // before InPerimeter so that a miss leaves the last vertex's results on the perimeter.
  const double distance = GetDistance(nearest.Latitude, nearest.Longitude, perimeter.Latitude, perimeter.Longitude);
  if (!IsWithinRange(distance, perimeter.Range)) return false;
  return InPerimeter(nearest.Latitude, nearest.Longitude, perimeter);
}

bool PolygonInPerimeter(const NBRSTManager::CoordinateList& coordinates, Perimeter& perimeter) {
  std::vector<GeoPoint> vertices;
  vertices.reserve(static_cast<size_t>(coordinates.Count()));
  for (const auto& c : coordinates) {
    // Raised while the vertices are still being copied, before the perimeter is changed.
    if (!c) Platform::Raise(Platform::ObjectNotSet, "Utils", "A vertex is not set");
    vertices.push_back(GeoPoint{c->Latitude, c->Longitude});
  }
  return PolygonInPerimeter(std::span<const GeoPoint>(vertices), perimeter);
}

std::string DirectionName(std::int16_t sector) {
  if (sector < 0 || sector > 7) return {};
  return kSectors[sector].name;
}

std::string BearingName(std::int16_t bearing) {
  for (int sector = 0; sector < 8; ++sector)
    if (InSector(bearing, sector)) return kSectors[sector].name;
  return {};
}

bool InDirectionSector(std::int16_t bearing, std::int16_t sector) { return InSector(bearing, sector); }

double ReadAllowedVariance(const Platform::SettingsStore& store) {
  return Platform::ToDouble(store.Get("Nimbrel 2", "UserSettings", "AllowedVariance", "15"));
}

float ArrivalTime(double latitude1, double longitude1, std::int16_t direction, std::int16_t speed,
                  const Perimeter& perimeter, double allowedVariance) {
  // An exact zero in either coordinate stands for no projected position; the distance itself comes
  // from the perimeter.
  if (latitude1 == 0 || longitude1 == 0) return 0;
  if (direction < 0 || speed <= 0) return 0;  // motion not given, or a cell standing still
  // The tolerance grows with distance: a variance of 15 at 40 nautical miles allows 15 * 40 / 60 =
  // 10 degrees, and the cap below stops it at 30.
  std::int16_t allowed = Platform::ToInteger(allowedVariance * perimeter.Distance / 60);
  if (allowed > 30) allowed = 30;
  // Direction points from the centre out to the cell, so the heading that leads in is its reverse:
  // 45 gives 225.
  const int towardsCentre = (perimeter.Direction + 180) % 360;
  // Wraps before comparing, so that headings either side of north stay close: 350 against 10 gives
  // 340, which the next line folds to 20.
  int difference = ((direction - towardsCentre) % 360 + 360) % 360;
  if (difference > 180) difference = 360 - difference;
  if (difference > allowed) return 0;
  // Speed is taken in statute miles per hour: 40 nautical miles at 30 is 46.03 / 30 * 60, about 92
  // minutes.
  return static_cast<float>(perimeter.Distance * StatuteMilesPerNauticalMile / speed * 60);
}

}  // namespace NBRSAP::Utils
