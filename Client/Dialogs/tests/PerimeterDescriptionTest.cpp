// The plain-language sentence of a perimeter.
#include <gtest/gtest.h>

#include <functional>

#include <QLocale>

#include "SAPConfigForm.h"
#include "TestSupport.h"

namespace NBRClient {
namespace {

using Testing::LocaleGuard;

using P = NBRSAP::Perimeter;

// A perimeter's switches become one sentence: a fixed opening, one clause for each switch that is
// on, and a closing with range and position. Clauses pairs each switch with its wording, and the
// tests apply the entries first singly and then together, so the order of that table is itself
// part of what is expected. The constant here is the closing of an untouched perimeter, whose
// range and coordinates are zero; a zero coordinate reads as north or east.
const QString kClosing = QString::fromUtf8("within 0 miles of my location (0\u00B0 0' 0\" N, 0\u00B0 0' 0\" E).");
// This is the ordinal sign U+00BA, used after wind directions and temperatures, while the closing
// uses the degree sign U+00B0. They look alike on screen, but swapping them would fail the
// comparison.
const QString kOrdinal = QString(QChar(0x00BA));

// The function may touch no fields but those of its own switch, since one test runs the whole
// table on a single perimeter. The text carries its own trailing separator.
struct Clause {
  std::function<void(P&)> on;
  QString text;
};

// Keep the entries in the order of the sentence. The weather clause comes last and ends in a
// space, where the others end in a comma and a space, so the closing follows directly. Codes turn
// into words or units: direction 7 is 7 * 45 = 315 degrees, and 50 knots are about 57.54 mph.
std::vector<Clause> Clauses() {
  return {
      {[](P& p) { p.WarningTornado = true; }, "tornado warnings, "},
      {[](P& p) { p.WarningSevere = true; }, "severe thunderstorm warnings, "},
      {[](P& p) { p.WarningFlashFlood = true; }, "flash flood warnings, "},
      {[](P& p) { p.WatchTornado = true; }, "tornado watches, "},
      {[](P& p) { p.WatchSevere = true; }, "severe thunderstorm watches, "},
      {[](P& p) { p.WatchFlashFlood = true; }, "flash flood watches, "},
      {[](P& p) { p.SADbz = true, p.SADbzValue = 50; }, "storm intensities over 50 dBZ, "},
      {[](P& p) { p.SATVS = true; }, "tornado vortex signatures, "},
      {[](P& p) { p.SAMeso = true; }, "mesocyclones, "},
      {[](P& p) { p.SAPOH = true, p.SAPOHValue = 70; }, "possibility of hail over 70%, "},
      {[](P& p) { p.SAHailSize = true, p.SAHailSizeValue = 1.75; }, "hail size 1.75\" or higher, "},
      {[](P& p) { p.SAVIL = true, p.SAVILValue = 45; }, "vertically integrated liquid values over 45, "},
      {[](P& p) { p.SACellTops = true, p.SACellTopsValue = 40; }, "cell tops over 40Kft, "},
      {[](P& p) { p.MDTornadoWatch = true; }, "tornado watch MDs, "},
      {[](P& p) { p.MDSevereWatch = true; }, "severe thunderstorm watch MDs, "},
      {[](P& p) { p.MDSeverePotential = true; }, "severe potential MDs, "},
      {[](P& p) { p.MDHeavyRain = true; }, "heavy rain MDs, "},
      {[](P& p) { p.MDHeavySnow = true; }, "heavy snow MDs, "},
      {[](P& p) { p.MDFreezingRain = true; }, "freezing rain MDs, "},
      {[](P& p) { p.MDMixedPrecip = true; }, "mixed precip MDs, "},
      {[](P& p) { p.OutlookHigh = true; }, "high risk outlooks, "},
      {[](P& p) { p.OutlookModerate = true; }, "moderate risk outlooks, "},
      {[](P& p) { p.OutlookSlight = true; }, "slight risk outlooks, "},
      {[](P& p) { p.OutlookGeneral = true; }, "general thunderstorm outlooks, "},
      {[](P& p) { p.ObsSky = true, p.ObsSkyValue = 3; }, "broken clouds, "},
      {[](P& p) { p.ObsWindSpeed = true, p.ObsWindSpeedValue = 50; }, "wind speeds in excess of 57.53897 mph (50 knots), "},
      {[](P& p) { p.ObsWindDirection = true, p.ObsWindDirectionValue = 7; }, "wind directions from 315" + kOrdinal + ", "},
      {[](P& p) { p.ObsTemp = true, p.ObsTempValue = 95; }, "temperatures greater than 95" + kOrdinal + "F, "},
      {[](P& p) { p.ObsDew = true, p.ObsDewValue = 70; }, "dewpoints greater than 70" + kOrdinal + "F, "},
      {[](P& p) { p.ObsPressure = true, p.ObsPressureValue = 990.5; }, "pressures lower than 990.5mb, "},
      {[](P& p) { p.ObsWeather = true, p.ObsWeatherValue = 95; }, "Thunderstorm weather observations "},
  };
}

TEST(PerimeterDescriptionTest, NoSwitchGoesStraightToTheClosing) {
  EXPECT_EQ(SAPConfigForm::GetDescription(P{}), "Alert me to " + kClosing);
}

TEST(PerimeterDescriptionTest, EachSwitchAddsItsClause) {
  for (const Clause& clause : Clauses()) {
    // A new perimeter for each entry keeps earlier switches out of the sentence.
    P p;
    clause.on(p);
    EXPECT_EQ(SAPConfigForm::GetDescription(p), "Alert me to " + clause.text + kClosing);
  }
}

// Here one perimeter collects the switches, and the expected text grows in step with it.
TEST(PerimeterDescriptionTest, AllSwitchesComeInTheFixedOrder) {
  P p;
  QString expected = "Alert me to ";
  for (const Clause& clause : Clauses()) {
    clause.on(p);
    expected += clause.text;
  }
  p.Range = 25;
  p.Latitude = 35.5;
  p.Longitude = -97.25;
  // The sign turns into a letter and the fraction into minutes: 35.5 gives 30 minutes north, and
  // -97.25 gives 15 minutes west, from 0.25 * 60.
  expected += QString::fromUtf8("within 25 miles of my location (35\u00B0 30' 0\" N, 97\u00B0 15' 0\" W).");
  EXPECT_EQ(SAPConfigForm::GetDescription(p), expected);
}

// An unknown code yields an empty word, but the spaces around it stay, hence the double space
// before "clouds". Code 100 still has a name, "Other", while -1 has none.
TEST(PerimeterDescriptionTest, UnknownSkyAndWeatherLeaveTheirWordOut) {
  P p;
  p.ObsSky = true;
  p.ObsSkyValue = 9;
  p.ObsWeather = true;
  p.ObsWeatherValue = 42;
  EXPECT_EQ(SAPConfigForm::GetDescription(p), "Alert me to  clouds,  weather observations " + kClosing);
  EXPECT_EQ(SAPConfigForm::SkyCoverName(0), "no");
  EXPECT_EQ(SAPConfigForm::SkyCoverName(5), "not reported");
  EXPECT_EQ(SAPConfigForm::WeatherName(100), "Other");
  EXPECT_EQ(SAPConfigForm::WeatherName(-1), "");
}

TEST(PerimeterDescriptionTest, NumbersFollowTheUsersDecimalSign) {
  // The guard must stand before the call, because the sentence takes its decimal sign from the
  // locale in force. The whole number 50 reads the same either way.
  LocaleGuard german(QLocale(QLocale::German, QLocale::Germany));
  P p;
  p.SAHailSize = true;
  p.SAHailSizeValue = 1.5;
  p.ObsWindSpeed = true;
  p.ObsWindSpeedValue = 50;
  p.ObsPressure = true;
  p.ObsPressureValue = 1000.25;
  EXPECT_EQ(SAPConfigForm::GetDescription(p),
            "Alert me to hail size 1,5\" or higher, wind speeds in excess of 57,53897 mph (50 knots), pressures lower "
            "than 1000,25mb, " +
                kClosing);
}

}  // namespace
}  // namespace NBRClient
