/*
 * Looks up a product's colour and letter by its image key in one fixed table and paints them as a
 * small tile. Both public functions go through FindBadge, so letter and tile cannot disagree, and
 * each tile is painted once and then served from a static cache.
 */
#include "ProductIcons.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

#include "NamedFont.h"

namespace NBRClient {

namespace {

struct Badge {
  const char* key;
  QColor colour;
  const char* letter;
};

constexpr int kSize = 16;

const Badge* FindBadge(const QString& key) {
  static const Badge badges[] = {
      {"Warning", QColor(204, 0, 0), "W"},     {"Watch", QColor(230, 140, 0), "A"},
      {"SA", QColor(128, 0, 160), "S"},        {"MD", QColor(0, 90, 200), "M"},
      {"Outlook", QColor(0, 140, 60), "C"},    {"Obs", QColor(90, 90, 90), "O"},
      {"Reports", QColor(160, 80, 0), "R"},    {"PosTrack", QColor(0, 130, 130), "P"},
  };
  for (const Badge& badge : badges)
    if (key == QLatin1String(badge.key)) return &badge;
  return nullptr;
}

}  // namespace

QString ProductLetter(const QString& imageKey) {
  const Badge* badge = FindBadge(imageKey);
  return badge ? QString::fromLatin1(badge->letter) : QString();
}

QIcon ProductIcon(const QString& imageKey) {
  static QHash<QString, QIcon> drawn;
  // Unknown keys are never stored, so the cache holds at most one icon per badge.
  if (const auto it = drawn.constFind(imageKey); it != drawn.constEnd()) return *it;
  const Badge* badge = FindBadge(imageKey);
  if (!badge) return {};
  QPixmap tile(kSize, kSize);
  tile.fill(Qt::transparent);
  QPainter painter(&tile);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(badge->colour);
  painter.setPen(badge->colour.darker());
  // The half-pixel inset puts the one-pixel outline on pixel centres, 0.5 to 15.5, so it stays
  // sharp and inside the tile.
  painter.drawRoundedRect(QRectF(0.5, 0.5, kSize - 1, kSize - 1), 3, 3);
  QFont font = MapKit::NamedFont("Tahoma", 0, true);
  font.setPixelSize(11);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, QString::fromLatin1(badge->letter));
  painter.end();
  return *drawn.insert(imageKey, QIcon(tile));
}

}  // namespace NBRClient
