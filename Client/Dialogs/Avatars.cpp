/*
 * Draws the avatars with QPainter shapes when asked, so no image files are involved. Picture
 * checks the number, prepares a transparent pixmap, scales the painter so that 48 units span the
 * wanted size, and lets Draw choose the shapes. ByKey translates text keys into Picture calls or
 * into a framed caption from TextBox. The drawing helpers work on one shared painter: Person puts
 * its state back, while Tie, Cap and Face leave their pen and brush set. Within a picture the
 * order of calls matters, as later shapes cover earlier ones.
 */
#include "Avatars.h"

#include <QPainter>
#include <QPainterPath>

#include "NamedFont.h"

namespace NBRClient::Avatars {

namespace {

const QColor kSkin(241, 194, 150);
const QColor kOutline(60, 50, 40);

// Every picture is drawn on a 48 by 48 grid and scaled.
void Person(QPainter& p, QPointF at, double scale, QColor shirt, QColor hair, bool longHair = false) {
  // The shift and scale below must not outlast this figure: Tie, Cap and a second Person expect
  // plain grid coordinates.
  p.save();
  // Moving before scaling keeps `at` in grid units. It lands inside the head, which reaches from
  // 12 above to 6 below it. At {24, 18} and full scale the body runs from y 26 to 48, the bottom
  // of the grid; at {16, 20} and 0.75 it ends at 42.5.
  p.translate(at);
  p.scale(scale, scale);
  p.setPen(QPen(kOutline, 1.2));
  p.setBrush(shirt);
  p.drawRoundedRect(QRectF(-13, 8, 26, 22), 10, 10);
  // Long hair goes in before the face, which then covers its middle and leaves hair showing around
  // it.
  if (longHair) {
    p.setBrush(hair);
    p.drawEllipse(QRectF(-10, -14, 20, 24));
  }
  p.setBrush(kSkin);
  p.drawEllipse(QRectF(-8, -12, 16, 18));
  p.setBrush(hair);
  // Qt counts these angles in sixteenths of a degree, counter-clockwise from three o'clock, so 0
  // to 180 * 16 is the upper half of the ellipse.
  p.drawChord(QRectF(-8, -13, 16, 14), 0, 180 * 16);
  p.restore();
}

// The points are fixed grid places that suit a full-size Person at {24, 18}: the tie spans y 32 to
// 45 on a body from 26 to 48. Call it after Person, or the body hides it.
void Tie(QPainter& p, QColor color) {
  p.setBrush(color);
  p.setPen(QPen(kOutline, 1));
  p.drawPolygon(QPolygonF({QPointF(24, 32), QPointF(21.5, 36), QPointF(24, 45), QPointF(26.5, 36)}));
}

// Fits the same full-size Person at {24, 18}, whose face spans x 16 to 32. The dome has that
// width, and the brim runs on to x 35, so the cap points to the right.
void Cap(QPainter& p, QColor color) {
  p.setBrush(color);
  p.setPen(QPen(kOutline, 1.2));
  p.drawChord(QRectF(16, 10, 16, 14), 0, 180 * 16);
  p.drawRect(QRectF(24, 15, 11, 2.5));
}

void Face(QPainter& p, bool smiling, QColor color) {
  p.setPen(QPen(kOutline, 2));
  p.setBrush(color);
  p.drawEllipse(QRectF(5, 5, 38, 38));
  p.setBrush(kOutline);
  p.drawEllipse(QRectF(16, 16, 4, 6));
  p.drawEllipse(QRectF(28, 16, 4, 6));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kOutline, 2.5, Qt::SolidLine, Qt::RoundCap));
  // The arc from 200 to 340 degrees is the bottom of its ellipse and curves up at the ends; the
  // one from 20 to 160 degrees is the top and curves down. The two boxes differ in height so that
  // either mouth sits in the lower half of the face.
  if (smiling)
    p.drawArc(QRectF(14, 18, 20, 16), 200 * 16, 140 * 16);
  else
    p.drawArc(QRectF(14, 30, 20, 14), 20 * 16, 140 * 16);
}

// Ten points 36 degrees apart alternate between the outer and the inner radius. The start at -90
// degrees points straight up, as y grows downwards. For centre {24, 25} and radii 20 and 8, the
// first point is (24, 5) and the second about (28.7, 18.5).
QPolygonF Star(QPointF centre, double outer, double inner) {
  QPolygonF star;
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 ? inner : outer;
    const double a = -M_PI / 2 + i * M_PI / 5;
    star << QPointF(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
  }
  return star;
}

