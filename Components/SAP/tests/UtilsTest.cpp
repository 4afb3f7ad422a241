#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "Error.h"
#include "SettingsStore.h"
#include "Utils.h"

using namespace NBRSAP;
using namespace NBRSAP::Utils;

namespace {

// A textbook haversine in long double with the true π: one nautical mile is one minute of arc.
double ReferenceDistance(double lat1, double lon1, double lat2, double lon2) {
  const long double r = std::numbers::pi_v<long double> / 180;
  const long double dphi = (lat2 - lat1) * r, dlambda = (lon2 - lon1) * r;
  const long double a = std::pow(std::sin(dphi / 2), 2) +
                        std::cos(lat1 * r) * std::cos(lat2 * r) * std::pow(std::sin(dlambda / 2), 2);
  return static_cast<double>(2 * std::asin(std::sqrt(a)) * 10800 / std::numbers::pi_v<long double>);
}

// Initial course from the centre to the point, degrees 0..360.
double ReferenceBearing(double latC, double lonC, double lat, double lon) {
  const double r = std::numbers::pi / 180;
  const double y = std::sin((lon - lonC) * r) * std::cos(lat * r);
  const double x = std::cos(latC * r) * std::sin(lat * r) - std::sin(latC * r) * std::cos(lat * r) * std::cos((lon - lonC) * r);
  return std::fmod(std::atan2(y, x) / r + 360, 360);
}

Perimeter Centre(double lat, double lon, std::int16_t range) {
  Perimeter p;
  p.Latitude = lat;
  p.Longitude = lon;
  p.Range = range;
  return p;
}

}  // namespace

TEST(UtilsTest, DistanceExampleAgreesWithAnIndependentComputation) {
  const double d = GetDistance(35.5, -96.5, 35.0, -97.0);
  EXPECT_NEAR(d, 38.7324, 0.00005);
  EXPECT_NEAR(d, ReferenceDistance(35.5, -96.5, 35.0, -97.0), 0.001);
  EXPECT_EQ(GetBearing(35.5, -96.5, 35.0, -97.0, d), 39);
  EXPECT_NEAR(ReferenceBearing(35.0, -97.0, 35.5, -96.5), 39.5, 0.5);

  Perimeter p = Centre(35.0, -97.0, 50);
  EXPECT_TRUE(InPerimeter(35.5, -96.5, p));
  EXPECT_NEAR(p.Distance, 38.7324, 0.00005);
  EXPECT_EQ(p.Direction, 39);
  EXPECT_EQ(p.DirectionDesc, "Northeast");
}

TEST(UtilsTest, DistancesAndBearingsOverTheCompass) {
  struct Case { double lat, lon; };
  // Points around a centre in Kansas, near and far, in every quadrant and due N/S/E/W.
  const Case cases[] = {{39.0, -98.0}, {37.0, -98.0}, {38.0, -97.0}, {38.0, -99.0}, {40.3, -95.1},
                        {36.2, -101.7}, {38.01, -97.99}, {45.0, -80.0}, {30.0, -110.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lat) + " " + std::to_string(c.lon));
    const double d = GetDistance(c.lat, c.lon, 38.0, -98.0);
    EXPECT_NEAR(d, ReferenceDistance(c.lat, c.lon, 38.0, -98.0), 1e-5 * d + 1e-3);
    const double b = GetBearing(c.lat, c.lon, 38.0, -98.0, d);
    ASSERT_GE(b, 0);
    // The reverse of the point's course differs from the centre's course by the meridians'
    // convergence: a few degrees at most over these distances.
    double diff = std::fabs(b - ReferenceBearing(38.0, -98.0, c.lat, c.lon));
    diff = std::min(diff, 360 - diff);
    EXPECT_LT(diff, 12);
  }
}

TEST(UtilsTest, DueNorthAndSouthGiveABearingDespiteRounding) {
  // Along a meridian the arc-cosine argument is ±1, and rounding pushes it past for these.
  struct Case { double centre, point; std::int16_t bearing; const char* name; };
  const Case cases[] = {{30.28, 25.488, 180, "South"}, {30.28, 26.229, 180, "South"},
                        {30.28, 28.075, 180, "South"}, {25.488, 30.28, 0, "North"},
                        {35.0, 36.0, 0, "North"},      {35.0, 34.9, 180, "South"}};
  for (const Case& c : cases) {
    Perimeter p = Centre(c.centre, -97.0, 1000);
    EXPECT_TRUE(InPerimeter(c.point, -97.0, p));
    const int off = std::abs(p.Direction - c.bearing);
    EXPECT_LE(std::min(off, 360 - off), 1) << c.centre << " " << c.point << " " << p.Direction;
    EXPECT_EQ(p.DirectionDesc, c.name) << c.centre << " " << c.point;
  }
}

