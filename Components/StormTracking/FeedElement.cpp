/*
 * Holds the slower paths behind the header's inline readers: the walk that fills held_, the search
 * past it, and the full conversions for text that is no plain number. Each conversion runs through
 * Converted, which catches a platform error and raises it again with the value's kind, name and
 * clipped text. A lookup reads held_ first and goes back to the document only for attributes that
 * did not fit.
 */
#include "FeedElement.h"

#include "Convert.h"
#include "Error.h"

namespace NBRSTManager {

namespace {

constexpr const char* kSource = "NBRSTManager";

// Outside text in a message is clipped: a feed may hold anything.
std::string Clip(std::string_view text) {
  // A text of 40 characters passes whole; one of 41 becomes its first 40 plus three dots.
  constexpr size_t kMax = 40;
  return text.size() <= kMax ? std::string(text) : std::string(text.substr(0, kMax)) + "...";
}

// The name of the value goes into the message only when there is an error to report.
template <typename Convert>
auto Converted(std::string_view kind, std::string_view name, std::string_view text, Convert convert) {
  try {
    return convert(text);
  } catch (const Platform::Error& e) {
    // The number is passed on unchanged, so a caller can still tell a type mismatch from an
    // overflow.
    Platform::Raise(e.Number(), kSource,
                    e.Description() + " in " + std::string(kind) + " \"" + std::string(name) + "\" (\"" +
                        Clip(text) + "\")");
  }
}

}  // namespace

FeedElement::FeedElement(const pugi::xml_node& node) {
  pugi::xml_attribute a = node.first_attribute();
  for (; a && count_ < kHeld; a = a.next_attribute()) held_[count_++] = Held{a.name(), a.value()};
  // Null when every attribute fitted, which lets Value skip Beyond. With 41 attributes it is the
  // 41st, where Beyond starts.
  rest_ = a;
}

const char* FeedElement::Beyond(std::string_view name) const {
  // cursor_ stays as it is, since these attributes have no index in held_.
  for (pugi::xml_attribute a = rest_; a; a = a.next_attribute())
    if (NameIs(a.name(), name)) return a.value();
  return nullptr;
}

bool FeedElement::Has(std::string_view name) const { return Present(name).has_value(); }

void FeedElement::Missing(std::string_view name) {
  Platform::Raise(Platform::InvalidUseOfNull, kSource,
                  "Invalid use of Null: attribute \"" + std::string(name) + "\" is missing");
}

// Only an absent attribute raises the error; one that is present but empty gives an empty string.
std::string FeedElement::Text(std::string_view name) const { return std::string(Required(name)); }

Platform::Date FeedElement::DateTime(std::string_view name) const { return ToDate(kAttribute, name, Required(name)); }

void FeedElement::Optional(std::string_view name, std::string& member) const {
  if (const auto value = Present(name)) member.assign(*value);
}

double FeedElement::FullDouble(std::string_view kind, std::string_view name, std::string_view text) {
  return Converted(kind, name, text, [](std::string_view t) { return Platform::ToDouble(t); });
}
std::int16_t FeedElement::FullInteger(std::string_view kind, std::string_view name, std::string_view text) {
  return Converted(kind, name, text, [](std::string_view t) {
    // ReadPlainShort has already refused the text on the inline paths: "12.5" for its point,
    // "40000" for its range. Both are plain decimals, so ToInteger gets the number instead of the
    // text.
    if (const auto plain = PlainDecimal(t)) return Platform::ToInteger(*plain);
    return Platform::ToInteger(t);
  });
}
std::int32_t FeedElement::FullLong(std::string_view kind, std::string_view name, std::string_view text) {
  return Converted(kind, name, text, [](std::string_view t) {
    // "2147483647" has ten digits, one too many for ReadPlainWhole, but fits the 15 characters of
    // a plain decimal and is exact as a double.
    if (const auto plain = PlainDecimal(t)) return Platform::ToLong(*plain);
    return Platform::ToLong(t);
  });
}
float FeedElement::FullSingle(std::string_view kind, std::string_view name, std::string_view text) {
  return Converted(kind, name, text, [](std::string_view t) { return Platform::ToSingle(t); });
}
Platform::Date FeedElement::ToDate(std::string_view kind, std::string_view name, std::string_view text) {
  return Converted(kind, name, text, [](std::string_view t) { return Platform::ToDate(t); });
}

}  // namespace NBRSTManager
