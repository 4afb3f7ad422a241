// The map window on the demo's Plains map with its style layers, the base image and every
// storm family of a heavy evening (the demo feeds with 500 warnings, 50 watches and 20
// discussions added) drawn, at 1920x1080: opening a window up to its first paint, the
// repaints of a drag, and what the window thread spends on the whole frame once the drag
// stops, after a wheel step (a wheel event handled by the window's own handler) and after a
// storm layer is hidden or shown (the frame itself is drawn on a worker while the last one
// stands in; bench_MapKit times the worker). Each figure is the window's own paint into a
// picture the size of the screen (what the user sees, the window's handlers included). Its
// baseline does the same work on a bare canvas: a MapKit viewer alone, holding copies of the
// same layers (the same shapes, pictures and drawing parameters), the same size, receiving
// the same mouse and wheel events (its wheel handler a plain zoom about the mouse) and
// painted the same way; the difference is what the window adds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QThreadPool>
#include <QWheelEvent>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "DocumentForm.h"
#include "HeavyStormScene.h"
#include "ImageLayer.h"
#include "MainServices/LayerList.h"
#include "MapWindowHarness.h"
#include "Viewer.h"

namespace {

using NBRClient::DocumentForm;
using NBRClient::Testing::AllTicked;
using NBRClient::Testing::MapWindowHarness;

const MapKit::Extent kPlains = MapKit::Extent::Of(-105, 33, -90, 49);

std::unique_ptr<MapWindowHarness> g_harness;
AllTicked g_ticked;

MapWindowHarness& Harness() {
  if (!g_harness) {
    g_harness = std::make_unique<MapWindowHarness>();
    g_harness->LoadFeeds();
    NBRBenchScene::AddGeneratedAreas(g_harness->STM());
  }
  return *g_harness;
}

// A map window as a user has it on a storm evening: the map, then every storm family.
DocumentForm& OpenWithStorms(QSize size) {
  MapWindowHarness& h = Harness();
  DocumentForm& w = h.Open("DemoPlains", size);
  w.MapLayers = &g_ticked;
  w.RepaintTimer->stop();
  w.RefreshStormTracking();
  return w;
}

// A bare canvas holding copies of the window's layers, the same size and view.
std::unique_ptr<MapKit::Viewer> BareCopyOf(const MapKit::Viewer& gis) {
  auto bare = std::make_unique<MapKit::Viewer>();
  bare->resize(gis.size());
  const double far = std::numeric_limits<double>::max() / 4;
  for (const auto& layer : gis.Layers().All()) bare->Add(layer->DrawingCopy(MapKit::Extent::Of(-far, -far, far, far)));
  bare->SetVisibleExtent(gis.VisibleExtent());
  // The plain wheel: a step of 1.2 about the point under the mouse.
  MapKit::Viewer* canvas = bare.get();
  QObject::connect(canvas, &MapKit::Viewer::OnMouseWheel, canvas, [canvas](int delta, int x, int y) {
    const QPoint mouse(x, y);
    const MapKit::Point anchor = canvas->ScreenToMap(mouse);
    canvas->SetZoom(canvas->Zoom() * std::pow(1.2, delta / 120.0));
    const MapKit::Point moved = canvas->ScreenToMap(mouse);
    canvas->SetCenter({canvas->Center().X + anchor.X - moved.X, canvas->Center().Y + anchor.Y - moved.Y});
  });
  return bare;
}

void Send(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), w.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(&w, &event);
}

