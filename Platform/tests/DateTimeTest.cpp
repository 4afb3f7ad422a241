/*
 * Checks dates held as a double: whole days since 12/30/1899, with the time of day as the
 * fraction. MakeDate builds the values that the other calls are compared with, so its own known
 * serials are tested first. The rest covers counting and adding units, conversion between UTC and
 * local time under a zone set for that test, and a clock that can be set by hand.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "DateTime.h"

using namespace Platform;

TEST(DateTimeTest, KnownSerials) {
  EXPECT_DOUBLE_EQ(MakeDate(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(MakeDate(1900, 1, 1), 2.0);
  EXPECT_DOUBLE_EQ(MakeDate(2000, 1, 1), 36526.0);
  EXPECT_DOUBLE_EQ(MakeDate(1970, 1, 1), 25569.0);
  EXPECT_DOUBLE_EQ(MakeDate(2000, 1, 1, 12), 36526.5);
  EXPECT_DOUBLE_EQ(MakeDate(2026, 13, 1), MakeDate(2027, 1, 1));  // month rolls over
  // One second before midnight on a leap day. The fraction 86399/86400 has no exact binary form,
  // so cutting it off instead of rounding could show second 58.
  const CivilTime t = Split(MakeDate(2024, 2, 29, 23, 59, 59));
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.day, 29);
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 59);
  EXPECT_DOUBLE_EQ(DatePart(36526.75), 36526.0);
  EXPECT_DOUBLE_EQ(TimePart(36526.75), 0.75);
  EXPECT_DOUBLE_EQ(FromUnixSeconds(0), 25569.0);
  // From 25569 to 36526 is 10957 days, times 86400 seconds.
  EXPECT_DOUBLE_EQ(ToUnixSeconds(MakeDate(2000, 1, 1)), 946684800.0);
}

TEST(DateTimeTest, BoundariesCrossed) {
  struct Case { DateUnit unit; Date from, to; std::int64_t expected; };
  const Date lateEvening = MakeDate(2026, 5, 1, 23, 59, 59);
  const Date justAfter = MakeDate(2026, 5, 2, 0, 0, 1);
  // Counts the unit edges passed, not the time elapsed: two seconds across midnight make one day,
  // one hour and one minute, while 59 seconds within one minute make none. Going backwards gives a
  // negative count.
  const Case cases[] = {
      {DateUnit::Day, lateEvening, justAfter, 1},
      {DateUnit::Hour, lateEvening, justAfter, 1},
      {DateUnit::Minute, lateEvening, justAfter, 1},
      {DateUnit::Second, lateEvening, justAfter, 2},
      {DateUnit::Day, justAfter, lateEvening, -1},
      {DateUnit::Minute, MakeDate(2026, 5, 1, 10, 0, 0), MakeDate(2026, 5, 1, 10, 0, 59), 0},
      {DateUnit::Hour, MakeDate(2026, 5, 1, 10, 0, 0), MakeDate(2026, 5, 1, 10, 59, 59), 0},
      {DateUnit::Day, MakeDate(2026, 5, 1, 0, 0, 0), MakeDate(2026, 5, 8, 23, 0, 0), 7},
      {DateUnit::Second, 0.0, 1.0, 86400},
  };
  for (const auto& c : cases) EXPECT_EQ(BoundariesCrossed(c.unit, c.from, c.to), c.expected);
  EXPECT_DOUBLE_EQ(AddTo(DateUnit::Minute, 90, MakeDate(2026, 5, 1, 23, 0, 0)), MakeDate(2026, 5, 2, 0, 30, 0));
}

TEST(DateTimeTest, LocalConversionFollowsZoneRulesNotAFixedOffset) {
  const char* old = std::getenv("TZ");
  // Copied before setenv, which may invalidate the text getenv points to; afterwards the old
  // pointer serves only to tell whether TZ was set at all.
  const std::string saved = old ? old : "";
  setenv("TZ", "America/Chicago", 1);
  tzset();
  // Winter: six hours behind UTC; summer: five.
  EXPECT_DOUBLE_EQ(UtcToLocal(MakeDate(2026, 1, 15, 18, 0, 0)), MakeDate(2026, 1, 15, 12, 0, 0));
  EXPECT_DOUBLE_EQ(UtcToLocal(MakeDate(2026, 7, 15, 18, 0, 0)), MakeDate(2026, 7, 15, 13, 0, 0));
  EXPECT_DOUBLE_EQ(LocalToUtc(MakeDate(2026, 7, 15, 13, 0, 0)), MakeDate(2026, 7, 15, 18, 0, 0));
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  // The C library keeps the zone it last read, so it must read the restored one before other tests
  // run.
  tzset();
}

TEST(DateTimeTest, FixedClockDrivesNow) {
  FixedClock clock(MakeDate(2026, 4, 27, 21, 15, 0));
  EXPECT_DOUBLE_EQ(clock.UtcNow(), MakeDate(2026, 4, 27, 21, 15, 0));
  clock.Advance(std::chrono::minutes(50));
  EXPECT_DOUBLE_EQ(clock.UtcNow(), MakeDate(2026, 4, 27, 22, 5, 0));
  EXPECT_GT(SystemClock::Instance().UtcNow(), MakeDate(2020, 1, 1));
}
