// View arithmetic: fitting extents to the widget's shape, conversions, zoom and centre.
#include <gtest/gtest.h>

#include <cmath>

#include "Error.h"
#include "ImageLayer.h"
#include "VectorLayer.h"
#include "Viewer.h"

using namespace MapKit;

namespace {

// A view size and the extent asked for, with the zoom in pixels per degree and the extent that
// should result.
struct FitCase {
  QSize size;
  Extent asked;
  double zoom;
  Extent visible;
};

class FitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTest, VisibleExtentFitsTheViewShape) {
  const auto& c = GetParam();
  Viewer viewer;
  viewer.resize(c.size);
  viewer.SetVisibleExtent(c.asked);
  EXPECT_NEAR(viewer.Zoom(), c.zoom, 1e-9);
  Extent v = viewer.VisibleExtent();
  EXPECT_NEAR(v.XMin, c.visible.XMin, 1e-9);
  EXPECT_NEAR(v.YMin, c.visible.YMin, 1e-9);
  EXPECT_NEAR(v.XMax, c.visible.XMax, 1e-9);
  EXPECT_NEAR(v.YMax, c.visible.YMax, 1e-9);
  // The asked extent always lies within what is shown.
  EXPECT_LE(v.XMin, c.asked.XMin + 1e-9);
  EXPECT_GE(v.XMax, c.asked.XMax - 1e-9);
  EXPECT_LE(v.YMin, c.asked.YMin + 1e-9);
  EXPECT_GE(v.YMax, c.asked.YMax - 1e-9);
}

// The zoom is the smaller of the two ratios of pixels to degrees. For 400 by 300 over 10 by 10
// degrees that is 30, so the view is 400 / 30 = 13.33 degrees wide and gains 5/3 on each side. For
// 200 by 400 it is 20, so the height becomes 20 degrees, from 25 to 45.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitTest,
    ::testing::Values(
        // Square view, square extent: shown as asked.
        FitCase{{400, 400}, Extent::Of(-100, 30, -90, 40), 40, Extent::Of(-100, 30, -90, 40)},
        // Wide view: the height decides, the width grows about the centre.
        FitCase{{400, 300}, Extent::Of(-100, 30, -90, 40), 30, Extent::Of(-100 - 5.0 / 3, 30, -90 + 5.0 / 3, 40)},
        // Tall view: the width decides.
        FitCase{{200, 400}, Extent::Of(-100, 30, -90, 40), 20, Extent::Of(-100, 25, -90, 45)}));

TEST(ViewTest, ConversionsRoundTripAndPutNorthUp) {
  Viewer viewer;
  viewer.resize(400, 400);
  viewer.SetVisibleExtent(Extent::Of(-100, 30, -90, 40));
  struct {
    QPoint pixel;
    Point map;
  } cases[] = {{{0, 0}, {-100, 40}}, {{400, 400}, {-90, 30}}, {{200, 200}, {-95, 35}}, {{40, 360}, {-99, 31}}};
  // At 40 pixels per degree, pixel (40, 360) is 1 degree east and 9 degrees south of the top left
  // corner (-100, 40), which gives (-99, 31). Pixel rows count downward while latitude grows
  // upward. Pixel (400, 400) is just past the last one and must convert too.
  for (const auto& c : cases) {
    Point m = viewer.ScreenToMap(c.pixel);
    EXPECT_NEAR(m.X, c.map.X, 1e-9);
    EXPECT_NEAR(m.Y, c.map.Y, 1e-9);
    EXPECT_EQ(viewer.MapToScreen(c.map), c.pixel);
  }
}

TEST(ViewTest, ZoomKeepsTheCentreAndCentreKeepsTheZoom) {
  Viewer viewer;
  viewer.resize(400, 400);
  viewer.SetVisibleExtent(Extent::Of(-100, 30, -90, 40));
  // The zoom goes from 40 to 160, so 400 pixels show 2.5 degrees. Half of that is 1.25, which puts
  // the western edge at -81.25 once the centre is moved to -80.
  viewer.SetZoom(viewer.Zoom() * 4);
  EXPECT_NEAR(viewer.Center().X, -95, 1e-9);
  EXPECT_NEAR(viewer.Center().Y, 35, 1e-9);
  EXPECT_NEAR(viewer.VisibleExtent().Width(), 2.5, 1e-9);
  viewer.SetCenter({-80, 45});
  EXPECT_NEAR(viewer.Zoom(), 160, 1e-9);
  EXPECT_NEAR(viewer.VisibleExtent().XMin, -81.25, 1e-9);
}

