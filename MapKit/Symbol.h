#pragma once
// A marker symbol: a drawing that a point shape shows in place of its marker style.
#include <string>

class QPainter;
class QColor;

namespace MapKit {

class Symbol {
 public:
  virtual ~Symbol() = default;
  // Draws the symbol centred on the painter's origin, fitting a square of sizePx pixels, with
  // north up (the caller rotates). Vector symbols take the colour; pictures keep their own.
  virtual void Draw(QPainter& painter, double sizePx, const QColor& color) const = 0;
  virtual std::string Name() const = 0;
};

}  // namespace MapKit
