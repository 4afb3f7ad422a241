#pragma once
// Reads the values of one feed element with the errors the loaders report: 94 for a
// required value that is absent, 13 for a text that does not convert, 6 for a whole number
// out of range. Every error names the attribute, so a user can find the fault in the file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DateTime.h"
#include "Xml.h"

namespace NBRSTManager {

class FeedElement {
 public:
  // Takes the element's attributes once: a record asks for many of them. The element's
  // document must outlive this object.
  explicit FeedElement(const Platform::XmlNode& node) : attributes_(node.AttributeViews()) {}

  // The attribute's value, or nothing when it is absent. Readers ask in about the order a
  // feed writes them, so the search starts after the last attribute found.
  std::optional<std::string_view> Attribute(std::string_view name) const {
    const size_t count = attributes_.size();
    for (size_t i = 0, at = cursor_; i < count; ++i, ++at) {
      if (at >= count) at = 0;
      if (attributes_[at].first == name) {
        cursor_ = at + 1;
        return attributes_[at].second;
      }
    }
    return std::nullopt;
  }
  // Present and not empty.
  bool Has(std::string_view name) const;

  // Required values: error 94 when the attribute is absent.
  std::string Text(std::string_view name) const;
  double Double(std::string_view name) const;
  std::int16_t Integer(std::string_view name) const;
  std::int32_t Long(std::string_view name) const;
  float Single(std::string_view name) const;
  Platform::Date DateTime(std::string_view name) const;

  // A plain decimal ("3512", "-97.45") read directly, the same value the full conversion
  // gives; nothing for any other form, which then takes the full conversion.
  static std::optional<double> PlainDecimal(std::string_view text);

  // Conversions of a text already in hand; `kind` and `name` ("attribute", "dir") name it
  // in the error.
  static double ToDouble(std::string_view kind, std::string_view name, std::string_view text);
  static std::int16_t ToInteger(std::string_view kind, std::string_view name, std::string_view text);
  static std::int32_t ToLong(std::string_view kind, std::string_view name, std::string_view text);
  static float ToSingle(std::string_view kind, std::string_view name, std::string_view text);
  static Platform::Date ToDate(std::string_view kind, std::string_view name, std::string_view text);

 private:
  std::string_view Required(std::string_view name) const;  // error 94 when absent
  std::vector<std::pair<std::string_view, std::string_view>> attributes_;
  mutable size_t cursor_ = 0;
};

}  // namespace NBRSTManager
