// The card frame: placement over the available area of the screen at the element, the
// colour-key shape, the close pair, the clicks, key forwarding and the one instance.
#include <gtest/gtest.h>

#include <vector>

#include <QBitmap>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRegion>
#include <QScreen>
#include <QTest>

#include "CardFrame.h"
#include "WindowServices/tests/QtApp.h"

namespace NBRClient {
namespace {

using Testing::App;

constexpr double kW = 3240;
constexpr double kH = 3450;

// Two screens side by side in twips: 1920x1040 available at the origin, and 1280x984
// available to its right, 40 pixels lower.
const QRectF kLeftScreen(0, 0, 1920 * 15, 1040 * 15);
const QRectF kRightScreen(1920 * 15, 40 * 15, 1280 * 15, 984 * 15);

struct PlaceCase {
  const char* what;
  QRectF screen;
  double left, top;
  double wantLeft, wantTop;
  const char* wantPicture;
};

TEST(CardPlacementTest, StaysOnTheScreenAtTheElement) {
  const double right1 = kLeftScreen.right();
  const double right2 = kRightScreen.right();
  const std::vector<PlaceCase> cases = {
      {"room above and right", kLeftScreen, 4275, 4340, 4275, 4340, "DownLeft"},
      {"top exactly 105 stays", kLeftScreen, 4275, 105, 4275, 105, "DownLeft"},
      {"top 104.5 drops below", kLeftScreen, 4275, 104.5, 4275, 104.5 + kH + 195, "UpLeft"},
      {"right edge on the screen's edge stays", kLeftScreen, right1 - kW, 4340, right1 - kW, 4340, "DownLeft"},
      {"one twip over moves left", kLeftScreen, right1 - kW + 1, 4340, right1 - kW + 1 - kW + 450, 4340,
       "DownRight"},
      {"top right corner moves down and left", kLeftScreen, right1 - 100, 50, right1 - 100 - kW + 450,
       50 + kH + 195, "UpRight"},
      // The second screen's own top and right edge count, not the first screen's.
      {"second screen: below its top", kRightScreen, 30000, 600 + 50, 30000, 650 + kH + 195, "UpLeft"},
      {"second screen: top 105 below its top", kRightScreen, 30000, 600 + 105, 30000, 705, "DownLeft"},
      {"second screen: past its right edge", kRightScreen, right2 - 1000, 8000, right2 - 1000 - kW + 450, 8000,
       "DownRight"},
      {"second screen: wide of the first is fine", kRightScreen, right1 + 100, 8000, right1 + 100, 8000,
       "DownLeft"},
  };
  for (const PlaceCase& c : cases) {
    const CardPlace p = PlaceCard(c.left, c.top, kW, kH, c.screen);
    EXPECT_DOUBLE_EQ(p.Left, c.wantLeft) << c.what;
    EXPECT_DOUBLE_EQ(p.Top, c.wantTop) << c.what;
    EXPECT_EQ(p.Picture, c.wantPicture) << c.what;
  }
}

class TestCard : public CardFrame {
 public:
  TestCard() : CardFrame(Design{}) {
    Text = MakeLabel("Hides", 240, 1320, 2000, 255);
    HideOnClick(Text);
    Other = MakeLabel("Stays", 240, 1800);
  }
  QLabel* Text;
  QLabel* Other;
};

class CardFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    CardHost host;
    host.Window_KeyDown = [this](int key, int shift) { keys.emplace_back(key, shift); };
    SetCardHost(host);
  }
  void TearDown() override {
    SingleCard<TestCard>::Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetCardHost({});
  }
  std::vector<std::pair<int, int>> keys;
};

