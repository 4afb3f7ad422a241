#include "NamedFont.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace MapKit {

namespace {

bool IsHeavyDisplayFace(const QString& face) {
  for (const char* heavy : {"Impact", "Arial Black"})
    if (face.compare(QLatin1String(heavy), Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

bool HasFontFace(const QString& face) {
  if (face.isEmpty()) return false;
  return QFontInfo(QFont(face)).family().compare(face, Qt::CaseInsensitive) == 0;
}

QFont NamedFont(const QString& face, double points, bool bold, QFont::StyleHint hint) {
  QFont font;
  if (HasFontFace(face)) {
    font = QFont(face);
    font.setBold(bold);
  } else {
    const bool fixed = hint == QFont::Monospace || hint == QFont::TypeWriter;
    font = QFontDatabase::systemFont(fixed ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    const bool heavy = IsHeavyDisplayFace(face);
    font.setBold(bold || heavy);
    // Heavy display faces are narrow; their stand-in keeps to about their width.
    if (heavy) font.setStretch(QFont::SemiCondensed);
    font.setItalic(false);
    font.setUnderline(false);
  }
  font.setStyleHint(hint);
  if (points > 0) font.setPointSizeF(points);
  return font;
}

}  // namespace MapKit
