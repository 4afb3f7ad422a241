// Selecting a warning or a watch in the map windows, and the zoom-and-centre request that
// moves every window.
#include <gtest/gtest.h>

#include <set>

#include "MainServices/LayerList.h"
#include "MapKit/Viewer.h"
#include "MapWindowHarness.h"
#include "OverlayWindow.h"
#include "Overlays/StormLayers.h"
#include "StormTrackingManager.h"
#include "Util.h"
#include "Warning.h"
#include "Watch.h"

namespace NBRClient::Testing {
namespace {

using namespace NBRSTManager;

// What the card callback was given; the third value is the top before the card's own height is
// taken off, because the window does not know that height.
struct Card {
  std::string index;
  std::int32_t left, topBeforeHeight;
};

// The windows reach the fixture's layer list and option through pointers, so a test can change
// either after its windows are open and the next event sees the new value.
class WarningWatchSelectionTest : public ::testing::Test {
 protected:
  DocumentForm& Window() {
    DocumentForm& w = h.Open("DemoPlains", {400, 425});
    w.MapLayers = &layers;
    // The option is read at each call, not copied when the window opens; the watch test switches
    // it between cases.
    w.host().ZoomCenter = [this] { return zoomCenter; };
    w.host().ShowWarningCard = [this](const std::shared_ptr<Warning>& W, std::int32_t left, std::int32_t top) {
      cards.push_back({W->Index, left, top});
    };
    w.GIS->SetVisibleExtent(MapKit::Extent::Of(-100, 30, -90, 40));
    return w;
  }
  // The collection key is the same index that SelectItem later gets after "Warning:", so the two
  // must match.
  std::shared_ptr<Warning> AddWarning(const std::string& index, std::shared_ptr<CoordinateList> ring) {
    auto w = std::make_shared<Warning>();
    w->Index = index;
    w->WarningType = StormType::Tornado;
    w->CoordinateCollection = std::move(ring);
    h.STM().WarningCollection()->Add(w, index);
    return w;
  }
  std::shared_ptr<Watch> AddWatch(const std::string& index, std::shared_ptr<CoordinateList> ring) {
    auto w = std::make_shared<Watch>();
    w->Index = index;
    w->WatchType = StormType::Severe;
    w->CoordinateCollection = std::move(ring);
    h.STM().WatchCollection()->Add(w, index);
    return w;
  }
  std::string ConsoleSince(std::size_t start) const { return h.ConsoleText().substr(start); }

  MapWindowHarness h;
  TickedLayerList layers;
  bool zoomCenter = true;
  std::vector<Card> cards;
};

// Left is 3000 + 15 * 100 - 225 = 4275. The top before the height is 2000 + 15 * 200 + 390 + 150 =
// 5540, and a card 1200 high then starts at 4340.
TEST(CardBesideTheElementTest, PlacementExample) {
  // 15 twips per pixel, screen point (100, 200), origin (3000, 2000), viewer top 390, card 1200 high.
  const auto place = Overlays::PlaceCard({3000, 2000}, 100, 200, 390);
  EXPECT_EQ(place.Left, 4275);
  EXPECT_EQ(place.Top(1200), 4340);
}

// Both windows hear of the selection, but just the active one may answer, so one card and one
// console line are expected.
TEST_F(WarningWatchSelectionTest, OnlyTheActiveWindowPlacesTheWarningCard) {
  DocumentForm& a = Window();
  DocumentForm& b = Window();
  b.ActivateForm();
  AddWarning("W1", Ring({{-96, 34}, {-94, 34}, {-94, 36}, {-96, 36}}));
  const std::size_t start = h.ConsoleText().size();
  h.STM().SelectItem("Warning:W1");
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].index, "W1");
  // At the mean of the vertices (-95, 35), in b's screen twips.
  const QPoint pixel = b.GIS->MapToScreen({-95, 35});
  const auto want = Overlays::PlaceCard(b.GetWindowScreenOrigin(), pixel.x(), pixel.y(), b.GIS->y() * 15.0);
  EXPECT_EQ(cards[0].left, want.Left);
  EXPECT_EQ(cards[0].topBeforeHeight, want.TopBeforeHeight);
  const std::string console = ConsoleSince(start);
  const std::string line = "Selected \"" + h.STM().WarningCollection()->Item("W1")->WarningTypeString() + "\".";
  // This check has to accompany the next one: if the line were missing, find and rfind would both
  // return npos and compare equal.
  EXPECT_NE(console.find(line), std::string::npos) << console;
  EXPECT_EQ(console.find(line), console.rfind(line));  // once: a's handler did nothing
  (void)a;
}

