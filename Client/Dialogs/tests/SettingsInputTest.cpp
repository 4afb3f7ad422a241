// What the user types, read strictly in the user's regional format.
#include "SettingsInput.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "Error.h"
#include "Prompt.h"
#include "TestSupport.h"

namespace NBRClient {
namespace {

using Testing::LocaleGuard;

// Checks how typed text becomes numbers under a regional format, and how numbers and file filters
// become text. Tests that depend on separators hold a LocaleGuard for their whole body, so the
// machine's own format does not decide the result. ErrorOf runs a conversion and turns a thrown
// Platform::Error into its number, or 0 when nothing is thrown, so good and bad input can share
// one table.
int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Platform::Error& e) {
    return e.Number();
  }
  return 0;
}

TEST(SettingsInputTest, ReadsWholeTextsAsNumbersOnly) {
  LocaleGuard english(QLocale(QLocale::English, QLocale::UnitedStates));
  struct Case {
    const char* text;
    std::optional<double> number;
  } cases[] = {{"12", 12},       {" 12.5 ", 12.5}, {"-3", -3},         {"4,800", 4800},         {"", std::nullopt},
               {"  ", std::nullopt}, {"abc", std::nullopt}, {"12abc", std::nullopt}, {"1 2", std::nullopt},
               {"0x10", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e400", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(SettingsInput::ReadNumber(c.text), c.number) << c.text;
}

TEST(SettingsInputTest, FollowsTheRegionalFormat) {
  LocaleGuard german(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(SettingsInput::ReadNumber("12,5"), 12.5);
  EXPECT_EQ(SettingsInput::ReadNumber("4.800"), 4800);
  // 13,5 lies halfway between 13 and 14 and goes to the even one, 14.
  EXPECT_EQ(SettingsInput::ToInteger("13,5", "Field"), 14);
  EXPECT_EQ(SettingsInput::FromNumber(57.53897), "57,53897");
  EXPECT_EQ(SettingsInput::FromDegrees(-97.0706049822064), "-97,0706");
}

// The range is checked on the rounded value: 32767.5 rounds to the even 32768, which no longer
// fits in sixteen bits, so it gives error 6. Text that is no number gives 13.
TEST(SettingsInputTest, RoundsHalfToEvenIntoSixteenBits) {
  LocaleGuard english(QLocale(QLocale::English, QLocale::UnitedStates));
  struct Case {
    const char* text;
    int value;  // or the error number
    int error;
  } cases[] = {{"12.5", 12, 0},    {"13.5", 14, 0},    {"-2.5", -2, 0},    {"32767", 32767, 0}, {"-32768", -32768, 0},
               {"32767.5", 0, 6}, {"32768", 0, 6},    {"-32769", 0, 6},   {"abc", 0, 13},      {"", 0, 13}};
  for (const Case& c : cases) {
    std::int16_t value = 0;
    EXPECT_EQ(ErrorOf([&] { value = SettingsInput::ToInteger(c.text, "Range"); }), c.error) << c.text;
    if (!c.error) {
      EXPECT_EQ(value, c.value) << c.text;
    }
    // TryInteger must reject exactly what ToInteger throws on, with an empty optional in place of
    // the error.
    EXPECT_EQ(SettingsInput::TryInteger(c.text).has_value(), c.error == 0) << c.text;
  }
  EXPECT_EQ(SettingsInput::ToLong("70000", "Port"), 70000);
  // One more than the largest signed 32-bit value, 2147483647.
  EXPECT_EQ(ErrorOf([] { SettingsInput::ToLong("2147483648", "Port"); }), 6);
}

TEST(SettingsInputTest, NamesTheFieldInTheError) {
  try {
    SettingsInput::ToLong("x1", "DLE Server Port");
    FAIL();
  } catch (const Platform::Error& e) {
    EXPECT_EQ(e.Description(), "DLE Server Port: \"x1\" is not a number");
  }
}

TEST(SettingsInputTest, TurnsCommonDialogFiltersIntoTheToolkitsForm) {
  EXPECT_EQ(FileDialogFilter("Map Project (*.ttkgp)|*.ttkgp|All Files (*.*)|*.*"),
            "Map Project (*.ttkgp);;All Files (*)");
  // A caption without a pattern gets the patterns added in brackets, with a space for each
  // semicolon.
  EXPECT_EQ(FileDialogFilter("Pictures|*.png;*.jpg"), "Pictures (*.png *.jpg)");
  EXPECT_EQ(FileDialogFilter("WAV Sound (*.wav)|*.wav|All Files (*.*)|*.*"), "WAV Sound (*.wav);;All Files (*)");
  EXPECT_EQ(FileDialogFilter(""), "");
}

}  // namespace
}  // namespace NBRClient
