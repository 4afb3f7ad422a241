/*
 * Fits the picture into a square of sizePx centred on the painter's origin; a null picture draws
 * nothing.
 */
#include "PictureSymbol.h"

#include <QPainter>

namespace MapKit {

void PictureSymbol::Draw(QPainter& painter, double sizePx, const QColor&) const {
  if (image_.isNull()) return;
  QSizeF size = QSizeF(image_.size()).scaled(sizePx, sizePx, Qt::KeepAspectRatio);
  painter.drawImage(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), image_);
}

}  // namespace MapKit
