#pragma once
// Text to value and back under one fixed US-English regional profile ("." decimal sign,
// M/D/YYYY dates, h:mm:ss AM/PM times), never the process locale, so files and datagrams
// written on one machine read back the same on any other. Failures raise the run-time
// errors callers expect: 13 for text that is not a value, 6 for a value that does not fit.
#include <cstdint>
#include <string>
#include <string_view>

#include "DateTime.h"

namespace Platform {

// Rounds to `decimals` places, a half to the even neighbour (12.5 -> 12, 13.5 -> 14).
double RoundHalfEven(double value, int decimals = 0);

bool ToBoolean(std::string_view text);          // "True"/"False" in any case, or a number
std::int16_t ToInteger(std::string_view text);  // rounded half to even, must fit 16 bits
std::int32_t ToLong(std::string_view text);     // rounded half to even, must fit 32 bits
double ToDouble(std::string_view text);
float ToSingle(std::string_view text);
Date ToDate(std::string_view text);             // date, time or both; ISO dates too

// A double or single into a 16/32-bit integer: half to even, error 6 when out of range.
std::int16_t ToInteger(double value);
std::int32_t ToLong(double value);

// True when the text reads as a number (what "IsNumeric" callers test before converting).
bool IsNumeric(std::string_view text);
bool IsDate(std::string_view text);

std::string FromBoolean(bool value);  // "True" / "False"
std::string FromDouble(double value);  // at most 15 significant digits
std::string FromSingle(float value);   // at most 7 significant digits
std::string FromInteger(std::int64_t value);
// The general date: "M/D/YYYY h:mm:ss AM", the date alone at midnight, the time alone on
// the zero date.
std::string FromDate(Date value);

}  // namespace Platform
