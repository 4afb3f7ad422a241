#pragma once
// The automation date: days since 30 December 1899 as a double, the time of day as the
// fraction. The zero date means "never set". Civil fields, local/UTC conversion through the
// operating system's time-zone rules, and an injectable clock for code that reads the time.
#include <chrono>
#include <cstdint>
#include <ctime>

namespace Platform {

using Date = double;

struct CivilTime {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0;
};

// Builds a date from civil fields; fields out of their usual range roll over (month 13 is
// January of the next year), as date arithmetic expects.
Date MakeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// Civil fields of a date, rounded to the nearest second.
CivilTime Split(Date date);
// The date part (midnight) and the time part (on the zero date).
Date DatePart(Date date);
Date TimePart(Date date);

// Conversions to and from seconds since the Unix epoch (the civil fields taken as UTC).
Date FromUnixSeconds(double seconds);
double ToUnixSeconds(Date date);

// Local and UTC wall-clock conversions by the operating system's zone rules (TZ).
Date UtcToLocal(Date utc);
Date LocalToUtc(Date local);

enum class DateUnit { Second, Minute, Hour, Day };
// How many boundaries of `unit` lie between `from` and `to` (negative when `to` is
// earlier): 23:59:59 to 00:00:01 the next day is one day, two seconds.
std::int64_t BoundariesCrossed(DateUnit unit, Date from, Date to);
// Adds whole units (may be negative).
Date AddTo(DateUnit unit, double amount, Date date);

// The clock every caller that reads the time takes, so that tests can set it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point Now() const = 0;
  Date UtcNow() const;
  Date LocalNow() const;
};

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point Now() const override { return std::chrono::system_clock::now(); }
  static const SystemClock& Instance();
};

class FixedClock final : public Clock {
 public:
  explicit FixedClock(Date utc) { Set(utc); }
  void Set(Date utc);
  void Advance(std::chrono::milliseconds by) { now_ += by; }
  std::chrono::system_clock::time_point Now() const override { return now_; }

 private:
  std::chrono::system_clock::time_point now_;
};

}  // namespace Platform
