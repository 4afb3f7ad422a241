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

  // The attribute's value, or nothing when it is absent. Readers ask in about the order a
  // feed writes them, so the search starts after the last attribute found.
  std::optional<std::string_view> Attribute(std::string_view name) const {
    for (std::uint32_t i = cursor_; i < count_; ++i)
      if (NameIs(held_[i].name, name)) return Found(i);
    for (std::uint32_t i = 0; i < cursor_ && i < count_; ++i)
      if (NameIs(held_[i].name, name)) return Found(i);
    if (rest_) return Beyond(name);
    return std::nullopt;
  }
  // The value when present and not empty, else nothing: one search for an optional value.
  std::optional<std::string_view> Present(std::string_view name) const {
    auto value = Attribute(name);
    if (value && value->empty()) value.reset();
    return value;
  }
  // Present and not empty.
  bool Has(std::string_view name) const;

  // Required values: error 94 when the attribute is absent.
  std::string Text(std::string_view name) const;
  std::string_view TextView(std::string_view name) const { return Required(name); }  // valid while the document is
  double Double(std::string_view name) const;
  std::int16_t Integer(std::string_view name) const;
  std::int32_t Long(std::string_view name) const;
  float Single(std::string_view name) const;
  Platform::Date DateTime(std::string_view name) const;

  // Optional values: the member keeps its value when the attribute is absent or empty.
  void Optional(std::string_view name, double& member) const;
  void Optional(std::string_view name, float& member) const;
  void Optional(std::string_view name, std::int16_t& member) const;
  void Optional(std::string_view name, std::string& member) const;

  // A plain decimal ("3512", "-97.45") read directly, the same value the full conversion
  // gives; nothing for any other form, which then takes the full conversion.
  static std::optional<double> PlainDecimal(std::string_view text) {
    double value;
    if (ReadPlainDecimal(text, value)) return value;
    return std::nullopt;
  }
  // A plain whole number ("225", "-3") of at most nine digits, read without a double.
  static std::optional<std::int64_t> PlainWhole(std::string_view text) {
    std::int32_t value;
    if (ReadPlainWhole(text, value)) return value;
    return std::nullopt;
  }

  // Conversions of a text already in hand; `kind` and `name` ("attribute", "dir") name it
  // in the error. The plain forms a feed nearly always writes are read here, inline.
  static double ToDouble(std::string_view kind, std::string_view name, std::string_view text) {
    double value;
    if (ReadPlainDecimal(text, value)) return value;
    return FullDouble(kind, name, text);
  }
  static std::int16_t ToInteger(std::string_view kind, std::string_view name, std::string_view text) {
    std::int32_t value;
    if (ReadPlainWhole(text, value) && value >= INT16_MIN && value <= INT16_MAX) return static_cast<std::int16_t>(value);
    return FullInteger(kind, name, text);
  }
  static std::int32_t ToLong(std::string_view kind, std::string_view name, std::string_view text) {
    std::int32_t value;
    if (ReadPlainWhole(text, value)) return value;  // nine digits always fit
    return FullLong(kind, name, text);
  }
  static float ToSingle(std::string_view kind, std::string_view name, std::string_view text);
  static Platform::Date ToDate(std::string_view kind, std::string_view name, std::string_view text);

  // A name as pugixml holds it (zero-terminated) against a view, without measuring it first.
  static bool NameIs(const char* held, std::string_view name) {
    for (const char c : name)
      if (*held++ != c) return false;
    return *held == '\0';
  }

 private:
  std::string_view Required(std::string_view name) const;  // error 94 when absent

  // Short texts only: with at most 15 digits both the digits and the power of ten are exact
  // doubles, so one division gives the correctly rounded value, as any full parser would.
  static bool ReadPlainDecimal(std::string_view text, double& out) {
    if (text.empty() || text.size() > 15) return false;
    const char* at = text.data();
    const char* const end = at + text.size();
    const bool negative = *at == '-';
    if (negative) ++at;
    std::int64_t digits = 0;
    const char* point = nullptr;
    const char* const first = at;
    for (; at != end; ++at) {
      const unsigned d = static_cast<unsigned char>(*at) - '0';
      if (d <= 9) {
        digits = digits * 10 + d;
      } else if (*at == '.' && !point) {
        point = at;
      } else {
        return false;
      }
    }
    if (point == first || point == end - 1 || first == end) return false;
    out = static_cast<double>(digits);
    if (point) out /= kPowersOfTen[end - point - 1];
    if (negative) out = -out;
    return true;
  }
  static bool ReadPlainWhole(std::string_view text, std::int32_t& out) {
    const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == sign || text.size() - sign > 9) return false;
    std::int32_t value = 0;
    for (size_t i = sign; i < text.size(); ++i) {
      const unsigned d = static_cast<unsigned char>(text[i]) - '0';
      if (d > 9) return false;
      value = value * 10 + static_cast<std::int32_t>(d);
    }
    out = sign ? -value : value;
    return true;
  }
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

  static double FullDouble(std::string_view kind, std::string_view name, std::string_view text);
  static std::int16_t FullInteger(std::string_view kind, std::string_view name, std::string_view text);
  static std::int32_t FullLong(std::string_view kind, std::string_view name, std::string_view text);
  std::string_view Found(std::uint32_t i) const {
    cursor_ = i + 1;
    return held_[i].value;
  }
  std::optional<std::string_view> Beyond(std::string_view name) const;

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
