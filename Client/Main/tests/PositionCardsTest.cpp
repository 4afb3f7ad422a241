// The position card as the main window wires it: a position selected in the active map shows
// the card beside it, and a closing map window unloads it and the webcam card.
#include <gtest/gtest.h>

#include <QApplication>

#include "DocumentForm.h"
#include "Fixture.h"
#include "MapKit/Viewer.h"
#include "Panels/PositionCard.h"
#include "Panels/WebcamCard.h"
#include "SAPManager.h"
#include "StormTrackingManager.h"

namespace NBRClient::Testing {
namespace {

TEST_F(MainFormTest, PositionCardShowsBesideTheSelectedPositionAndClosesWithTheMap) {
  global->g_StormTrackingManager = std::make_shared<NBRSTManager::StormTrackingManager>(global->Clock());
  global->g_SAPManager = std::make_shared<NBRSAP::SAPManager>(settings);
  DocumentForm* plains = &OpenDemoMap();
  MainForm& form = Form();
  QApplication::processEvents();

  const MapKit::Point center = plains->GIS->Center();
  auto position = std::make_shared<NBRSTManager::Position>();
  position->Index = "P1";
  position->ID = "kc0abc";
  position->Label = "KC0ABC|Chase";
  position->Longitude = center.X;
  position->Latitude = center.Y;
  auto& stm = *global->g_StormTrackingManager;
  stm.PositionCollection()->Add(position, "P1");
  stm.SelectItem("Position:P1");
  ASSERT_TRUE(SingleCard<PositionDetail>::Loaded());
  PositionDetail& card = SingleCard<PositionDetail>::Get();
  EXPECT_TRUE(card.isVisible());
  EXPECT_EQ(card.Callsign->text(), "KC0ABC/Chase");
  EXPECT_NE(ConsoleText().find("Selected \"KC0ABC|Chase\" Position."), std::string::npos);
  // The card's lower left corner is 225 twips left of and 150 twips below the position.
  const QPoint element = plains->GIS->mapToGlobal(plains->GIS->MapToScreen(center));
  if (card.PictureKey() == "DownLeft") {
    EXPECT_NEAR(card.Left(), element.x() * 15 - 225, 15);
    EXPECT_NEAR(card.Top() + card.Height(), element.y() * 15 + 150, 15);
  }
  SingleCard<WebcamDetail>::Get();

  form.cmdWindowCloseMap_Click();
  QApplication::processEvents();
  EXPECT_FALSE(SingleCard<PositionDetail>::Loaded());
  EXPECT_FALSE(SingleCard<WebcamDetail>::Loaded());
}

}  // namespace
}  // namespace NBRClient::Testing
