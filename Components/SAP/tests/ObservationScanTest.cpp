/*
 * Checks how SAPManager::ScanMETAR turns station reports into alerts. ObsPerimeter supplies the
 * limits, BusyStation a report that trips them, and ScanStations runs one scan on a new manager
 * and returns a copy of the alerts. The tests cover the order of the checks, the messages for
 * unusual values and stations whose longitude cannot be read. They also fix which station's
 * distance and direction the perimeter holds when the scan ends.
 */
#include <gtest/gtest.h>

#include "Error.h"
#include "ScanTestSupport.h"
#include "Utils.h"

using namespace NBRSAP;
using namespace NBRSAPTest;
using NBRSTManager::SkyType;
using NBRSTManager::WeatherType;

namespace {

// A station 20 statute miles north-east of Home that trips every check.
std::shared_ptr<NBRSTManager::METAR> BusyStation() {
  // A station's longitude is text, unlike its latitude, so it can hold something that is not a
  // number.
  auto obs = Station(35.4, "-97.2");
  obs->Sky = SkyType::Overcast;
  obs->WindSpeed = 25;
  obs->WindDirection = 130;
  obs->Temperature = 95;
  obs->Dewpoint = 70;
  obs->Pressure = 1009.5;
  obs->Weather = WeatherType::ThunderstormRain;
  return obs;
}

std::shared_ptr<Perimeter> ObsPerimeter() {
  auto p = Home();
  p->ObsSkyValue = 4;
  p->ObsWindSpeedValue = 20;
  // A compass point, not degrees. The values used in these tests fit steps of 45 clockwise from
  // north: 3 x 45 = 135 is the step nearest to the 130 degrees of BusyStation, and 0 is north.
  p->ObsWindDirectionValue = 3;
  p->ObsTempValue = 90;
  p->ObsDewValue = 65;
  // Pressure alerts below its limit, so 1009.5 trips 1010, while wind speed, temperature and
  // dewpoint alert above theirs.
  p->ObsPressureValue = 1010;
  p->ObsWeatherValue = 95;
  return p;
}

std::vector<Alert> ScanStations(const std::shared_ptr<Perimeter>& p,
                                const std::vector<std::shared_ptr<NBRSTManager::METAR>>& stations) {
  SAPManager manager;
  manager.PerimeterCollection()->Add(p);
  AlertRecorder recorder(manager);
  auto wc = std::make_shared<NBRSTManager::METARCollection>();
  for (const auto& s : stations) AddRecord(*wc, s);
  manager.ScanMETAR(wc);
  return recorder.alerts;
}

using P = Perimeter;
// Listed in the order the scan is expected to check. The messages in ChecksInTheirFixedOrder line
// up with it by index, so a new check needs the same place in both.
const std::vector<bool P::*> kChecks = {&P::ObsSky, &P::ObsWindSpeed, &P::ObsWindDirection, &P::ObsTemp,
                                        &P::ObsDew, &P::ObsPressure, &P::ObsWeather};

}  // namespace

TEST(ObservationScanTest, ChecksInTheirFixedOrder) {
  const char* const expected[] = {"Overcast Couds", "25 mph Winds", "Winds out of the Southeast",
                                  "95\u00BA" "F Temperature", "70\u00BA" "F Dewpoint", "1009.5mb Pressure",
                                  "Thunderstorm Weather Observed"};
  // Switches from check i on: check i alerts.
  for (size_t i = 0; i < kChecks.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    auto p = ObsPerimeter();
    // At i = 2, wind direction and the four checks after it are on and would all trip, but only
    // wind direction may alert.
    for (size_t j = i; j < kChecks.size(); ++j) (*p).*kChecks[j] = true;
    const auto alerts = ScanStations(p, {BusyStation()});
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].Message, expected[i]);
    EXPECT_EQ(alerts[0].StormID, "METAR:ID0");
    // Observation alerts leave this type empty; the kind shows only in the "METAR:" prefix of the
    // identifier.
    EXPECT_EQ(alerts[0].SAType, "");
    EXPECT_EQ(alerts[0].Distance, p->Distance);
    EXPECT_EQ(alerts[0].Direction, 39);
    EXPECT_EQ(alerts[0].StormDirection, 0);
    EXPECT_EQ(alerts[0].StormSpeed, 0);
    EXPECT_EQ(alerts[0].ETA, 0);
  }
}

