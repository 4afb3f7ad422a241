#pragma once
// Colours travel as colour numbers with red in the low byte (red + 256 x green + 65536 x
// blue), as the settings files store them; they become QColor only when drawn.
#include <QColor>

namespace MapKit {

inline QColor ToQColor(int colorNumber) {
  return QColor(colorNumber & 0xFF, (colorNumber >> 8) & 0xFF, (colorNumber >> 16) & 0xFF);
}

inline int ToColorNumber(const QColor& c) { return c.red() + 256 * c.green() + 65536 * c.blue(); }

constexpr int Rgb(int r, int g, int b) { return r + 256 * g + 65536 * b; }

}  // namespace MapKit
