#pragma once
// Shared helpers of the MapKit tests: the application object, pixel checks and saving what
// a test drew where a person can look at it.
#include <QColor>
#include <QEvent>
#include <QImage>
#include <QPoint>
#include <string>

class QWidget;

#include "Point.h"

namespace MapKitTest {

// Largest difference of the red, green and blue channels.
int ColorDistance(const QColor& a, const QColor& b);
bool PixelNear(const QImage& image, const QPoint& at, const QColor& expected, int tolerance = 40);
// Pixels in a square of the given radius around the point that are near the colour.
int CountNear(const QImage& image, const QPoint& center, int radius, const QColor& expected, int tolerance = 40);
// Saves into <build>/MapKitShots/<name>.png and returns the path.
std::string SaveShot(const QImage& image, const std::string& name);
std::string DataPath(const std::string& file);
// Sends a mouse event to the widget at the point (widget coordinates).
void Send(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
          Qt::KeyboardModifiers mods = Qt::NoModifier);

}  // namespace MapKitTest
