// The widget shows its kept frame on a repaint, moves it on a pan and draws it again when what
// it shows changes. Whatever happened, once the view settles the screen equals a drawing of
// the whole view from scratch, pixel for pixel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "BackgroundFrame.h"
#include "Color.h"
#include "GeoJsonFixture.h"
#include "ImageLayer.h"
#include "LayerList.h"
#include "Symbol.h"
#include "SymbolList.h"
#include "TestSupport.h"
#include "VectorLayer.h"
#include "ViewTransform.h"
#include "Viewer.h"

using namespace MapKit;

namespace {

// A lamp whose colour can change behind the map's back: no digest of the layers sees it.
class Lamp : public Symbol {
 public:
  void Draw(QPainter& p, double size, const QColor&) const override {
    p.setPen(Qt::NoPen);
    p.setBrush(on ? QColor(255, 220, 0) : QColor(60, 60, 60));
    p.drawEllipse(QPointF(0, 0), size / 2, size / 2);
  }
  std::string Name() const override { return "lamp"; }
  bool on = false;
};

// A symbol that holds the worker drawing it until the test opens the gate, so that the test
// can act while a whole frame is being drawn off the window thread. The window thread's own
// drawings never wait.
class Gate : public Symbol {
 public:
  void Draw(QPainter& p, double size, const QColor& c) const override {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
      std::unique_lock lock(mutex_);
      ++entered_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_; });
    }
    p.fillRect(QRectF(-size / 2, -size / 2, size, size), c);
  }
  std::string Name() const override { return "gate"; }
  void WaitUntilEntered() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return entered_ > 0; });
  }
  // How many drawings on a worker reached the gate.
  int Entered() const {
    std::lock_guard lock(mutex_);
    return entered_;
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable int entered_ = 0;
  bool open_ = false;
};

using MapKitTest::Send;

QImage Screen(Viewer& viewer) { return viewer.grab().toImage().convertToFormat(QImage::Format_RGB32); }
QImage FullDrawing(Viewer& viewer) { return viewer.RenderImage().convertToFormat(QImage::Format_RGB32); }

// Pixels that differ between two pictures of one size.
int Differing(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height() + 1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) n += la[x] != lb[x];
  }
  return n;
}

