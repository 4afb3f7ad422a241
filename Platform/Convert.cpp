#include "Convert.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "Error.h"
#include "Text.h"

namespace Platform {

namespace {

// Marked noreturn because callers use the value straight after their check: NumberOrMismatch
// dereferences its optional on the next line.
[[noreturn]] void TypeMismatchError() { Raise(TypeMismatch, "Convert", "Type mismatch"); }
[[noreturn]] void OverflowError() { Raise(Overflow, "Convert", "Overflow"); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses a US-English number: optional sign, digits with optional "," group separators,
// "." decimal sign, optional exponent. Surrounding blanks are allowed. Groups stand only
// where they belong: "1,234" and "12,345,678.5", but never "35,4676" or "12,5", whose
// comma is a decimal sign from another region (or a slip) and would read 10^n too large.
std::optional<double> ParseNumber(std::string_view raw) {
  // The text is copied to `plain` without its commas, in the only form from_chars is then asked to
  // read. Words such as "inf" or "nan" never get that far, because the scan stops at the first
  // letter other than an exponent's e.
  const std::string text = Trim(raw);
  std::string plain;
  plain.reserve(text.size());
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
  bool digits = false, seenPoint = false, grouped = false;
  // Counting stops at the decimal point, so the final test still sees the length of the last
  // whole-number group: "1,234.5" ends with 3.
  size_t groupDigits = 0;  // digits of the whole part since its start or its last ","
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      plain += c;
      digits = true;
      if (!seenPoint) ++groupDigits;
    } else if (c == ',' && !seenPoint && digits) {
      // The first group may have one to three digits, later ones exactly three. "1234,567" fails
      // here with 4 digits before its first comma.
      if (grouped ? groupDigits != 3 : groupDigits > 3) return std::nullopt;
      grouped = true;
      groupDigits = 0;
    } else if (c == '.' && !seenPoint) {
      plain += c;
      seenPoint = true;
    } else {
      break;
    }
  }
  // The last group has no comma after it to trigger the check, so it is checked here: "35,4676"
  // fails with 4. ".5" and "5." pass, a lone "." does not.
  if (!digits || (grouped && groupDigits != 3)) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    bool expDigits = false;
    while (i < text.size() && IsDigit(text[i])) {
      plain += text[i++];
      expDigits = true;
    }
    if (!expDigits) return std::nullopt;
  }
  // Anything left over, such as a second point or a unit after the number, makes the whole text
  // invalid rather than being ignored.
  if (i != text.size()) return std::nullopt;
  double value = 0;
  const char* first = plain.data();
  // from_chars takes a leading minus but no leading plus. Reading *first is fine, as `plain` holds
  // at least one digit by now.
  if (*first == '+') ++first;
  const auto result = std::from_chars(first, plain.data() + plain.size(), value);
  if (result.ec == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
  if (result.ec != std::errc() || result.ptr != plain.data() + plain.size()) return std::nullopt;
  return value;
}

template <typename Int>
Int ToWhole(double value) {
  if (!std::isfinite(value)) OverflowError();
  // Rounding comes before the range test, so the rounded value decides. For 16 bits, 32767.4 gives
  // 32767, 32767.5 goes to 32768 and overflows, and -32768.5 goes to the even -32768 and fits. The
  // test must precede the cast, which is undefined for a value out of range.
  const double rounded = RoundHalfEven(value);
  if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<Int>::max()))
    OverflowError();
  return static_cast<Int>(rounded);
}

double NumberOrMismatch(std::string_view text) {
  const auto value = ParseNumber(text);
  if (!value) TypeMismatchError();
  return *value;
}

