/*
 * Converts between serial dates (a double counting days from 1899-12-30), calendar fields and Unix
 * seconds. Calculations pass through LinearSeconds and FromLinearSeconds, a whole-second count
 * that runs evenly across the zero date, where the serial itself does not. MakeDate and Split join
 * that count to the calendar through DaysFromCivil and CivilFromDays. Clock builds its UTC and
 * local times on the same conversions, and fractions of a second do not survive them.
 */
#include "DateTime.h"

#include <cmath>
#include <ctime>

namespace Platform {

namespace {
constexpr double kSecondsPerDay = 86400.0;
// Days from 1899-12-30 to 1970-01-01.
constexpr double kUnixEpochSerial = 25569.0;

// Days from 1970-01-01 of a proleptic Gregorian civil date (Howard Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls last.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Adding -3 to an unsigned month wraps round to the right result. 1970-01-01 has y 1969, era 4,
  // yoe 369 and doy 306, so doe is 135080 and 4 * 146097 + 135080 - 719468 is 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing, so the last day of a leap year does not spill into
  // the next. Day 0 gives doe 135080 and yoe 369.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted with the previous March year, so they get their year back
  // here.
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// Whole seconds since 1899-12-30 00:00 on a continuous time line. Automation dates before
// the zero date keep a positive time fraction ("-1.25" is 29 Dec 1899 06:00).
std::int64_t LinearSeconds(Date date) {
  const double days = std::trunc(date);
  const double fraction = std::fabs(date - days);
  // -1.25 gives -86400 + 21600 = -64800. Rounding absorbs the binary error of the fraction, and
  // may reach a full 86400, which carries into the next day.
  return static_cast<std::int64_t>(days) * 86400 + std::llround(fraction * kSecondsPerDay);
}

Date FromLinearSeconds(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Division truncates towards zero, so -64800 first gives day 0 and rest -64800; this makes it
  // day -1 and 21600. The fraction is then subtracted for negative days, giving -1.25 again.
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  const double fraction = static_cast<double>(rest) / kSecondsPerDay;
  return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // Rounds down where "/" rounds towards zero: FloorDiv(-1, 12) is -1, which puts month 0 in
  // December of the year before.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t UnitSeconds(DateUnit unit) {
  switch (unit) {
    case DateUnit::Second: return 1;
    case DateUnit::Minute: return 60;
    case DateUnit::Hour: return 3600;
    case DateUnit::Day: return 86400;
  }
  return 1;
}
}  // namespace

Date MakeDate(int year, int month, int day, int hour, int minute, int second) {
  // Normalise the month so that 13 rolls into the next year; days, hours and so on roll
  // over through the linear second count.
  std::int64_t y = year;
  std::int64_t m0 = static_cast<std::int64_t>(month) - 1;
  y += FloorDiv(m0, 12);
  m0 -= FloorDiv(m0, 12) * 12;
  // The day is added to the first of the month, so day 0 is the last day of the month before and
  // April 31 is May 1.
  const std::int64_t days = DaysFromCivil(y, static_cast<unsigned>(m0 + 1), 1) + (day - 1) +
                            static_cast<std::int64_t>(kUnixEpochSerial);
  const std::int64_t seconds = days * 86400 + static_cast<std::int64_t>(hour) * 3600 +
                               static_cast<std::int64_t>(minute) * 60 + second;
  return FromLinearSeconds(seconds);
}

CivilTime Split(Date date) {
  const std::int64_t seconds = LinearSeconds(date);
  const std::int64_t days = FloorDiv(seconds, 86400);
  // Flooring the days keeps this within 0 to 86399, also before the zero date.
  const std::int64_t rest = seconds - days * 86400;
  CivilTime t;
  CivilFromDays(days - static_cast<std::int64_t>(kUnixEpochSerial), t.year, t.month, t.day);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>((rest % 3600) / 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

Date DatePart(Date date) {
  const CivilTime t = Split(date);
  return MakeDate(t.year, t.month, t.day);
}

Date TimePart(Date date) {
  const CivilTime t = Split(date);
  // Placed on the zero date, the time is a fraction from 0 up to 1: -1.25 gives 0.25.
  return MakeDate(1899, 12, 30, t.hour, t.minute, t.second);
}

Date FromUnixSeconds(double seconds) {
  return FromLinearSeconds(std::llround(seconds) + static_cast<std::int64_t>(kUnixEpochSerial) * 86400);
}

double ToUnixSeconds(Date date) {
  return static_cast<double>(LinearSeconds(date) - static_cast<std::int64_t>(kUnixEpochSerial) * 86400);
}

Date UtcToLocal(Date utc) {
  const std::time_t t = static_cast<std::time_t>(ToUnixSeconds(utc));
  std::tm local{};
  // Uses the process's time zone; tm counts years from 1900 and months from 0.
  localtime_r(&t, &local);
  return MakeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec);
}

Date LocalToUtc(Date local) {
  const CivilTime c = Split(local);
  std::tm tm{};
  tm.tm_year = c.year - 1900;
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_sec = c.second;
  tm.tm_isdst = -1;  // let the zone rules decide
  const std::time_t t = mktime(&tm);
  return FromUnixSeconds(static_cast<double>(t));
}

std::int64_t BoundariesCrossed(DateUnit unit, Date from, Date to) {
  const std::int64_t size = UnitSeconds(unit);
  // Counts unit borders passed, not time elapsed: 23:59:59 to 00:00:01 is one Day. The result is
  // negative when `to` is earlier.
  return FloorDiv(LinearSeconds(to), size) - FloorDiv(LinearSeconds(from), size);
}

Date AddTo(DateUnit unit, double amount, Date date) {
  const auto delta = static_cast<std::int64_t>(std::llround(amount * static_cast<double>(UnitSeconds(unit))));
  // Adding to the serial directly would go wrong before the zero date: six hours after -1.25 is
  // -1.5, not -1.0.
  return FromLinearSeconds(LinearSeconds(date) + delta);
}

Date Clock::UtcNow() const {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Now().time_since_epoch()).count();
  // Floored first because FromUnixSeconds rounds to nearest, which would put the clock ahead by up
  // to half a second.
  return FromUnixSeconds(std::floor(static_cast<double>(ms) / 1000.0));
}

Date Clock::LocalNow() const { return UtcToLocal(UtcNow()); }

const SystemClock& SystemClock::Instance() {
  // Built on first use, once even if several threads ask together.
  static const SystemClock clock;
  return clock;
}

void FixedClock::Set(Date utc) {
  now_ = std::chrono::system_clock::time_point(
      std::chrono::seconds(static_cast<std::int64_t>(ToUnixSeconds(utc))));
}

}  // namespace Platform