// Real state outlines, a half-transparent overlay, labelled station symbols with their own
// rotations and a picture frame: every kind of drawing the kept frame holds.
class RetainedFrameTest : public ::testing::Test {
 public:
  void SetUp() override {
    viewer.resize(480, 360);
    image = std::make_shared<ImageLayer>();
    image->SetName("Image1");
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 230, 255));
    QPainter(&picture).fillRect(16, 12, 32, 24, QColor(120, 200, 120));
    image->SetPicture(picture);
    image->SetExtent(Extent::Of(-104, 30, -88, 42));
    viewer.Add(image);

    states = MapKitTest::LoadGeoJsonPolygons(MapKitTest::DataPath("states.geojson"), "States");
    states->Params().Area.Pattern = XbsClear;
    states->Params().Area.OutlineColor = Rgb(90, 60, 30);
    states->Params().Labels.Field = "postal";
    states->Params().Labels.Position = XgisLabelPositionMiddleCenter;
    viewer.Add(states);

    areas = std::make_shared<VectorLayer>();
    areas->SetName("Warnings");
    areas->Params().Area.Color = Rgb(255, 0, 0);
    areas->Params().Area.OutlineColor = Rgb(128, 0, 0);
    areas->Params().Transparency = 50;
    areas->Params().Labels.Visible = false;
    warning = areas->CreateShape(XgisShapeTypePolygon);
    warning->Lock(1);
    for (auto p : {Point{-98, 33}, Point{-95, 33}, Point{-94, 36}, Point{-97, 37}}) warning->AddPoint(p);
    warning->Unlock();
    viewer.Add(areas);

    stations = std::make_shared<VectorLayer>();
    stations->SetName("Stations");
    stations->AddField("temp", XgisFieldTypeString, 8, 0);
    stations->Params().Marker.Symbol = SymbolList::Shared().Prepare("METAR_BARB_15.bmp");
    stations->Params().Marker.Size = -24;
    stations->Params().Marker.Color = Rgb(0, 0, 160);
    stations->Params().Labels.Field = "temp";
    stations->Params().Labels.Position = XgisLabelPositionUpRight;
    stations->Params().Labels.Font.Bold = true;
    int i = 0;
    for (double x = -103.3; x < -88; x += 2.7) {
      for (double y = 31.2; y < 42; y += 2.3, ++i) {
        auto s = stations->CreateShape(XgisShapeTypePoint);
        s->AddPoint({x, y});
        s->SetField("temp", std::to_string(40 + i % 50));
        if (i % 3 == 0) s->Params().Marker.SymbolRotate = 0.4 * i;
      }
    }
    viewer.Add(stations);

    auto lamps = std::make_shared<VectorLayer>();
    lamps->SetName("Lamps");
    lamps->Params().Marker.Symbol = lamp;
    lamps->Params().Marker.Size = -16;
    lamps->CreateShape(XgisShapeTypePoint)->AddPoint({-96.2, 39.1});
    viewer.Add(lamps);
    AddLayers();
    viewer.SetVisibleExtent(Extent::Of(-105, 29, -87, 43));
    // The first frame, with nothing to stand in for it, is drawn at once.
    first = Screen(viewer);
  }
  virtual void AddLayers() {}

  // The screen now and after the view settled; the settled one must equal a full drawing.
  void ExpectSettledScreenIsFullDrawing(const std::string& shot) {
    QImage now = Screen(viewer);
    MapKitTest::SaveShot(now, "retained_" + shot);
    viewer.Settle();
    EXPECT_FALSE(viewer.Settling());
    QImage settled = Screen(viewer), full = FullDrawing(viewer);
    MapKitTest::SaveShot(full, "retained_" + shot + "_full");
    EXPECT_EQ(Differing(settled, full), 0) << shot;
  }
  void PanBy(double dx, double dy) { viewer.SetCenter({viewer.Center().X - dx / viewer.Zoom(), viewer.Center().Y + dy / viewer.Zoom()}); }

  Viewer viewer;
  std::shared_ptr<ImageLayer> image;
  std::shared_ptr<VectorLayer> states, areas, stations;
  std::shared_ptr<Shape> warning;
  std::shared_ptr<Lamp> lamp = std::make_shared<Lamp>();
  QImage first;
};