// Formats with `digits` significant digits, trailing zeros dropped, exponent form only for
// very large or very small magnitudes ("1E+15", "1.5E-06").
std::string FormatSignificant(double value, int digits) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  if (value == 0) return "0";
  std::array<char, 64> buf{};
  // The "%e" form does the rounding and yields digits and exponent apart. With 15 digits, 1234.5
  // becomes 1.23450000000000e+03, so the digits are 12345 and the exponent 3.
  std::snprintf(buf.data(), buf.size(), "%.*e", digits - 1, value);
  std::string sci(buf.data());
  const size_t ePos = sci.find('e');
  // The exponent is read after rounding, which may have raised it: 0.9999999999999999 at 15 digits
  // is already 1.00000000000000e+00 here and prints as "1".
  const int exponent = std::stoi(sci.substr(ePos + 1));
  std::string mantissa = sci.substr(0, ePos);
  const bool negative = mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digitsOnly;
  // Keeping digits only also drops the decimal sign, which snprintf takes from the process locale;
  // the "." is put back by hand below.
  for (char c : mantissa)
    if (IsDigit(c)) digitsOnly += c;
  while (digitsOnly.size() > 1 && digitsOnly.back() == '0') digitsOnly.pop_back();

  std::string out;
  // From 10^digits upward, plain form would need padding zeros that look like known digits. At 15
  // digits 1E14 is still written out, 1E15 becomes "1E+15"; 0.00001 stays plain, 0.0000015 becomes
  // "1.5E-06".
  if (exponent >= digits || exponent < -5) {
    out = digitsOnly.substr(0, 1);
    if (digitsOnly.size() > 1) out += "." + digitsOnly.substr(1);
    std::snprintf(buf.data(), buf.size(), "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += buf.data();
  } else if (exponent < 0) {
    // For 0.0025 the exponent is -3 and the digits are 25, so two zeros go between the point and
    // the digits.
    out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digitsOnly;
  } else {
    const size_t intDigits = static_cast<size_t>(exponent) + 1;
    if (digitsOnly.size() <= intDigits) {
      // Zeros dropped from the whole part come back here: 1200 has digits 12 and needs four
      // places.
      out = digitsOnly + std::string(intDigits - digitsOnly.size(), '0');
    } else {
      out = digitsOnly.substr(0, intDigits) + "." + digitsOnly.substr(intDigits);
    }
  }
  return negative ? "-" + out : out;
}

// The defaults are the zero date, so a time without a date converts to a bare day fraction.
struct DateFields {
  bool hasDate = false, hasTime = false;
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};

// Reads a run of digits; returns false when there is none.
bool ReadInt(std::string_view s, size_t& i, int& out, size_t maxDigits = 4) {
  size_t start = i;
  // The digit limit, at most 9 in the calls here, keeps `v` within an int. Digits beyond it stay
  // unread at `i` for the caller's next check, and `out` is untouched on failure.
  int v = 0;
  while (i < s.size() && IsDigit(s[i]) && i - start < maxDigits) v = v * 10 + (s[i++] - '0');
  if (i == start) return false;
  out = v;
  return true;
}

