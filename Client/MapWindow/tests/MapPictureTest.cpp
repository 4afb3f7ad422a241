// The map's picture in the layer stack: every new picture and every animation frame lies
// directly above the top outlook layer and under the perimeter rings, the user's locations and
// every overlay, whatever layers were added or removed since the window opened.
#include <gtest/gtest.h>

#include <QAction>

#include <algorithm>
#include <functional>

#include "MapManager.h"
#include "MapWindow/tests/LocationNameTyped.h"
#include "MapWindowHarness.h"
#include "SAPManager.h"
#include "Util.h"
#include "Viewer.h"
#include "WindowServices/tests/TestPrompt.h"

namespace NBRClient::Testing {
namespace {

const MapKit::Point kCentre{-97, 40};
// Inside the ring, away from its centre cross and its label.
const MapKit::Point kInside{-96.5, 39.5};
// The north point of the perimeter's 75-mile ring: one meridian with the centre.
const MapKit::Point kOnRing{-97, 40 + Util::MilesToDegrees(75)};

class MapPictureTest : public ::testing::Test {
 protected:
  MapPictureTest() {
    h.Config().LayerConfig->Filepath = (h.Folder() / "data" / "customlayers.xml").string();
    auto map = h.Map("DemoPlains");
    map->AnimationFrames = 3;
    map->Filter.clear();
    map->Transparency = 0;
    CachePicture(1, kFirst);
    // A location's name typed into its prompt, and Enter.
    prompt.onModal = [](QDialog& dialog) { return TypeLocationName(dialog, "Norman"); };
  }
  // Picture n of the map in Cache: one flat colour, so what is shown is told by its pixels.
  void CachePicture(int n, QColor color) {
    QImage picture(120, 120, QImage::Format_RGB32);
    picture.fill(color);
    const auto file = h.Folder() / "Cache" / ("DemoPlains_" + std::to_string(n) + ".jpg");
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "JPG", 95));
  }
  DocumentForm& Window() {
    DocumentForm& w = h.Open("DemoPlains", {600, 600});
    w.host().Prompt = &prompt;
    w.GIS->SetVisibleExtent(MapKit::Extent::Of(-100, 37, -94, 43));
    w.ActivateForm();
    auto perimeter = std::make_shared<NBRSAP::Perimeter>();
    perimeter->Latitude = kCentre.Y;
    perimeter->Longitude = kCentre.X;
    perimeter->Range = 75;
    perimeter->Label = "Chase";
    perimeter->IsActive = true;
    h.SAP().PerimeterCollection()->Add(perimeter);
    w.RefreshPerimeter();
    return w;
  }
  static std::vector<std::string> PaintOrder(const DocumentForm& w) {
    std::vector<std::string> names;
    for (const auto& layer : w.GIS->Layers().All()) names.push_back(layer->Name());
    return names;
  }
  // The pictures, in paint order, lie directly above _Outlook4 and directly under _SAP, and so
  // under every layer after _SAP.
  static void ExpectBetweenOutlooksAndRings(const DocumentForm& w, const std::vector<std::string>& pictures) {
    const std::vector<std::string> order = PaintOrder(w);
    const auto outlook4 = std::find(order.begin(), order.end(), "_Outlook4");
    const auto sap = std::find(order.begin(), order.end(), "_SAP");
    ASSERT_TRUE(outlook4 < sap && sap != order.end()) << ::testing::PrintToString(order);
    EXPECT_EQ(std::vector<std::string>(outlook4 + 1, sap), pictures) << ::testing::PrintToString(order);
  }
  // The window as drawn: the colour inside the ring, and how many ring-green pixels stand by
  // the ring's north point.
  static QColor InsideColor(const QImage& shot, const DocumentForm& w) {
    return shot.pixelColor(w.GIS->MapToScreen(kInside) + w.GIS->pos());
  }
  static int RingGreen(const QImage& shot, const DocumentForm& w) {
    const QPoint at = w.GIS->MapToScreen(kOnRing) + w.GIS->pos();
    int green = 0;
    for (int y = at.y() - 4; y <= at.y() + 4; ++y)
      for (int x = at.x() - 4; x <= at.x() + 4; ++x) {
        const QColor c = shot.pixelColor(x, y);
        if (c.green() > 180 && c.red() < 90 && c.blue() < 90) ++green;
      }
    return green;
  }
  static void ExpectColor(const QColor& actual, const QColor& expected) {
    EXPECT_NEAR(actual.red(), expected.red(), 12);
    EXPECT_NEAR(actual.green(), expected.green(), 12);
    EXPECT_NEAR(actual.blue(), expected.blue(), 12);
  }