TEST(UtilsTest, ArcFunctionsHoldAtAndJustPastTheEnds) {
  EXPECT_FLOAT_EQ(ArcCos(1.0f), 0.0f);
  EXPECT_FLOAT_EQ(ArcCos(-1.0f), static_cast<float>(Pi));
  EXPECT_FLOAT_EQ(ArcCos(1.0000001f), 0.0f);
  EXPECT_FLOAT_EQ(ArcCos(-1.0000001f), static_cast<float>(Pi));
  EXPECT_FLOAT_EQ(ArcSin(1.0000001f), static_cast<float>(Pi / 2));
  EXPECT_NEAR(ArcSin(0.5f), std::asin(0.5), 1e-6);
  EXPECT_NEAR(ArcCos(-0.5f), std::acos(-0.5), 1e-6);
}

TEST(UtilsTest, InsideIsStrictlyCloserThanTheRangeInStatuteMiles) {
  // 38.7324 nautical miles are 44.5727 statute miles.
  struct Case { std::int16_t range; bool inside; };
  const Case cases[] = {{38, false}, {40, false}, {44, false}, {45, true}, {50, true}, {0, false}, {-5, false}};
  for (const Case& c : cases) {
    Perimeter p = Centre(35.0, -97.0, c.range);
    EXPECT_EQ(InPerimeter(35.5, -96.5, p), c.inside) << c.range;
  }
  // The boundary itself, in statute miles: 1000 nautical miles are 1150.77945 statute miles.
  EXPECT_FALSE(IsWithinRange(1000, 1150));
  EXPECT_TRUE(IsWithinRange(1000, 1151));
  EXPECT_FALSE(IsWithinRange(100 / StatuteMilesPerNauticalMile + 1e-9, 100));
  EXPECT_TRUE(IsWithinRange(100 / StatuteMilesPerNauticalMile - 1e-9, 100));
  EXPECT_FALSE(IsWithinRange(-1, 100));  // a distance that could not be computed
}

TEST(UtilsTest, PointAtTheCentre) {
  Perimeter p = Centre(35.0, -97.0, 1);
  EXPECT_TRUE(InPerimeter(35.0, -97.0, p));
  EXPECT_EQ(p.Distance, 0);
  EXPECT_EQ(p.Direction, -1);
  EXPECT_EQ(p.DirectionDesc, "");
  p.Range = 0;
  EXPECT_FALSE(InPerimeter(35.0, -97.0, p));
}

TEST(UtilsTest, SectorBoundaries) {
  struct Case { std::int16_t bearing; const char* name; std::int16_t sector; };
  const Case cases[] = {
      {0, "North", 0},      {21, "North", 0},      {22, "Northeast", 1}, {66, "Northeast", 1},
      {67, "East", 2},      {111, "East", 2},      {112, "Southeast", 3}, {156, "Southeast", 3},
      {157, "South", 4},    {201, "South", 4},     {202, "Southwest", 5}, {246, "Southwest", 5},
      {247, "West", 6},     {291, "West", 6},      {292, "Northwest", 7}, {336, "Northwest", 7},
      {337, "North", 0},    {359, "North", 0},     {360, "North", 0},     {-1, "", 99},
      {361, "", 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bearing);
    EXPECT_EQ(BearingName(c.bearing), c.name);
    for (std::int16_t sector = -1; sector <= 8; ++sector)
      EXPECT_EQ(InDirectionSector(c.bearing, sector), sector == c.sector) << sector;
  }
  EXPECT_EQ(DirectionName(0), "North");
  EXPECT_EQ(DirectionName(3), "Southeast");
  EXPECT_EQ(DirectionName(7), "Northwest");
  EXPECT_EQ(DirectionName(8), "");
  EXPECT_EQ(DirectionName(-1), "");
}