TEST(ViewTest, RefusesNonsenseViews) {
  Viewer viewer;
  EXPECT_THROW(viewer.SetZoom(0), Error);
  EXPECT_THROW(viewer.SetZoom(-3), Error);
  // NaN makes every ordering comparison false, so a check for zero or less would not catch it by
  // itself.
  EXPECT_THROW(viewer.SetZoom(std::nan("")), Error);
  EXPECT_THROW(viewer.SetVisibleExtent(Extent::Of(0, 0, INFINITY, 1)), Error);
  // An empty extent (an image layer without its file) leaves the view alone.
  viewer.SetVisibleExtent(Extent::Of(0, 0, 10, 10));
  Extent before = viewer.VisibleExtent();
  // A default extent is empty and is ignored without an error, unlike the flat extents below,
  // which throw.
  viewer.SetVisibleExtent(Extent{});
  EXPECT_EQ(viewer.VisibleExtent(), before);
  EXPECT_THROW(viewer.SetCenter({std::nan(""), 0}), Error);
  // A line or a point would need an endless zoom: refused, the view stays.
  for (const Extent& flat : {Extent::Of(0, 10, 20, 10), Extent::Of(5, 0, 5, 8), Extent::Of(3, 3, 3, 3)}) {
    EXPECT_THROW(viewer.SetVisibleExtent(flat), Error);
    EXPECT_EQ(viewer.VisibleExtent(), before);
  }
}

TEST(ViewTest, ResizeKeepsCentreAndZoom) {
  Viewer viewer;
  viewer.resize(400, 400);
  viewer.SetVisibleExtent(Extent::Of(-100, 30, -90, 40));
  viewer.resize(800, 200);
  // The zoom is kept, so the new size changes only how much is shown: 800 / 40 = 20 degrees by 200
  // / 40 = 5.
  EXPECT_NEAR(viewer.Zoom(), 40, 1e-9);
  EXPECT_NEAR(viewer.VisibleExtent().Width(), 20, 1e-9);
  EXPECT_NEAR(viewer.VisibleExtent().Height(), 5, 1e-9);
}

TEST(ViewTest, ExtentIsTheUnionOfTheLayersAndTheFirstLayerSetsTheView) {
  Viewer viewer;
  viewer.resize(300, 300);
  EXPECT_TRUE(viewer.Extent().IsEmpty());
  auto points = std::make_shared<VectorLayer>();
  points->SetName("points");
  auto s = points->CreateShape(XgisShapeTypePoint);
  s->AddPoint({-95, 35});
  // The variable now holds the second point, which is the one moved at the end of the test.
  s = points->CreateShape(XgisShapeTypePoint);
  s->AddPoint({-85, 45});
  viewer.Add(points);
  EXPECT_EQ(viewer.Extent(), Extent::Of(-95, 35, -85, 45));
  EXPECT_NEAR(viewer.Center().X, -90, 1e-9);
  auto image = std::make_shared<ImageLayer>();
  image->SetName("Image1");
  image->SetExtent(Extent::Of(-120, 20, -100, 30));
  viewer.Add(image);
  // The west and south edges come from the image and the east and north edges from the points.
  EXPECT_EQ(viewer.Extent(), Extent::Of(-120, 20, -85, 45));
  // An empty vector layer adds nothing.
  auto empty = std::make_shared<VectorLayer>();
  empty->SetName("empty");
  viewer.Add(empty);
  EXPECT_EQ(viewer.Extent(), Extent::Of(-120, 20, -85, 45));
  // The view stays where the first layer put it.
  EXPECT_NEAR(viewer.Center().X, -90, 1e-9);
  // Moving a point moves the extent with it.
  s->SetPosition({-80, 50});
  // The moved point set the north-east corner, so the union has to follow shapes edited after
  // their layer was added.
  EXPECT_EQ(viewer.Extent(), Extent::Of(-120, 20, -80, 50));
}

TEST(ViewTest, ZoomChangeSignalFollowsZoomOnly) {
  Viewer viewer;
  viewer.resize(400, 400);
  int changes = 0;
  // The signal is delivered directly within the calls below, so the count is current after each of
  // them.
  QObject::connect(&viewer, &Viewer::OnZoomChange, [&] { ++changes; });
  viewer.SetVisibleExtent(Extent::Of(0, 0, 10, 10));
  viewer.SetCenter({3, 3});
  viewer.SetZoom(viewer.Zoom());
  viewer.SetZoom(viewer.Zoom() * 2);
  // The first extent sets the zoom to 40 and the last call doubles it. Moving the centre and
  // setting the same zoom again must not raise the signal.
  EXPECT_EQ(changes, 2);
}

TEST(ViewTest, ScaleFollowsZoomAndLatitude) {
  ViewTransform view;
  view.SetZoom(100);
  view.SetCenter({0, 0});
  double equator = view.ScaleDenominator();
  view.SetCenter({0, 60});
  // A degree of longitude shrinks with the cosine of the latitude, and cos 60 is 0.5, so the
  // denominator halves. Doubling the zoom then halves it again, to a quarter of the value at the
  // equator.
  EXPECT_NEAR(view.ScaleDenominator(), equator / 2, equator * 1e-6);
  view.SetZoom(200);
  EXPECT_NEAR(view.ScaleDenominator(), equator / 4, equator * 1e-6);
  EXPECT_NEAR(view.MapUnitsPerPixel(), 0.005, 1e-12);
}

}  // namespace
