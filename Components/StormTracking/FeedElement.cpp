#include "FeedElement.h"

#include "Convert.h"
#include "Error.h"

namespace NBRSTManager {

namespace {

constexpr const char* kSource = "NBRSTManager";

// Outside text in a message is clipped: a feed may hold anything.
std::string Clip(const std::string& text) {
  constexpr size_t kMax = 40;
  return text.size() <= kMax ? text : text.substr(0, kMax) + "...";
}

template <typename Convert>
auto Converted(std::string_view what, const std::string& text, Convert convert) {
  try {
    return convert(text);
  } catch (const Platform::Error& e) {
    Platform::Raise(e.Number(), kSource,
                    e.Description() + " in " + std::string(what) + " (\"" + Clip(text) + "\")");
  }
}

std::string Named(std::string_view name) { return "attribute \"" + std::string(name) + "\""; }

}  // namespace

bool FeedElement::Has(std::string_view name) const {
  const auto value = node_.Attribute(name);
  return value && !value->empty();
}

std::string FeedElement::Text(std::string_view name) const {
  auto value = node_.Attribute(name);
  if (!value)
    Platform::Raise(Platform::InvalidUseOfNull, kSource,
                    "Invalid use of Null: " + Named(name) + " is missing");
  return std::move(*value);
}

double FeedElement::Double(std::string_view name) const { return ToDouble(Named(name), Text(name)); }
std::int16_t FeedElement::Integer(std::string_view name) const { return ToInteger(Named(name), Text(name)); }
std::int32_t FeedElement::Long(std::string_view name) const { return ToLong(Named(name), Text(name)); }
float FeedElement::Single(std::string_view name) const { return ToSingle(Named(name), Text(name)); }
Platform::Date FeedElement::DateTime(std::string_view name) const { return ToDate(Named(name), Text(name)); }

double FeedElement::ToDouble(std::string_view what, const std::string& text) {
  return Converted(what, text, [](const std::string& t) { return Platform::ToDouble(t); });
}
std::int16_t FeedElement::ToInteger(std::string_view what, const std::string& text) {
  return Converted(what, text, [](const std::string& t) { return Platform::ToInteger(t); });
}
std::int32_t FeedElement::ToLong(std::string_view what, const std::string& text) {
  return Converted(what, text, [](const std::string& t) { return Platform::ToLong(t); });
}
float FeedElement::ToSingle(std::string_view what, const std::string& text) {
  return Converted(what, text, [](const std::string& t) { return Platform::ToSingle(t); });
}
Platform::Date FeedElement::ToDate(std::string_view what, const std::string& text) {
  return Converted(what, text, [](const std::string& t) { return Platform::ToDate(t); });
}

}  // namespace NBRSTManager
