/*
 * Checks the Position record by itself: its initial values, which setters mark it as updated, and
 * the exact text of ToString. The update flag is only ever seen to go from false to true here, so
 * each setter is tried on a new record. The text uses CR LF between lines and none after the last.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Position.h"

using namespace NBRGPS;

TEST(PositionTest, NewRecordHoldsZeros) {
  const Position p;
  EXPECT_EQ(p.Status(), Disconnected);
  EXPECT_EQ(p.DateTime(), 0);
  EXPECT_FALSE(p.IsUpdated());
  EXPECT_EQ(p.ToString(),
            "Speed: 0\r\nDirection: 0\r\nAltitude: 0\r\nLatitude: 0\r\nLongitude: 0\r\nSatellitesInView: 0\r\n"
            "SatellitesLocked: 0\r\nDateTime: 12:00:00 AM\r\nStatus: 0");
}

TEST(PositionTest, WhichWritesCountAsAnUpdate) {
  const std::pair<const char*, std::function<void(Position&)>> writes[] = {
      {"Accuracy", [](Position& p) { p.SetAccuracy(1); }},
      {"DateTime", [](Position& p) { p.SetDateTime(1); }},
      {"SatellitesInView", [](Position& p) { p.SetSatellitesInView(1); }},
      {"Longitude", [](Position& p) { p.SetLongitude(1); }},
      {"Latitude", [](Position& p) { p.SetLatitude(1); }},
      {"Altitude", [](Position& p) { p.SetAltitude(1); }},
      {"Direction", [](Position& p) { p.SetDirection(1); }},
      {"Speed", [](Position& p) { p.SetSpeed(1); }},
      // Even writing the value it already holds.
      {"Speed 0", [](Position& p) { p.SetSpeed(0); }},
  };
  for (const auto& [name, write] : writes) {
    Position p;
    write(p);
    EXPECT_TRUE(p.IsUpdated()) << name;
  }
  // The lock count and the status change the record without marking it as updated.
  Position p;
  p.SetSatellitesLocked(7);
  p.SetStatus(Locked);
  EXPECT_FALSE(p.IsUpdated());
}

TEST(PositionTest, ToStringListsNineLines) {
  Position p;
  p.SetSpeed(11.5f);
  p.SetDirection(272);
  p.SetAltitude(984.24);
  // Doubles print with 15 significant digits, so this one ends in 667 in the text.
  p.SetLatitude(35.702056666666664);
  p.SetLongitude(-97.52613);
  p.SetSatellitesInView(12);
  p.SetSatellitesLocked(8);
  // 30 December 1899 is day zero, so only the time is printed; the 2005 date below prints in full.
  p.SetDateTime(Platform::MakeDate(1899, 12, 30, 16, 12, 29));
  p.SetStatus(Locked);
  // Accuracy has no line in the text, so this value must not show up.
  p.SetAccuracy(1.8f);
  EXPECT_EQ(p.ToString(),
            "Speed: 11.5\r\nDirection: 272\r\nAltitude: 984.24\r\nLatitude: 35.7020566666667\r\n"
            "Longitude: -97.52613\r\nSatellitesInView: 12\r\nSatellitesLocked: 8\r\nDateTime: 4:12:29 PM\r\n"
            "Status: 3");
  p.SetDateTime(Platform::MakeDate(2005, 6, 13, 20, 42, 19));
  EXPECT_NE(p.ToString().find("DateTime: 6/13/2005 8:42:19 PM\r\n"), std::string::npos);
}
