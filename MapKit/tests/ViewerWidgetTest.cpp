// The widget's own mouse handling (drag, rectangle zoom) and the events it raises.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include "TestSupport.h"
#include "VectorLayer.h"
#include "Viewer.h"

using namespace MapKit;

namespace {

using MapKitTest::Send;

// Sends press, a move to the midpoint, a move to the end and release, so one drag makes two move
// events. As in Qt's own events, a move names no button but lists the held one, and the release no
// longer lists it.
void Drag(QWidget& w, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
  Send(w, QEvent::MouseButtonPress, from, button, button);
  Send(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button);
  Send(w, QEvent::MouseMove, to, Qt::NoButton, button);
  Send(w, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

class ViewerWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewer.resize(400, 400);
    viewer.SetVisibleExtent(Extent::Of(-100, 30, -90, 40));  // 40 pixels per degree
  }
  // Google Test builds a new fixture for each test, so mode, view and layers do not carry over.
  Viewer viewer;
};

TEST_F(ViewerWidgetTest, DragModeMovesTheMapWithTheMouse) {
  viewer.SetMode(XgisDrag);
  Point centreAtRelease;
  // Records the centre while the release is being reported, to be compared with the final one
  // below.
  QObject::connect(&viewer, &Viewer::OnMouseUp, [&](int, int, int, int) { centreAtRelease = viewer.Center(); });
  Drag(viewer, {200, 200}, {280, 160});
  // The mouse goes 80 pixels right and 40 up, which is 2 degrees and 1 degree. The map follows it,
  // so the centre moves the other way, west to -97 and south to 34.
  EXPECT_NEAR(viewer.Center().X, -95 - 2.0, 1e-9);
  EXPECT_NEAR(viewer.Center().Y, 35 - 1.0, 1e-9);
  EXPECT_NEAR(viewer.Zoom(), 40, 1e-9);
  // The release event comes after the move, so handlers see the new view.
  EXPECT_EQ(centreAtRelease, viewer.Center());
}

struct ZoomDragCase {
  QPoint to;
  bool zooms;
};

// The parameter comes in through WithParamInterface because the fixture already derives from Test,
// and TestWithParam would bring in a second Test base.
class ZoomDragTest : public ViewerWidgetTest, public ::testing::WithParamInterface<ZoomDragCase> {};

TEST_P(ZoomDragTest, RectangleZoomOnlyPastFivePixelsRightOrDown) {
  viewer.SetMode(XgisZoom);
  Extent before = viewer.VisibleExtent();
  Drag(viewer, {100, 100}, GetParam().to);
  if (!GetParam().zooms) {
    EXPECT_EQ(viewer.VisibleExtent(), before);
    return;
  }
  // The dragged rectangle is shown, fitted to the view's shape.
  Point a = Point{-100 + 100 / 40.0, 40 - 100 / 40.0};
  // Pixel (300, 250) becomes (-92.5, 33.75), and the start of the drag is (-97.5, 37.5).
  Point b = Point{-100 + GetParam().to.x() / 40.0, 40 - GetParam().to.y() / 40.0};
  Extent v = viewer.VisibleExtent();
  EXPECT_LE(v.XMin, std::min(a.X, b.X) + 1e-9);
  EXPECT_GE(v.XMax, std::max(a.X, b.X) - 1e-9);
  EXPECT_LE(v.YMin, std::min(a.Y, b.Y) + 1e-9);
  EXPECT_GE(v.YMax, std::max(a.Y, b.Y) - 1e-9);
  EXPECT_GT(viewer.Zoom(), 40);
}

// All drags start at (100, 100). Five pixels do nothing and six zoom, and one axis is enough. The
// drags to (106, 100) and (100, 106) span a rectangle with no height or no width, a shape
// SetVisibleExtent refuses when asked directly, so the drag must still turn it into a usable view.
INSTANTIATE_TEST_SUITE_P(Cases, ZoomDragTest,
                         ::testing::Values(ZoomDragCase{{300, 250}, true}, ZoomDragCase{{106, 100}, true},
                                           ZoomDragCase{{105, 100}, false}, ZoomDragCase{{40, 40}, false},
                                           ZoomDragCase{{100, 105}, false}, ZoomDragCase{{100, 106}, true}));

// No mode is set, so this also pins down how a new viewer behaves before SetMode is called.
TEST_F(ViewerWidgetTest, SelectModeLeavesTheViewAndReportsButtons) {
  std::vector<std::tuple<int, int, int, int>> downs, ups;
  int moves = 0;
  QObject::connect(&viewer, &Viewer::OnMouseDown, [&](int b, int s, int x, int y) { downs.emplace_back(b, s, x, y); });
  QObject::connect(&viewer, &Viewer::OnMouseUp, [&](int b, int s, int x, int y) { ups.emplace_back(b, s, x, y); });
  QObject::connect(&viewer, &Viewer::OnMouseMove, [&](int, int, int) { ++moves; });
  Extent before = viewer.VisibleExtent();
  Drag(viewer, {10, 20}, {300, 300}, Qt::LeftButton);
  Send(viewer, QEvent::MouseButtonPress, {5, 6}, Qt::RightButton, Qt::RightButton, Qt::ControlModifier);
  Send(viewer, QEvent::MouseButtonRelease, {5, 6}, Qt::RightButton, Qt::NoButton, Qt::ControlModifier);
  Send(viewer, QEvent::MouseButtonPress, {7, 8}, Qt::MiddleButton, Qt::MiddleButton, Qt::ShiftModifier);
  EXPECT_EQ(viewer.VisibleExtent(), before);
  ASSERT_EQ(downs.size(), 3u);
  EXPECT_EQ(downs[0], std::make_tuple(XmbLeft, 0, 10, 20));
  EXPECT_EQ(downs[1], std::make_tuple(XmbRight, XssCtrl, 5, 6));
  EXPECT_EQ(downs[2], std::make_tuple(XmbMiddle, XssShift, 7, 8));
  // The middle button is pressed but not released, so there are three downs and two ups.
  ASSERT_EQ(ups.size(), 2u);
  EXPECT_EQ(ups[0], std::make_tuple(XmbLeft, 0, 300, 300));
  EXPECT_EQ(moves, 2);
}

TEST_F(ViewerWidgetTest, WheelIsReportedNotActedOn) {
  int delta = 0;
  QObject::connect(&viewer, &Viewer::OnMouseWheel, [&](int d, int, int) { delta = d; });
  // The angle delta of 120 is one notch of a common mouse wheel. The pixel delta is left empty, so
  // the reported value has to come from the angle.
  QWheelEvent wheel(QPointF(50, 60), viewer.mapToGlobal(QPointF(50, 60)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&viewer, &wheel);
  EXPECT_EQ(delta, 120);
  // The zoom is unchanged: what a wheel turn does is left to whoever handles the signal.
  EXPECT_NEAR(viewer.Zoom(), 40, 1e-9);
}

TEST_F(ViewerWidgetTest, PaintRaisesAfterPaintAndGrabShowsTheMap) {
  auto layer = std::make_shared<VectorLayer>();
  layer->SetName("area");
  auto s = layer->CreateShape(XgisShapeTypePolygon);
  for (auto p : {Point{-98, 32}, Point{-92, 32}, Point{-92, 38}, Point{-98, 38}}) s->AddPoint(p);
  // Red is in the lowest byte of the colour number, so 255 is full red.
  s->Params().Area.Color = 255;  // red
  viewer.Add(layer);
  int painted = 0;
  QObject::connect(&viewer, &Viewer::OnAfterPaint, [&] { ++painted; });
  // Grabbing makes the widget paint itself without being shown, which also raises the signal
  // counted above. At least one paint is asked for, as Qt may paint more than once.
  QImage shot = viewer.grab().toImage();
  MapKitTest::SaveShot(shot, "viewer_grab");
  EXPECT_GE(painted, 1);
  // The square runs from pixel 80 to 320 both ways. Its centre must be red, while (5, 5) lies
  // outside and shows the white background.
  EXPECT_TRUE(MapKitTest::PixelNear(shot, viewer.MapToScreen({-95, 35}), QColor(255, 0, 0)));
  EXPECT_TRUE(MapKitTest::PixelNear(shot, {5, 5}, QColor(255, 255, 255)));
}

}  // namespace
