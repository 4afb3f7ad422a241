// The map window on the demo's Plains map with its style layers and the overlay layer set:
// opening a window up to its first drawn frame, and a 1920x1080 redraw while panning, beside
// the canvas alone opening and drawing the same style and base image.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>

#include "BenchSupport.h"
#include "DocumentForm.h"
#include "ImageLayer.h"
#include "MapWindowHarness.h"
#include "Viewer.h"

namespace {

using NBRClient::DocumentForm;
using NBRClient::Testing::MapWindowHarness;

std::unique_ptr<MapWindowHarness> g_harness;

MapWindowHarness& Harness() {
  if (!g_harness) g_harness = std::make_unique<MapWindowHarness>();
  return *g_harness;
}

void Pan(benchmark::State& state, MapKit::Viewer& viewer) {
  viewer.resize(1920, 1080);
  viewer.SetVisibleExtent(MapKit::Extent::Of(-105, 33, -90, 49));
  QImage frame(viewer.size(), QImage::Format_ARGB32_Premultiplied);
  const MapKit::Point start = viewer.Center();
  int step = 0;
  for (auto _ : state) {
    // A drag of a few pixels a frame, back and forth.
    const double dx = ((step++ % 40) - 20) * 4 / viewer.Zoom();
    viewer.SetCenter({start.X + dx, start.Y});
    QPainter painter(&frame);
    viewer.Render(painter);
  }
}

void BM_OpenMapWindowToFirstFrame(benchmark::State& state) {
  MapWindowHarness& h = Harness();
  for (auto _ : state) {
    DocumentForm& w = h.Open("DemoPlains", {1280, 800});
    QImage frame = w.GIS->RenderImage();
    benchmark::DoNotOptimize(frame.constBits());
    state.PauseTiming();
    w.close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenMapWindowToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_PanRedraw1920x1080_MapWindow(benchmark::State& state) {
  DocumentForm& w = Harness().Open("DemoPlains", {1920, 1080 + 25});
  Pan(state, *w.GIS);
  w.close();
}
BENCHMARK(BM_PanRedraw1920x1080_MapWindow)->Unit(benchmark::kMillisecond);

// The same style and picture on a bare canvas.
void OpenBare(MapKit::Viewer& viewer) {
  MapWindowHarness& h = Harness();
  viewer.Open((h.Folder() / "data" / "usa.ttkgp").string());
  auto image = std::make_shared<MapKit::ImageLayer>();
  image->SetName("Image1");
  image->SetPath((h.Folder() / "Cache" / "DemoPlains_1.jpg").string());
  image->SetExtent(MapKit::Extent::Of(-105, 33, -90, 49));
  viewer.Add(image);
}

void BM_OpenBareCanvasToFirstFrame(benchmark::State& state) {
  Harness();
  for (auto _ : state) {
    MapKit::Viewer viewer;
    viewer.resize(1280, 800);
    OpenBare(viewer);
    viewer.SetVisibleExtent(MapKit::Extent::Of(-105, 33, -90, 49));
    QImage frame = viewer.RenderImage();
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(BM_OpenBareCanvasToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_PanRedraw1920x1080_BareCanvas(benchmark::State& state) {
  MapKit::Viewer viewer;
  OpenBare(viewer);
  Pan(state, viewer);
}
BENCHMARK(BM_PanRedraw1920x1080_BareCanvas)->Unit(benchmark::kMillisecond);

constexpr const char* kBare = "the canvas alone with the same style and picture";
const bool kCompared =
    NBRBench::Compare("a map window opened to its first frame", "BM_OpenMapWindowToFirstFrame",
                      "BM_OpenBareCanvasToFirstFrame", kBare) &&
    NBRBench::Compare("1920x1080 redraw while panning", "BM_PanRedraw1920x1080_MapWindow",
                      "BM_PanRedraw1920x1080_BareCanvas", kBare, 0, 16);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int status = NBRBench::Run(argc, argv);
  // The windows and tools go before the application object.
  g_harness.reset();
  return status;
}
