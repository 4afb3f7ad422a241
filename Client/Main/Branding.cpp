/*
 * Gives a window its dark palette and a bold title at twice the default point size, placed next in
 * the caller's layout.
 */
#include "Branding.h"

#include <QLabel>
#include <QVBoxLayout>

#include "PlainText.h"

namespace NBRClient {

QLabel* AddBrandHeading(QWidget& window, QVBoxLayout& layout) {
  window.setAutoFillBackground(true);
  QPalette colours = window.palette();
  colours.setColor(QPalette::Window, QColor(24, 38, 64));
  colours.setColor(QPalette::WindowText, Qt::white);
  window.setPalette(colours);
  auto* title = PlainLabel("Nimbrel", &window);
  QFont big = title->font();
  // Doubled from the label's own font: 10 points become 20.
  big.setPointSize(big.pointSize() * 2);
  big.setBold(true);
  title->setFont(big);
  layout.addWidget(title);
  return title;
}

}  // namespace NBRClient
