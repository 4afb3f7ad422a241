/*
 * Checks the texts and numbers the client shows: units, compass names, coordinates, times,
 * colours, tokens and the text form of a font. Most tests are tables of calls with their expected
 * results, with rows chosen at rounding points, range ends and special values. The fixture fixes
 * what the results depend on, namely the time, the UTC offset, the settings store and the error
 * log. Tests may change the offset or a setting halfway, and the next call is expected to follow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "ErrorController.h"
#include "Font.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "Util.h"

namespace NBRClient {
namespace {

using Testing::ReadAll;

class FormatTest : public Testing::TempFolderTest {
 protected:
  // The context is given the address of clock_, a member of the fixture, so it must not be used
  // once the test object is gone. An offset of -5 makes local time five hours behind UTC.
  void SetUp() override {
    TempFolderTest::SetUp();
    ClientContext::Instance().errorController = std::make_shared<ErrorController>(folder_, clock_);
    ClientContext::Instance().clock = &clock_;
    ClientContext::Instance().configurationManager = configuration_;
    configuration_->AppConfig->LocalTime = -5;
    store_ = std::make_shared<Platform::MemorySettingsStore>();
    Platform::SetDefaultSettingsStore(store_);
  }
  // The default settings store belongs to the whole process; an empty one takes its place so that
  // a unit chosen here does not reach the next test.
  void TearDown() override {
    Platform::SetDefaultSettingsStore(std::make_shared<Platform::MemorySettingsStore>());
    TempFolderTest::TearDown();
  }
  Platform::FixedClock clock_{Platform::MakeDate(2006, 5, 3, 23, 5, 30)};
  std::shared_ptr<NBRConfig::ConfigurationManager> configuration_ =
      std::make_shared<NBRConfig::ConfigurationManager>();
  std::shared_ptr<Platform::MemorySettingsStore> store_;
};

struct TextCase {
  std::string got;
  std::string expected;
};

// The calls have run by the time the table arrives, so a wrong row does not keep the others from
// being checked. The row number is needed because the two texts do not tell which call they came
// from.
void ExpectAll(const std::vector<TextCase>& table) {
  for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].got, table[i].expected) << "row " << i;
}

TEST_F(FormatTest, ValueTexts) {
  // Halves round to the even number: 12.5 gives 12 and 13.5 gives 14. Feet come in thousands, so
  // 42.5 prints as 42,500. Zero is a real wind speed and prints, but for feet and pressure it
  // counts as no value and gives an empty text, as negatives do. Negative inches mean "less than".
  // A direction of 400 loses its name but keeps its number, which is padded to three places. The
  // degree sign here is U+00BA, while coordinates use the similar-looking U+00B0.
  ExpectAll({
      {Util::FormatMiles(12.5), "12 mi"},
      {Util::FormatMiles(13.5), "14 mi"},
      {Util::FormatMiles(0.4), "0 mi"},
      {Util::FormatInches(-0.25), "< 0.25 in"},
      {Util::FormatInches(1.75), "1.75 in"},
      {Util::FormatFeet(42.5), "42,500 ft"},
      {Util::FormatFeet(1234.5678), "1,234,568 ft"},
      {Util::FormatFeet(0), ""},
      {Util::FormatFeet(-3), ""},
      {Util::FormatPressure(1013.2), "1013.2 MB"},
      {Util::FormatPressure(-1), ""},
      {Util::FormatPressure(0), ""},
      {Util::FormatKnots(15), "15 KTS"},
      {Util::FormatKnots(0), "0 KTS"},
      {Util::FormatKnots(-1), ""},
      {Util::FormatMph(35), "35 MPH"},
      {Util::FormatMph(-1), ""},
      {Util::FormatMsAsKnots(10), "19.4kts"},
      {Util::FormatMsAsKnots(1), "1.9kts"},
      {Util::FormatMsAsKnots(0), "0kts"},
      {Util::FormatMsAsKnots(-1), "-1.9kts"},
      {Util::FormatTemperature(63), "63\u00BAF"},
      {Util::FormatTemperature(-4), "-4\u00BAF"},
      {Util::FormatDirection(5), "N -   5\u00BA"},
      {Util::FormatDirection(45), "NE -  45\u00BA"},
      {Util::FormatDirection(270), "W - 270\u00BA"},
      {Util::FormatDirection(-1), ""},
      {Util::FormatDirection(400), " - 400\u00BA"},
  });
}

TEST_F(FormatTest, PressureInInchesWhenChosen) {
  // "1" selects inches and "2" millibars, which is also what ValueTexts gets with nothing stored.
  // The setting is read at each call, as the second Set takes effect at once.
  store_->Set("Nimbrel 2.5", "StormTracking", "STObsPresUnit", "1");
  EXPECT_EQ(Util::FormatPressure(1013.2), "29.92\"");
  EXPECT_EQ(Util::FormatPressure(-1), "");
  store_->Set("Nimbrel 2.5", "StormTracking", "STObsPresUnit", "2");
  EXPECT_EQ(Util::FormatPressure(1013.2), "1013.2 MB");
}

TEST_F(FormatTest, CompassSectors) {
  struct Case {
    std::int16_t degrees;
    const char* name;
    const char* abbreviation;
  };
  // Eight sectors of 45 degrees, each centred on its direction, so the borders lie at 22.5, 67.5
  // and so on; each pair of rows holds the whole degrees on either side of one. North spans the
  // wrap, from 338 through 360 and from 0 to 22. Outside 0 to 360 there is no name.
  const Case table[] = {{0, "North", "N"},       {22, "North", "N"},        {23, "Northeast", "NE"},
                        {67, "Northeast", "NE"}, {68, "East", "E"},         {112, "East", "E"},
                        {113, "Southeast", "SE"}, {157, "Southeast", "SE"}, {158, "South", "S"},
                        {202, "South", "S"},     {203, "Southwest", "SW"},  {247, "Southwest", "SW"},
                        {248, "West", "W"},      {292, "West", "W"},        {293, "Northwest", "NW"},
                        {337, "Northwest", "NW"}, {338, "North", "N"},      {360, "North", "N"},
                        {361, "", ""},           {-1, "", ""}};
  for (const Case& c : table) {
    EXPECT_EQ(Util::GetDirectionName(c.degrees), c.name) << c.degrees;
    EXPECT_EQ(Util::GetDirectionAbbrev(c.degrees), c.abbreviation) << c.degrees;
  }
}

TEST_F(FormatTest, LatitudeAndLongitudeInDegreesMinutesSeconds) {
  // The fraction is split twice by 60: 0.5042 degrees are 30.252 minutes, and 0.252 minutes are
  // 15.12 seconds, shown as 15. The sign goes into the letter only, which is why -0.5 still reads
  // as 0 degrees, S.
  ExpectAll({
      {Util::FormatLatitude(35.5042), "35\u00B0 30' 15\" N"},
      {Util::FormatLongitude(-97.25), "97\u00B0 15' 0\" W"},
      {Util::FormatLatitude(35), "35\u00B0 0' 0\" N"},
      {Util::FormatLatitude(-0.5), "0\u00B0 30' 0\" S"},
      {Util::FormatLongitude(0), "0\u00B0 0' 0\" E"},
      // Seconds that round up carry over instead of showing 60.
      {Util::FormatLatitude(35.99999), "36\u00B0 0' 0\" N"},
      {Util::FormatLongitude(-97.016666), "97\u00B0 1' 0\" W"},
      {Util::FormatLatitude(NAN), "---"},
      {Util::FormatLongitude(INFINITY), "---"},
  });
}

TEST_F(FormatTest, UnitConversions) {
  EXPECT_FLOAT_EQ(Util::KnotsToMph(10), 11.5077945f);
  EXPECT_FLOAT_EQ(Util::MphToKnots(115), 99.93227f);
  // The result arrives already rounded to two decimals; the exact conversion lies slightly below
  // 29.92.
  EXPECT_DOUBLE_EQ(Util::MillibarsToInches(1013.2), 29.92);
  EXPECT_DOUBLE_EQ(Util::MillibarsToInches(NAN), 0);
  EXPECT_EQ(Util::GetMax(1, 2), 2);
  EXPECT_EQ(Util::GetMax(3, 2), 3);
  // The figures fit a temperature and a dew point in Celsius: at 20 and 10 the vapour pressures
  // are about 23.4 and 12.3 hPa, a ratio of 53 percent. Read as Fahrenheit, 63 and 45 would give
  // about 52, not 42.
  EXPECT_EQ(Util::GetRelativeHumidity(63, 45), 42);
  EXPECT_EQ(Util::GetRelativeHumidity(20, 10), 53);
  EXPECT_EQ(Util::GetRelativeHumidity(50, 50), 100);
}

TEST_F(FormatTest, LocalTimes) {
  const Platform::Date utc = Platform::MakeDate(2006, 5, 3, 23, 5, 0);
  EXPECT_EQ(Util::ToLocalTime(utc), Platform::MakeDate(2006, 5, 3, 18, 5, 0));
  EXPECT_EQ(Util::ToUTC(Platform::MakeDate(2006, 5, 3, 18, 5, 0)), utc);
  EXPECT_EQ(Util::FormatLocalTime(utc), "6:05 PM");
  EXPECT_EQ(Util::FormatLocalDateTime(utc), "5/3 6:05 PM");
  // 03:30 UTC less five hours falls on the evening before, so day, month and year all change.
  EXPECT_EQ(Util::FormatLocalDateTime(Platform::MakeDate(2006, 1, 1, 3, 30)), "12/31 10:30 PM");
  ExpectAll({
      {Util::FormatTime(Platform::MakeDate(2006, 5, 3, 0, 0)), "12:00 AM"},
      {Util::FormatTime(Platform::MakeDate(2006, 5, 3, 12, 9)), "12:09 PM"},
      {Util::FormatTime(Platform::MakeDate(2006, 5, 3, 9, 59)), "9:59 AM"},
  });
  // Beyond the dates a date value can hold: the zero date.
  EXPECT_EQ(Util::ToUTC(2958465.9), 0);
  // Here the offset is subtracted, which leads below the earliest date; the line above adds it and
  // passes the latest.
  EXPECT_EQ(Util::ToLocalTime(-657434.0), 0);
  configuration_->AppConfig->LocalTime = 2;
  EXPECT_EQ(Util::FormatLocalTime(utc), "1:05 AM");
}

TEST_F(FormatTest, TimePast) {
  // Now is 23:05:30 UTC.
  struct Case {
    Platform::Date utc;
    const char* text;
  };
  // Minutes are counted by the clock's minute changes, not by elapsed seconds: 23:04:59 is 31
  // seconds back but one minute change away, and 22:06:00 is 59 changes away although 59.5 minutes
  // have passed. From 60 on, the local clock time is shown: 22:05:59 UTC is 5:05 PM.
  const Case table[] = {
      {Platform::MakeDate(2006, 5, 3, 23, 5, 0), "0 minutes ago"},
      {Platform::MakeDate(2006, 5, 3, 23, 4, 59), "1 minutes ago"},
      {Platform::MakeDate(2006, 5, 3, 22, 6, 0), "59 minutes ago"},
      {Platform::MakeDate(2006, 5, 3, 22, 5, 59), "5:05 PM"},
      {Platform::MakeDate(2006, 5, 4, 1, 0, 0), "0 minutes ago"},  // in the future
  };
  for (const Case& c : table) EXPECT_EQ(Util::FormatTimePast(c.utc), c.text);
  EXPECT_EQ(ReadAll(folder_ / "error.log"), "");

  // NaN is no usable date; the caller gets an empty text and the log gets the error.
  EXPECT_EQ(Util::FormatTimePast(NAN), "");
  EXPECT_NE(ReadAll(folder_ / "error.log").find(" *** Util:FormatTimePast: error [13]: "), std::string::npos);
}

TEST_F(FormatTest, ColourChannelsAndLightness) {
  const std::int32_t orange = 0x0080FF;  // red 255, green 128, blue 0
  EXPECT_EQ(Util::GetRed(orange), 255);
  EXPECT_EQ(Util::GetGreen(orange), 128);
  EXPECT_EQ(Util::GetBlue(orange), 0);
  // Only the low three bytes count as colour, so the set top bit disappears and 5 remains.
  EXPECT_EQ(Util::ColorToRGB(static_cast<std::int32_t>(0x80000005u)), 5);
  EXPECT_EQ(Util::Max(1, 1), 1);
  EXPECT_EQ(Util::Min(-1, 2), -1);
  EXPECT_DOUBLE_EQ(Util::GetColorLightness(0xFFFFFF), 1);
  EXPECT_DOUBLE_EQ(Util::GetColorLightness(0x0000FF), 0.5);

  // The start values are ones the call should not produce for this grey, so an output left
  // unwritten shows. Hue is meant to be left alone, since a grey has none.
  double h = 0.7, s = -1, l = -1;
  Util::RGBToHSL(0x808080, h, s, l);
  EXPECT_EQ(h, 0.7);  // a grey leaves the hue as it was
  EXPECT_EQ(s, 0);
  EXPECT_NEAR(l, 128.0 / 255, 1e-12);

  // HSL and back for colours in every sextant of the hue circle.
  for (const std::int32_t c : {0x0000FF, 0x00FF00, 0xFF0000, 0x0080FF, 0xFF8000, 0x8000FF, 0x336699, 0x99CC33}) {
    Util::RGBToHSL(c, h, s, l);
    double r = 0, g = 0, b = 0;
    Util::HSLToRGB(h, s, l, r, g, b);
    EXPECT_NEAR(r * 255, Util::GetRed(c), 1e-9) << std::hex << c;
    EXPECT_NEAR(g * 255, Util::GetGreen(c), 1e-9) << std::hex << c;
    EXPECT_NEAR(b * 255, Util::GetBlue(c), 1e-9) << std::hex << c;
  }
  // Hue runs from 0 to 1 and wraps: -0.9 becomes 0.1, which lies in the first sixth, where the
  // channel rises as 6 * 0.1 = 0.6.
  EXPECT_DOUBLE_EQ(Util::HueToRGB(0, 1, -0.9), 0.6);
}

TEST_F(FormatTest, DarkenColor) {
  struct Case {
    std::int32_t color;
    double amount;
    std::int32_t expected;
  };
  // The amount is subtracted from the lightness, not multiplied: pure red has lightness 0.5, less
  // 0.25 leaves 0.25, and its red channel becomes 127.5. White goes from 1 to 0.75, that is
  // 191.25, stored as 191.
  const Case table[] = {
      {0xFFFFFF, 0.25, 0xBFBFBF},  // 191 each
      {0x000000, 0.5, 0x000000},
      {0x0000FF, 0.25, 0x000080},  // red at lightness 0.25: 127.5 rounds to even 128
      {0x0000FF, 2, 0x000000},     // never below black
      {static_cast<std::int32_t>(0x80FFFFFFu), 0.25, 0xBFBFBF},  // the high byte is dropped
  };
  for (const Case& c : table) EXPECT_EQ(Util::DarkenColor(c.color, c.amount), c.expected) << std::hex << c.color;
}

// GetColorLevel accepts any element type with these two member names, held directly or through a
// pointer.
struct Level {
  std::int16_t Value;
  std::int32_t Color;
};

TEST_F(FormatTest, ColourLevels) {
  const std::vector<Level> rising{{0, 1}, {10, 2}, {20, 3}};
  EXPECT_EQ(Util::GetColorLevel(rising, 15), 2);
  EXPECT_EQ(Util::GetColorLevel(rising, 25), 3);
  EXPECT_EQ(Util::GetColorLevel(rising, 10), 2);
  EXPECT_EQ(Util::GetColorLevel(rising, -5), 0);
  // With the levels out of order, the last entry in the list that does not exceed the value wins:
  // 20 and 0 both fit 25, and the later one gives colour 1. Callers therefore need their levels in
  // rising order.
  const std::vector<std::shared_ptr<Level>> unordered{std::make_shared<Level>(Level{20, 3}),
                                                      std::make_shared<Level>(Level{0, 1})};
  EXPECT_EQ(Util::GetColorLevel(unordered, 25), 1);
}

TEST_F(FormatTest, LastToken) {
  // A token exists only behind a delimiter: a text without one gives an empty result, not the
  // whole text.
  ExpectAll({
      {Util::GetLastToken("a;b;c", ";"), "c"},
      {Util::GetLastToken("abc", ";"), ""},
      {Util::GetLastToken("a;", ";"), ""},
      {Util::GetLastToken("", ";"), ""},
      {Util::GetLastToken("x, y", ", "), "y"},
      {Util::GetLastToken("a;b", ""), ""},
  });
}

TEST_F(FormatTest, FontTextForm) {
  Font font;
  EXPECT_EQ(font.ToString(), "Arial;10;False;False;False");

  font.Italics = true;
  font.Underline = true;
  // Fields are taken from left to right, and those missing at the end keep their values, so the
  // two flags set above stay True.
  font.LoadFont("Tahoma;8;True");
  EXPECT_EQ(font.ToString(), "Tahoma;8;True;True;True");

  // The name has already been taken over when the size fails, so the font ends up half changed:
  // new name, old size and flags.
  font.LoadFont("Verdana;big;False;False;False");  // stops at the size
  EXPECT_EQ(font.ToString(), "Verdana;8;True;True;True");

  // Flags may also be given as 0 or 1 and in lower case; ToString writes them back as True or
  // False.
  font.LoadFont("Courier New;12;0;1;false");
  EXPECT_EQ(font.ToString(), "Courier New;12;False;True;False");

  Font copy;
  copy.LoadFont(font.ToString());
  EXPECT_EQ(copy.ToString(), font.ToString());
}

}  // namespace
}  // namespace NBRClient
