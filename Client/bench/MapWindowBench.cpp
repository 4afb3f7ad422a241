// The map window on the demo's Plains map with its style layers, the base image and every
// storm family of a heavy evening (the demo feeds with 500 warnings, 50 watches, 20
// discussions, 5,000 observations, 2,000 storm cells and 5,000 reports added) drawn, at
// 1920x1080: opening a window up to its first paint, the repaints of a drag, and what the
// window thread spends on the whole frame once the drag stops, on a wheel step (a wheel event
// handled by the window's own handler) and on the warnings hidden or shown by a click in the
// layer pane (the frame itself is drawn on a worker while the last one stands in;
// bench_MapKit times the worker). The window's 500 ms repaint follow-up runs as it does for
// the user: what it spends after a wheel step (observations and storm cells made again, and
// the frame that shows them) has its own figure. Each figure is the window's own paint into
// a picture the size of the screen (what the user sees, the window's handlers included), and
// its 16 ms goal is judged on the slowest single step. Its baseline does the same work on a
// bare canvas: a MapKit viewer alone, holding copies of the same layers (the same shapes,
// pictures and drawing parameters), the same size, receiving the same mouse and wheel events
// (its wheel handler a plain zoom about the mouse), its warning layers switched directly, and
// painted the same way; the difference is what the window adds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QThreadPool>
#include <QWheelEvent>
#include <QTimer>

#include <QTreeWidget>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "LargeBlocks.h"
#include "DocumentForm.h"
#include "HeavyStormScene.h"
#include "ConfigurationManager.h"
#include "ImageLayer.h"
#include "LayerWindow.h"
#include "MapManager.h"
#include "MapWindowHarness.h"
#include "QueueManager.h"
#include "Viewer.h"

namespace {

// The allocator as the client's program sets it where it starts.
const bool kAsTheProgramStarts = (NBRClient::KeepLargeBlocksMapped(), true);

using NBRClient::DocumentForm;
using NBRClient::LayerWindow;
using NBRClient::Testing::MapWindowHarness;

const MapKit::Extent kPlains = MapKit::Extent::Of(-105, 33, -90, 49);

std::unique_ptr<MapWindowHarness> g_harness;
std::unique_ptr<LayerWindow> g_pane;
std::vector<Platform::ScopedConnection> g_switches;

// Every storm family shown, as a user watching a bad evening has them.
constexpr const char* kFamilies[] = {"_Warning", "_Watch", "_MD", "_Outlook", "_SA", "_METAR", "_Report"};

MapWindowHarness& Harness() {
  if (!g_harness) {
    g_harness = std::make_unique<MapWindowHarness>();
    MapWindowHarness& h = *g_harness;
    for (const char* family : kFamilies) h.Settings().Set("Nimbrel 2.5", "LayerSettings", family, "True");
    h.LoadFeeds();
    NBRBenchScene::AddGeneratedAreas(h.STM());
    NBRBenchScene::AddGeneratedPoints(h.STM());
    LayerWindow::Host host;
    host.MapManager = std::shared_ptr<NBRMap::MapManager>(&h.Maps(), [](auto*) {});
    host.Queue = std::shared_ptr<NBRDownload::QueueManager>(&h.Queue(), [](auto*) {});
    host.Config = std::shared_ptr<NBRConfig::ConfigurationManager>(&h.Config(), [](auto*) {});
    host.Clock = &h.Clock();
    g_pane = std::make_unique<LayerWindow>(std::move(host));
  }
  return *g_harness;
}

std::unique_ptr<MapKit::Viewer> BareCopyOf(const MapKit::Viewer& gis);

// The window left alone for a moment, as before any step a user takes: its 500 ms follow-up,
// when one is due, has run and the frame it asked for is drawn.
void LetFollowUpRun(DocumentForm& w) {
  QImage frame(w.size(), QImage::Format_ARGB32_Premultiplied);
  w.render(&frame);
  if (w.RepaintTimer->isActive()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(w.RepaintTimer->remainingTime() + 1));
    QCoreApplication::processEvents();
  }
  w.GIS->Settle();
  w.render(&frame);
}

// A 1920x1080 map window as a user has it on a storm evening: the map, then every storm
// family, its layers switched by the layer pane. One window serves every benchmark of it.
DocumentForm& WindowWithStorms() {
  static DocumentForm* window = nullptr;
  if (!window) {
    MapWindowHarness& h = Harness();
    DocumentForm& w = h.Open("DemoPlains", {1920, 1080 + 25});
    w.MapLayers = g_pane.get();
    g_switches.emplace_back(g_pane->ItemCheck,
                            g_pane->ItemCheck.Connect([&w](const std::string& key) { w.MapLayers_ItemCheck(key); }));
    w.ActivateForm();  // the pane's ticks show this window's layers
    w.RefreshStormTracking();
    window = &w;
  } else {
    // A window opened since (the open benchmark's, run between these) took the activation,
    // and the pane's clicks act only on the active window.
    window->ActivateForm();
  }
  LetFollowUpRun(*window);
  return *window;
}

