// The hover button: its geometry, the caption and hide cycle on a fixed clock, the click that
// selects, and showing without taking the keyboard.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include "CardFrame.h"
#include "DetailButton.h"
#include "PanelsFixture.h"
#include "Warning.h"

namespace NBRClient {
namespace {

class DetailButtonTest : public Testing::PanelsTest {
 protected:
  void SetUp() override {
    PanelsTest::SetUp();
    CardHost host;
    host.StormTracking = stm_;
    host.Clock = &clock_;
    SetCardHost(host);
    stm_->OnWarningSelected.Connect([this](const std::shared_ptr<NBRSTManager::Warning>& w) { selected.push_back(w->Index); });
  }
  void TearDown() override {
    SetCardHost({});
    PanelsTest::TearDown();
  }
  // Moves the fixed clock on and delivers the ticks that fell due, as the event loop would.
  void Advance(DetailButton& button, int ms) {
    for (int step = 0; step < ms; step += 100) {
      clock_.Advance(std::chrono::milliseconds(100));
      while (button.Timer1->isActive() && clock_.Now() >= button.NextTick()) button.Timer1_Timer();
    }
  }
  std::vector<std::string> selected;
};

TEST_F(DetailButtonTest, GeometryAboutTheCentre) {
  DetailButton button;
  button.ShowButton(15000, 9000, 30, 30, false, "Storm Report", "");
  const int lw = button.DescriptorLabel->width() * 15;
  const int lh = button.DescriptorLabel->height() * 15;
  EXPECT_EQ(button.DescriptorLabel->text(), " Storm Report ");
  EXPECT_TRUE(button.DescriptorLabel->isHidden());
  EXPECT_EQ(button.Shape1(), QRect(0, lh, 450, 450));
  EXPECT_EQ(button.Shape2(), QRect(15, lh + 15, 450, 450));
  EXPECT_FALSE(button.Filled());
  // Left = centerX - w / 2, Top = centerY - (h + 30) / 2; width lw + w, height lh + h + 30.
  EXPECT_EQ(button.WindowTwips(), QRect(15000 - 225, 9000 - 240, lw + 450, lh + 480));
  EXPECT_EQ(button.pos(), QPoint((15000 - 225) / 15, (9000 - 240) / 15));
  EXPECT_TRUE(button.isVisible());
  EXPECT_TRUE(button.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(button.windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_FALSE(button.isActiveWindow());
}

TEST_F(DetailButtonTest, CaptionAfterTheLastCallThenHidden) {
  DetailButton button;
  button.ShowButton(15000, 9000, 10, 10, true, "Storm Warning", "Warning:3");
  Advance(button, 2000);
  button.ShowButton(15000, 9000, 10, 10, true, "Storm Warning", "Warning:3");
  Advance(button, 2400);
  EXPECT_TRUE(button.DescriptorLabel->isHidden());
  Advance(button, 200);  // 2,600 ms after the second call
  EXPECT_FALSE(button.DescriptorLabel->isHidden());
  EXPECT_TRUE(button.isVisible());
  button.grab().save(Testing::PicturePath("detail-button-filled.png"));
  Advance(button, 2300);  // 4,900 ms
  EXPECT_TRUE(button.isVisible());
  Advance(button, 200);  // 5,100 ms
  EXPECT_FALSE(button.isVisible());
  EXPECT_FALSE(button.Timer1->isActive());
}

TEST_F(DetailButtonTest, ClickSelectsTheKeptElementOrOnlyHides) {
  stm_->LoadWarnings(Testing::DemoFeed("Warnings.xml"));
  const std::string index = stm_->WarningCollection()->Item(1)->Index;
  DetailButton button;
  button.ShowButton(15000, 9000, 10, 10, true, "Storm Warning", "Warning:" + index);
  // A click on the caption does nothing.
  button.Timer1_Timer();
  QMouseEvent onCaption(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
  QCoreApplication::sendEvent(button.DescriptorLabel, &onCaption);
  EXPECT_TRUE(button.isVisible());
  EXPECT_TRUE(selected.empty());
  button.Button_Click();
  EXPECT_EQ(selected, std::vector<std::string>{index});
  EXPECT_FALSE(button.isVisible());
  // An empty element only hides; so does one the manager no longer holds.
  for (const char* id : {"", "Warning:nope"}) {
    button.ShowButton(15000, 9000, 30, 30, false, "Storm Report", id);
    button.Button_Click();
    EXPECT_FALSE(button.isVisible()) << id;
  }
  EXPECT_EQ(selected.size(), 1u);
  button.ShowButton(15000, 9000, 30, 30, false, "Storm Report", "");
  button.Timer1_Timer();
  button.grab().save(Testing::PicturePath("detail-button-hollow.png"));
}

}  // namespace
}  // namespace NBRClient
