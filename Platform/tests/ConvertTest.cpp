/*
 * Checks the conversions between text and numbers, booleans and dates, mostly through tables of
 * inputs with the value or error each must give. The fixture switches the C library to the
 * environment's locale before each test and back to "C" after it, yet the expected texts are the
 * same everywhere: a point for decimals and US English dates. Errors are compared by number
 * through ErrorOf, with TypeMismatch for text that cannot be read and Overflow for a number
 * outside the target's range.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "Convert.h"
#include "Error.h"
#include "ErrorOf.h"

using namespace Platform;

namespace {

// Whatever locale the test runs under (the test script runs it under German and Turkish
// as well), switch the C library to it so that a locale-dependent conversion would show.
class ConvertTest : public ::testing::Test {
 protected:
  // The empty name makes the C library take the locale from the environment. The setting belongs
  // to the whole process, so TearDown has to undo it for tests that follow.
  void SetUp() override { std::setlocale(LC_ALL, ""); }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(ConvertTest, WholeNumbersRoundHalfToEvenAndMustFit) {
  // A nonzero error16 means the call must throw that number, and expected16 is then ignored.
  // Rounding comes before the range check: 32767.5 is a tie that goes to the even 32768, one past
  // the 16-bit limit, so it overflows.
  struct Case { const char* text; int expected16; int error16; };
  const Case cases[] = {
      {"12.5", 12, 0}, {"13.5", 14, 0}, {"-12.5", -12, 0}, {"0.5", 0, 0}, {"1.5", 2, 0},
      {"2.4999", 2, 0}, {" 7 ", 7, 0}, {"1,234", 1234, 0}, {"32767", 32767, 0}, {"-32768", -32768, 0},
      {"40000", 0, Overflow}, {"32767.5", 0, Overflow}, {"", 0, TypeMismatch}, {"abc", 0, TypeMismatch},
      {"1.2.3", 0, TypeMismatch}, {"12,5", 0, TypeMismatch}, {"1e3", 1000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.error16) {
      EXPECT_EQ(ErrorOf([&] { ToInteger(c.text); }), c.error16);
    } else {
      EXPECT_EQ(ToInteger(c.text), c.expected16);
    }
  }
  // The same text overflows in ToInteger above; ToLong has the 32-bit range, whose last value is
  // 2147483647.
  EXPECT_EQ(ToLong("40000"), 40000);
  EXPECT_EQ(ToLong("2147483647"), 2147483647);
  EXPECT_EQ(ErrorOf([] { ToLong("2147483648"); }), Overflow);
  EXPECT_EQ(ErrorOf([] { ToLong(""); }), TypeMismatch);
  EXPECT_EQ(ToInteger(13.5), 14);
}

TEST_F(ConvertTest, BooleansAcceptWordsInAnyCaseAndNumbers) {
  struct Case { const char* text; bool value; };
  // Any number other than zero counts as true, fractions and negatives included, so 2.5 is true
  // and 0.0 is false.
  const Case cases[] = {{"True", true}, {"TRUE", true}, {"true", true}, {"False", false}, {"fAlSe", false},
                        {"0", false}, {"1", true}, {"-1", true}, {"2.5", true}, {"0.0", false}};
  for (const auto& c : cases) EXPECT_EQ(ToBoolean(c.text), c.value) << c.text;
  EXPECT_EQ(ErrorOf([] { ToBoolean("yes"); }), TypeMismatch);
  EXPECT_EQ(ErrorOf([] { ToBoolean(""); }), TypeMismatch);
  EXPECT_EQ(FromBoolean(true), "True");
  EXPECT_EQ(FromBoolean(false), "False");
}

TEST_F(ConvertTest, DoublesUseThePointAndFifteenDigits) {
  struct Case { double value; const char* text; };
  // Fifteen significant digits decide the form of large values: 123456789012345 just fits and is
  // written out, while 1e15 would need sixteen and turns to E+15. Negative zero loses its sign.
  const Case cases[] = {
      {0.0, "0"}, {-0.0, "0"}, {1.5, "1.5"}, {-97.25, "-97.25"}, {0.1, "0.1"}, {1.0 / 3.0, "0.333333333333333"},
      {123456789012345.0, "123456789012345"}, {1e15, "1E+15"}, {1.5e20, "1.5E+20"}, {0.0001, "0.0001"},
      {0.00001, "0.00001"}, {1.5e-6, "1.5E-06"}, {35.123456, "35.123456"}, {100.0, "100"},
  };
  for (const auto& c : cases) EXPECT_EQ(FromDouble(c.value), c.text) << c.text;
  EXPECT_DOUBLE_EQ(ToDouble("35.5"), 35.5);
  EXPECT_DOUBLE_EQ(ToDouble("-97.125"), -97.125);
  EXPECT_DOUBLE_EQ(ToDouble("1.5E-06"), 1.5e-6);
  EXPECT_EQ(ErrorOf([] { ToDouble("35,5x"); }), TypeMismatch);
  // Widened to double, 0.1f is about 0.10000000149, so fifteen digits would show the noise. A
  // single is therefore written with at most seven: 3.14159265f gives 3.141593.
  EXPECT_EQ(FromSingle(0.1f), "0.1");
  EXPECT_EQ(FromSingle(3.14159265f), "3.141593");
  EXPECT_FLOAT_EQ(ToSingle("2.25"), 2.25f);
  EXPECT_TRUE(IsNumeric("-1"));
  EXPECT_FALSE(IsNumeric("N/A"));
  // Text written by one machine reads back identically.
  for (double v : {1.0 / 7.0, -123.456, 6.02e23, 2.5e-10}) EXPECT_EQ(FromDouble(ToDouble(FromDouble(v))), FromDouble(v));
}

// A "," groups thousands only in groups of three; anywhere else it is another region's
// decimal sign, and reading it as a group would make 35,4676 degrees 354676.
TEST_F(ConvertTest, GroupSeparatorsOnlyWhereTheyBelong) {
  struct Case { const char* text; double value; };
  const Case numbers[] = {{"1,234", 1234},           {"12,345,678.5", 12345678.5}, {"-1,234.25", -1234.25},
                          {"+999,999", 999999},      {"0,001", 1},                 {" 1,234 ", 1234},
                          {"1,234e2", 123400}};
  for (const auto& c : numbers) {
    EXPECT_TRUE(IsNumeric(c.text)) << c.text;
    EXPECT_DOUBLE_EQ(ToDouble(c.text), c.value) << c.text;
  }
  // Each breaks the grouping in its own way: 1234,567 has four digits before the first comma,
  // 1,23,456 a middle group of two, and 1,234.5,6 a comma after the point.
  for (const char* text : {"35,4676", "12,5", "-97,5", "1,2345", "1234,567", "1,23,456", "1,234,56", "1,", ",5",
                           "1,,234", "1,234.5,6", "-,123"}) {
    EXPECT_FALSE(IsNumeric(text)) << text;
    EXPECT_EQ(ErrorOf([&] { ToDouble(text); }), TypeMismatch) << text;
  }
}

TEST_F(ConvertTest, RoundingHalfToEvenAtDecimals) {
  EXPECT_EQ(RoundHalfEven(12.5), 12);
  EXPECT_EQ(RoundHalfEven(13.5), 14);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  // In binary 2.675 is stored slightly below the tie, so rounding the stored value would give
  // 2.67. The tie is judged on the decimal digits instead and goes to the even 2.68, as 2.665 goes
  // to 2.66.
  EXPECT_DOUBLE_EQ(RoundHalfEven(2.675, 2), 2.68);
  EXPECT_DOUBLE_EQ(RoundHalfEven(2.665, 2), 2.66);
  EXPECT_DOUBLE_EQ(RoundHalfEven(1.25, 1), 1.2);
}

TEST_F(ConvertTest, DatesReadAndWriteAsUSEnglish) {
  struct Case { Date value; const char* text; };
  const Case cases[] = {
      {MakeDate(2026, 12, 14, 8, 5, 9), "12/14/2026 8:05:09 AM"},
      {MakeDate(2026, 6, 1, 12, 0, 0), "6/1/2026 12:00:00 PM"},
      {MakeDate(2026, 6, 1, 0, 30, 0), "6/1/2026 12:30:00 AM"},
      {MakeDate(2026, 6, 1, 23, 59, 59), "6/1/2026 11:59:59 PM"},
      {MakeDate(2000, 1, 1), "1/1/2000"},
      {MakeDate(1899, 12, 30, 15, 4, 5), "3:04:05 PM"},
      {0.0, "12:00:00 AM"},
  };
  for (const auto& c : cases) {
    // Midnight drops the time and day zero, 12/30/1899, drops the date. The value 0.0 is both, and
    // is written as a time so that the text is not empty.
    EXPECT_EQ(FromDate(c.value), c.text);
    EXPECT_DOUBLE_EQ(ToDate(c.text), c.value) << c.text;
  }
  // The Z causes no shift to local time: the clock reading is taken as it stands.
  EXPECT_DOUBLE_EQ(ToDate("2026-12-14T08:05:09Z"), MakeDate(2026, 12, 14, 8, 5, 9));
  EXPECT_DOUBLE_EQ(ToDate("2026-12-14"), MakeDate(2026, 12, 14));
  EXPECT_DOUBLE_EQ(ToDate("14:30"), MakeDate(1899, 12, 30, 14, 30, 0));
  EXPECT_DOUBLE_EQ(ToDate("12/14/26 1:00 pm"), MakeDate(2026, 12, 14, 13, 0, 0));
  // Dates out of range are refused, not rolled over as MakeDate does with month 13, and 13/1/2026
  // is not retried as day before month.
  for (const char* bad : {"", "2/30/2026", "13/1/2026", "yesterday", "25:00", "1/1/2026 13:00 PM"})
    EXPECT_EQ(ErrorOf([&] { ToDate(bad); }), TypeMismatch) << bad;
  EXPECT_TRUE(IsDate("5/4/2026 3:00:00 PM"));
  EXPECT_FALSE(IsDate("N/A"));
}

}  // namespace
