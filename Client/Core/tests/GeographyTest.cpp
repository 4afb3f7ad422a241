/*
 * Checks distances, bearings, destination points, averages, angle functions and sun times.
 * Distances and destinations are compared with vector calculations written here, so that a mistake
 * in the client's formulas is not repeated in the expected values; fixed numbers pin the scale as
 * well. Inputs without a result, such as NaN, an empty list or a polar day, must give a stated
 * fallback and a line in error.log. Sun times depend on a date and an hour offset, which are
 * either passed in or taken from the clock and configuration in ClientContext.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "Coordinate.h"
#include "ErrorController.h"
#include "Math.h"
#include "TestSupport.h"
#include "Util.h"

namespace NBRClient {
namespace {

using Testing::ReadAll;

// An independent great-circle distance: the angle between the two unit vectors, taken with
// atan2 of the cross and dot products, in minutes of arc (nautical miles) and then miles.
double ReferenceMiles(double lat1, double lon1, double lat2, double lon2) {
  const double k = std::numbers::pi / 180;
  // Each point becomes a unit vector from the earth's centre: x towards latitude 0, longitude 0, y
  // towards 90 east, z towards the north pole.
  const double a[3] = {std::cos(lat1 * k) * std::cos(lon1 * k), std::cos(lat1 * k) * std::sin(lon1 * k), std::sin(lat1 * k)};
  const double b[3] = {std::cos(lat2 * k) * std::cos(lon2 * k), std::cos(lat2 * k) * std::sin(lon2 * k), std::sin(lat2 * k)};
  const double cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  // The cross product's length is the sine of the angle and the dot product its cosine. Using both
  // stays exact for points a few metres apart and for antipodes, where an arc cosine alone loses
  // digits.
  const double angle = std::atan2(std::hypot(cross[0], cross[1], cross[2]), dot);
  // One degree is 60 nautical miles, and 60 * 1.15077945 = 69.046767 statute miles.
  return angle / k * 60.0 * 1.15077945;
}

// An independent destination point: rotate the start vector along the course.
std::array<double, 2> ReferenceDestination(double lat, double lon, double distanceDegrees, double bearing) {
  const double k = std::numbers::pi / 180;
  const double phi = lat * k, lambda = lon * k, d = distanceDegrees * k, theta = bearing * k;
  // Unit vectors: position, north and east at the start.
  const double p[3] = {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
  const double north[3] = {-std::sin(phi) * std::cos(lambda), -std::sin(phi) * std::sin(lambda), std::cos(phi)};
  const double east[3] = {-std::sin(lambda), std::cos(lambda), 0};
  double q[3];
  // Moving by the angle d keeps cos(d) of the start vector and adds sin(d) of the direction of
  // travel, itself a mix of north and east. At bearing 90 the north part drops out.
  for (int i = 0; i < 3; ++i)
    q[i] = p[i] * std::cos(d) + (north[i] * std::cos(theta) + east[i] * std::sin(theta)) * std::sin(d);
  // atan2 gives longitudes from -180 to 180, so a course across the date line comes back with the
  // other sign.
  return {std::asin(q[2]) / k, std::atan2(q[1], q[0]) / k};
}

// The error log is stamped by the fixed clock. Only the tests on today's sun times put that clock
// into ClientContext too, along with a configuration.
class GeographyTest : public Testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ClientContext::Instance().errorController = std::make_shared<ErrorController>(folder_, clock_);
  }
  std::string ErrorLog() { return ReadAll(folder_ / "error.log"); }
  Platform::FixedClock clock_{Platform::MakeDate(2006, 6, 21, 12, 0, 0)};
};

TEST_F(GeographyTest, RangesMatchAnIndependentGreatCircle) {
  struct Case {
    double lat1, lon1, lat2, lon2;
  };
  const Case cases[] = {
      {35, -97, 36, -97},              // one degree of latitude
      {35, -97, 35, -96},              // one degree of longitude
      {35, -97, 35.01, -97},           // 0.69 miles: short ranges keep their size
      {35.4676, -97.5164, 35.4677, -97.5165},  // a few metres
      {35.4676, -97.5164, 41.8781, -87.6298},  // Oklahoma City to Chicago
      {0, 179.5, 0, -179.5},           // across the date line
      {-33.8688, 151.2093, 51.5072, -0.1276},  // Sydney to London
      {10, 20, -10, -160},             // antipodes
  };
  for (const Case& c : cases) {
    const double expected = ReferenceMiles(c.lat1, c.lon1, c.lat2, c.lon2);
    // The tolerance grows with the distance, and a small fixed part keeps it usable for ranges of
    // a few metres.
    EXPECT_NEAR(Util::GetRange(c.lat1, c.lon1, c.lat2, c.lon2), expected, 1e-9 * expected + 1e-9)
        << c.lat1 << "," << c.lon1 << " -> " << c.lat2 << "," << c.lon2;
  }
  EXPECT_NEAR(Util::GetRange(35, -97, 36, -97), 69.046767, 1e-6);
  // A degree of longitude shrinks with the cosine of the latitude: 69.046767 * cos(35) is about
  // 56.5598, and the great circle is slightly shorter still.
  EXPECT_NEAR(Util::GetRange(35, -97, 35, -96), 56.559564, 1e-6);
  EXPECT_NEAR(Util::GetRange(35, -97, 35.01, -97), 0.690468, 1e-6);
  // Identical points must give exactly 0, not a rounding remainder or NaN.
  EXPECT_EQ(Util::GetRange(35, -97, 35, -97), 0);
  EXPECT_EQ(ErrorLog(), "");
}

// A caller cannot tell this 0 from two equal points; only the log shows that the input was no
// number.
TEST_F(GeographyTest, RangeOfNoNumberIsReportedAsZero) {
  EXPECT_EQ(Util::GetRange(NAN, -97, 35, -97), 0);
  EXPECT_NE(ErrorLog().find(" *** Util:GetRange error [5]: Invalid procedure call or argument"), std::string::npos);
}

TEST_F(GeographyTest, ConversionsBetweenMilesAndDegrees) {
  EXPECT_NEAR(Util::DegreesToMiles(1), 69.046767, 1e-6);
  EXPECT_NEAR(Util::MilesToDegrees(69.046767), 1, 1e-6);
  EXPECT_NEAR(Util::NauticalMilesToDegrees(60), 1, 1e-6);
  EXPECT_NEAR(Util::NauticalToStatuteMiles(10), 11.5077945, 1e-12);
  // The result takes the sign of the divisor, unlike std::fmod: -1 / 360 rounds down to -1, and -1
  // + 360 = 359. With -360 as divisor, 10 becomes -350.
  EXPECT_DOUBLE_EQ(Util::FMod(-1, 360), 359);
  EXPECT_DOUBLE_EQ(Util::FMod(370, 360), 10);
  EXPECT_DOUBLE_EQ(Util::FMod(10, -360), -350);
}

TEST_F(GeographyTest, PlanarBearings) {
  struct Case {
    double x, y, bearing;
  };
  // Bearings run clockwise from north, with x to the east and y to the north, so (1, -1) is
  // southeast, 135. Two equal points have no direction and give 0.
  const Case table[] = {{1, 1, 45}, {1, -1, 135}, {-1, -1, 225}, {-1, 1, 315}, {0, 1, 0},
                        {1, 0, 90}, {0, -1, 180}, {-1, 0, 270}, {0, 0, 0}};
  for (const Case& c : table) EXPECT_NEAR(Util::GetBearing({0, 0}, {c.x, c.y}), c.bearing, 1e-9) << c.x << "," << c.y;

  // Against atan2 of east over north for points in every quadrant.
  const MapPoint from{-97.5, 35.4};
  for (const MapPoint to : {MapPoint{-96.1, 36.9}, MapPoint{-95.2, 34.0}, MapPoint{-99.7, 33.3}, MapPoint{-98.0, 38.2},
                            MapPoint{-97.4, 35.5}}) {
    // East goes first and north second, the reverse of the usual order, which turns the angle into
    // one clockwise from north. Negative results are western courses and move up by 360, so -45
    // becomes 315.
    double expected = std::atan2(to.X - from.X, to.Y - from.Y) * 180 / std::numbers::pi;
    if (expected < 0) expected += 360;
    EXPECT_NEAR(Util::GetBearing(from, to), expected, 1e-6);
  }
}

TEST_F(GeographyTest, CourseDestinationsMatchAnIndependentComputation) {
  struct Case {
    float lat, lon;
    double distance, bearing;
  };
  const Case cases[] = {{35, -97, 0.1, 0},     {35, -97, 0.1, 90},    {35, -97, 0.25, 225},
                        {35.2f, -97.4f, 0.05, 345}, {-33.8f, 151.2f, 0.2, 135}, {0, 179.95f, 0.1, 90}};
  for (const Case& c : cases) {
    const auto got = Util::GetCoordsBearing(c.lat, c.lon, c.distance, c.bearing);
    const auto expected = ReferenceDestination(c.lat, c.lon, c.distance, c.bearing);
    // Two longitudes for one place may differ by 360, such as 180.05 and -179.95; remainder
    // reduces that to 0, where a plain difference would fail the date line case.
    double lonDiff = std::remainder(got[1] - expected[1], 360.0);
    EXPECT_NEAR(got[0], expected[0], 2e-4) << c.bearing;
    EXPECT_NEAR(lonDiff, 0, 2e-4) << c.bearing;
    // Measures the way back with GetRange, so the two functions must also agree with each other.
    // The latitude tolerance of 2e-4 degrees is about 0.014 miles, well within the 0.03 allowed
    // here.
    EXPECT_NEAR(Util::GetRange(c.lat, c.lon, got[0], got[1]), Util::DegreesToMiles(c.distance), 0.03);
  }
}

TEST_F(GeographyTest, CourseDestinationFailureKeepsTheStart) {
  // A NaN distance leaves no destination; the start comes back unchanged, and the log line repeats
  // the inputs.
  const auto got = Util::GetCoordsBearing(35, -97, NAN, 90);
  EXPECT_EQ(got[0], 35);
  EXPECT_EQ(got[1], -97);
  EXPECT_NE(ErrorLog().find(" *** Util:GetCoordsBearing (lat=35 lon=-97 d=NaN b=90) error [5]: "), std::string::npos);
}

// CalculateAverage takes any list whose elements have these two member names. In its result X is
// the longitude and Y the latitude, the other way round from the order here.
struct Vertex {
  double Latitude, Longitude;
};

TEST_F(GeographyTest, AverageOfVertices) {
  const std::vector<Vertex> area{{35, -97}, {36, -98}, {37, -96}};
  const MapPoint mean = Util::CalculateAverage(area);
  EXPECT_DOUBLE_EQ(mean.X, -97);
  EXPECT_DOUBLE_EQ(mean.Y, 36);

  NBRSTManager::CoordinateList outline;
  // This list holds pointers, and a Coordinate is given longitude first.
  outline.Add(std::make_shared<NBRSTManager::Coordinate>(NBRSTManager::Coordinate{-97.5, 35.25}));
  outline.Add(std::make_shared<NBRSTManager::Coordinate>(NBRSTManager::Coordinate{-96.5, 35.75}));
  const MapPoint centre = Util::CalculateAverage(outline);
  EXPECT_DOUBLE_EQ(centre.X, -97);
  EXPECT_DOUBLE_EQ(centre.Y, 35.5);

  // There is nothing to divide by for an empty list: the result is the point (0, 0), which is also
  // a real place, so only the log tells the failure.
  const MapPoint none = Util::CalculateAverage(std::vector<Vertex>{});
  EXPECT_EQ(none.X, 0);
  EXPECT_EQ(none.Y, 0);
  EXPECT_NE(ErrorLog().find(" *** Util:CalculateAverage error [11]: Division by zero"), std::string::npos);
}

TEST_F(GeographyTest, AngleFunctions) {
  // The range is above 0 up to and including 360, so a full circle reads 360 and not 0, in
  // contrast to GetBearing.
  EXPECT_EQ(Math::FixAngle(0), 360);
  EXPECT_EQ(Math::FixAngle(720), 360);
  EXPECT_EQ(Math::FixAngle(360), 360);
  EXPECT_EQ(Math::FixAngle(-10), 350);
  EXPECT_EQ(Math::FixAngle(370), 10);
  EXPECT_EQ(Math::SafeSqrt(-4), 0);
  EXPECT_EQ(Math::SafeSqrt(4), 2);
  EXPECT_EQ(Math::ArcCos(1), 0);
  EXPECT_NEAR(Math::AcosD(0.5), 60, 1e-9);
  EXPECT_NEAR(Math::AtnD(1), 45, 1e-9);
  EXPECT_NEAR(Math::Atan2D(1, 1), 45, 1e-5);
  // The first argument is y and the second x. Results run from -180 to 180, so the lower half is
  // negative.
  EXPECT_NEAR(Math::Atan2D(1, -1), 135, 1e-5);
  EXPECT_NEAR(Math::Atan2D(-1, -1), -135, 1e-5);
  EXPECT_NEAR(Math::Atan2D(-1, 0), -90, 1e-5);
  EXPECT_NEAR(Math::Atan2D(0, -1), 180, 1e-5);
  EXPECT_NEAR(Math::RadToDeg(Math::DegToRad(30)), 30, 1e-6);
  // The Util versions answer in radians, whereas the Math functions ending in D answer in degrees.
  EXPECT_NEAR(Util::ArcSin(0.5f), std::numbers::pi / 6, 1e-6);
  EXPECT_NEAR(Util::ArcCos(-1.0f), std::numbers::pi, 1e-6);
  EXPECT_EQ(Util::ArcCos(1.0f), 0);
}

// Sunrise and sunset, local clock time on the given day with the given whole-hour offset.
struct SunCase {
  const char* place;
  double latitude, longitude;
  int year, month, day, offset;
  const char* rise;
  const char* set;
};

// The first row is the worked example the client has always been checked with; the others
// are from timeanddate.com's sunrise and sunset tables for the same days, which print
// rounded minutes while the client truncates, so they are compared within two minutes.
const SunCase kSunTable[] = {
    {"Oklahoma", 35, -97.5, 2006, 6, 21, -5, "6:16", "20:46"},
    {"London", 51.5072, -0.1276, 2006, 6, 21, 1, "4:43", "21:21"},
    {"NewYork", 40.7128, -74.006, 2006, 12, 21, -5, "7:16", "16:32"},
    {"Sydney", -33.8688, 151.2093, 2006, 12, 21, 11, "5:41", "20:05"},
};

int Minutes(const std::string& hhmm) {
  const size_t colon = hhmm.find(':');
  // "16:32" gives 16 * 60 + 32 = 992. For the "0" of a day without sunrise no colon is found,
  // colon + 1 wraps round to 0 and the result is 0, which fails the comparison instead of
  // throwing.
  return std::stoi(hhmm.substr(0, colon)) * 60 + std::stoi(hhmm.substr(colon + 1));
}

TEST_F(GeographyTest, SunTimesAgainstPublishedTables) {
  for (const SunCase& c : kSunTable) {
    const Platform::Date day = Platform::MakeDate(c.year, c.month, c.day);
    const std::string rise = Math::SunTimes(c.latitude, c.longitude, true, day, c.offset);
    const std::string set = Math::SunTimes(c.latitude, c.longitude, false, day, c.offset);
    if (std::string(c.place) == "Oklahoma") {
      EXPECT_EQ(rise, c.rise);
      EXPECT_EQ(set, c.set);
    } else {
      EXPECT_NEAR(Minutes(rise), Minutes(c.rise), 2) << c.place << " rise " << rise;
      EXPECT_NEAR(Minutes(set), Minutes(c.set), 2) << c.place << " set " << set;
    }
  }
  const Platform::Date midsummer = Platform::MakeDate(2006, 6, 21);
  // At 70 degrees north the sun stays up in midsummer, so there is neither time to give, and "0"
  // stands for that.
  EXPECT_EQ(Math::SunTimes(70, 20, true, midsummer, -5), "0");
  EXPECT_EQ(Math::SunTimes(70, 20, false, midsummer, -5), "0");
}

TEST_F(GeographyTest, SunRiseAndSetOnTodaysDate) {
  ClientContext::Instance().clock = &clock_;
  ClientContext::Instance().configurationManager = std::make_shared<NBRConfig::ConfigurationManager>();
  ClientContext::Instance().configurationManager->AppConfig->LocalTime = -5;
  // The day comes from the clock and the offset from the configuration; the result is a full date
  // value, cut to the minute.
  EXPECT_EQ(Math::SunRise(35, -97.5), Platform::MakeDate(2006, 6, 21, 6, 16));
  EXPECT_EQ(Math::SunSet(35, -97.5), Platform::MakeDate(2006, 6, 21, 20, 46));
  EXPECT_EQ(Math::SunTimes(35, -97.5, true), "6:16");

  // Anchorage sets after midnight in the user's Central zone: the clock hour wraps instead
  // of falling back to 7:00 AM.
  const Platform::CivilTime anchorage = Platform::Split(Math::SunSet(61.2181, -149.9003));
  // A sunset after 11 PM at UTC-8 is past 2 AM at UTC-5, three hours further on.
  EXPECT_EQ(anchorage.hour, 2);
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(GeographyTest, PolarDayFallsBackToSevenAndIsReportedOnce) {
  ClientContext::Instance().clock = &clock_;
  ClientContext::Instance().configurationManager = std::make_shared<NBRConfig::ConfigurationManager>();
  ClientContext::Instance().configurationManager->AppConfig->LocalTime = -5;
  const Platform::Date seven = Platform::MakeDate(2006, 6, 21, 7, 0);
  // The calls are repeated to show that the fallback time is returned on each round, while the log
  // below holds one line for sunrise and one for sunset.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Math::SunRise(70, 20), seven);
    EXPECT_EQ(Math::SunSet(70, 20), seven);
  }
  EXPECT_EQ(ErrorLog(), "6/21/2006 12:00:00 PM -  *** SunTimes error [0]: Sunrise cannot be calculated (12:00).\r\n"
                        "6/21/2006 12:00:00 PM -  *** SunTimes error [0]: Sunset cannot be calculated (12:00).\r\n");
}

}  // namespace
}  // namespace NBRClient