TEST(UtilsTest, PolygonVerticesInOrderFirstInsideWins) {
  Perimeter p = Centre(35.0, -97.0, 50);
  const std::vector<GeoPoint> area = {{40.0, -90.0}, {35.5, -96.5}, {35.1, -97.0}, {40.0, -95.0}};
  EXPECT_TRUE(PolygonInPerimeter(area, p));
  EXPECT_NEAR(p.Distance, 38.7324, 0.00005);  // the first vertex inside, not the nearest
  EXPECT_EQ(p.Direction, 39);
}

TEST(UtilsTest, AreaAroundTheCentreMatchesWithEveryVertexOutside) {
  Perimeter p = Centre(35.0, -97.0, 20);
  const std::vector<GeoPoint> area = {{36.0, -98.0}, {36.0, -96.0}, {34.0, -96.0}, {34.0, -98.0}};
  EXPECT_TRUE(PolygonInPerimeter(area, p));
  EXPECT_EQ(p.Distance, 0);
  EXPECT_EQ(p.Direction, -1);
  EXPECT_EQ(p.DirectionDesc, "");
  p.Range = 0;
  EXPECT_FALSE(PolygonInPerimeter(area, p));
}

TEST(UtilsTest, AreaWhoseEdgeCrossesTheRange) {
  // A long thin strip east of the centre: its west edge at -96.8 passes about 9.8 nm
  // (11.3 statute miles) from the centre, its vertices hundreds of miles away.
  const std::vector<GeoPoint> strip = {{40.0, -96.8}, {40.0, -96.0}, {30.0, -96.0}, {30.0, -96.8}};
  Perimeter p = Centre(35.0, -97.0, 12);
  EXPECT_TRUE(PolygonInPerimeter(strip, p));
  EXPECT_NEAR(p.Distance, ReferenceDistance(35.0, -96.8, 35.0, -97.0), 0.05);
  EXPECT_EQ(p.DirectionDesc, "East");
  Perimeter narrow = Centre(35.0, -97.0, 11);
  EXPECT_FALSE(PolygonInPerimeter(strip, narrow));
  // When nothing matches the perimeter holds the last vertex tested.
  EXPECT_NEAR(narrow.Distance, GetDistance(30.0, -96.8, 35.0, -97.0), 1e-9);
}

TEST(UtilsTest, EmptyAreaMatchesNothingAndKeepsEarlierResults) {
  Perimeter p = Centre(35.0, -97.0, 50);
  p.Distance = 12;
  p.Direction = 200;
  p.DirectionDesc = "Southwest";
  EXPECT_FALSE(PolygonInPerimeter(std::vector<GeoPoint>{}, p));
  EXPECT_EQ(p.Distance, 12);
  EXPECT_EQ(p.Direction, 200);
  EXPECT_EQ(p.DirectionDesc, "Southwest");
}

TEST(UtilsTest, AllowedVarianceComesFromTheSettingsStore) {
  Platform::MemorySettingsStore store;
  EXPECT_EQ(ReadAllowedVariance(store), 15);
  store.Set("Nimbrel 2.5", "UserSettings", "AllowedVariance", "40");  // the client's, not ours
  EXPECT_EQ(ReadAllowedVariance(store), 15);
  store.Set("Nimbrel 2", "UserSettings", "AllowedVariance", "7.5");
  EXPECT_EQ(ReadAllowedVariance(store), 7.5);
  store.Set("Nimbrel 2", "UserSettings", "AllowedVariance", "wide");
  EXPECT_THROW(ReadAllowedVariance(store), Platform::Error);
}

