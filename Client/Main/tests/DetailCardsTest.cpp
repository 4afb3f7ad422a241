// The map cards as the main window wires them: a warning selected in the active map shows
// its card there, keys on the card reach that map, the perimeter option decides whether a
// located watch centres the map, and a closing map window unloads the cards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "DetailButton.h"
#include "DocumentForm.h"
#include "Fixture.h"
#include "MapKit/Viewer.h"
#include "SAPManager.h"
#include "StormTrackingManager.h"
#include "WarningCard.h"
#include "Watch.h"

namespace NBRClient::Testing {
namespace {

std::shared_ptr<NBRSTManager::CoordinateList> BoxAround(const MapKit::Point& c, double half) {
  auto ring = std::make_shared<NBRSTManager::CoordinateList>();
  for (const auto& [dx, dy] : {std::pair{-half, -half}, {half, -half}, {half, half}, {-half, half}})
    ring->Add(std::make_shared<NBRSTManager::Coordinate>(NBRSTManager::Coordinate{c.X + dx, c.Y + dy}));
  return ring;
}

TEST_F(MainFormTest, CardsFollowTheActiveMapAndCloseWithIt) {
  global->g_StormTrackingManager = std::make_shared<NBRSTManager::StormTrackingManager>(global->Clock());
  global->g_SAPManager = std::make_shared<NBRSAP::SAPManager>(settings);
  DocumentForm* plains = &OpenDemoMap();
  MainForm& form = Form();
  QApplication::processEvents();

  auto& stm = *global->g_StormTrackingManager;
  const MapKit::Point center = plains->GIS->Center();
  auto warning = std::make_shared<NBRSTManager::Warning>();
  warning->Index = "W1";
  warning->WarningType = NBRSTManager::StormType::Tornado;
  warning->Station = "OUN";
  warning->CoordinateCollection = BoxAround(center, 0.2);
  stm.WarningCollection()->Add(warning, "W1");
  stm.SelectItem("Warning:W1");
  ASSERT_TRUE(SingleCard<WarningDetail>::Loaded());
  WarningDetail& card = SingleCard<WarningDetail>::Get();
  EXPECT_TRUE(card.isVisible());
  EXPECT_EQ(card.Station->text(), "OUN");
  // The card's lower left corner is 225 twips left of and 150 twips below the element.
  const QPoint element = plains->GIS->mapToGlobal(plains->GIS->MapToScreen(center));
  if (card.PictureKey() == "DownLeft") {
    EXPECT_NEAR(card.Left(), element.x() * 15 - 225, 15);
    EXPECT_NEAR(card.Top() + card.Height(), element.y() * 15 + 150, 15);
  }

  // Z on the card: zoom mode in the map.
  QKeyEvent z(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, "z");
  QApplication::sendEvent(&card, &z);
  EXPECT_EQ(plains->GIS->Mode(), 2);

  // The perimeter option decides whether a located watch centres the map.
  auto watch = std::make_shared<NBRSTManager::Watch>();
  watch->Index = "A1";
  watch->CoordinateCollection = BoxAround({center.X + 0.3, center.Y + 0.3}, 0.1);
  stm.WatchCollection()->Add(watch, "A1");
  global->g_SAPManager->ZoomCenter(false);
  stm.SelectItem("Watch:A1");
  EXPECT_NEAR(plains->GIS->Center().X, center.X, 1e-9);
  global->g_SAPManager->ZoomCenter(true);
  stm.SelectItem("Watch:A1");
  EXPECT_NEAR(plains->GIS->Center().X, center.X + 0.2, 1e-6);

  // Closing the map unloads the card.
  form.cmdWindowCloseMap_Click();
  QApplication::processEvents();
  EXPECT_FALSE(SingleCard<WarningDetail>::Loaded());
}

}  // namespace
}  // namespace NBRClient::Testing
