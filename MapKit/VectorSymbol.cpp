/*
 * Scales the painter, runs the stored drawing and then restores the caller's painter state.
 */
#include "VectorSymbol.h"

#include <QPainter>

namespace MapKit {

void VectorSymbol::Draw(QPainter& painter, double sizePx, const QColor& color) const {
  painter.save();
  painter.scale(sizePx, sizePx);
  drawing_(painter, sizePx, color);
  painter.restore();
}

}  // namespace MapKit
