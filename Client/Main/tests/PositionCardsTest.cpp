// The position card as the main window shows it for a map window, and its unloading.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "Fixture.h"
#include "Panels/PositionCard.h"
#include "Panels/WebcamCard.h"
#include "PositionCards.h"

namespace NBRClient::Testing {
namespace {

TEST_F(MainFormTest, PositionCardShowsAtTheAnchorAndLeavesWithTheOtherCards) {
  MainForm& form = Form();
  auto p = std::make_shared<NBRSTManager::Position>();
  p->ID = "kc0abc";
  p->Label = "KC0ABC";
  // The anchor of the placement example: the card's top is the anchor less its height.
  ShowPositionCard(form, p, 4275, 4340 + 3450);
  ASSERT_TRUE(SingleCard<PositionCard>::Loaded());
  PositionCard& card = SingleCard<PositionCard>::Get();
  EXPECT_TRUE(card.isVisible());
  EXPECT_DOUBLE_EQ(card.Left(), 4275);
  EXPECT_DOUBLE_EQ(card.Top(), 4340);
  EXPECT_EQ(card.Callsign->text(), "KC0ABC");
  SingleCard<WebcamCard>::Get();

  emit form.unloadingDetails();
  EXPECT_FALSE(SingleCard<PositionCard>::Loaded());
  EXPECT_FALSE(SingleCard<WebcamCard>::Loaded());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace NBRClient::Testing
