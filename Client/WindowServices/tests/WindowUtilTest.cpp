/*
 * Checks window helpers on live widgets: opacity, the mask that cuts out a key colour, and cursor
 * coordinates. A widget painted in two colours gives the mask one half to drop and one to keep.
 * Each test calls App() first, because Qt needs its application object before any widget.
 */
#include "WindowUtil.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QPainter>
#include <QWidget>

#include "QtApp.h"

namespace NBRClient {
namespace {

// Blue on its left half, white on its right, as a detail card paints its see-through parts.
class HalfBlue : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(0, 0, width() / 2, height(), QColor(0, 0, 255));
    // Taking the remainder leaves no column unpainted at an odd width: 101 splits into 50 and 51.
    p.fillRect(width() / 2, 0, width() - width() / 2, height(), Qt::white);
  }
};

TEST(WindowUtilTest, ColourKeyAndOpacity) {
  Testing::App();
  HalfBlue card;
  card.resize(100, 40);
  card.show();

  Util::MakeWindowTransparent(&card, 0xFF0000, 225, Util::kColorKey | Util::kAlpha);  // pure blue

  EXPECT_NEAR(card.windowOpacity(), 225 / 255.0, 1e-3);
  // The blue half spans x 0 to 49, so 10 is cut out and 90 stays.
  EXPECT_FALSE(card.mask().contains(QPoint(10, 10)));
  EXPECT_TRUE(card.mask().contains(QPoint(90, 10)));

  HalfBlue opaque;
  opaque.resize(100, 40);
  // Without kColorKey the same key colour must cut nothing, so the mask stays empty.
  Util::MakeWindowTransparent(&opaque, 0xFF0000, 128, Util::kAlpha);
  EXPECT_TRUE(opaque.mask().isEmpty());
  Util::MakeWindowTransparent(nullptr, 0, 0, Util::kAlpha);  // nothing to change, no crash
}

TEST(WindowUtilTest, CursorInWindowAndScreenCoordinates) {
  Testing::App();
  QWidget window;
  window.setGeometry(30, 40, 200, 100);
  window.show();
  QCursor::setPos(130, 90);
  // Expectations use the position read back, not the one requested.
  const QPoint screen = QCursor::pos();
  EXPECT_EQ(Util::GetCursorX(nullptr), screen.x());
  EXPECT_EQ(Util::GetCursorY(nullptr), screen.y());
  EXPECT_EQ(Util::GetCursorX(&window), window.mapFromGlobal(screen).x());
  EXPECT_EQ(Util::GetCursorY(&window), window.mapFromGlobal(screen).y());
  EXPECT_FALSE(Util::IsControlKeyDown());
}

}  // namespace
}  // namespace NBRClient