  MapWindowHarness h;
  TestPrompt prompt;
  const QColor kFirst{40, 60, 200};
  const QColor kNext{150, 30, 30};
  const QColor kFrame2{200, 140, 30};
  const QColor kFrame3{120, 40, 160};
};

// One kind of change the user makes to the layer stack after the window opened.
struct StackChange {
  const char* shot;  // the saved pictures' name
  // A custom layer listed before the window opens, or none.
  const char* listedBefore;
  std::function<void(MapWindowHarness&, DocumentForm&)> change;
};

void PrintTo(const StackChange& row, std::ostream* out) { *out << row.shot; }

class PictureAfterAChangeTest : public MapPictureTest, public ::testing::WithParamInterface<StackChange> {};

void ListCustomLayer(MapWindowHarness& h, const char* title) {
  h.Maps().LayerCollection()->Add(std::make_shared<NBRMap::Layer>(
      NBRMap::Layer{0, 0, "", "", (h.Folder() / "data" / "lakes.shp").string(), title, true}));
}

TEST_P(PictureAfterAChangeTest, TheNextPictureAndTheFramesLieUnderTheRings) {
  const StackChange& row = GetParam();
  if (row.listedBefore) ListCustomLayer(h, row.listedBefore);
  DocumentForm& w = Window();
  row.change(h, w);

  // The map's next picture comes.
  CachePicture(1, kNext);
  w.UpdateMap(h.Map("DemoPlains"));
  ExpectBetweenOutlooksAndRings(w, {"Image1"});
  QImage shot = MapWindowHarness::Save(w, std::string("PictureUnderRings") + row.shot);
  ExpectColor(InsideColor(shot, w), kNext);
  EXPECT_GT(RingGreen(shot, w), 0);

  // Its animation: the frames as well.
  CachePicture(2, kFrame2);
  CachePicture(3, kFrame3);
  h.Tool("AnimationPlay")->trigger();
  // The test drives the ticks itself.
  w.AnimationTimer->setInterval(24 * 3600 * 1000);
  ExpectBetweenOutlooksAndRings(w, {"Image3", "Image2", "Image1"});
  w.AnimationTimer_Timer();  // the oldest frame
  shot = MapWindowHarness::Save(w, std::string("FrameUnderRings") + row.shot);
  ExpectColor(InsideColor(shot, w), kFrame3);
  EXPECT_GT(RingGreen(shot, w), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PictureAfterAChangeTest,
    ::testing::Values(
        // Add Location on the map: the first one makes the locations layer on top.
        StackChange{"AfterTheFirstLocation", nullptr,
                    [](MapWindowHarness& h, DocumentForm& w) {
                      const QPoint menu = w.GIS->MapToScreen({-98, 39});
                      w.mMenuPointX = menu.x();
                      w.mMenuPointY = menu.y();
                      h.Tool("GISAddLocation")->trigger();
                      ASSERT_NE(w.GIS->Get("My Locations"), nullptr);
                    }},
        StackChange{"AfterALayerAdded", nullptr,
                    [](MapWindowHarness& h, DocumentForm& w) {
                      ListCustomLayer(h, "Spotters");
                      w.RefreshCustomLayers();
                      ASSERT_NE(w.GIS->Get("Spotters"), nullptr);
                    }},
        StackChange{"AfterALayerRemoved", "Lakes Below", [](MapWindowHarness&, DocumentForm& w) {
                      ASSERT_NE(w.GIS->Get("Lakes Below"), nullptr);
                      w.DeleteLayer("Lakes Below");
                      ASSERT_EQ(w.GIS->Get("Lakes Below"), nullptr);
                    }}),
    [](const ::testing::TestParamInfo<StackChange>& info) { return std::string(info.param.shot); });

}  // namespace
}  // namespace NBRClient::Testing