TEST_F(RetainedFrameTest, FirstFrameAndPlainRepaintEqualTheFullDrawing) {
  MapKitTest::SaveShot(first, "retained_first");
  EXPECT_EQ(Differing(first, FullDrawing(viewer)), 0);
  // A hover over the map changes nothing drawn: the kept frame comes back unchanged.
  Send(viewer, QEvent::MouseMove, {200, 150}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(Differing(Screen(viewer), first), 0);
  EXPECT_FALSE(viewer.Settling());
}

// A layer that went and a new one made at its address, with as many shapes and edits, are
// two layers: the kept frame of the first does not stand for the second.
TEST_F(RetainedFrameTest, ANewLayerAtTheAddressOfOneThatWentIsDrawnAfresh) {
  alignas(VectorLayer) unsigned char place[sizeof(VectorLayer)];
  const auto spotAt = [&place](Point at) {
    std::shared_ptr<VectorLayer> spot(new (place) VectorLayer, [](VectorLayer* layer) { layer->~VectorLayer(); });
    spot->SetName("Spot");
    spot->Params().Marker.Style = XgisMarkerStyleCircle;
    spot->Params().Marker.Size = -30;
    spot->Params().Marker.Color = Rgb(200, 0, 200);
    spot->CreateShape(XgisShapeTypePoint)->AddPoint(at);
    return spot;
  };
  viewer.Add(spotAt({-100, 35}));
  viewer.Settle();
  viewer.Delete("Spot");  // its only holder: the layer goes
  const auto again = spotAt({-92, 39});
  ASSERT_EQ(static_cast<void*>(again.get()), static_cast<void*>(place));
  viewer.Add(again);
  viewer.Settle();
  const QImage now = Screen(viewer);
  MapKitTest::SaveShot(now, "retained_new_layer_same_address");
  EXPECT_EQ(Differing(now, FullDrawing(viewer)), 0);
  viewer.Delete("Spot");  // before its place goes
}

// The same for a picture layer, whose picture version counts that layer's own changes only:
// the new layer has the old one's address, drawing parameters, extent and version, and
// still shows its own picture.
TEST_F(RetainedFrameTest, ANewPictureLayerAtTheAddressOfOneThatWentIsDrawnAfresh) {
  alignas(ImageLayer) unsigned char place[sizeof(ImageLayer)];
  const auto pictureOf = [&place](const QColor& colour) {
    std::shared_ptr<ImageLayer> layer(new (place) ImageLayer, [](ImageLayer* gone) { gone->~ImageLayer(); });
    layer->SetName("Sheet");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(colour);
    layer->SetPicture(picture);
    layer->SetExtent(Extent::Of(-100, 33, -92, 39));
    return layer;
  };
  std::uint64_t version = 0;
  {
    const auto first = pictureOf(QColor(220, 30, 30));
    version = first->PictureVersion();
    viewer.Add(first);
    viewer.Settle();
    viewer.Delete("Sheet");
  }  // its last holder: the layer goes
  const auto again = pictureOf(QColor(30, 30, 220));
  ASSERT_EQ(static_cast<void*>(again.get()), static_cast<void*>(place));
  ASSERT_EQ(again->PictureVersion(), version);
  viewer.Add(again);
  viewer.Settle();
  const QImage now = Screen(viewer);
  MapKitTest::SaveShot(now, "retained_new_picture_same_address");
  EXPECT_GE(MapKitTest::CountNear(now, viewer.MapToScreen({-93.8, 37.2}), 5, QColor(30, 30, 220)), 100);
  EXPECT_EQ(Differing(now, FullDrawing(viewer)), 0);
  viewer.Delete("Sheet");  // before its place goes
}

TEST_F(RetainedFrameTest, DragMovesTheFrameAndDrawsTheUncoveredStrips) {
  viewer.SetMode(XgisDrag);
  Send(viewer, QEvent::MouseButtonPress, {240, 180}, Qt::LeftButton, Qt::LeftButton);
  for (QPoint at : {QPoint(228, 171), QPoint(201, 160), QPoint(170, 199)}) {
    Send(viewer, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    QImage moved = Screen(viewer);
    EXPECT_TRUE(viewer.Settling());
    // The moved frame already shows what a full drawing would, up to labels of shapes just
    // outside the old view.
    EXPECT_LT(Differing(moved, FullDrawing(viewer)), moved.width() * moved.height() / 100);
  }
  Send(viewer, QEvent::MouseButtonRelease, {170, 199}, Qt::LeftButton, Qt::NoButton);
  ExpectSettledScreenIsFullDrawing("drag");
  // The settled frame is drawn from scratch, not moved again.
  EXPECT_EQ(Differing(Screen(viewer), FullDrawing(viewer)), 0);
}

TEST_F(RetainedFrameTest, TheViewSettlesByItselfAMomentAfterThePan) {
  viewer.SetCenter({viewer.Center().X + 10 / viewer.Zoom(), viewer.Center().Y});
  Screen(viewer);
  ASSERT_TRUE(viewer.Settling());
  // The settle timer is the widget's own; waiting for it is the only way to see it fire.
  for (int i = 0; i < 1000 && viewer.Settling(); ++i) {
    QApplication::processEvents();
    Screen(viewer);
    QThread::msleep(10);
  }
  EXPECT_FALSE(viewer.Settling());
  EXPECT_EQ(Differing(Screen(viewer), FullDrawing(viewer)), 0);
}

// The second frame a pan moves the picture into and the transparent layer's buffer are held
// only while the view moves; the next drag makes them again and shows the same pixels.
TEST_F(RetainedFrameTest, ASettledViewGivesBackThePanBuffers) {
  EXPECT_FALSE(viewer.HoldsPanBuffers());
  const Point start = viewer.Center();
  PanBy(17, 5);
  const QImage dragged = Screen(viewer);
  EXPECT_TRUE(viewer.HoldsPanBuffers());
  viewer.Settle();
  Screen(viewer);
  EXPECT_FALSE(viewer.Settling());
  EXPECT_FALSE(viewer.HoldsPanBuffers());

  viewer.SetCenter(start);
  Screen(viewer);
  viewer.Settle();
  EXPECT_EQ(Differing(Screen(viewer), first), 0);
  EXPECT_FALSE(viewer.HoldsPanBuffers());
  PanBy(17, 5);
  EXPECT_EQ(Differing(Screen(viewer), dragged), 0);
  EXPECT_TRUE(viewer.HoldsPanBuffers());
}

// While a pan settles, the window thread only starts the whole drawing; the worker draws it
// from a copy of the layers, and the moved frame stands until it is ready.
class BackgroundSettleTest : public RetainedFrameTest {
 public:
  void AddLayers() override {
    auto gates = std::make_shared<VectorLayer>();
    gates->SetName("Gates");
    gates->Params().Marker.Symbol = gate;
    gates->Params().Marker.Size = -10;
    gates->Params().Marker.Color = Rgb(0, 160, 0);
    gates->CreateShape(XgisShapeTypePoint)->AddPoint({-95.5, 35.5});
    viewer.Add(gates);
  }
  void SetUp() override {
    RetainedFrameTest::SetUp();
    PanBy(23, -11);
    moved = Screen(viewer);
    ASSERT_TRUE(viewer.Settling());
    viewer.SettleInBackground();
    gate->WaitUntilEntered();
  }
  // The worker is never left waiting, whatever the test found.
  void TearDown() override { gate->Open(); }

  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  QImage moved;
};

TEST_F(BackgroundSettleTest, TheMovedFrameStandsUntilTheWorkerHasDrawnTheWholeOne) {
  EXPECT_TRUE(viewer.Settling());
  EXPECT_EQ(Differing(Screen(viewer), moved), 0);
  gate->Open();
  viewer.WaitForBackgroundFrame();
  EXPECT_FALSE(viewer.Settling());
  QImage settled = Screen(viewer);
  MapKitTest::SaveShot(settled, "retained_background_settle");
  EXPECT_EQ(Differing(settled, FullDrawing(viewer)), 0);
  EXPECT_NE(Differing(settled, moved), 0) << "the moved frame lacks labels of shapes outside the old view";
}

TEST_F(BackgroundSettleTest, TheWorkersFrameArrivesThroughTheEventLoop) {
  gate->Open();
  viewer.WaitForBackgroundFrame();
  // What WaitForBackgroundFrame already took, the queued arrival finds gone: nothing more.
  QApplication::processEvents();
  EXPECT_FALSE(viewer.Settling());
  EXPECT_EQ(Differing(Screen(viewer), FullDrawing(viewer)), 0);
}

struct DuringDrawing {
  const char* name;
  std::function<void(BackgroundSettleTest&)> apply;
};

class BackgroundSettleChangeTest : public BackgroundSettleTest, public ::testing::WithParamInterface<DuringDrawing> {};

// Layers change on the window thread (a feed refresh) or the view moves on while the worker
// draws: its frame, newer than the one on the screen, stands in while the present layers and
// view are drawn next, and what the screen shows at the end is their full drawing.
TEST_P(BackgroundSettleChangeTest, WhatChangedWhileTheWorkerDrewIsDrawnNext) {
  GetParam().apply(*this);
  gate->Open();
  viewer.WaitForBackgroundFrame();
  // The outdated frame's arrival starts a drawing of the present view where one is due.
  QApplication::processEvents();
  viewer.WaitForBackgroundFrame();
  QImage now = Screen(viewer);
  if (!viewer.Settling()) {
    EXPECT_EQ(Differing(now, FullDrawing(viewer)), 0) << GetParam().name;
  }
  // Only a pan leaves a moved frame to settle later; any change of content is drawn already.
  if (std::string(GetParam().name).find("panned") == std::string::npos) {
    EXPECT_FALSE(viewer.Settling()) << GetParam().name;
  }
  viewer.Settle();
  EXPECT_FALSE(viewer.Settling());
  QImage settled = Screen(viewer);
  MapKitTest::SaveShot(settled, std::string("retained_background_") + GetParam().name);
  EXPECT_EQ(Differing(settled, FullDrawing(viewer)), 0) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, BackgroundSettleChangeTest,
    ::testing::Values(
        DuringDrawing{"shape_moved", [](BackgroundSettleTest& t) { t.warning->AddPoint({-99, 35}); }},
        DuringDrawing{"label_field_value", [](BackgroundSettleTest& t) { t.stations->Shapes()[7]->SetField("temp", "105"); }},
        DuringDrawing{"own_label", [](BackgroundSettleTest& t) { t.viewer.GetVector("Lamps")->Shapes()[0]->SetLabel("Lamp"); }},
        DuringDrawing{"layer_removed", [](BackgroundSettleTest& t) { t.viewer.Delete("Warnings"); }},
        DuringDrawing{"panned_again", [](BackgroundSettleTest& t) { t.PanBy(-9, 14); }},
        DuringDrawing{"panned_and_painted", [](BackgroundSettleTest& t) {
          t.PanBy(-9, 14);
          Screen(t.viewer);
        }},
        DuringDrawing{"invalidated", [](BackgroundSettleTest& t) {
          t.lamp->on = true;
          t.viewer.Invalidate();
        }}),
    [](const auto& info) { return std::string(info.param.name); });

// The layers change again and again, faster than the worker draws (an animation's frames):
// each frame the worker finishes is shown when it arrives, though the layers changed since,
// and the present ones are drawn next; the screen never waits for the changes to stop.
TEST_F(BackgroundSettleTest, ChangesFasterThanTheWorkerShowEachFinishedFrame) {
  stations->SetActive(false);  // while the gate holds the worker's drawing
  QImage standing = Screen(viewer);
  EXPECT_TRUE(viewer.LastPaintStoodIn());
  gate->Open();
  QThreadPool::globalInstance()->waitForDone();  // the worker, not the clock
  lamp->on = !lamp->on;  // the next change, before the finished frame's arrival
  viewer.Invalidate();
  QApplication::processEvents();
  QImage arrived = Screen(viewer);
  EXPECT_TRUE(viewer.Settling());
  EXPECT_NE(Differing(arrived, standing), 0) << "the finished frame stands in now";
  viewer.WaitForBackgroundFrame();
  EXPECT_FALSE(viewer.Settling());
  EXPECT_EQ(Differing(Screen(viewer), FullDrawing(viewer)), 0);
}

// Point layers at the centre of a 200x150 view at 10 pixels a degree, for a worker to draw;
// with a gate, each point's drawing waits at it until it opens.
struct PointsToDraw {
  LayerList layers;
  ViewTransform view;
  BackgroundFrame::Key key;

  explicit PointsToDraw(const std::shared_ptr<Gate>& gate, std::initializer_list<const char*> names = {"Points"}) {
    for (const char* name : names) {
      auto layer = std::make_shared<VectorLayer>();
      layer->SetName(name);
      if (gate) {
        layer->Params().Marker.Symbol = gate;
        layer->Params().Marker.Size = -10;
      }
      layer->CreateShape(XgisShapeTypePoint)->AddPoint({0, 0});
      layers.Add(layer);
    }
    view.SetSize({200, 150});
    view.SetCenter({0, 0});
    view.SetZoom(10);
    key = {1, 0, view.Zoom(), view.Center(), view.Size(), 1};
  }
};

// A drawing in flight for a zoom or a size gone by stops early once a newer request comes
// (its frame could only stand in); one for another centre only is finished, as its frame can
// be moved into place.
TEST(BackgroundFrameTest, ANewerRequestForAnotherZoomOrSizeStopsTheDrawingInFlight) {
  struct Case {
    const char* name;
    std::function<void(BackgroundFrame::Key&)> change;
    bool stops;
  } cases[] = {
      {"other_zoom", [](BackgroundFrame::Key& k) { k.zoom *= 1.2; }, true},
      {"other_size", [](BackgroundFrame::Key& k) { k.pixels = QSize(500, 300); }, true},
      {"other_centre", [](BackgroundFrame::Key& k) { k.center.X += 1; }, false},
  };
  for (const Case& c : cases) {
    auto gate = std::make_shared<Gate>();
    const PointsToDraw points(gate, {"Gates", "Points"});
    BackgroundFrame frame;
    ASSERT_TRUE(frame.Start(points.layers, points.view, Qt::white, points.key, nullptr)) << c.name;
    gate->WaitUntilEntered();
    BackgroundFrame::Key newer = points.key;
    c.change(newer);
    frame.Supersede(newer);
    gate->Open();
    frame.Wait();
    auto drawn = frame.Take();
    ASSERT_TRUE(drawn) << c.name;
    EXPECT_EQ(drawn->stopped, c.stops) << c.name;
    EXPECT_EQ(drawn->image.isNull(), c.stops) << c.name;
  }
}

// The worker reports its frame a moment before the frame counts as done: an owner told in
// that moment must still get the frame, or the arrival it was told of is lost for good.
TEST(BackgroundFrameTest, AFrameReportedButNotYetDoneIsWaitedForNotLost) {
  const PointsToDraw points(nullptr);
  std::promise<void> reported, release;
  std::shared_future<void> released = release.get_future().share();
  BackgroundFrame frame;
  ASSERT_TRUE(frame.Start(points.layers, points.view, Qt::white, points.key, [&reported, released] {
    reported.set_value();
    released.wait();
  }));
  reported.get_future().wait();
  // Told of the frame, but it is not done yet: this is where an arrival used to be dropped.
  EXPECT_TRUE(frame.Busy());
  EXPECT_FALSE(frame.Take());
  // The report ends a set while after the owner starts waiting: a wait that came back at
  // once would come back before it.
  std::atomic<bool> releasedYet{false};
  std::thread releaser([&release, &releasedYet] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    releasedYet = true;
    release.set_value();
  });
  frame.WaitIfReported();
  EXPECT_TRUE(releasedYet) << "the wait returned before the frame was done";
  releaser.join();
  auto drawn = frame.Take();
  ASSERT_TRUE(drawn);
  EXPECT_FALSE(drawn->image.isNull());
}

// Counts the drawings of its shapes on a worker.
class Tally : public Symbol {
 public:
  void Draw(QPainter& p, double size, const QColor& c) const override {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++drawn;
    p.fillRect(QRectF(-size / 2, -size / 2, size, size), c);
  }
  std::string Name() const override { return "tally"; }
  mutable std::atomic<int> drawn{0};
};

// A map window closed while its frame is drawn goes at once: the drawing stops at the
// renderer's next check, and its frame is dropped without anybody being told of it.
TEST(BackgroundFrameTest, AnOwnerThatGoesStopsItsDrawingAndDoesNotWaitForIt) {
  auto gate = std::make_shared<Gate>();
  PointsToDraw points(gate, {"Gates"});
  auto tally = std::make_shared<Tally>();
  auto many = std::make_shared<VectorLayer>();
  many->SetName("Many");
  many->Params().Marker.Symbol = tally;
  many->Params().Marker.Size = -4;
  for (int i = 0; i < 2000; ++i) many->CreateShape(XgisShapeTypePoint)->AddPoint({i % 40 * 0.5 - 10, i / 40 * 0.3 - 7});
  points.layers.Add(many);
  std::atomic<bool> told{false};
  auto frame = std::make_unique<BackgroundFrame>();
  ASSERT_TRUE(frame->Start(points.layers, points.view, Qt::white, points.key, [&told] { told = true; }));
  gate->WaitUntilEntered();
  auto closed = std::async(std::launch::async, [&frame] { frame.reset(); });
  // Only guards the test against hanging: a close that waits for the drawing waits for ever.
  const bool prompt = closed.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(prompt) << "the close waited for the drawing";
  gate->Open();
  closed.wait();
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_FALSE(told);
  EXPECT_EQ(tally->drawn, 0) << "the drawing went on after its owner went";
}

TEST(BackgroundFrameTest, ADrawingThatHasNotReportedIsNotWaitedFor) {
  auto gate = std::make_shared<Gate>();
  const PointsToDraw points(gate);
  BackgroundFrame frame;
  ASSERT_TRUE(frame.Start(points.layers, points.view, Qt::white, points.key, nullptr));
  gate->WaitUntilEntered();
  frame.WaitIfReported();  // returns at once while the worker is still drawing
  EXPECT_TRUE(frame.Busy());
  gate->Open();
  frame.Wait();
  EXPECT_TRUE(frame.Take());
}

struct Change {
  const char* name;
  std::function<void(RetainedFrameTest&)> apply;
};

class RetainedFrameChangeTest : public RetainedFrameTest, public ::testing::WithParamInterface<Change> {};

TEST_P(RetainedFrameChangeTest, ScreenEqualsTheFullDrawingAfterTheChange) {
  const Point centre = viewer.Center();
  const double zoom = viewer.Zoom();
  GetParam().apply(*this);
  QImage now = Screen(viewer);
  // A change of what is shown leaves the last frame standing, untouched, until the worker's
  // frame arrives.
  if (viewer.Center() == centre && viewer.Zoom() == zoom && viewer.size() == first.size()) {
    EXPECT_TRUE(viewer.Settling()) << GetParam().name;
    EXPECT_EQ(Differing(now, first), 0) << GetParam().name;
  }
  // Only a pan by whole pixels shows the change at once (the moved frame); anything else is
  // drawn on the worker while the last frame stands in.
  if (!viewer.Settling()) {
    EXPECT_EQ(Differing(now, FullDrawing(viewer)), 0) << GetParam().name;
  }
  ExpectSettledScreenIsFullDrawing(GetParam().name);
  EXPECT_NE(Differing(Screen(viewer), first), 0) << GetParam().name << " shows no change";
  // The worker's arrival, still queued, changes nothing more.
  QApplication::processEvents();
  EXPECT_FALSE(viewer.Settling()) << GetParam().name;
  EXPECT_EQ(Differing(Screen(viewer), FullDrawing(viewer)), 0) << GetParam().name;
}

using F = RetainedFrameTest;

INSTANTIATE_TEST_SUITE_P(
    Changes, RetainedFrameChangeTest,
    ::testing::Values(
        Change{"pan_whole_pixels", [](F& t) { t.PanBy(37, -21); }},
        Change{"pan_part_pixels", [](F& t) { t.PanBy(12.4, 3.7); }},
        Change{"pan_past_the_frame", [](F& t) { t.PanBy(900, 0); }},
        Change{"zoom", [](F& t) { t.viewer.SetZoom(t.viewer.Zoom() * 1.5); }},
        Change{"visible_extent", [](F& t) { t.viewer.SetVisibleExtent(Extent::Of(-100, 32, -92, 38)); }},
        Change{"resize", [](F& t) { t.viewer.resize(520, 300); }},
        Change{"add_layer", [](F& t) {
          auto layer = std::make_shared<VectorLayer>();
          layer->SetName("Added");
          auto s = layer->CreateShape(XgisShapeTypeArc);
          for (auto p : {Point{-104, 30}, Point{-90, 41}}) s->AddPoint(p);
          layer->Params().Line.Width = -3;
          t.viewer.Add(layer);
        }},
        Change{"remove_layer", [](F& t) { t.viewer.Delete("Warnings"); }},
        Change{"hide_layer", [](F& t) { t.stations->SetActive(false); }},
        Change{"layer_out_of_zoom_range", [](F& t) { t.states->Params().MaxZoom = t.viewer.Zoom() / 2; }},
        Change{"reorder_layers", [](F& t) { t.image->SetZOrder(0); }},
        Change{"move_shape_point", [](F& t) { t.warning->AddPoint({-99, 35}); }},
        Change{"delete_shape", [](F& t) { t.warning->Delete(); }},
        Change{"layer_style", [](F& t) { t.areas->Params().Area.Color = Rgb(0, 0, 255); }},
        Change{"layer_transparency", [](F& t) { t.areas->Params().Transparency = 90; }},
        Change{"shape_own_style", [](F& t) { t.stations->Shapes()[4]->Params().Marker.SymbolRotate = 2.0; }},
        Change{"label_field_value", [](F& t) { t.stations->Shapes()[7]->SetField("temp", "105"); }},
        Change{"label_font", [](F& t) { t.stations->Params().Labels.Font.Size = 12; }},
        Change{"picture", [](F& t) {
          QImage picture(64, 48, QImage::Format_RGB32);
          picture.fill(QColor(250, 200, 120));
          t.image->SetPicture(picture);
        }},
        Change{"background", [](F& t) { t.viewer.SetBackgroundColor(Rgb(20, 20, 60)); }},
        Change{"invalidate_extent", [](F& t) {
          t.lamp->on = true;
          t.viewer.InvalidateExtent(t.viewer.VisibleExtent());
        }}),
    [](const auto& info) { return std::string(info.param.name); });

struct StandIn {
  const char* name;
  std::function<void(RetainedFrameTest&)> apply;
  QRectF target;  // where the last frame goes, in the widget's pixels
};

class StandInTest : public RetainedFrameTest, public ::testing::WithParamInterface<StandIn> {};

// A zoom or a resize shows the last frame at once, scaled and placed where its map points
// fall in the new view, the background around it; the worker's frame replaces it.
TEST_P(StandInTest, TheLastFrameStandsInWhereItsMapPointsFallNow) {
  GetParam().apply(*this);
  QImage now = Screen(viewer);
  EXPECT_TRUE(viewer.Settling());
  QImage expected(viewer.size(), QImage::Format_RGB32);
  {
    QPainter p(&expected);
    p.fillRect(expected.rect(), Qt::white);
    p.drawImage(GetParam().target, first);
  }
  MapKitTest::SaveShot(now, std::string("retained_stand_in_") + GetParam().name);
  EXPECT_EQ(Differing(now, expected), 0) << GetParam().name;
  viewer.WaitForBackgroundFrame();
  EXPECT_FALSE(viewer.Settling());
  EXPECT_EQ(Differing(Screen(viewer), FullDrawing(viewer)), 0) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Views, StandInTest,
    ::testing::Values(
        StandIn{"zoom_in_about_the_centre", [](F& t) { t.viewer.SetZoom(t.viewer.Zoom() * 2); },
                QRectF(-240, -180, 960, 720)},
        StandIn{"zoom_out_about_the_centre", [](F& t) { t.viewer.SetZoom(t.viewer.Zoom() / 2); },
                QRectF(120, 90, 240, 180)},
        StandIn{"wheel_about_the_mouse",
                [](F& t) {
                  // As the map window's wheel does: the map point under the mouse stays under it.
                  const QPointF mouse(100, 80);
                  const Point anchor = t.viewer.ScreenToMapF(mouse);
                  t.viewer.SetZoom(t.viewer.Zoom() * 1.2);
                  const Point moved = t.viewer.ScreenToMapF(mouse);
                  t.viewer.SetCenter({t.viewer.Center().X + anchor.X - moved.X, t.viewer.Center().Y + anchor.Y - moved.Y});
                },
                QRectF(-20, -16, 576, 432)},
        StandIn{"resize", [](F& t) { t.viewer.resize(520, 300); }, QRectF(20, -30, 480, 360)},
        StandIn{"pan_part_pixels", [](F& t) { t.PanBy(12.4, -4.3); }, QRectF(12.4, -4.3, 480, 360)}),
    [](const auto& info) { return std::string(info.param.name); });

// A row of wheel steps while the worker draws: each shows the last frame scaled at once, no
// drawing queues up behind the one in flight, and the last view is the one drawn.
class ZoomRowTest : public BackgroundSettleTest {
 public:
  void ZoomRow() {
    for (int i = 0; i < 4; ++i) {
      viewer.SetZoom(viewer.Zoom() * 1.2);
      Screen(viewer);
      EXPECT_TRUE(viewer.Settling());
    }
  }
};

TEST_F(ZoomRowTest, TheLastViewWinsWhenWaitedFor) {
  ZoomRow();
  gate->Open();
  viewer.WaitForBackgroundFrame();
  QApplication::processEvents();  // the arrivals, already taken, draw nothing more
  EXPECT_FALSE(viewer.Settling());
  EXPECT_EQ(Differing(Screen(viewer), FullDrawing(viewer)), 0);
  EXPECT_EQ(gate->Entered(), 2) << "the drawing in flight and one of the last view";
}

TEST_F(ZoomRowTest, TheLastViewWinsThroughTheEventLoop) {
  ZoomRow();
  gate->Open();
  for (int i = 0; i < 10 && viewer.Settling(); ++i) {
    QThreadPool::globalInstance()->waitForDone();  // the worker, not the clock
    QApplication::processEvents();
    QImage now = Screen(viewer);
    // Whatever arrived, the screen never shows a frame of another view as this one.
    if (!viewer.Settling()) {
      EXPECT_EQ(Differing(now, FullDrawing(viewer)), 0);
    }
  }
  EXPECT_FALSE(viewer.Settling());
  EXPECT_EQ(Differing(Screen(viewer), FullDrawing(viewer)), 0);
  EXPECT_EQ(gate->Entered(), 2);
}

}  // namespace
