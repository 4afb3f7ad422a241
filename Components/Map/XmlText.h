#pragma once
// Escaping for the XML this library composes by hand. Beyond the reserved characters, tab,
// line feed and carriage return in attribute values become character references, so that
// multi-line texts (extra request headers) read back unchanged; other control characters
// cannot be carried by XML at all and are dropped rather than spoiling the whole file.
#include <string>
#include <string_view>

namespace NBRMap {

std::string EscapeXmlAttribute(std::string_view text);
std::string EscapeXmlText(std::string_view text);

}  // namespace NBRMap