TEST(ObservationScanTest, MessagesOfOddValues) {
  struct Case {
    bool P::*on;
    // Receives the perimeter as well, because some rows need another limit than the one
    // ObsPerimeter gives.
    void (*set)(NBRSTManager::METAR&, Perimeter&);
    const char* message;  // nullptr: no alert
  };
  // A reading of -1 means not reported for wind speed, wind direction and pressure. It must stay
  // silent even where the numbers would match: -1 is above a wind limit of -5, and below a
  // pressure limit of 1010. A temperature of -3 is a real reading and alerts over -10. Wind from 0
  // and from 360 degrees both count as north.
  const Case cases[] = {
      {&P::ObsSky, [](NBRSTManager::METAR& o, Perimeter& p) { o.Sky = SkyType::Scattered; p.ObsSkyValue = 2; },
       "Scattered Clouds Couds"},
      {&P::ObsSky, [](NBRSTManager::METAR& o, Perimeter& p) { o.Sky = SkyType::NotReported; p.ObsSkyValue = 5; },
       "Not Reported Couds"},
      {&P::ObsWeather, [](NBRSTManager::METAR& o, Perimeter& p) { o.Weather = WeatherType::NoneReported; p.ObsWeatherValue = 0; },
       " Weather Observed"},
      {&P::ObsWindSpeed, [](NBRSTManager::METAR& o, Perimeter&) { o.WindSpeed = 20; }, nullptr},
      {&P::ObsWindSpeed, [](NBRSTManager::METAR& o, Perimeter&) { o.WindSpeed = 21; }, "21 mph Winds"},
      {&P::ObsWindSpeed, [](NBRSTManager::METAR& o, Perimeter& p) { o.WindSpeed = -1; p.ObsWindSpeedValue = -5; }, nullptr},
      {&P::ObsWindDirection, [](NBRSTManager::METAR& o, Perimeter& p) { o.WindDirection = -1; p.ObsWindDirectionValue = 0; }, nullptr},
      {&P::ObsWindDirection, [](NBRSTManager::METAR& o, Perimeter& p) { o.WindDirection = 0; p.ObsWindDirectionValue = 0; },
       "Winds out of the North"},
      {&P::ObsWindDirection, [](NBRSTManager::METAR& o, Perimeter& p) { o.WindDirection = 360; p.ObsWindDirectionValue = 0; },
       "Winds out of the North"},
      {&P::ObsWindDirection, [](NBRSTManager::METAR& o, Perimeter& p) { o.WindDirection = 130; p.ObsWindDirectionValue = 8; }, nullptr},
      {&P::ObsTemp, [](NBRSTManager::METAR& o, Perimeter&) { o.Temperature = 90; }, nullptr},
      {&P::ObsTemp, [](NBRSTManager::METAR& o, Perimeter& p) { o.Temperature = -3; p.ObsTempValue = -10; }, "-3\u00BA" "F Temperature"},
      {&P::ObsDew, [](NBRSTManager::METAR& o, Perimeter&) { o.Dewpoint = 65; }, nullptr},
      {&P::ObsDew, [](NBRSTManager::METAR& o, Perimeter&) { o.Dewpoint = 66; }, "66\u00BA" "F Dewpoint"},
      {&P::ObsPressure, [](NBRSTManager::METAR& o, Perimeter&) { o.Pressure = 1010; }, nullptr},
      {&P::ObsPressure, [](NBRSTManager::METAR& o, Perimeter&) { o.Pressure = 1009.99; }, "1009.99mb Pressure"},
      {&P::ObsPressure, [](NBRSTManager::METAR& o, Perimeter&) { o.Pressure = 998; }, "998mb Pressure"},
      {&P::ObsPressure, [](NBRSTManager::METAR& o, Perimeter&) { o.Pressure = -1; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message ? c.message : "(none)");
    auto p = ObsPerimeter();
    (*p).*c.on = true;
    // A bare station, so that nothing but the value set by the row can trip the check.
    auto obs = Station(35.4, "-97.2");
    c.set(*obs, *p);
    const auto alerts = ScanStations(p, {obs});
    if (!c.message) {
      EXPECT_TRUE(alerts.empty());
    } else {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0].Message, c.message);
    }
  }
}

TEST(ObservationScanTest, StationWithoutANumericLongitudeIsPassedOver) {
  auto p = ObsPerimeter();
  p->ObsTemp = true;
  auto garbled = BusyStation();
  // At 95 degrees this station would alert if it could be placed. It is skipped without an error,
  // but still counts in the numbering, which is why the alert names ID1.
  garbled->Longitude = "97.2W";
  const auto alerts = ScanStations(p, {garbled, BusyStation()});
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].StormID, "METAR:ID1");
}

TEST(ObservationScanTest, StationAtTheCentreAndFirstMatchWins) {
  auto p = ObsPerimeter();
  // The smallest range used here; a distance of 0 still has to count as inside.
  p->Range = 1;
  p->ObsTemp = true;
  auto atCentre = Station(35.2, "-97.4");
  atCentre->Temperature = 99;
  // The first station is at the centre too but has no temperature that trips, so the scan moves on
  // to the second. At distance 0 there is no bearing, and the direction is -1.
  const auto alerts = ScanStations(p, {Station(35.2, "-97.4"), atCentre, BusyStation()});
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].StormID, "METAR:ID1");
  EXPECT_EQ(alerts[0].Distance, 0);
  EXPECT_EQ(alerts[0].Direction, -1);
}

TEST(ObservationScanTest, WithoutAMatchThePerimeterHoldsTheLastStationTested) {
  auto p = ObsPerimeter();
  p->ObsTemp = true;
  // Above the 95 degrees of BusyStation, so the scan runs through the whole collection.
  p->ObsTempValue = 120;
  auto garbled = Station(35.3, "west");
  const auto alerts = ScanStations(p, {BusyStation(), Station(40.0, "-90.0"), garbled});
  EXPECT_TRUE(alerts.empty());
  // The figures come from the second station. The garbled one after it cannot be measured and
  // leaves them as they were.
  EXPECT_DOUBLE_EQ(p->Distance, Utils::GetDistance(40.0, -90.0, 35.2, -97.4));
  EXPECT_EQ(p->Direction, static_cast<std::int16_t>(Utils::GetBearing(40.0, -90.0, 35.2, -97.4, p->Distance)));
  EXPECT_EQ(p->DirectionDesc, "Northeast");

  // The last station tested lies inside and trips nothing: its values stay.
  auto q = ObsPerimeter();
  q->ObsTemp = true;
  q->ObsTempValue = 120;
  // The same two stations in the opposite order, so that the near one is measured last.
  EXPECT_TRUE(ScanStations(q, {Station(40.0, "-90.0"), BusyStation()}).empty());
  EXPECT_EQ(q->Direction, 39);
}
