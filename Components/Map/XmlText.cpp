/*
 * Escapes text for hand-composed XML in one pass over its bytes, with one switch serving both
 * attribute values and element text.
 */
#include "XmlText.h"

namespace NBRMap {

namespace {
// The unsigned type matters: bytes from 0x80 up, as in UTF-8 letters, would be negative as signed
// char and be dropped.
bool Unrepresentable(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

std::string Escape(std::string_view text, bool attribute) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += attribute ? "&quot;" : "\""; break;
      case '\t': out += attribute ? "&#9;" : "\t"; break;
      case '\n': out += attribute ? "&#10;" : "\n"; break;
      case '\r': out += "&#13;"; break;
      default:
        if (!Unrepresentable(static_cast<unsigned char>(c))) out += c;
    }
  }
  return out;
}
}  // namespace

std::string EscapeXmlAttribute(std::string_view text) { return Escape(text, true); }
std::string EscapeXmlText(std::string_view text) { return Escape(text, false); }

}  // namespace NBRMap
