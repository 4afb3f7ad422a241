#pragma once
// Reads the values of one feed element with the errors the loaders report: 94 for a
// required value that is absent, 13 for a text that does not convert, 6 for a whole number
// out of range. Every error names the attribute, so a user can find the fault in the file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "DateTime.h"
#include "Xml.h"

namespace NBRSTManager {

class FeedElement {
 public:
  explicit FeedElement(const Platform::XmlNode& node) : node_(node) {}

  std::optional<std::string> Attribute(std::string_view name) const { return node_.Attribute(name); }
  // Present and not empty.
  bool Has(std::string_view name) const;

  // Required values: error 94 when the attribute is absent.
  std::string Text(std::string_view name) const;
  double Double(std::string_view name) const;
  std::int16_t Integer(std::string_view name) const;
  std::int32_t Long(std::string_view name) const;
  float Single(std::string_view name) const;
  Platform::Date DateTime(std::string_view name) const;

  // Conversions of a text already in hand; `what` names it in the error.
  static double ToDouble(std::string_view what, const std::string& text);
  static std::int16_t ToInteger(std::string_view what, const std::string& text);
  static std::int32_t ToLong(std::string_view what, const std::string& text);
  static float ToSingle(std::string_view what, const std::string& text);
  static Platform::Date ToDate(std::string_view what, const std::string& text);

 private:
  Platform::XmlNode node_;
};

}  // namespace NBRSTManager
