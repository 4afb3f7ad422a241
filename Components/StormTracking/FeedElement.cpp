#include "FeedElement.h"

#include <charconv>

#include "Convert.h"
#include "Error.h"

namespace NBRSTManager {

namespace {

constexpr const char* kSource = "NBRSTManager";

// Outside text in a message is clipped: a feed may hold anything.
std::string Clip(std::string_view text) {
  constexpr size_t kMax = 40;
  return text.size() <= kMax ? std::string(text) : std::string(text.substr(0, kMax)) + "...";
}

// The name of the value goes into the message only when there is an error to report.
template <typename Convert>
auto Converted(std::string_view kind, std::string_view name, std::string_view text, Convert convert) {
  try {
    return convert(text);
  } catch (const Platform::Error& e) {
    Platform::Raise(e.Number(), kSource,
                    e.Description() + " in " + std::string(kind) + " \"" + std::string(name) + "\" (\"" +
                        Clip(text) + "\")");
  }
}

constexpr std::string_view kAttribute = "attribute";

constexpr std::int64_t kPowersOfTen[] = {1,          10,          100,          1000,          10000,
                                         100000,     1000000,     10000000,     100000000,     1000000000,
                                         10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000,
                                         1000000000000000};

}  // namespace

bool FeedElement::Has(std::string_view name) const { return Present(name).has_value(); }

std::string_view FeedElement::Required(std::string_view name) const {
  const auto value = Attribute(name);
  if (!value)
    Platform::Raise(Platform::InvalidUseOfNull, kSource,
                    "Invalid use of Null: attribute \"" + std::string(name) + "\" is missing");
  return *value;
}

std::string FeedElement::Text(std::string_view name) const { return std::string(Required(name)); }

double FeedElement::Double(std::string_view name) const { return ToDouble(kAttribute, name, Required(name)); }
std::int16_t FeedElement::Integer(std::string_view name) const { return ToInteger(kAttribute, name, Required(name)); }
std::int32_t FeedElement::Long(std::string_view name) const { return ToLong(kAttribute, name, Required(name)); }
float FeedElement::Single(std::string_view name) const { return ToSingle(kAttribute, name, Required(name)); }
Platform::Date FeedElement::DateTime(std::string_view name) const { return ToDate(kAttribute, name, Required(name)); }

void FeedElement::Optional(std::string_view name, double& member) const {
  if (const auto value = Present(name)) member = ToDouble(kAttribute, name, *value);
}
void FeedElement::Optional(std::string_view name, float& member) const {
  if (const auto value = Present(name)) member = ToSingle(kAttribute, name, *value);
}
void FeedElement::Optional(std::string_view name, std::int16_t& member) const {
  if (const auto value = Present(name)) member = ToInteger(kAttribute, name, *value);
}
void FeedElement::Optional(std::string_view name, std::string& member) const {
  if (const auto value = Present(name)) member.assign(*value);
}

std::optional<double> FeedElement::PlainDecimal(std::string_view text) {
  // Short texts only: with at most 15 digits both the digits and the power of ten are exact
  // doubles, so one division gives the correctly rounded value, as any full parser would.
  if (text.empty() || text.size() > 15) return std::nullopt;
  const char* at = text.data();
  const char* const end = at + text.size();
  const bool negative = *at == '-';
  if (negative) ++at;
  std::int64_t digits = 0;
  int whole = 0, fraction = 0;
  bool point = false;
  for (; at != end; ++at) {
    const char c = *at;
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + (c - '0');
      ++(point ? fraction : whole);
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (whole == 0 || (point && fraction == 0)) return std::nullopt;
  double value = static_cast<double>(digits);
  if (fraction) value /= static_cast<double>(kPowersOfTen[fraction]);
  return negative ? -value : value;
}

std::optional<std::int64_t> FeedElement::PlainWhole(std::string_view text) {
  const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() == sign || text.size() - sign > 9) return std::nullopt;
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

double FeedElement::ToDouble(std::string_view kind, std::string_view name, std::string_view text) {
  if (const auto plain = PlainDecimal(text)) return *plain;
  return Converted(kind, name, text, [](std::string_view t) { return Platform::ToDouble(t); });
}
std::int16_t FeedElement::ToInteger(std::string_view kind, std::string_view name, std::string_view text) {
  if (const auto whole = PlainWhole(text); whole && *whole >= INT16_MIN && *whole <= INT16_MAX)
    return static_cast<std::int16_t>(*whole);
  return Converted(kind, name, text, [](std::string_view t) {
    if (const auto plain = PlainDecimal(t)) return Platform::ToInteger(*plain);
    return Platform::ToInteger(t);
  });
}
std::int32_t FeedElement::ToLong(std::string_view kind, std::string_view name, std::string_view text) {
  if (const auto whole = PlainWhole(text)) return static_cast<std::int32_t>(*whole);  // nine digits always fit
  return Converted(kind, name, text, [](std::string_view t) {
    if (const auto plain = PlainDecimal(t)) return Platform::ToLong(*plain);
    return Platform::ToLong(t);
  });
}
float FeedElement::ToSingle(std::string_view kind, std::string_view name, std::string_view text) {
  return Converted(kind, name, text, [](std::string_view t) { return Platform::ToSingle(t); });
}
Platform::Date FeedElement::ToDate(std::string_view kind, std::string_view name, std::string_view text) {
  return Converted(kind, name, text, [](std::string_view t) { return Platform::ToDate(t); });
}

}  // namespace NBRSTManager
