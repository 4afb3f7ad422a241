// A map window at 1920x1080 on the demo's Plains map with a custom layer of 200,000 small
// polygons (20,000 in the test run; a shapefile within the layer caps, opened as the user's
// custom layers are): what the window thread spends on each wheel click, step by step. The
// steps are the wheel event with the window's handler, the paint that shows the last frame
// standing in and hands the shown layers to the worker, and, once the worker's frame is ready,
// taking it in the event loop and the paint that shows it (again when the window asked for one
// more drawing meanwhile). The worker's drawing is left out: the window thread is free then.
// Every step of every click is timed on its own, and the figure is the slowest single step of
// the run: a frame is 16 ms, and one step longer than that is a stutter whatever the others took.
// The follow-up half a second after a click (the observation plots, storm cells and the
// scale) is timed as a step of its own.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "DocumentForm.h"
#include "GisFiles.h"
#include "MapManager.h"
#include "MapWindowHarness.h"
#include "VectorLayer.h"
#include "Viewer.h"

namespace {

using NBRClient::DocumentForm;
using NBRClient::Testing::MapWindowHarness;

const int kPolygons = NBRBench::Sized(200000, 20000);
constexpr double kFrameMs = 16;

std::unique_ptr<MapWindowHarness> g_harness;

// The custom layer's file: small hexagons strewn over the Plains map, written once a run.
std::string WriteParcels() {
  static QTemporaryDir folder;
  MapKit::VectorLayer parcels;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> x(-105, -90), y(33, 49), r(0.005, 0.03);
  for (int i = 0; i < kPolygons; ++i) {
    auto shape = parcels.CreateShape(MapKit::XgisShapeTypePolygon);
    const double cx = x(rng), cy = y(rng), radius = r(rng);
    shape->Lock(1);
    for (int k = 0; k < 6; ++k)
      shape->AddPoint({cx + radius * std::cos(k * 1.0471975512), cy + radius * std::sin(k * 1.0471975512)});
    shape->Unlock();
  }
  const std::string path = folder.filePath("parcels.shp").toStdString();
  MapKit::Gis().WriteShapefile(parcels, path, MapKit::XgisShapeTypePolygon);
  return path;
}

DocumentForm& OpenWithParcels() {
  g_harness = std::make_unique<MapWindowHarness>();
  MapWindowHarness& h = *g_harness;
  auto layer = std::make_shared<NBRMap::Layer>();
  layer->Title = "Parcels";
  static const std::string parcels = WriteParcels();
  layer->Filepath = parcels;
  layer->IsActive = true;
  h.Maps().LayerCollection()->Add(layer);
  DocumentForm& w = h.Open("DemoPlains", {1920, 1080 + 25});
  w.ActivateForm();
  w.RepaintTimer->stop();
  return w;
}

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Every step's time by kind, over the whole run.
std::map<std::string, std::vector<double>> g_steps;
int g_clicks = 0;

template <typename Step>
double Timed(const char* kind, Step step) {
  const auto begin = Clock::now();
  step();
  const double ms = Ms(Clock::now() - begin);
  g_steps[kind].push_back(ms);
  return ms;
}

void WheelClicks(benchmark::State& state) {
  DocumentForm& w = OpenWithParcels();
  MapKit::Viewer& gis = *w.GIS;
  if (!gis.Get("Parcels") || gis.GetVector("Parcels")->ShapeCount() != kPolygons) {
    state.SkipWithError("the custom layer did not open");
    return;
  }
  QImage frame(w.size(), QImage::Format_ARGB32_Premultiplied);
  w.render(&frame);
  gis.Settle();
  w.render(&frame);
  // What the opening left in the event loop is not part of a click.
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  if (w.mRepaintPending) w.RepaintTimer_Timer();
  w.render(&frame);
  const QPoint at(gis.width() / 2, gis.height() / 2);
  w.GIS_OnMouseMove(0, at.x(), at.y());
  int click = 0;
  for (auto _ : state) {
    double slowest = 0;
    // In and out by turns about the middle of the map.
    QWheelEvent wheel(QPointF(at), gis.mapToGlobal(QPointF(at)), QPoint(), QPoint(0, click++ % 2 ? -120 : 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    slowest = std::max(slowest, Timed("wheel event and handler", [&] { QApplication::sendEvent(&gis, &wheel); }));
    slowest = std::max(slowest, Timed("paint with the stand-in, layers handed over", [&] { w.render(&frame); }));
    if (!gis.LastPaintStoodIn()) {
      state.SkipWithError("the click was drawn on the window thread");
      break;
    }
    bool shown = false;
    for (int drawing = 0; drawing < 3 && !shown; ++drawing) {
      QThreadPool::globalInstance()->waitForDone();
      w.RepaintTimer->stop();  // its moment is half a second after the click, whatever the worker took
      slowest = std::max(slowest, Timed("frame taken in the event loop", [] { QCoreApplication::processEvents(); }));
      slowest = std::max(slowest, Timed("paint that shows the frame", [&] { w.render(&frame); }));
      shown = !gis.Settling();
    }
    if (!shown) {
      state.SkipWithError("the worker's frame did not arrive");
      break;
    }
    if (w.mRepaintPending)
      slowest = std::max(slowest, Timed("follow-up half a second later", [&] { w.RepaintTimer_Timer(); }));
    ++g_clicks;
    state.SetIterationTime(slowest / 1e3);
  }
  double overall = 0;
  for (const auto& [kind, times] : g_steps) overall = std::max(overall, *std::max_element(times.begin(), times.end()));
  state.counters["slowest_step_ms"] = overall;
}
const bool kRegistered = [] {
  const std::string name = "BM_WheelClick1920x1080_" + std::to_string(kPolygons) + "Polygons";
  benchmark::RegisterBenchmark(name.c_str(), WheelClicks)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int status = NBRBench::Run(argc, argv);
  double overall = 0;
  std::printf("\nWindow thread, wheel clicks on a 1920x1080 map window with a custom layer of %d polygons\n", kPolygons);
  for (auto& [kind, times] : g_steps) {
    std::sort(times.begin(), times.end());
    std::printf("  %-46s slowest %7.2f ms, median %6.2f ms of %zu\n", (kind + ":").c_str(), times.back(),
                times[times.size() / 2], times.size());
    overall = std::max(overall, times.back());
  }
  std::printf("  slowest single step of %d clicks: %.2f ms (goal %.0f ms): %s\n", g_clicks, overall, kFrameMs,
              overall < kFrameMs ? "met" : "NOT met");
  g_harness.reset();  // the windows and tools go before the application object
  return status;
}
