// A user position selected on the storm manager: the active map window alone hands it to the
// position card, beside the position, and only while the position lies in view.
#include <gtest/gtest.h>

#include <QTimer>

#include "DocumentForm.h"
#include "MapKit/Viewer.h"
#include "MapWindowHarness.h"
#include "Overlays/StormLayers.h"
#include "StormTrackingManager.h"

namespace NBRClient::Testing {
namespace {

using NBRSTManager::Position;

// One recorded call of a window's ShowPositionCard, kept so that the test can check who was shown
// and where.
struct Shown {
  std::string id;
  std::int32_t left = 0;
  std::int32_t topBeforeHeight = 0;
};

class PositionSelectionTest : public ::testing::Test {
 protected:
  // Each window opened here reports into the same `shown`, so its size counts the cards of all
  // windows together. Two windows answering one selection would give 2. The extent set afterwards
  // decides which of the test's positions are in view.
  DocumentForm& Window() {
    DocumentForm& w = h.Open("DemoPlains", {400, 425});
    w.host().ShowPositionCard = [this](const std::shared_ptr<Position>& p, std::int32_t left, std::int32_t top) {
      shown.push_back({p->ID, left, top});
    };
    w.GIS->SetVisibleExtent(MapKit::Extent::Of(-100, 30, -90, 40));
    return w;
  }
  void AddPosition(const std::string& index, double lon, double lat) {
    auto p = std::make_shared<Position>();
    p->Index = index;
    p->ID = "user" + index;
    p->Label = "KC0|" + index;
    p->Longitude = lon;
    p->Latitude = lat;
    h.STM().PositionCollection()->Add(p, index);
  }
  // The search resumes one character after each hit, so overlapping occurrences would count too.
  std::size_t Count(const std::string& text) const {
    const std::string console = h.ConsoleText();
    std::size_t n = 0;
    for (auto at = console.find(text); at != std::string::npos; at = console.find(text, at + 1)) ++n;
    return n;
  }

  MapWindowHarness h;
  std::vector<Shown> shown;
};

TEST_F(PositionSelectionTest, OnlyTheActiveWindowShowsTheCardForAPositionInView) {
  DocumentForm& a = Window();
  DocumentForm& b = Window();
  // Activating b explicitly fixes which window must answer, so the expected card place below can
  // be worked out from b alone.
  b.ActivateForm();
  AddPosition("1", -95, 35);
  AddPosition("2", -80, 35);  // east of the view
  h.STM().SelectItem("Position:1");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].id, "user1");
  const QPoint pixel = b.GIS->MapToScreen({-95, 35});
  const auto place = Overlays::PlaceCard(b.GetWindowScreenOrigin(), pixel.x(), pixel.y(), b.GIS->y() * 15.0);
  EXPECT_EQ(shown[0].left, place.Left);
  EXPECT_EQ(shown[0].topBeforeHeight, place.TopBeforeHeight);
  EXPECT_EQ(Count("Selected \"KC0|1\" Position."), 1u);

  // `shown` is not cleared between the selections: a size still at 1 means that the second one
  // added no card. The console must stay silent about it as well.
  h.STM().SelectItem("Position:2");
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(Count("Selected \"KC0|2\" Position."), 0u);
  (void)a;
}

}  // namespace
}  // namespace NBRClient::Testing
