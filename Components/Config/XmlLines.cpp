/*
 * Builds settings XML as text in one growing buffer. Each tag, value or block is added at the end
 * and the call returns the object, so calls chain and their order is the order in the file;
 * pairing every Open with its Close is up to the caller. Values pass first through the UTF-8
 * filter and then through the platform's escaping, while element and attribute names go in as
 * given.
 */
#include "XmlLines.h"

#include <Xml.h>

namespace NBRConfig {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Length of the UTF-8 sequence that starts at `i` when it is a character XML may hold,
// else 0.
size_t AllowedSequence(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return (lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r') ? 1 : 0;
  size_t length = 0;
  char32_t cp = 0;
  // C0 and C1 could only start overlong two-byte forms, so they are refused here and the overlong
  // check below needs to cover only lengths 3 and 4.
  if (lead >= 0xC2 && lead <= 0xDF) { length = 2; cp = lead & 0x1F; }
  else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; cp = lead & 0x0F; }
  else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; cp = lead & 0x07; }
  else return 0;
  if (i + length > s.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: for E2 9B 88 the value goes from 2 to 0x9B and then to
    // 0x26C8.
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  if (overlong || surrogate || cp == 0xFFFE || cp == 0xFFFF || cp > 0x10FFFF) return 0;
  return length;
}

}  // namespace

std::string DropNonXmlCharacters(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t length = AllowedSequence(text, i);
    if (length == 0) {
      // Only one byte is skipped, so the next one is tried as a start of its own and good text
      // after a bad byte is kept.
      ++i;
      continue;
    }
    kept.append(text.substr(i, length));
    i += length;
  }
  return kept;
}

std::string EscapeXmlText(std::string_view text) { return Platform::XmlEscapeText(DropNonXmlCharacters(text)); }

// The count must not be negative, since the cast to size_t would turn it into a huge number.
void XmlLines::Indent(int spaces) { text_.append(static_cast<size_t>(spaces), ' '); }

XmlLines& XmlLines::Open(int indent, std::string_view name) {
  Indent(indent);
  text_.append("<").append(name).append(">").append(kLineEnd);
  return *this;
}

XmlLines& XmlLines::Open(int indent, std::string_view name, std::string_view attribute, std::string_view value) {
  Indent(indent);
  text_.append("<").append(name).append(" ").append(attribute).append("=\"");
  text_.append(Platform::XmlEscapeAttribute(DropNonXmlCharacters(value)));
  text_.append("\">").append(kLineEnd);
  return *this;
}

XmlLines& XmlLines::Empty(int indent, std::string_view name,
                          std::initializer_list<std::pair<std::string_view, std::string_view>> attributes) {
  Indent(indent);
  text_.append("<").append(name);
  for (const auto& [attribute, value] : attributes)
    text_.append(" ").append(attribute).append("=\"").append(Platform::XmlEscapeAttribute(DropNonXmlCharacters(value))).append("\"");
  text_.append(" />").append(kLineEnd);
  return *this;
}

XmlLines& XmlLines::Close(int indent, std::string_view name) {
  Indent(indent);
  text_.append("</").append(name).append(">").append(kLineEnd);
  return *this;
}

XmlLines& XmlLines::Value(int indent, std::string_view name, std::string_view text) {
  Indent(indent);
  text_.append("<").append(name).append(">").append(EscapeXmlText(text));
  text_.append("</").append(name).append(">").append(kLineEnd);
  return *this;
}

XmlLines& XmlLines::Append(std::string_view lines) {
  text_.append(lines);
  return *this;
}

}  // namespace NBRConfig