void SkipBlanks(std::string_view s, size_t& i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

// This check is needed because MakeDate rolls excess days over: 2/30/2023 would silently become
// 3/2/2023.
bool ValidDay(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + ((month == 2 && leap) ? 1 : 0);
}

// Parses "h:mm[:ss] [AM|PM]" at i.
bool ParseTime(std::string_view s, size_t& i, DateFields& f) {
  // Works on a copy of the position; `i` and `f` change only once the whole time is valid.
  size_t j = i;
  int h = 0, m = 0, sec = 0;
  if (!ReadInt(s, j, h, 2)) return false;
  if (j >= s.size() || s[j] != ':') return false;
  ++j;
  if (!ReadInt(s, j, m, 2)) return false;
  if (j < s.size() && s[j] == ':') {
    ++j;
    if (!ReadInt(s, j, sec, 2)) return false;
    if (j < s.size() && s[j] == '.') {  // fractions of a second are dropped
      ++j;
      int ignored = 0;
      ReadInt(s, j, ignored, 9);
    }
  }
  // `k` looks past blanks for a suffix, and `j` follows only if AM or PM is really there, so other
  // text stays unread for the caller to reject.
  size_t k = j;
  SkipBlanks(s, k);
  if (k + 1 < s.size() + 1 && k < s.size()) {
    const std::string suffix = ToUpperAscii(s.substr(k, 2));
    if (suffix == "AM" || suffix == "PM") {
      // With a suffix the hour must be 1 to 12: 12 AM becomes 0, 12 PM stays 12, 1 PM becomes 13,
      // and "13:00 PM" is refused.
      if (h < 1 || h > 12) return false;
      if (suffix == "AM" && h == 12) h = 0;
      if (suffix == "PM" && h != 12) h += 12;
      j = k + 2;
    }
  }
  if (h > 23 || m > 59 || sec > 59) return false;
  f.hasTime = true;
  f.hour = h;
  f.minute = m;
  f.second = sec;
  i = j;
  return true;
}

std::optional<DateFields> ParseDateText(std::string_view raw) {
  const std::string text = Trim(raw);
  std::string_view s(text);
  DateFields f;
  size_t i = 0;
  if (s.empty()) return std::nullopt;

  // ISO: YYYY-MM-DD[(T| )hh:mm[:ss][Z]]
  if (s.size() >= 10 && IsDigit(s[0]) && s[4] == '-' && s[7] == '-') {
    int y = 0, mo = 0, d = 0;
    size_t j = 0;
    // Once the dashes match, a failure is final and the US form is not tried.
    if (!ReadInt(s, j, y, 4) || j != 4) return std::nullopt;
    ++j;
    if (!ReadInt(s, j, mo, 2) || s[j] != '-') return std::nullopt;
    ++j;
    if (!ReadInt(s, j, d, 2)) return std::nullopt;
    if (!ValidDay(y, mo, d)) return std::nullopt;
    f.hasDate = true;
    f.year = y;
    f.month = mo;
    f.day = d;
    if (j < s.size() && (s[j] == 'T' || s[j] == ' ')) {
      ++j;
      if (!ParseTime(s, j, f)) return std::nullopt;
    }
    // The Z is accepted but shifts nothing: the fields stay as written.
    if (j < s.size() && s[j] == 'Z') ++j;
    return j == s.size() ? std::optional(f) : std::nullopt;
  }

  // US: M/D/YYYY or M-D-YYYY, optionally followed by a time; or a time alone.
  size_t j = 0;
  int a = 0, b = 0, c = 0;
  // "10:30" also begins with digits; with no "/" or "-" after them, the other branch starts again
  // from 0 and reads a time.
  if (ReadInt(s, j, a, 4) && j < s.size() && (s[j] == '/' || s[j] == '-')) {
    const char sep = s[j++];
    if (!ReadInt(s, j, b, 2)) return std::nullopt;
    if (j < s.size() && s[j] == sep) {
      ++j;
      size_t before = j;
      if (!ReadInt(s, j, c, 4)) return std::nullopt;
      // The test is on digits typed, not on the value: "29" gives 2029, "30" gives 1930, and
      // "0029" stays year 29.
      if (j - before <= 2) c += (c < 30) ? 2000 : 1900;  // two-digit years as a US system reads them
    } else {
      return std::nullopt;  // month and day without a year are not accepted
    }
    if (!ValidDay(c, a, b)) return std::nullopt;
    f.hasDate = true;
    f.month = a;
    f.day = b;
    f.year = c;
    i = j;
    SkipBlanks(s, i);
    if (i < s.size()) {
      if (!ParseTime(s, i, f)) return std::nullopt;
    }
  } else {
    i = 0;
    if (!ParseTime(s, i, f)) return std::nullopt;
  }
  SkipBlanks(s, i);
  return i == s.size() ? std::optional(f) : std::nullopt;
}

}  // namespace

