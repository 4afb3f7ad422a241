#include "NamedFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace MapKit {

namespace {

bool IsHeavyDisplayFace(const QString& face) {
  for (const char* heavy : {"Impact", "Arial Black"})
    if (face.compare(QLatin1String(heavy), Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool ResolvesFixedPitch(const QFont& font) { return QFontInfo(font).fixedPitch(); }

// A face that the font engine itself reports as fixed pitch. The system's fixed font comes
// first, but its entry may not say it is monospaced (so the engine treats it as proportional);
// then come well-known monospace families, the type-writer hint, and last any installed
// family that resolves as fixed pitch.
QFont FixedPitchFont() {
  const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (ResolvesFixedPitch(system)) return system;
  for (const char* family : {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "Noto Mono", "Courier New",
                             "Nimbus Mono PS", "FreeMono", "Courier"}) {
    if (!HasFontFace(family)) continue;
    const QFont candidate(family);
    if (ResolvesFixedPitch(candidate)) return candidate;
  }
  QFont hinted;
  hinted.setStyleHint(QFont::TypeWriter);
  hinted.setFixedPitch(true);
  if (ResolvesFixedPitch(hinted)) return hinted;
  for (const QString& family : QFontDatabase::families(QFontDatabase::Latin)) {
    if (!QFontDatabase::isFixedPitch(family)) continue;
    const QFont candidate(family);
    if (ResolvesFixedPitch(candidate)) return candidate;
  }
  return system;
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
    font = fixed ? FixedPitchFont() : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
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