// A bare canvas with copies of that window's layers, made once.
std::unique_ptr<MapKit::Viewer> g_bare;
MapKit::Viewer& BareWithStorms() {
  if (!g_bare) g_bare = BareCopyOf(*WindowWithStorms().GIS);
  return *g_bare;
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
  NBRBench::Steps steps(state);
  for (auto _ : state) {
    const int dx = ((step++ % 40) - 20) * 4;
    steps.Time([&] {
      Send(gis, QEvent::MouseMove, from + QPoint(dx, dx / 4), Qt::NoButton, Qt::LeftButton);
      painted.render(&frame);
    });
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
  NBRBench::Steps steps(state);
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
    steps.Add(busy + arrival);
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

// The warnings hidden or shown, by turns, as the user clicks their row in the layer pane: the
// pane and the window each handle the click (the window switches the three warning layers,
// writes its console lines and stores the choice).
void ClickWarningsRow(MapKit::Viewer&, int) {
  QTreeWidgetItem* row = g_pane->Item("_Warning");
  row->setCheckState(0, row->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// The same three layers switched directly on a bare canvas.
void SwitchWarningLayers(MapKit::Viewer& gis, int) {
  for (const char* name : {"_Warning1", "_Warning2", "_Warning3"})
    if (auto layer = gis.Get(name)) layer->SetActive(!layer->Active());
}

// What a change can alter on the map: where the view stands and which layers are shown.
struct MapState {
  double zoom = 0;
  double centreX = 0, centreY = 0;
  std::vector<bool> shown;
  bool operator==(const MapState&) const = default;
};

MapState StateOf(const MapKit::Viewer& gis) {
  MapState state{gis.Zoom(), gis.Center().X, gis.Center().Y, {}};
  for (const auto& layer : gis.Layers().All()) state.shown.push_back(layer->Active());
  return state;
}

// What the window thread spends on a change: the change itself (the wheel's or the click's
// handling), the window's paint that shows the map's last frame standing in and starts the
// worker, then, in the event loop, taking the worker's frame and the paint that shows it (the
// worker's drawing time is left out).
void ChangeOnWindowThread(benchmark::State& state, MapKit::Viewer& gis, QWidget& painted,
                          void (*change)(MapKit::Viewer&, int)) {
  QImage frame(painted.size(), QImage::Format_ARGB32_Premultiplied);
  painted.render(&frame);
  gis.Settle();
  int step = 0;
  NBRBench::Steps steps(state);
  for (auto _ : state) {
    const MapState before = StateOf(gis);
    const auto begin = Clock::now();
    change(gis, step++);
    painted.render(&frame);
    const double busy = Seconds(Clock::now() - begin);
    if (StateOf(gis) == before) {
      state.SkipWithError("nothing changed");
      break;
    }
    if (!gis.LastPaintStoodIn()) {
      state.SkipWithError("the change was drawn on the window thread");
      break;
    }
    const double arrival = ArrivalOnWindowThread(gis, painted, frame);
    if (arrival < 0) {
      state.SkipWithError("the worker's frame did not arrive");
      break;
    }
    steps.Add(busy + arrival);
  }
  if (step % 2) change(gis, step);
  gis.Settle();
}

// The 500 ms repaint follow-up after a wheel step, as the user meets it: the wheel step and
// its frame (untimed), the wait for the follow-up (the window thread idle, untimed), then
// timed: the follow-up's tick (observations and storm cells made again for the new view, the
// scale), the paint after it, and the worker's frame that shows the new layers arriving.
void FollowUpAfterWheelStep(benchmark::State& state, DocumentForm& w) {
  MapKit::Viewer& gis = *w.GIS;
  QImage frame(w.size(), QImage::Format_ARGB32_Premultiplied);
  w.render(&frame);
  gis.Settle();
  int step = 0;
  NBRBench::Steps steps(state);
  for (auto _ : state) {
    WheelStep(gis, step++);
    w.render(&frame);
    if (ArrivalOnWindowThread(gis, w, frame) < 0) {
      state.SkipWithError("the wheel step's frame did not arrive");
      break;
    }
    if (!w.RepaintTimer->isActive()) {
      state.SkipWithError("no follow-up was started");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(w.RepaintTimer->remainingTime() + 1));
    const auto begin = Clock::now();
    QCoreApplication::processEvents();
    const bool ticked = !w.RepaintTimer->isActive();
    w.render(&frame);
    const double busy = Seconds(Clock::now() - begin);
    const double arrival = gis.Settling() ? ArrivalOnWindowThread(gis, w, frame) : 0;
    if (!ticked || arrival < 0) {
      state.SkipWithError(ticked ? "the follow-up's frame did not arrive" : "the follow-up did not run");
      break;
    }
    steps.Add(busy + arrival);
  }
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
  DocumentForm& w = WindowWithStorms();
  Drag(state, *w.GIS, w);
}
BENCHMARK(BM_DragRepaint1920x1080_MapWindowWithStorms)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DragRepaint1920x1080_BareCanvasSameLayers(benchmark::State& state) {
  MapKit::Viewer& bare = BareWithStorms();
  Drag(state, bare, bare);
}
BENCHMARK(BM_DragRepaint1920x1080_BareCanvasSameLayers)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SettledFrame1920x1080_MapWindowWithStorms(benchmark::State& state) {
  DocumentForm& w = WindowWithStorms();
  SettleAfterDrags(state, *w.GIS, w);
}
BENCHMARK(BM_SettledFrame1920x1080_MapWindowWithStorms)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SettledFrame1920x1080_BareCanvasSameLayers(benchmark::State& state) {
  MapKit::Viewer& bare = BareWithStorms();
  SettleAfterDrags(state, bare, bare);
}
BENCHMARK(BM_SettledFrame1920x1080_BareCanvasSameLayers)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ZoomStep1920x1080_MapWindowWithStorms(benchmark::State& state) {
  DocumentForm& w = WindowWithStorms();
  Send(*w.GIS, QEvent::MouseMove, WheelPoint(*w.GIS), Qt::NoButton, Qt::NoButton);
  ChangeOnWindowThread(state, *w.GIS, w, WheelStep);
}
BENCHMARK(BM_ZoomStep1920x1080_MapWindowWithStorms)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ZoomStep1920x1080_BareCanvasSameLayers(benchmark::State& state) {
  MapKit::Viewer& bare = BareWithStorms();
  Send(bare, QEvent::MouseMove, WheelPoint(bare), Qt::NoButton, Qt::NoButton);
  ChangeOnWindowThread(state, bare, bare, WheelStep);
}
BENCHMARK(BM_ZoomStep1920x1080_BareCanvasSameLayers)->UseManualTime()->Unit(benchmark::kMillisecond);

// Each step waits out the follow-up's 500 ms, so a few steps make a repetition.
void BM_FollowUpAfterWheelStep1920x1080_MapWindowWithStorms(benchmark::State& state) {
  DocumentForm& w = WindowWithStorms();
  Send(*w.GIS, QEvent::MouseMove, WheelPoint(*w.GIS), Qt::NoButton, Qt::NoButton);
  FollowUpAfterWheelStep(state, w);
}
BENCHMARK(BM_FollowUpAfterWheelStep1920x1080_MapWindowWithStorms)
    ->UseManualTime()
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);

void BM_WarningsClickedInLayerPane1920x1080_MapWindowWithStorms(benchmark::State& state) {
  DocumentForm& w = WindowWithStorms();
  if (!w.GIS->Get("_Warning1") || !g_pane->Item("_Warning")) state.SkipWithError("no warnings layer or row");
  ChangeOnWindowThread(state, *w.GIS, w, ClickWarningsRow);
}
BENCHMARK(BM_WarningsClickedInLayerPane1920x1080_MapWindowWithStorms)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WarningLayersSwitched1920x1080_BareCanvasSameLayers(benchmark::State& state) {
  MapKit::Viewer& bare = BareWithStorms();
  ChangeOnWindowThread(state, bare, bare, SwitchWarningLayers);
}
BENCHMARK(BM_WarningLayersSwitched1920x1080_BareCanvasSameLayers)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    NBRBench::Compare("1920x1080 map window with storms: window thread's part of the warnings clicked in the layer pane",
                      "BM_WarningsClickedInLayerPane1920x1080_MapWindowWithStorms",
                      "BM_WarningLayersSwitched1920x1080_BareCanvasSameLayers",
                      "a bare canvas with copies of the same layers, the three warning layers switched directly", 0,
                      16) &&
    NBRBench::Goal("1920x1080 map window with storms: window thread's part of the 500 ms follow-up after a wheel step",
                   "BM_FollowUpAfterWheelStep1920x1080_MapWindowWithStorms", 16);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int status = NBRBench::Run(argc, argv);
  // The windows and tools go before the application object, the pane after the windows.
  g_switches.clear();
  g_bare.reset();
  g_harness.reset();
  g_pane.reset();
  return status;
}
