/*
 * Supplies the small icons of the panels by key. A key is first tried as a product name, which
 * gives the shared product tile; otherwise it is looked up among the fixed specs or the numbered
 * user icons and painted. Painted icons are kept in a map for the life of the program, including
 * the empty icon of an unknown key. The map has no lock and pixmaps belong to the GUI thread, so
 * icons should be requested from there.
 */
#include "PanelIcons.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "NamedFont.h"
#include "ProductIcons.h"

namespace NBRClient {
namespace {

// The outline Draw paints behind the letter. A new value needs its own case there, as the switch
// has no default.
enum class Shape { Square, Circle, Triangle, Diamond };

// Describes one painted icon. The letter may be empty, which leaves the shape plain, but must not
// be null because Draw reads its first character. Both texts are bare pointers, so their storage
// must outlive the spec.
struct IconSpec {
  const char* key;
  Shape shape;
  QColor fill;
  const char* letter;
};

// Colour tells the hazard and shape the kind of notice: TORWarning and TORWatch share their red
// and their T, but one is a square and the other a diamond. Keys are compared with case.
const IconSpec kIcons[] = {
    {"TOR", Shape::Square, QColor(220, 20, 20), "T"},
    {"SVR", Shape::Square, QColor(255, 165, 0), "S"},
    {"FFW", Shape::Square, QColor(0, 160, 60), "F"},
    {"Meso", Shape::Circle, QColor(255, 200, 0), ""},
    {"TVS", Shape::Triangle, QColor(220, 20, 20), ""},
    {"TORWarning", Shape::Square, QColor(220, 20, 20), "T"},
    {"SVRWarning", Shape::Square, QColor(255, 165, 0), "S"},
    {"FFWWarning", Shape::Square, QColor(0, 160, 60), "F"},
    {"TORWatch", Shape::Diamond, QColor(220, 20, 20), "T"},
    {"SVRWatch", Shape::Diamond, QColor(255, 165, 0), "S"},
    {"FFWWatch", Shape::Diamond, QColor(0, 160, 60), "F"},
    {"Tornado", Shape::Triangle, QColor(220, 20, 20), "T"},
    {"Hail", Shape::Circle, QColor(40, 120, 220), "H"},
    {"Wind", Shape::Square, QColor(40, 160, 80), "W"},
    {"Custom", Shape::Diamond, QColor(120, 120, 120), "?"},
};

// The built-in user icons "Icon0" to "Icon24": numbered discs of 25 hues.
constexpr int kUserIcons = 25;

QPixmap Draw(const IconSpec& spec) {
  constexpr int kSize = 16;
  QPixmap picture(kSize, kSize);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(spec.fill.darker(160), 1));
  p.setBrush(spec.fill);
  // The box runs from 1.5 to 14.5. The half-pixel offset lets the 1-pixel outline fall on whole
  // pixels, from 1 to 15, and leaves a clear pixel at the edge.
  const QRectF box(1.5, 1.5, kSize - 3, kSize - 3);
  switch (spec.shape) {
    case Shape::Square:
      p.drawRoundedRect(box, 2, 2);
      break;
    case Shape::Circle:
      p.drawEllipse(box);
      break;
    case Shape::Triangle: {
      QPainterPath path;
      path.moveTo(box.center().x(), box.top());
      path.lineTo(box.right(), box.bottom());
      path.lineTo(box.left(), box.bottom());
      path.closeSubpath();
      p.drawPath(path);
      break;
    }
    case Shape::Diamond: {
      QPainterPath path;
      path.moveTo(box.center().x(), box.top());
      path.lineTo(box.right(), box.center().y());
      path.lineTo(box.center().x(), box.bottom());
      path.lineTo(box.left(), box.center().y());
      path.closeSubpath();
      p.drawPath(path);
      break;
    }
  }
  if (*spec.letter) {
    QFont font = MapKit::NamedFont("Tahoma", 0);
    // Two characters, as in user icons 10 to 24, need the smaller size to fit in the disc.
    font.setPixelSize(std::strlen(spec.letter) > 1 ? 8 : 10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, QString::fromLatin1(spec.letter));
  }
  return picture;
}

// How a user icon is drawn; null for any other key.
const IconSpec* UserIcon(const QString& key) {
  static const std::vector<std::pair<QString, IconSpec>> icons = [] {
    // The specs keep pointers into these strings, so the vector is static and is filled completely
    // before the first pointer is taken. Adding a string later could move the others and leave the
    // pointers dangling.
    static std::vector<std::string> letters;
    letters.reserve(kUserIcons);
    for (int i = 0; i < kUserIcons; ++i) letters.push_back(std::to_string(i));
    std::vector<std::pair<QString, IconSpec>> made;
    for (int i = 0; i < kUserIcons; ++i)
      made.emplace_back("Icon" + QString::number(i),
                        IconSpec{"", Shape::Circle, QColor::fromHsv(i * 360 / kUserIcons, 200, 200),
                                 letters[static_cast<size_t>(i)].c_str()});
    return made;
  }();
  for (const auto& [name, spec] : icons)
    if (name == key) return &spec;
  return nullptr;
}

// The panels' keys that stand for a whole product: drawn as that product's tile, as every
// other pane draws it (a station is not drawn with a sky-cover symbol it may not have, and a
// storm cell without a meso or a vortex is the storm-cell product itself).
QString ProductKeyOf(const QString& key) {
  // Several keys may share a tile, as "Cell" and "SA" do. A key that is not listed gives an empty
  // string, which the callers take as "not a product".
  static const QHash<QString, QString> products = {{"MD", "MD"},       {"Outlook", "Outlook"}, {"SA", "SA"},
                                                   {"Cell", "SA"},     {"Obs", "Obs"},         {"METAR", "Obs"},
                                                   {"Report", "Reports"}};
  return products.value(key);
}

const IconSpec* Find(const QString& key) {
  // Keys beginning with "Icon" are looked up only among the user icons, so "Icon25" gives null
  // without a search of the fixed table.
  if (key.startsWith("Icon")) return UserIcon(key);
  for (const IconSpec& spec : kIcons)
    if (key == QLatin1String(spec.key)) return &spec;
  return nullptr;
}

}  // namespace

// Answers without painting or storing anything, and uses the same two lookups as PanelIcon so that
// both agree on which keys are known.
bool HasPanelIcon(const QString& key) { return !ProductKeyOf(key).isEmpty() || Find(key) != nullptr; }

QIcon PanelIcon(const QString& key) {
  if (const QString product = ProductKeyOf(key); !product.isEmpty()) return ProductIcon(product);
  static std::map<QString, QIcon> drawn;
  if (const auto it = drawn.find(key); it != drawn.end()) return it->second;
  const IconSpec* spec = Find(key);
  QIcon icon = spec ? QIcon(Draw(*spec)) : QIcon();
  // An unknown key is stored too, with its empty icon, so asking again skips the search.
  drawn.emplace(key, icon);
  return icon;
}

}  // namespace NBRClient
