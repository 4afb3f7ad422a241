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
  explicit FeedElement(const pugi::xml_node& node) : node_(node), cursor_(node.first_attribute()) {}
  explicit FeedElement(const Platform::XmlNode& node) : FeedElement(node.Native()) {}

  // The attribute's value, or nothing when it is absent. Readers ask in about the order a
  // feed writes them, so the search starts after the last attribute found.
  std::optional<std::string_view> Attribute(std::string_view name) const {
    const pugi::xml_attribute first = node_.first_attribute();
    const pugi::xml_attribute start = cursor_ ? cursor_ : first;
    for (pugi::xml_attribute a = start; a; a = a.next_attribute())
      if (NameIs(a.name(), name)) return Found(a);
    for (pugi::xml_attribute a = first; a != start; a = a.next_attribute())
      if (NameIs(a.name(), name)) return Found(a);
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
  static std::optional<double> PlainDecimal(std::string_view text);
  // A plain whole number ("225", "-3") of at most nine digits, read without a double.
  static std::optional<std::int64_t> PlainWhole(std::string_view text);

  // Conversions of a text already in hand; `kind` and `name` ("attribute", "dir") name it
  // in the error.
  static double ToDouble(std::string_view kind, std::string_view name, std::string_view text);
  static std::int16_t ToInteger(std::string_view kind, std::string_view name, std::string_view text);
  static std::int32_t ToLong(std::string_view kind, std::string_view name, std::string_view text);
  static float ToSingle(std::string_view kind, std::string_view name, std::string_view text);
  static Platform::Date ToDate(std::string_view kind, std::string_view name, std::string_view text);

 private:
  std::string_view Required(std::string_view name) const;  // error 94 when absent
  // A name as pugixml holds it (zero-terminated) against a view, without measuring it first.
  std::string_view Found(const pugi::xml_attribute& a) const {
    cursor_ = a.next_attribute();
    return a.value();
  }
  static bool NameIs(const char* held, std::string_view name) {
    for (const char c : name)
      if (*held++ != c) return false;
    return *held == '\0';
  }

  pugi::xml_node node_;
  mutable pugi::xml_attribute cursor_;
};

}  // namespace NBRSTManager