// A drag by mouse in drag mode: a few pixels a frame, back and forth, each step painted.
void Drag(benchmark::State& state, MapKit::Viewer& gis, QWidget& painted) {
  QImage frame(painted.size(), QImage::Format_ARGB32_Premultiplied);
  gis.SetMode(MapKit::XgisDrag);
  const QPoint from(gis.width() / 2, gis.height() / 2);
  Send(gis, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  painted.render(&frame);
  int step = 0;
  for (auto _ : state) {
    const int dx = ((step++ % 40) - 20) * 4;
    Send(gis, QEvent::MouseMove, from + QPoint(dx, dx / 4), Qt::NoButton, Qt::LeftButton);
    painted.render(&frame);
  }
  Send(gis, QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
  gis.Settle();
}

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The worker draws while the window thread is free; then, in the event loop, the finished
// frame arrives and is taken, and the paint shows it. Should the window ask for one more
// drawing meanwhile (a timer of its own changing a layer), that one is waited for too and
// the window thread's part of it counted. Returns the window thread's seconds, or a negative
// number when no frame of the present layers arrived.
double ArrivalOnWindowThread(MapKit::Viewer& gis, QWidget& painted, QImage& frame) {
  double busy = 0;
  for (int drawing = 0; drawing < 3; ++drawing) {
    QThreadPool::globalInstance()->waitForDone();
    const auto begin = Clock::now();
    QCoreApplication::processEvents();
    painted.render(&frame);
    busy += Seconds(Clock::now() - begin);
    if (!gis.Settling()) return busy;
  }
  return -1;
}

// A drag of 17 pixels (or back) has stopped and the moved frame is on the screen; timed:
// starting the worker on the whole frame, taking it when it arrives in the event loop, and
// the paint that shows it. The worker's drawing time itself is left out (the window thread
// is free then; bench_MapKit times it).
void SettleAfterDrags(benchmark::State& state, MapKit::Viewer& gis, QWidget& painted) {
  QImage frame(painted.size(), QImage::Format_ARGB32_Premultiplied);
  const MapKit::Point start = gis.Center();
  painted.render(&frame);
  gis.Settle();  // the storm layers added after the window's first paint, drawn
  painted.render(&frame);
  int step = 0;
  for (auto _ : state) {
    const int sign = step++ % 2 ? -1 : 1;
    gis.SetCenter({start.X - sign * 17 / gis.Zoom(), start.Y});
    painted.render(&frame);
    if (!gis.Settling()) {
      state.SkipWithError("the drag did not move the frame");
      break;
    }
    const auto begin = Clock::now();
    gis.SettleInBackground();
    const double busy = Seconds(Clock::now() - begin);
    const double arrival = ArrivalOnWindowThread(gis, painted, frame);
    if (arrival < 0) {
      state.SkipWithError("the settled frame did not arrive");
      break;
    }
    state.SetIterationTime(busy + arrival);
  }
  gis.SetCenter(start);
  gis.Settle();
}

// Where the mouse stands for the wheel steps.
QPoint WheelPoint(const QWidget& gis) { return {gis.width() * 7 / 10, gis.height() * 3 / 10}; }

// A wheel step in or out, by turns, sent as the wheel's event to the canvas and handled by
// whatever handles it there.
void WheelStep(MapKit::Viewer& gis, int step) {
  const QPoint at = WheelPoint(gis);
  QWheelEvent event(QPointF(at), gis.mapToGlobal(QPointF(at)), QPoint(), QPoint(0, step % 2 ? -120 : 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&gis, &event);
}

// The warning areas hidden or shown, by turns.
void ToggleWarnings(MapKit::Viewer& gis, int) {
  if (auto layer = gis.Get("_Warning1")) layer->SetActive(!layer->Active());
}

// What the window thread spends on a change: the window's paint that shows the map's last
// frame standing in and starts the worker, then, in the event loop, taking the worker's
// frame and the paint that shows it (the worker's drawing time is left out).
void ChangeOnWindowThread(benchmark::State& state, MapKit::Viewer& gis, QWidget& painted,
                          void (*change)(MapKit::Viewer&, int)) {
  QImage frame(painted.size(), QImage::Format_ARGB32_Premultiplied);
  painted.render(&frame);
  gis.Settle();
  int step = 0;
  for (auto _ : state) {
    change(gis, step++);
    const auto begin = Clock::now();
    painted.render(&frame);
    const double busy = Seconds(Clock::now() - begin);
    if (!gis.LastPaintStoodIn()) {
      state.SkipWithError("the change was drawn on the window thread");
      break;
    }
    const double arrival = ArrivalOnWindowThread(gis, painted, frame);
    if (arrival < 0) {
      state.SkipWithError("the worker's frame did not arrive");
      break;
    }
    state.SetIterationTime(busy + arrival);
  }
  if (step % 2) change(gis, step);
  gis.Settle();
}

void BM_OpenMapWindowToFirstPaint(benchmark::State& state) {
  MapWindowHarness& h = Harness();
  QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    DocumentForm& w = h.Open("DemoPlains", {1280, 800});
    w.render(&frame);
    state.PauseTiming();
    w.close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenMapWindowToFirstPaint)->Unit(benchmark::kMillisecond);

// The same style and picture on a bare canvas.
void OpenBare(MapKit::Viewer& viewer) {
  MapWindowHarness& h = Harness();
  viewer.Open((h.Folder() / "data" / "usa.ttkgp").string());
  auto image = std::make_shared<MapKit::ImageLayer>();
  image->SetName("Image1");
  image->SetPath((h.Folder() / "Cache" / "DemoPlains_1.jpg").string());
  image->SetExtent(kPlains);
  viewer.Add(image);
}

void BM_OpenBareCanvasToFirstPaint(benchmark::State& state) {
  Harness();
  QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    MapKit::Viewer viewer;
    viewer.resize(1280, 800);
    OpenBare(viewer);
    viewer.SetVisibleExtent(kPlains);
    viewer.render(&frame);
  }
}
BENCHMARK(BM_OpenBareCanvasToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_DragRepaint1920x1080_MapWindowWithStorms(benchmark::State& state) {
  DocumentForm& w = OpenWithStorms({1920, 1080 + 25});
  Drag(state, *w.GIS, w);
  w.close();
}
BENCHMARK(BM_DragRepaint1920x1080_MapWindowWithStorms)->Unit(benchmark::kMillisecond);

void BM_DragRepaint1920x1080_BareCanvasSameLayers(benchmark::State& state) {
  DocumentForm& w = OpenWithStorms({1920, 1080 + 25});
  auto bare = BareCopyOf(*w.GIS);
  w.close();
  Drag(state, *bare, *bare);
}
BENCHMARK(BM_DragRepaint1920x1080_BareCanvasSameLayers)->Unit(benchmark::kMillisecond);

void BM_SettledFrame1920x1080_MapWindowWithStorms(benchmark::State& state) {
  DocumentForm& w = OpenWithStorms({1920, 1080 + 25});
  SettleAfterDrags(state, *w.GIS, w);
  w.close();
}
BENCHMARK(BM_SettledFrame1920x1080_MapWindowWithStorms)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SettledFrame1920x1080_BareCanvasSameLayers(benchmark::State& state) {
  DocumentForm& w = OpenWithStorms({1920, 1080 + 25});
  auto bare = BareCopyOf(*w.GIS);
  w.close();
  SettleAfterDrags(state, *bare, *bare);
}
BENCHMARK(BM_SettledFrame1920x1080_BareCanvasSameLayers)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ZoomStep1920x1080_MapWindowWithStorms(benchmark::State& state) {
  DocumentForm& w = OpenWithStorms({1920, 1080 + 25});
  Send(*w.GIS, QEvent::MouseMove, WheelPoint(*w.GIS), Qt::NoButton, Qt::NoButton);
  ChangeOnWindowThread(state, *w.GIS, w, WheelStep);
  w.close();
}
BENCHMARK(BM_ZoomStep1920x1080_MapWindowWithStorms)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ZoomStep1920x1080_BareCanvasSameLayers(benchmark::State& state) {
  DocumentForm& w = OpenWithStorms({1920, 1080 + 25});
  auto bare = BareCopyOf(*w.GIS);
  w.close();
  Send(*bare, QEvent::MouseMove, WheelPoint(*bare), Qt::NoButton, Qt::NoButton);
  ChangeOnWindowThread(state, *bare, *bare, WheelStep);
}
BENCHMARK(BM_ZoomStep1920x1080_BareCanvasSameLayers)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LayerShownHidden1920x1080_MapWindowWithStorms(benchmark::State& state) {
  DocumentForm& w = OpenWithStorms({1920, 1080 + 25});
  if (!w.GIS->Get("_Warning1")) state.SkipWithError("no warnings layer");
  ChangeOnWindowThread(state, *w.GIS, w, ToggleWarnings);
  w.close();
}
BENCHMARK(BM_LayerShownHidden1920x1080_MapWindowWithStorms)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LayerShownHidden1920x1080_BareCanvasSameLayers(benchmark::State& state) {
  DocumentForm& w = OpenWithStorms({1920, 1080 + 25});
  auto bare = BareCopyOf(*w.GIS);
  w.close();
  ChangeOnWindowThread(state, *bare, *bare, ToggleWarnings);
}
BENCHMARK(BM_LayerShownHidden1920x1080_BareCanvasSameLayers)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr const char* kBare = "the canvas alone with the same style and picture";
constexpr const char* kBareSame = "a bare canvas with copies of the same layers, painted the same way";
const bool kCompared =
    NBRBench::Compare("a map window opened to its first paint", "BM_OpenMapWindowToFirstPaint",
                      "BM_OpenBareCanvasToFirstPaint", kBare) &&
    NBRBench::Compare("1920x1080 map window with storms: each repaint of a drag",
                      "BM_DragRepaint1920x1080_MapWindowWithStorms", "BM_DragRepaint1920x1080_BareCanvasSameLayers",
                      kBareSame, 0, 16) &&
    NBRBench::Compare("1920x1080 map window with storms: window thread's part of the settled frame",
                      "BM_SettledFrame1920x1080_MapWindowWithStorms", "BM_SettledFrame1920x1080_BareCanvasSameLayers",
                      kBareSame, 0, 16) &&
    NBRBench::Compare("1920x1080 map window with storms: window thread's part of a wheel step",
                      "BM_ZoomStep1920x1080_MapWindowWithStorms", "BM_ZoomStep1920x1080_BareCanvasSameLayers",
                      kBareSame, 0, 16) &&
    NBRBench::Compare("1920x1080 map window with storms: window thread's part of a layer shown or hidden",
                      "BM_LayerShownHidden1920x1080_MapWindowWithStorms",
                      "BM_LayerShownHidden1920x1080_BareCanvasSameLayers", kBareSame, 0, 16);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int status = NBRBench::Run(argc, argv);
  // The windows and tools go before the application object.
  g_harness.reset();
  return status;
}
