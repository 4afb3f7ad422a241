/*
 * Converts between typed text and numbers, in both directions by the default QLocale. The integer
 * readers build on ReadNumber, then round and range-check its result; they differ in whether a
 * failure raises an error or yields nothing. FromDegrees and ReadDegrees work as a pair, the
 * second recognising text the first wrote.
 */
#include "SettingsInput.h"

#include <cmath>
#include <limits>

#include <QLocale>

#include "Convert.h"
#include "Error.h"

namespace NBRClient::SettingsInput {

namespace {

constexpr char kSource[] = "SettingsInput";

template <typename Int>
std::optional<Int> Whole(double value) {
  // Rounding comes before the range test: for 16 bits 32767.4 passes as 32767, while 32767.5
  // becomes 32768 and is refused. The test must precede the cast, which is undefined for a value
  // outside Int.
  const double rounded = Platform::RoundHalfEven(value);
  if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<Int>::max()))
    return std::nullopt;
  return static_cast<Int>(rounded);
}

template <typename Int>
Int WholeOrError(const QString& text, const std::string& field) {
  const std::optional<double> number = ReadNumber(text);
  if (!number)
    Platform::Raise(Platform::TypeMismatch, kSource, field + ": \"" + text.toStdString() + "\" is not a number");
  const std::optional<Int> whole = Whole<Int>(*number);
  if (!whole)
    Platform::Raise(Platform::Overflow, kSource,
                    field + ": " + text.trimmed().toStdString() + " is out of range (" +
                        std::to_string(std::numeric_limits<Int>::min()) + " to " +
                        std::to_string(std::numeric_limits<Int>::max()) + ")");
  return *whole;
}

}  // namespace

std::optional<double> ReadNumber(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  bool ok = false;
  const double value = QLocale().toDouble(trimmed, &ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::int16_t ToInteger(const QString& text, const std::string& field) { return WholeOrError<std::int16_t>(text, field); }

std::int32_t ToLong(const QString& text, const std::string& field) { return WholeOrError<std::int32_t>(text, field); }

std::optional<std::int16_t> TryInteger(const QString& text) {
  const std::optional<double> number = ReadNumber(text);
  if (!number) return std::nullopt;
  return Whole<std::int16_t>(*number);
}

QString FromNumber(double value, int digits) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(value, 'g', digits);
}

QString FromDegrees(double degrees) {
  const double rounded = std::round(degrees * 1e4) / 1e4;
  // A value such as -0.00001 rounds to -0.0, which equals 0 and is replaced here.
  return FromNumber(rounded == 0 ? 0.0 : rounded);  // never "-0"
}

std::optional<double> ReadDegrees(const QString& text, double stored) {
  // Compares exact text: 40.123456 shows as 40.1235 and returns whole, but an added blank makes it
  // read as 40.1235.
  if (text == FromDegrees(stored)) return stored;
  return ReadNumber(text);
}

}  // namespace NBRClient::SettingsInput