// The case number is the avatar number that the picker stores in HomeIcon, so moving a case
// changes the picture behind a choice already saved. A new case also needs kCount raised, since
// Picture refuses numbers from kCount up.
void Draw(QPainter& p, int n) {
  p.setPen(QPen(kOutline, 1.2));
  switch (n) {
    case 0:  // man in a light blue shirt with an orange tie
      Person(p, {24, 18}, 1.0, QColor(150, 200, 240), QColor(110, 70, 30));
      Tie(p, QColor(245, 140, 30));
      break;
    case 1:  // man in a red shirt with a tie
      Person(p, {24, 18}, 1.0, QColor(210, 40, 40), QColor(40, 30, 20));
      Tie(p, QColor(40, 40, 60));
      break;
    case 2:  // woman in green
      Person(p, {24, 18}, 1.0, QColor(60, 170, 70), QColor(200, 150, 50), true);
      break;
    case 3:  // woman in red
      Person(p, {24, 18}, 1.0, QColor(220, 40, 60), QColor(70, 40, 20), true);
      break;
    case 4:  // two people, one in blue and one in red
      Person(p, {16, 20}, 0.75, QColor(50, 90, 210), QColor(60, 40, 20));
      // Drawn second, so it stands in front: its body starts at x 22.25 and overlaps the first,
      // which ends at 25.75.
      Person(p, {32, 20}, 0.75, QColor(210, 40, 40), QColor(150, 90, 40), true);
      break;
    case 5:  // two men in grey
      Person(p, {16, 20}, 0.75, QColor(140, 140, 140), QColor(60, 60, 60));
      Person(p, {32, 20}, 0.75, QColor(110, 110, 110), QColor(30, 30, 30));
      break;
    case 6:  // person in green with a green cap
      Person(p, {24, 18}, 1.0, QColor(60, 160, 60), QColor(90, 60, 30));
      Cap(p, QColor(40, 130, 40));
      break;
    case 7:  // person in blue with a blue cap
      Person(p, {24, 18}, 1.0, QColor(50, 100, 210), QColor(90, 60, 30));
      Cap(p, QColor(30, 70, 180));
      break;
    case 8:  // baby with a red pacifier
      p.setBrush(kSkin);
      p.drawEllipse(QRectF(8, 6, 32, 34));
      p.setBrush(kOutline);
      p.drawEllipse(QRectF(17, 18, 3, 4));
      p.drawEllipse(QRectF(28, 18, 3, 4));
      p.setBrush(QColor(220, 30, 40));
      p.drawEllipse(QRectF(19, 27, 10, 8));
      p.setBrush(QColor(255, 120, 120));
      p.drawEllipse(QRectF(22, 29, 4, 4));
      p.setBrush(Qt::NoBrush);
      // From 180 through another 180 degrees is the lower half of the ellipse, a small curl at the
      // top of the head. The brush is cleared just before, though an arc is outlined and never
      // filled.
      p.drawArc(QRectF(20, 2, 8, 8), 180 * 16, 180 * 16);
      break;
    case 9:  // yellow bulldozer
      p.setBrush(QColor(245, 200, 20));
      p.drawRect(QRectF(12, 18, 22, 14));
      p.drawRect(QRectF(16, 10, 12, 9));
      p.setBrush(QColor(170, 210, 240));
      p.drawRect(QRectF(18, 12, 8, 6));
      p.setBrush(QColor(120, 120, 120));
      // The blade widens from 12 units at the body to 20 at its front edge.
      p.drawPolygon(QPolygonF({QPointF(34, 22), QPointF(44, 18), QPointF(44, 38), QPointF(34, 34)}));
      p.setBrush(QColor(50, 50, 50));
      // Starts at y 31, one unit above the bottom of the body, so no gap shows between them.
      p.drawRoundedRect(QRectF(8, 31, 30, 10), 5, 5);
      break;
    case 10:  // yellow gift box with a green ribbon
      p.setBrush(QColor(250, 210, 40));
      p.drawRect(QRectF(8, 18, 32, 24));
      p.drawRect(QRectF(6, 12, 36, 7));
      p.setBrush(QColor(40, 160, 60));
      // Runs from y 12 to 42, over the lid and the box together, so it has to follow both.
      p.drawRect(QRectF(21, 12, 6, 30));
      p.drawEllipse(QRectF(13, 5, 11, 8));
      p.drawEllipse(QRectF(24, 5, 11, 8));
      break;
    case 11:  // yellow house with a green roof
      p.setBrush(QColor(250, 215, 60));
      p.drawRect(QRectF(11, 22, 26, 20));
      p.setBrush(QColor(40, 150, 60));
      // The eaves at y 24 lie below the top of the walls at 22, which hides the joint.
      p.drawPolygon(QPolygonF({QPointF(5, 24), QPointF(24, 6), QPointF(43, 24)}));
      p.setBrush(QColor(140, 80, 30));
      p.drawRect(QRectF(20, 30, 8, 12));
      break;
    case 12:  // pink piggy bank
      p.setBrush(QColor(245, 160, 190));
      p.drawEllipse(QRectF(7, 14, 32, 24));
      p.drawRect(QRectF(12, 34, 5, 7));
      p.drawRect(QRectF(28, 34, 5, 7));
      p.drawEllipse(QRectF(36, 21, 8, 9));
      p.drawPolygon(QPolygonF({QPointF(26, 16), QPointF(30, 8), QPointF(33, 18)}));
      p.setBrush(kOutline);
      p.drawRect(QRectF(19, 15, 8, 2));
      p.drawEllipse(QRectF(31, 20, 3, 3));
      break;
    case 13:  // skull and crossbones
      p.setBrush(Qt::white);
      // Keeps the grid and the 1.2 pen for the skull; the tilted bone needs its own origin and
      // rotation, and both bones a thinner pen.
      p.save();
      p.setPen(QPen(kOutline, 1));
      p.drawRoundedRect(QRectF(6, 34, 36, 5), 2, 2);
      p.translate(24, 36);
      // Positive angles turn clockwise on the screen. The bone is drawn around the new origin, so
      // it turns about its own middle at (24, 36) and crosses the flat one there.
      p.rotate(35);
      p.drawRoundedRect(QRectF(-18, -2.5, 36, 5), 2, 2);
      p.restore();
      p.drawEllipse(QRectF(12, 5, 24, 24));
      p.drawRect(QRectF(17, 25, 14, 7));
      p.setBrush(kOutline);
      p.drawEllipse(QRectF(16, 13, 6, 7));
      p.drawEllipse(QRectF(26, 13, 6, 7));
      break;
    case 14:  // green tank
      p.setBrush(QColor(70, 120, 50));
      p.drawRoundedRect(QRectF(6, 28, 36, 12), 6, 6);
      p.drawRect(QRectF(10, 22, 28, 7));
      p.drawRoundedRect(QRectF(16, 14, 16, 9), 3, 3);
      p.drawRect(QRectF(31, 16, 14, 3));
      p.setBrush(QColor(40, 60, 30));
      // Gives four wheels, at x 10, 18, 26 and 34. The last ends at 40, inside the track, which
      // ends at 42.
      for (int x = 10; x <= 34; x += 8) p.drawEllipse(QRectF(x, 31, 6, 6));
      break;
    case 15:  // playing cards with the ace of spades in front
      p.setBrush(QColor(230, 230, 230));
      p.save();
      p.translate(20, 24);
      // A negative angle turns counter-clockwise, so the rear card leans left and shows behind the
      // upright one.
      p.rotate(-15);
      p.drawRoundedRect(QRectF(-12, -16, 22, 30), 3, 3);
      p.restore();
      p.setBrush(Qt::white);
      p.drawRoundedRect(QRectF(18, 8, 22, 32), 3, 3);
      p.setBrush(Qt::black);
      p.drawEllipse(QRectF(23, 19, 7, 7));
      p.drawEllipse(QRectF(28, 19, 7, 7));
      p.drawPolygon(QPolygonF({QPointF(23.5, 22), QPointF(29, 13), QPointF(34.5, 22)}));
      p.drawPolygon(QPolygonF({QPointF(27, 30), QPointF(29, 24), QPointF(31, 30)}));
      break;
    // The braces are needed because the case declares an object: without them the jump to a later
    // case would pass its initialisation, which C++ forbids.
    case 16: {  // red heart
      QPainterPath heart;
      heart.moveTo(24, 42);
      // The two curves mirror each other about x 24 (4 against 44), from the tip at the bottom to
      // the notch at (24, 15) and back.
      heart.cubicTo(4, 28, 4, 8, 24, 15);
      heart.cubicTo(44, 8, 44, 28, 24, 42);
      p.setBrush(QColor(220, 30, 40));
      p.drawPath(heart);
      break;
    }
    case 17:  // binoculars
      p.setBrush(QColor(50, 50, 50));
      p.drawRoundedRect(QRectF(7, 12, 14, 26), 5, 5);
      p.drawRoundedRect(QRectF(27, 12, 14, 26), 5, 5);
      p.drawRect(QRectF(20, 16, 8, 8));
      p.setBrush(QColor(120, 170, 220));
      p.drawEllipse(QRectF(8, 28, 12, 10));
      p.drawEllipse(QRectF(28, 28, 12, 10));
      break;
    case 18:  // green music notes
      p.setBrush(QColor(30, 150, 60));
      // Lines take their colour from the pen alone, so the stems and beams need a thick green one.
      // The outline pen returns below for the note heads.
      p.setPen(QPen(QColor(20, 110, 40), 3));
      p.drawLine(QPointF(19, 34), QPointF(19, 10));
      p.drawLine(QPointF(37, 30), QPointF(37, 6));
      p.drawLine(QPointF(19, 10), QPointF(37, 6));
      p.drawLine(QPointF(19, 15), QPointF(37, 11));
      p.setPen(QPen(kOutline, 1));
      p.drawEllipse(QRectF(10, 30, 11, 8));
      p.drawEllipse(QRectF(28, 26, 11, 8));
      break;
    case 19:  // gold star
      p.setBrush(QColor(245, 190, 20));
      p.drawPolygon(Star({24, 25}, 20, 8));
      break;
    case 20:  // gold key
      p.setBrush(QColor(225, 175, 30));
      p.drawEllipse(QRectF(5, 14, 18, 18));
      p.drawRect(QRectF(21, 20, 22, 6));
      p.drawRect(QRectF(34, 25, 4, 7));
      p.drawRect(QRectF(40, 25, 3, 5));
      // The hole is painted white, not cut out, so it stays white on any background.
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(10, 19, 8, 8));
      break;
    case 21:  // game controller
      p.setBrush(QColor(90, 90, 110));
      p.drawRoundedRect(QRectF(4, 15, 40, 20), 10, 10);
      p.setBrush(QColor(30, 30, 30));
      p.drawRect(QRectF(11, 23, 10, 4));
      p.drawRect(QRectF(14, 20, 4, 10));
      p.setBrush(QColor(220, 40, 40));
      p.drawEllipse(QRectF(31, 19, 5, 5));
      p.setBrush(QColor(40, 170, 60));
      p.drawEllipse(QRectF(35, 25, 5, 5));
      break;
    case 22:  // smiling face
      Face(p, true, QColor(250, 215, 40));
      break;
    case 23:  // sad face
      Face(p, false, QColor(250, 215, 40));
      break;
    case 24:  // lightning bolt
      p.setBrush(QColor(250, 220, 30));
      p.drawPolygon(QPolygonF({QPointF(28, 3), QPointF(11, 27), QPointF(22, 27), QPointF(17, 45), QPointF(37, 19),
                               QPointF(26, 19), QPointF(33, 3)}));
      break;
    default:
      break;
  }
}

