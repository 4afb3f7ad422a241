#pragma once
// Reads the values of one feed element with the errors the loaders report: 94 for a
// required value that is absent, 13 for a text that does not convert, 6 for a whole number
// out of range. Every error names the attribute, so a user can find the fault in the file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "DateTime.h"
#include "Xml.h"

namespace NBRSTManager {

class FeedElement {
 public:
  // Reads the element's attributes in place. The element's document must outlive this object.
  explicit FeedElement(const pugi::xml_node& node);
  explicit FeedElement(const Platform::XmlNode& node) : FeedElement(node.Native()) {}
  FeedElement(const FeedElement&) = delete;
  FeedElement& operator=(const FeedElement&) = delete;

  // The attribute's value, or nothing when it is absent.
  std::optional<std::string_view> Attribute(std::string_view name) const {
    if (const char* value = Value(name)) return std::string_view(value);
    return std::nullopt;
  }
  // The value when present and not empty, else nothing: one search for an optional value.
  std::optional<std::string_view> Present(std::string_view name) const {
    const char* value = Value(name);
    if (!value || !*value) return std::nullopt;
    return std::string_view(value);
  }
  // Present and not empty.
  bool Has(std::string_view name) const;

  // The attribute's zero-terminated value as the document holds it, or null when absent.
  // Readers ask in about the order a feed writes them, so the search starts after the last
  // attribute found.
  const char* Value(std::string_view name) const {
    for (std::uint32_t i = cursor_; i < count_; ++i)
      if (NameIs(held_[i].name, name)) return Found(i);
    for (std::uint32_t i = 0; i < cursor_ && i < count_; ++i)
      if (NameIs(held_[i].name, name)) return Found(i);
    return rest_ ? Beyond(name) : nullptr;
  }

  // Required values: error 94 when the attribute is absent.
  std::string Text(std::string_view name) const;
  std::string_view TextView(std::string_view name) const { return Required(name); }  // valid while the document is
  double Double(std::string_view name) const {
    const char* value = RequiredValue(name);
    double number;
    return ReadPlainDecimal(value, nullptr, number) ? number : FullDouble(kAttribute, name, value);
  }
  std::int16_t Integer(std::string_view name) const {
    const char* value = RequiredValue(name);
    std::int16_t number;
    return ReadPlainShort(value, nullptr, number) ? number : FullInteger(kAttribute, name, value);
  }
  std::int32_t Long(std::string_view name) const {
    const char* value = RequiredValue(name);
    std::int32_t number;
    return ReadPlainWhole(value, nullptr, number) ? number : FullLong(kAttribute, name, value);
  }
  float Single(std::string_view name) const {
    const char* value = RequiredValue(name);
    double number;  // a plain decimal is far inside the range of a float
    return ReadPlainDecimal(value, nullptr, number) ? static_cast<float>(number) : FullSingle(kAttribute, name, value);
  }
  Platform::Date DateTime(std::string_view name) const;

  // Optional values: the member keeps its value when the attribute is absent or empty.
  void Optional(std::string_view name, double& member) const {
    const char* value = Value(name);
    if (value && *value && !ReadPlainDecimal(value, nullptr, member)) member = FullDouble(kAttribute, name, value);
  }
  void Optional(std::string_view name, std::int16_t& member) const {
    const char* value = Value(name);
    if (value && *value && !ReadPlainShort(value, nullptr, member)) member = FullInteger(kAttribute, name, value);
  }
  void Optional(std::string_view name, float& member) const {
    const char* value = Value(name);
    double number;
    if (value && *value)
      member = ReadPlainDecimal(value, nullptr, number) ? static_cast<float>(number) : FullSingle(kAttribute, name, value);
  }
  void Optional(std::string_view name, std::string& member) const;

  // A plain decimal ("3512", "-97.45") read directly, the same value the full conversion
  // gives; nothing for any other form, which then takes the full conversion.
  static std::optional<double> PlainDecimal(std::string_view text) {
    double value;
    if (ReadPlainDecimal(text.data(), text.data() + text.size(), value)) return value;
    return std::nullopt;
  }
  // A plain whole number ("225", "-3") of at most nine digits, read without a double.
  static std::optional<std::int64_t> PlainWhole(std::string_view text) {
    std::int32_t value;
    if (ReadPlainWhole(text.data(), text.data() + text.size(), value)) return value;
    return std::nullopt;
  }