TEST(UtilsTest, ArrivalTimeTable) {
  struct Case {
    const char* what;
    double latitude1, longitude1;
    std::int16_t direction, speed;
    double distance;
    std::int16_t bearing;  // of the cell as seen from the centre
    double variance;
    double minutes;
  };
  const double m100at30 = 100 * StatuteMilesPerNauticalMile / 30 * 60;  // 230.16 minutes
  const Case cases[] = {
      {"no projected latitude", 0, -97, 180, 30, 100, 0, 15, 0},
      {"no projected longitude", 35, 0, 180, 30, 100, 0, 15, 0},
      {"straight at the centre", 35, -97, 180, 30, 100, 0, 15, m100at30},
      {"25 off at 100 nm is allowed", 35, -97, 205, 30, 100, 0, 15, m100at30},
      {"25 off the other way", 35, -97, 155, 30, 100, 0, 15, m100at30},
      {"26 off at 100 nm is not", 35, -97, 206, 30, 100, 0, 15, 0},
      {"300 nm allows 30, not 75", 35, -97, 210, 30, 300, 0, 15, 300 * StatuteMilesPerNauticalMile / 30 * 60},
      {"31 off at 300 nm", 35, -97, 211, 30, 300, 0, 15, 0},
      {"2.5 rounds to 2 at 10 nm", 35, -97, 182, 60, 10, 0, 15, 10 * StatuteMilesPerNauticalMile},
      {"3 off at 10 nm", 35, -97, 183, 60, 10, 0, 15, 0},
      {"heading 5 against 355 wraps", 35, -97, 5, 30, 100, 175, 15, m100at30},
      {"heading 355 against 5 wraps", 35, -97, 355, 30, 100, 185, 15, m100at30},
      {"cell at the centre heads 179", 35, -97, 179, 30, 0, -1, 15, 0},
      {"standing still", 35, -97, 180, 0, 100, 0, 15, 0},
      {"speed not given", 35, -97, 180, -1, 100, 0, 15, 0},
      {"direction not given", 35, -97, -1, 30, 100, 0, 15, 0},
      {"variance 0 allows only dead on", 35, -97, 181, 30, 100, 0, 0, 0},
      {"negative variance lets nothing through", 35, -97, 180, 30, 100, 0, -15, 0},
      {"variance 30 allows 29 off at 100 nm", 35, -97, 209, 30, 100, 0, 30, m100at30},
      {"variance 15 does not", 35, -97, 209, 30, 100, 0, 15, 0},
  };
  for (const Case& c : cases) {
    Perimeter p = Centre(35, -97, 500);
    p.Distance = c.distance;
    p.Direction = c.bearing;
    EXPECT_FLOAT_EQ(ArrivalTime(c.latitude1, c.longitude1, c.direction, c.speed, p, c.variance),
                    static_cast<float>(c.minutes))
        << c.what;
  }
}

TEST(UtilsTest, AllowanceOutsideTheWholeNumberRangeIsAnError) {
  Perimeter p = Centre(35, -97, 500);
  p.Distance = 100;
  EXPECT_THROW(ArrivalTime(35, -97, 180, 30, p, 1e6), Platform::Error);
}

TEST(UtilsTest, QuickRangeTestAgreesWithTheFullOne) {
  // Points on rings just inside and outside each range, all around the compass, and due
  // north and south where the latitude shortcut is at its tightest; the widest ranges reach
  // round the globe, where the haversine shortcut stands aside.
  for (std::int16_t range : {1, 10, 50, 75, 300, 3000, 5000, 9000, 12000, 32767}) {
    const double degrees = range / StatuteMilesPerNauticalMile / 60;
    for (double scale : {0.999, 0.9999, 1.0, 1.0001, 1.001}) {
      for (int bearing = 0; bearing < 360; bearing += 15) {
        const double r = DegreesToRadians(bearing);
        const double lat = 35.0 + degrees * scale * std::cos(r);
        const double lon = -97.0 + degrees * scale * std::sin(r) / std::cos(DegreesToRadians(35.0));
        if (std::fabs(lat) > 90) continue;  // off the globe, where no shortcut holds
        Perimeter p = Centre(35.0, -97.0, range);
        EXPECT_EQ(PointInRange(lat, lon, p), InPerimeter(lat, lon, p)) << range << " " << scale << " " << bearing;
      }
    }
  }
}

TEST(UtilsTest, QuickRangeTestRefusesWhatTheFullOneRefuses) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const struct {
    double lat, lon;
    std::int16_t range;
  } cases[] = {
      {35.0, -97.0, 0},        // no range holds even the centre
      {35.0, -97.0, -5},       // nor does a negative one
      {nan, -97.0, 75},        // a position that is no number
      {35.0, nan, 75},
      {35.0, inf, 75},         // an infinite longitude
      {120.0, -97.0, 32767},   // a latitude off the globe
      {-35.0, 83.0, 32767},    // the far side of the earth
  };
  for (const auto& c : cases) {
    Perimeter p = Centre(35.0, -97.0, c.range);
    EXPECT_EQ(PointInRange(c.lat, c.lon, p), InPerimeter(c.lat, c.lon, p)) << c.lat << " " << c.lon << " " << c.range;
  }
}
