#pragma once
// Fonts asked for by name. A face that this system does not have must not be left to the
// font matcher, which may hand out any installed face (a symbol font draws a heading as
// dingbats): the face actually resolved (QFontInfo) decides, and a missing face gives the
// system's own sans (for a monospace request, a face that resolves as fixed pitch) at the same size.
#include <QFont>
#include <QString>

namespace MapKit {

// `face` at `points` points; for a missing face, the system's sans at the same size, bold
// when asked or when the face is a heavy display face (such as Impact) that a regular sans
// would not stand in for (then also semi-condensed, as such faces are narrow).
QFont NamedFont(const QString& face, double points, bool bold = false, QFont::StyleHint hint = QFont::SansSerif);

// True when the system resolves `face` to that face itself.
bool HasFontFace(const QString& face);

}  // namespace MapKit
