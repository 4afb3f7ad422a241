#pragma once
// What the user types into a settings page, read as the user writes numbers (the regional
// format of the running program, QLocale's default) and strictly: the whole text must be
// one number, with nothing before or after it but blanks.
#include <cstdint>
#include <optional>
#include <string>

#include <QString>

namespace NBRClient::SettingsInput {

// The number the text holds, or nothing: empty text, letters, trailing characters, a
// second number, hexadecimal, infinity and NaN are not numbers.
std::optional<double> ReadNumber(const QString& text);

// The text as a whole number rounded to the nearest, a half to the even neighbour. Raises
// error 13 naming the field when the text is no number and 6 when the result does not fit
// (16 bits, 32 bits).
std::int16_t ToInteger(const QString& text, const std::string& field);
std::int32_t ToLong(const QString& text, const std::string& field);

// The same without an error: nothing when the text is no number or does not fit.
std::optional<std::int16_t> TryInteger(const QString& text);

// A number written as the user reads numbers, without group separators: at most `digits`
// significant digits (15 for a double, 7 for a single), no trailing zeros.
QString FromNumber(double value, int digits = 15);

// A latitude or longitude in decimal degrees, written as FromNumber does but rounded to four
// decimals (about 11 m), as fine as a place needs to be told.
QString FromDegrees(double degrees);
// What a box that FromDegrees filled from `stored` holds now: `stored` itself, to its last
// digit, for as long as the box shows it, else the number typed (nothing when it is none). A
// value is rounded only for the eye: opening and confirming changes nothing.
std::optional<double> ReadDegrees(const QString& text, double stored);
// The longest text FromDegrees gives, for sizing the boxes that show it.
inline constexpr char kWidestDegrees[] = "-179.9999";

}  // namespace NBRClient::SettingsInput