// The vertices average about (-78.67, 34.67): the latitude is within the view, the longitude is
// far east of -90.
TEST_F(WarningWatchSelectionTest, AWarningOutOfViewGivesNoCardAndNoLine) {
  Window().ActivateForm();
  AddWarning("W2", Ring({{-80, 34}, {-78, 34}, {-78, 36}}));
  const std::size_t start = h.ConsoleText().size();
  h.STM().SelectItem("Warning:W2");
  EXPECT_TRUE(cards.empty());
  EXPECT_EQ(ConsoleSince(start).find("Selected"), std::string::npos);
}

// A watch is located by its first vertex, not by the mean as a warning is, and its console line is
// written even when the view stays put.
TEST_F(WarningWatchSelectionTest, WatchLocatesOnlyInViewWithTheOptionOn) {
  DocumentForm& w = Window();
  w.ActivateForm();
  const auto center = w.GIS->Center();
  struct Case {
    const char* what;
    std::shared_ptr<CoordinateList> ring;
    bool option;
    bool moves;
  };
  // In the first case the mean, about (-90.67, 34.67), would be in view, so the case tells the
  // first vertex from the mean. The case that moves the map comes last because the others compare
  // with the centre saved at the start.
  const std::vector<Case> cases = {
      {"first vertex outside the view", Ring({{-80, 34}, {-96, 34}, {-96, 36}}), true, false},
      {"option off", Ring({{-96, 34}, {-94, 34}, {-94, 36}}), false, false},
      {"no vertices", std::make_shared<CoordinateList>(), true, false},
      {"in view with the option on", Ring({{-96, 34}, {-94, 34}, {-94, 36}}), true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    zoomCenter = c.option;
    // Earlier watches stay in the collection, so each case gets an index of its own: A1, A2 and so
    // on.
    const std::string index = "A" + std::to_string(++n);
    AddWatch(index, c.ring);
    const std::size_t start = h.ConsoleText().size();
    h.STM().SelectItem("Watch:" + index);
    if (c.moves) {
      EXPECT_NEAR(w.GIS->Center().X, -96, 1e-6) << c.what;
      EXPECT_NEAR(w.GIS->Center().Y, 34, 1e-6) << c.what;
    } else {
      EXPECT_EQ(w.GIS->Center().X, center.X) << c.what;
      EXPECT_EQ(w.GIS->Center().Y, center.Y) << c.what;
    }
    EXPECT_NE(ConsoleSince(start).find("Selected \"Severe Thunderstorm Watch\"."), std::string::npos) << c.what;
  }
}

// The request moves inactive windows too, unlike a selection.
TEST_F(WarningWatchSelectionTest, ZoomAndCenterMovesEveryWindow) {
  DocumentForm& a = Window();
  DocumentForm& b = Window();
  DocumentForm& c = Window();
  b.ActivateForm();
  layers.ticked = {"_SA"};
  // The arguments are latitude, longitude and zoom, while a map centre holds the longitude in X
  // and the latitude in Y.
  h.STM().OnZoomAndCenter.Raise(35.5, -97.25, 120);
  for (DocumentForm* w : {&a, &b, &c}) {
    EXPECT_NEAR(w->GIS->Zoom(), 120, 1e-9);
    EXPECT_NEAR(w->GIS->Center().X, -97.25, 1e-6);
    EXPECT_NEAR(w->GIS->Center().Y, 35.5, 1e-6);
  }
  // A layer list without the observation row: the error line, after the move.
  layers.known.erase("_METAR");
  const std::size_t start = h.ConsoleText().size();
  h.STM().OnZoomAndCenter.Raise(36, -96, 90);
  // The new zoom shows that the move was completed although the layer step after it reported an
  // error.
  EXPECT_NEAR(a.GIS->Zoom(), 90, 1e-9);
  EXPECT_NE(ConsoleSince(start).find("DocumentForm:STM_OnZoomAndCenter"), std::string::npos) << ConsoleSince(start);
}

}  // namespace
}  // namespace NBRClient::Testing
