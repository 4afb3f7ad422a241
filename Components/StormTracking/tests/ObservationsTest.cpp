/*
 * Loads surface observation feeds and checks which stations are kept, how their values are read
 * and what makes a whole load fail. A record with a missing or empty coordinate is left out and
 * takes no number, while other wrong values stop the load and leave the manager's earlier
 * collection in place. Longitude is the exception: it is kept as the feed's text and turned into a
 * number only on request.
 */
#include <gtest/gtest.h>

#include "StormTrackingManager.h"
#include "TestSupport.h"

using namespace NBRSTManager;
using namespace NBRSTManagerTest;

namespace {

// Wraps the records in a feed with a valid time, so a failure can come only from the records. An
// error from the load passes straight through to the caller.
std::shared_ptr<METARCollection> Load(StormTrackingManager& manager, const std::string& records) {
  manager.LoadMETAR(WriteFeed("obs.xml", R"(<o lastupdated="5/8/2024 2:00:00 PM">)" + records + "</o>"));
  return manager.METARCollection();
}

TEST(ObservationsTest, RealCollective) {
  StormTrackingManager manager;
  manager.LoadMETAR(DataFile("obs_collective.xml"));
  const auto obs = manager.METARCollection();
  ASSERT_EQ(obs->Count(), 4);  // QQQQ has no position and takes no number
  const auto mia = obs->Item("ID1");
  EXPECT_EQ(mia->Station, "KMIA");
  EXPECT_EQ(mia->Weather, WeatherType::Funnel);
  EXPECT_EQ(mia->WeatherString(), "Funnel cloud");
  EXPECT_EQ(mia->SkyString(), "Overcast");
  EXPECT_FLOAT_EQ(mia->Visibility, 0.5f);
  EXPECT_DOUBLE_EQ(mia->PressureChange, 1.5);
  EXPECT_DOUBLE_EQ(mia->ObsTime, Platform::MakeDate(2024, 5, 8, 14, 3));
  const auto est = obs->Item("ID2");
  EXPECT_EQ(est->Station, "KEST");
  EXPECT_EQ(est->Longitude, "-94.750");  // the feed's text itself
  EXPECT_DOUBLE_EQ(*est->NumericLongitude(), -94.75);
  EXPECT_EQ(est->WeatherString(), "Squall Line");
  const auto amw = obs->Item("ID3");
  EXPECT_DOUBLE_EQ(amw->Pressure, -1.0);
  EXPECT_DOUBLE_EQ(amw->ObsTime, obs->LastUpdated);
  EXPECT_EQ(amw->WindSpeed, 0);
  EXPECT_FALSE(amw->HasBulletin());
}

TEST(ObservationsTest, DefaultsAndDroppedRecords) {
  StormTrackingManager manager;
  // B lacks a longitude and C has an empty latitude, so both are dropped, and the last record
  // becomes ID1. An empty station name is no reason to drop a record.
  const auto obs = Load(manager, R"(
    <m station="A" latitude="35" longitude="-97" sky="1" weather="0"/>
    <m station="B" latitude="35" sky="1" weather="0"/>
    <m station="C" latitude="" longitude="-97"/>
    <m station="" latitude="36" longitude="-98.10" temp="72.5" dew="73.5" sky="7" weather="101"/>)");
  ASSERT_EQ(obs->Count(), 2);
  const auto a = obs->Item("ID0");
  // An absent temperature reads as 0, but absent wind and pressure read as -1, which keeps them
  // apart from a calm wind of 0.
  EXPECT_EQ(a->Temperature, 0);
  EXPECT_EQ(a->WindDirection, -1);
  EXPECT_EQ(a->WindSpeed, -1);
  EXPECT_DOUBLE_EQ(a->Pressure, -1.0);
  const auto d = obs->Item("ID1");
  EXPECT_EQ(d->Station, "");
  // Halves round to the even neighbour: 72.5 becomes 72 and 73.5 becomes 74.
  EXPECT_EQ(d->Temperature, 72);
  EXPECT_EQ(d->Dewpoint, 74);
  // A code without a word is kept as it came, and only its text is empty.
  EXPECT_EQ(static_cast<int>(d->Sky), 7);
  EXPECT_EQ(d->SkyString(), "");
  EXPECT_EQ(d->WeatherString(), "");
}

TEST(ObservationsTest, Failures) {
  // Missing and empty differ: no sky attribute is error 94, an empty one error 13. A latitude of
  // one blank is not treated as empty, so it fails instead of dropping the record. A temperature
  // of 40000 is past the 16-bit limit of 32767 and gives error 6.
  const struct Case {
    const char* record;
    int error;
  } cases[] = {
      {R"(<m latitude="35"/>)", 94},  // no station, even without a position
      {R"(<m station="X" latitude=" " longitude="-97" sky="0" weather="0"/>)", 13},
      {R"(<m station="X" latitude="35" longitude="-97" weather="0"/>)", 94},
      {R"(<m station="X" latitude="35" longitude="-97" sky="" weather="0"/>)", 13},
      {R"(<m station="X" latitude="35" longitude="-97" sky="0" weather="0" temp="40000"/>)", 6},
      {R"(<m station="X" latitude="35" longitude="-97" sky="0" weather="0" time="noon"/>)", 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    StormTrackingManager manager;
    const auto before = manager.METARCollection();
    int updates = 0;
    manager.OnMETARUpdate.Connect([&](std::shared_ptr<METARCollection>) { ++updates; });
    // A good record goes first, so the failure comes after the load has already read something
    // that must not show.
    const auto e = ErrorOf([&] { Load(manager, R"(<m station="OK" latitude="1" longitude="1" sky="0" weather="0"/>)" + std::string(c.record)); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Number(), c.error) << e->Description();
    EXPECT_EQ(e->Source(), "NBRSTManager:LoadMETAR");
    EXPECT_TRUE(StartsWith(e->Description(), "Error while loading Surface Observations: "));
    EXPECT_EQ(manager.METARCollection(), before);
    EXPECT_EQ(updates, 0);
  }
}

TEST(ObservationsTest, StationWithAWordForLongitudeLoadsWithoutANumber) {
  StormTrackingManager manager;
  const auto obs = Load(manager, R"(
    <m station="A" latitude="35" longitude="97.2W" sky="1" weather="0"/>
    <m station="B" latitude="35" longitude="-97.20" sky="1" weather="0"/>)");
  ASSERT_EQ(obs->Count(), 2);
  EXPECT_EQ(obs->Item("ID0")->Longitude, "97.2W");
  EXPECT_EQ(obs->Item("ID0")->NumericLongitude(), std::nullopt);
  EXPECT_EQ(obs->Item("ID1")->Longitude, "-97.20");
  EXPECT_EQ(obs->Item("ID1")->NumericLongitude(), -97.2);
}

// Set one after another on the same record, so a stale number would show.
TEST(ObservationsTest, NumericLongitudeIsCheckedAndLocaleFree) {
  // Blanks around the number are accepted, but a letter, an empty text or a value too large for a
  // double gives no number.
  METAR m;
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"-97.50", -97.5}, {" -97.5 ", -97.5}, {"W97", std::nullopt}, {"", std::nullopt}, {"1e999", std::nullopt}};
  for (const auto& [text, value] : cases) {
    m.Longitude = text;
    EXPECT_EQ(m.NumericLongitude(), value) << text;
  }
}

}  // namespace
