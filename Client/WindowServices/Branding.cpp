/*
 * Draws the program's icon in code and applies one dark colour scheme to windows that ask for it.
 * BrandApplication builds the icon through ProgramIcon, which calls IconPicture once per size, and
 * installs it for the whole application. AddBrandHeading works separately on one window and shares
 * only kBrandBlue with the icon.
 */
#include "Branding.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

#include "AppName.h"
#include "PlainText.h"

namespace NBRClient {

namespace {

const QColor kBrandBlue(24, 38, 64);

// The icon at one size, drawn on a 64-unit square.
QImage IconPicture(int size) {
  QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so the corners outside the rounded square must be cleared
  // first.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 64.0, size / 64.0);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kBrandBlue);
  painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  // The storm cell: red core in yellow and green, off the centre.
  QRadialGradient cell(QPointF(40, 25), 15);
  // Stops are fractions of the 15-unit radius: yellow falls at 5.25 units, green at 11.25, and the
  // edge fades to nothing.
  cell.setColorAt(0.0, QColor(220, 30, 30));
  cell.setColorAt(0.35, QColor(250, 210, 40));
  cell.setColorAt(0.75, QColor(40, 170, 70));
  cell.setColorAt(1.0, QColor(40, 170, 70, 0));
  painter.setBrush(cell);
  painter.drawEllipse(QPointF(40, 25), 15, 15);
  // The radar's rings and its sweep through the cell.
  const QPointF centre(32, 32);
  // Without this the rings would be filled with the cell's gradient.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(120, 200, 230), 2.5));
  for (double radius : {9.0, 18.0, 26.0}) painter.drawEllipse(centre, radius, radius);
  painter.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(centre, QPointF(50, 14));
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(centre, 3.5, 3.5);
  return picture;
}

}  // namespace

QLabel* AddBrandHeading(QWidget& window, QVBoxLayout& layout) {
  window.setAutoFillBackground(true);
  QPalette colours = window.palette();
  colours.setColor(QPalette::Window, kBrandBlue);
  colours.setColor(QPalette::WindowText, Qt::white);
  window.setPalette(colours);
  auto* title = PlainLabel(kProgramName, &window);
  QFont big = title->font();
  big.setPointSize(big.pointSize() * 2);
  big.setBold(true);
  title->setFont(big);
  layout.addWidget(title);
  return title;
}

QIcon ProgramIcon() {
  QIcon icon;
  // QPixmap needs a running QApplication, so construct that before calling this or
  // BrandApplication.
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(IconPicture(size)));
  return icon;
}

void BrandApplication() {
  QApplication::setApplicationName(kProgramName);
  QApplication::setWindowIcon(ProgramIcon());
}

}  // namespace NBRClient