QPixmap Blank(int size) {
  QPixmap picture(size, size);
  // A new pixmap has undefined contents, so it must be filled before anything is drawn on it.
  picture.fill(Qt::transparent);
  return picture;
}

QPixmap TextBox(const QString& text, int size) {
  QPixmap picture = Blank(size);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(150, 150, 150));
  p.setBrush(QColor(245, 245, 240));
  // This box is laid out in real pixels and not on the 48 grid. The inset of one pixel keeps the
  // whole outline inside the picture.
  p.drawRect(QRectF(1, 1, size - 2, size - 2));
  QFont font = MapKit::NamedFont("Tahoma", 0);
  // A fifth of the box but never under 6 pixels: 48 gives 9, while 20 would give 4 and so gets 6.
  font.setPixelSize(std::max(6, size / 5));
  p.setFont(font);
  p.setPen(QColor(60, 60, 60));
  p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text);
  return picture;
}

}  // namespace

QPixmap Picture(int number, int size) {
  if (number < 0 || number >= kCount || size <= 0) return {};
  QPixmap picture = Blank(size);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  // The divisor is a double on purpose: 32 / 48 in integers is 0 and nothing would show, whereas
  // this gives about 0.67.
  p.scale(size / 48.0, size / 48.0);
  Draw(p, number);
  return picture;
}

QPixmap ByKey(const QString& key, int size) {
  if (key == "Loading") return TextBox("Loading...", size);
  if (key == "Error") return TextBox("Error", size);
  if (!key.startsWith("Icon")) return {};
  bool ok = false;
  const int number = key.mid(4).toInt(&ok);
  // Turning the number back into text admits one spelling for each avatar: "Icon7" passes, while
  // "Icon07" and "Icon+7" do not. "Icon-1" and "Icon25" pass this test and are refused by the
  // range check in Picture.
  if (!ok || QString::number(number) != key.mid(4)) return {};
  return Picture(number, size);
}

}  // namespace NBRClient::Avatars