TEST_F(CardFrameTest, ShapeFollowsTheBubbleAndItsPointer) {
  TestCard& card = SingleCard<TestCard>::Get();
  EXPECT_EQ(card.size(), QSize(216, 230));
  EXPECT_NEAR(card.windowOpacity(), 225.0 / 255.0, 0.002);
  for (const char* key : {"DownLeft", "DownRight", "UpLeft", "UpRight"}) {
    const QImage picture = card.Background(key).toImage();
    const bool up = std::string(key).rfind("Up", 0) == 0;
    const bool right = std::string(key).find("Right") != std::string::npos;
    // The pointer's tip is drawn in its corner; the other corners are key colour.
    const QPoint tip(right ? 213 : 2, up ? 2 : 227);
    const QPoint far(right ? 0 : 215, up ? 229 : 0);
    EXPECT_NE(picture.pixel(tip), qRgb(0, 0, 255)) << key;
    EXPECT_EQ(picture.pixel(far), qRgb(0, 0, 255)) << key;
    EXPECT_NE(picture.pixel(108, 115), qRgb(0, 0, 255)) << key;
  }
  // The window's mask: the middle is in, the corner away from the pointer is out.
  card.SetLeft(4275);
  card.SetTop(4340);
  card.PlaceCard();
  const QRegion mask = card.mask();
  EXPECT_TRUE(mask.contains(QPoint(108, 115)));
  EXPECT_TRUE(mask.contains(QPoint(2, 227)));  // DownLeft: the pointer is kept
  EXPECT_FALSE(mask.contains(QPoint(215, 0)));
  EXPECT_FALSE(mask.contains(QPoint(215, 229)));
  card.FinishShow();
  card.grab().save(Testing::PicturePath("card-frame.png"));
}

TEST_F(CardFrameTest, ClosePairAndClicks) {
  TestCard& card = SingleCard<TestCard>::Get();
  card.FinishShow();
  ASSERT_TRUE(card.PicButton->isVisible());
  EXPECT_EQ(card.PicButton->geometry(), card.PicButtonHot->geometry());
  EXPECT_EQ(card.PicButton->pos(), QPoint(192, 24));
  // Moving onto the normal picture uncovers the highlighted one; the background brings it back.
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(card.PicButton, &move);
  EXPECT_FALSE(card.PicButton->isVisible());
  QMouseEvent moveCard(QEvent::MouseMove, QPointF(100, 150), card.mapToGlobal(QPointF(100, 150)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&card, &moveCard);
  EXPECT_TRUE(card.PicButton->isVisible());
  // A click on a listed control hides; the card stays loaded with its text.
  QTest::mouseClick(card.Text, Qt::LeftButton);
  EXPECT_FALSE(card.isVisible());
  EXPECT_TRUE(SingleCard<TestCard>::Loaded());
  card.FinishShow();
  card.PicButton->setVisible(false);
  QTest::mouseClick(card.PicButtonHot, Qt::LeftButton);
  EXPECT_FALSE(card.isVisible());
  EXPECT_EQ(&SingleCard<TestCard>::Get(), &card);
}

TEST_F(CardFrameTest, UnloadMakesTheNextUseFresh) {
  TestCard* first = &SingleCard<TestCard>::Get();
  first->Text->setText("changed");
  SingleCard<TestCard>::Unload();
  EXPECT_FALSE(SingleCard<TestCard>::Loaded());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  TestCard& second = SingleCard<TestCard>::Get();
  EXPECT_EQ(second.Text->text(), "Hides");
}

TEST_F(CardFrameTest, KeysGoToTheMapNotTheControls) {
  TestCard& card = SingleCard<TestCard>::Get();
  card.FinishShow();
  QKeyEvent onCard(QEvent::KeyPress, Qt::Key_Up, Qt::ShiftModifier);
  QCoreApplication::sendEvent(&card, &onCard);
  QKeyEvent onLabel(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier);
  QCoreApplication::sendEvent(card.Other, &onLabel);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], std::make_pair(static_cast<int>(Qt::Key_Up), static_cast<int>(Qt::ShiftModifier)));
  EXPECT_EQ(keys[1].first, static_cast<int>(Qt::Key_Plus));
}

}  // namespace
}  // namespace NBRClient
