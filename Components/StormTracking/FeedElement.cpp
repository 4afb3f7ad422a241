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

}  // namespace

bool FeedElement::Has(std::string_view name) const {
  const auto value = Attribute(name);
  return value && !value->empty();
}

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

std::optional<double> FeedElement::PlainDecimal(std::string_view text) {
  // Short texts only: 15 digits are exact in a double, whatever the parser.
  if (text.empty() || text.size() > 15) return std::nullopt;
  size_t i = text[0] == '-' ? 1 : 0;
  size_t digits = 0;
  bool point = false;
  for (size_t j = i; j < text.size(); ++j) {
    const char c = text[j];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && !point && digits > 0 && j + 1 < text.size()) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return i ? -value : value;
}

double FeedElement::ToDouble(std::string_view kind, std::string_view name, std::string_view text) {
  if (const auto plain = PlainDecimal(text)) return *plain;
  return Converted(kind, name, text, [](std::string_view t) { return Platform::ToDouble(t); });
}
std::int16_t FeedElement::ToInteger(std::string_view kind, std::string_view name, std::string_view text) {
  return Converted(kind, name, text, [](std::string_view t) {
    if (const auto plain = PlainDecimal(t)) return Platform::ToInteger(*plain);
    return Platform::ToInteger(t);
  });
}
std::int32_t FeedElement::ToLong(std::string_view kind, std::string_view name, std::string_view text) {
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
