#pragma once
// Colour ranges that an image layer makes transparent. A zone text is "$RRGGBB,$RRGGBB": a
// pixel is cleared when each of its red, green and blue lies between the two colours' values.
#include <QImage>
#include <optional>
#include <string>
#include <vector>

namespace MapKit {

struct ColorZone {
  int rMin, rMax, gMin, gMax, bMin, bMax;
  bool Contains(int r, int g, int b) const {
    return r >= rMin && r <= rMax && g >= gMin && g <= gMax && b >= bMin && b <= bMax;
  }
};

// Reads one zone text; none when it is malformed.
std::optional<ColorZone> ParseColorZone(const std::string& text);

// Every zone; a malformed zone text throws Error.
std::vector<ColorZone> ParseColorZones(const std::vector<std::string>& texts);

// Makes the pixels of the zones transparent; returns an ARGB32 image.
QImage ApplyColorZones(const QImage& image, const std::vector<ColorZone>& zones);

}  // namespace MapKit