  // Conversions of a text already in hand; `kind` and `name` ("attribute", "dir") name it
  // in the error. The plain forms a feed nearly always writes are read here, inline.
  static double ToDouble(std::string_view kind, std::string_view name, std::string_view text) {
    double value;
    if (ReadPlainDecimal(text.data(), text.data() + text.size(), value)) return value;
    return FullDouble(kind, name, text);
  }
  static std::int16_t ToInteger(std::string_view kind, std::string_view name, std::string_view text) {
    std::int16_t value;
    if (ReadPlainShort(text.data(), text.data() + text.size(), value)) return value;
    return FullInteger(kind, name, text);
  }
  static std::int32_t ToLong(std::string_view kind, std::string_view name, std::string_view text) {
    std::int32_t value;
    if (ReadPlainWhole(text.data(), text.data() + text.size(), value)) return value;
    return FullLong(kind, name, text);
  }
  static float ToSingle(std::string_view kind, std::string_view name, std::string_view text) {
    double value;
    if (ReadPlainDecimal(text.data(), text.data() + text.size(), value)) return static_cast<float>(value);
    return FullSingle(kind, name, text);
  }
  static Platform::Date ToDate(std::string_view kind, std::string_view name, std::string_view text);

  // A name as pugixml holds it (zero-terminated) against a view, without measuring it first.
  static bool NameIs(const char* held, std::string_view name) {
    for (const char c : name)
      if (*held++ != c) return false;
    return *held == '\0';
  }

  // The plain forms, read from `text` up to `end`, or up to the zero terminator when `end`
  // is null (a value as the document holds it, not measured first). False for any other
  // form. A decimal has at most 15 characters: then both its digits and the power of ten
  // are exact doubles, so one division gives the correctly rounded value, as any full
  // parser would. A whole number has at most nine digits, so it always fits.
  static bool ReadPlainDecimal(const char* text, const char* end, double& out) {
    const char* at = text;
    const bool negative = at != end && *at == '-';
    if (negative) ++at;
    const char* const first = at;
    const char* point = nullptr;
    std::int64_t digits = 0;
    for (; at != end && *at; ++at) {
      if (at - text == 15) return false;
      const unsigned d = static_cast<unsigned char>(*at) - '0';
      if (d <= 9) {
        digits = digits * 10 + d;
      } else if (*at == '.' && !point) {
        point = at;
      } else {
        return false;
      }
    }
    if ((end && at != end) || at == first || point == first || point == at - 1) return false;
    out = static_cast<double>(digits);
    if (point) out /= kPowersOfTen[at - point - 1];
    if (negative) out = -out;
    return true;
  }
  static bool ReadPlainWhole(const char* text, const char* end, std::int32_t& out) {
    const char* at = text;
    const bool negative = at != end && *at == '-';
    if (negative) ++at;
    const char* const first = at;
    std::int32_t value = 0;
    for (; at != end && *at; ++at) {
      if (at - first == 9) return false;
      const unsigned d = static_cast<unsigned char>(*at) - '0';
      if (d > 9) return false;
      value = value * 10 + static_cast<std::int32_t>(d);
    }
    if ((end && at != end) || at == first) return false;
    out = negative ? -value : value;
    return true;
  }
  static bool ReadPlainShort(const char* text, const char* end, std::int16_t& out) {
    std::int32_t value;
    if (!ReadPlainWhole(text, end, value) || value < INT16_MIN || value > INT16_MAX) return false;
    out = static_cast<std::int16_t>(value);
    return true;
  }

 private:
  static constexpr std::string_view kAttribute = "attribute";
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

  std::string_view Required(std::string_view name) const { return RequiredValue(name); }
  const char* RequiredValue(std::string_view name) const {  // error 94 when absent
    const char* value = Value(name);
    if (!value) Missing(name);
    return value;
  }
  [[noreturn]] static void Missing(std::string_view name);
  const char* Found(std::uint32_t i) const {
    cursor_ = i + 1;
    return held_[i].value;
  }
  const char* Beyond(std::string_view name) const;

  static double FullDouble(std::string_view kind, std::string_view name, std::string_view text);
  static std::int16_t FullInteger(std::string_view kind, std::string_view name, std::string_view text);
  static std::int32_t FullLong(std::string_view kind, std::string_view name, std::string_view text);
  static float FullSingle(std::string_view kind, std::string_view name, std::string_view text);

  // The names and values of the first attributes, taken in one walk: a reader's searches,
  // for absent values too, then cost no calls into the parser. An element with more
  // attributes than fit has the rest searched in the document.
  struct Held {
    const char* name;
    const char* value;
  };
  static constexpr std::uint32_t kHeld = 40;
  Held held_[kHeld];
  std::uint32_t count_ = 0;
  mutable std::uint32_t cursor_ = 0;
  pugi::xml_attribute rest_;
};

}  // namespace NBRSTManager