double RoundHalfEven(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  const double scale = std::pow(10.0, decimals);
  const double scaled = value * scale;
  double rounded = std::nearbyint(scaled);  // the default rounding mode is to nearest, ties to even
  // Guard against binary noise when scaling: 2.675 * 100 is 267.49999..., which a decimal
  // system sees as a tie. A few units in the last place, no more.
  const double floorValue = std::floor(scaled);
  const double diff = scaled - floorValue;
  const double noise = 8 * std::numeric_limits<double>::epsilon() * std::fabs(scaled);
  // With 0 decimals the scale is 1 and adds no noise, so nearbyint alone decides. Otherwise a near
  // tie goes to the even neighbour: 2.675 at two places has floor 267, odd, and gives 2.68; 2.665
  // has floor 266 and gives 2.66.
  if (decimals != 0 && std::fabs(diff - 0.5) <= noise) {
    rounded = (std::fmod(floorValue, 2.0) == 0.0) ? floorValue : floorValue + 1.0;
  }
  return rounded / scale;
}

bool ToBoolean(std::string_view text) {
  const std::string t = Trim(text);
  if (EqualsIgnoreCase(t, "true")) return true;
  if (EqualsIgnoreCase(t, "false")) return false;
  // Any number but zero is true, so "-1" is true and "0.0" false; empty text is error 13.
  return NumberOrMismatch(t) != 0.0;
}

std::int16_t ToInteger(std::string_view text) { return ToWhole<std::int16_t>(NumberOrMismatch(text)); }
std::int32_t ToLong(std::string_view text) { return ToWhole<std::int32_t>(NumberOrMismatch(text)); }
std::int16_t ToInteger(double value) { return ToWhole<std::int16_t>(value); }
std::int32_t ToLong(double value) { return ToWhole<std::int32_t>(value); }

double ToDouble(std::string_view text) {
  const double value = NumberOrMismatch(text);
  if (!std::isfinite(value)) OverflowError();
  return value;
}

float ToSingle(std::string_view text) {
  const double value = ToDouble(text);
  // Checked while still a double, because narrowing a value beyond float's range is undefined.
  if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) OverflowError();
  return static_cast<float>(value);
}

Date ToDate(std::string_view text) {
  const auto f = ParseDateText(text);
  if (!f) TypeMismatchError();
  return MakeDate(f->year, f->month, f->day, f->hour, f->minute, f->second);
}

bool IsNumeric(std::string_view text) { return ParseNumber(text).has_value(); }
bool IsDate(std::string_view text) { return ParseDateText(text).has_value(); }

std::string FromBoolean(bool value) { return value ? "True" : "False"; }
std::string FromDouble(double value) { return FormatSignificant(value, 15); }
// Seven digits hide what widening exposes: 0.1f is 0.10000000149... as a double and prints as
// "0.1".
std::string FromSingle(float value) { return FormatSignificant(static_cast<double>(value), 7); }
std::string FromInteger(std::int64_t value) { return std::to_string(value); }

std::string FromDate(Date value) {
  const CivilTime t = Split(value);
  std::array<char, 64> buf{};
  std::string out;
  const bool zeroDay = t.year == 1899 && t.month == 12 && t.day == 30;
  const bool midnight = t.hour == 0 && t.minute == 0 && t.second == 0;
  if (!zeroDay || midnight) {
    std::snprintf(buf.data(), buf.size(), "%d/%d/%d", t.month, t.day, t.year);
    out = buf.data();
    if (midnight && !zeroDay) return out;
  }
  // Both parts are empty for serial 0, and midnight is written as a time; 0.5 gives "12:00:00 PM"
  // with no date.
  if (zeroDay && midnight) {
    return "12:00:00 AM";
  }
  const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  std::snprintf(buf.data(), buf.size(), "%d:%02d:%02d %s", hour12, t.minute, t.second, t.hour < 12 ? "AM" : "PM");
  return out.empty() ? std::string(buf.data()) : out + " " + buf.data();
}

}  // namespace Platform
