/*
 * Reads zone texts into channel ranges and clears the pixels that fall into them. ParseColorZones
 * passes each text to ParseColorZone, which has both halves read by ParseHexColor; a fault comes
 * up as an empty optional and becomes an Error only in ParseColorZones. ApplyColorZones works on
 * its own copy of the image.
 */
#include "TransparentZones.h"

#include <algorithm>
#include <cctype>

#include "Error.h"

namespace MapKit {

namespace {

// Drops white space anywhere and one leading $ or #, then wants exactly six hex digits; "$0000FF"
// gives 255.
std::optional<int> ParseHexColor(const std::string& s) {
  std::string t;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) t += c;
  if (!t.empty() && (t[0] == '$' || t[0] == '#')) t.erase(0, 1);
  if (t.size() != 6) return std::nullopt;
  int value = 0;
  for (char c : t) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  return value;
}

}  // namespace

std::optional<ColorZone> ParseColorZone(const std::string& text) {
  auto comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  auto a = ParseHexColor(text.substr(0, comma));
  auto b = ParseHexColor(text.substr(comma + 1));
  if (!a || !b) return std::nullopt;
  // The two colours may come in either order, channel by channel: "$FF0010,$00FF20" gives red 0 to
  // 255, green 0 to 255 and blue 16 to 32.
  auto channel = [](int c, int shift) { return (c >> shift) & 0xFF; };
  ColorZone z{};
  z.rMin = std::min(channel(*a, 16), channel(*b, 16));
  z.rMax = std::max(channel(*a, 16), channel(*b, 16));
  z.gMin = std::min(channel(*a, 8), channel(*b, 8));
  z.gMax = std::max(channel(*a, 8), channel(*b, 8));
  z.bMin = std::min(channel(*a, 0), channel(*b, 0));
  z.bMax = std::max(channel(*a, 0), channel(*b, 0));
  return z;
}

std::vector<ColorZone> ParseColorZones(const std::vector<std::string>& texts) {
  std::vector<ColorZone> zones;
  for (const auto& t : texts) {
    auto z = ParseColorZone(t);
    if (!z) throw Error(InvalidArgument, "Transparent zone \"" + t + "\" is not of the form $RRGGBB,$RRGGBB.");
    zones.push_back(*z);
  }
  return zones;
}

QImage ApplyColorZones(const QImage& image, const std::vector<ColorZone>& zones) {
  // This format is not premultiplied, so translucent pixels are compared by their plain colour;
  // their alpha plays no part.
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  if (zones.empty()) return out;
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      QRgb px = line[x];
      int r = qRed(px), g = qGreen(px), b = qBlue(px);
      for (const auto& z : zones)
        if (z.Contains(r, g, b)) {
          line[x] = 0;
          break;
        }
    }
  }
  return out;
}

}  // namespace MapKit
