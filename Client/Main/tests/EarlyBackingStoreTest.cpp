#include "EarlyBackingStore.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QTest>
#include <QWidget>

#include "WindowServices/tests/QtApp.h"

namespace NBRClient::Testing {
namespace {

// A window whose picture was made early still shows what it paints at its first paint.
TEST(EarlyBackingStoreTest, AWindowPreparedWhenShownPaintsWhatItPaintsWithout) {
  App();
  QWidget window;
  window.setAutoFillBackground(true);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor(30, 140, 200));
  window.setPalette(palette);
  window.resize(240, 120);
  window.show();
  ASSERT_NE(window.backingStore(), nullptr);
  EXPECT_NE(window.backingStore()->size(), window.size());  // made at the first paint otherwise
  PrepareBackingStore(window);
  EXPECT_EQ(window.backingStore()->size(), window.size());

  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.repaint();
  const auto* picture = dynamic_cast<const QImage*>(window.backingStore()->paintDevice());
  ASSERT_NE(picture, nullptr);
  const QImage& shown = *picture;
  EXPECT_EQ(shown.pixelColor(10, 10), QColor(30, 140, 200));
  EXPECT_EQ(shown.pixelColor(230, 110), QColor(30, 140, 200));
}

// A maximized or hidden window's size is not known yet: nothing is made for it.
TEST(EarlyBackingStoreTest, AHiddenOrMaximizedWindowIsLeftAlone) {
  App();
  QWidget hidden;
  hidden.resize(200, 100);
  PrepareBackingStore(hidden);
  EXPECT_EQ(hidden.backingStore(), nullptr);

  QWidget maximized;
  maximized.resize(200, 100);
  maximized.showMaximized();
  const QSize before = maximized.backingStore() ? maximized.backingStore()->size() : QSize();
  PrepareBackingStore(maximized);
  EXPECT_EQ(maximized.backingStore() ? maximized.backingStore()->size() : QSize(), before);
}

}  // namespace
}  // namespace NBRClient::Testing
