#pragma once
// Geometry of the perimeter scans: great-circle distance and bearing from a perimeter's
// centre, compass sectors, point and area tests, and a storm cell's arrival time.
// Private to the library: only the scans call it (tests do too).
//
// Units: distances and Perimeter::Distance are nautical miles (one minute of arc);
// Perimeter::Range is statute miles, the unit in which the user enters it and the map
// draws it, so every inside test converts before it compares.
#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "Coordinate.h"
#include "Perimeter.h"

namespace Platform {
class SettingsStore;
}

namespace NBRSAP::Utils {

// The decimal literals the distances have always been computed with, not the library's π.
inline constexpr double Pi = 3.14159265358979;
inline constexpr double TwoPi = 6.28318530717958;
inline constexpr double StatuteMilesPerNauticalMile = 1.15077945;

struct GeoPoint {
  double Latitude = 0;
  double Longitude = 0;
};

double DegreesToRadians(double degrees);

// Haversine distance in nautical miles; -1 when it cannot be computed.
double GetDistance(double latitude1, double longitude1, double latitude2, double longitude2);
// Bearing of point 1 as seen from point 2 in whole degrees 0..359, given their distance in
// nautical miles; -1 when it cannot be computed (the same point twice).
double GetBearing(double latitude1, double longitude1, double latitude2, double longitude2,
                  double distance);

// Single-precision arc sine and cosine through the arc tangent. Arguments a rounding step
// pushed just past ±1 are clamped.
float ArcSin(float x);
float ArcCos(float x);

// Whether a distance in nautical miles lies strictly inside a range in statute miles.
bool IsWithinRange(double distance, std::int16_t range);

// Tests one point and leaves its distance, bearing and compass name on the perimeter.
bool InPerimeter(double latitude, double longitude, Perimeter& perimeter);
// Leaves a point's distance (already worked out), bearing and compass name on the perimeter,
// as InPerimeter does.
void LeavePosition(double latitude, double longitude, double distance, Perimeter& perimeter);
// The same answer without the results, and cheaper: scans use it to pass over the many
// points far away.
bool PointInRange(double latitude, double longitude, const Perimeter& perimeter);

// A point placed once per scan, with the trigonometry that every perimeter's test shares.
struct PlacedPoint {
  double Latitude = 0;
  double Longitude = 0;
  double Phi = 0;     // latitude in radians
  double Lambda = 0;  // longitude in radians, west positive as the distance takes it
  double CosPhi = 0;
};
PlacedPoint Place(double latitude, double longitude);

// PointInRange of one perimeter against many points: the perimeter's own trigonometry is
// worked out once, and the two quick refusals are inline (the scans make one test per
// perimeter and record). Only points at or inside the edge of the range, give or take the
// rounding, take the full distance, so the answers are PointInRange's exactly.
class RangeTest {
 public:
  explicit RangeTest(const Perimeter& perimeter);

  bool Holds(const PlacedPoint& point) const { return Near(point) && IsWithinRange(Distance(point), range_); }

  // The two quick refusals alone: false for a point surely outside the range; a point they
  // pass is at the edge or inside, and its distance decides.
  bool Near(const PlacedPoint& point) const {
    // A great circle is never shorter than its latitude difference.
    if (!(std::fabs(point.Latitude - latitude_) < latitudeBand_)) return false;
    const double halfPhi = std::sin((point.Phi - phi_) / 2);
    const double halfLambda = std::sin((point.Lambda - lambda_) / 2);
    const double a = halfPhi * halfPhi + halfLambda * halfLambda * (cosPhi_ * point.CosPhi);
    return a <= haversineLimit_;
  }
  // The point's distance from the centre in nautical miles, as GetDistance gives it.
  double Distance(const PlacedPoint& point) const {
    return GetDistance(point.Latitude, point.Longitude, latitude_, longitude_);
  }

 private:
  double latitude_;
  double longitude_;
  std::int16_t range_;
  double latitudeBand_;    // degrees; wider than the range by a margin for rounding
  double haversineLimit_;  // the haversine term at the range's edge, with the same margin
  double phi_;
  double lambda_;
  double cosPhi_;
};

// Tests an area: a vertex inside, the centre inside the area, or an edge passing within the
// range. Vertices are tried first, in order; the perimeter then holds the first vertex inside,
// else the nearest point of the area when that matches (distance 0 when the area holds the
// centre), else the last vertex tested.
bool PolygonInPerimeter(std::span<const GeoPoint> vertices, Perimeter& perimeter);
bool PolygonInPerimeter(const NBRSTManager::CoordinateList& coordinates, Perimeter& perimeter);

// Compass sectors: 0 North, 1 Northeast ... 7 Northwest.
std::string DirectionName(std::int16_t sector);
std::string BearingName(std::int16_t bearing);
bool InDirectionSector(std::int16_t bearing, std::int16_t sector);

// The user's allowed heading variance (degrees per 60 nautical miles), default 15.
double ReadAllowedVariance(const Platform::SettingsStore& store);

// Minutes until a cell reaches the perimeter's centre, 0 when none is expected: the cell
// has no projected position, gives no motion, or heads too far off the centre. Call right
// after InPerimeter tested the same cell against the perimeter.
float ArrivalTime(double latitude1, double longitude1, std::int16_t direction, std::int16_t speed,
                  const Perimeter& perimeter, double allowedVariance);

}  // namespace NBRSAP::Utils
