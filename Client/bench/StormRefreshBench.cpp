// The storm overlays in three open map windows on the demo's Plains map: a refresh of the
// demo feeds plus a generated 500 warnings, 50 watches and 20 discussions, each window then
// drawn whole (per window, goal under 100 ms); and a hover over the areas with the style
// layers loaded (goal under 1 ms) beside MapKit's own Locate on the same layers.
// The refresh's baseline draws the same: three bare canvases of the same size and view
// holding copies of each window's layers (each storm family on its own layer, with its
// transparency and styles); each storm layer is emptied and refilled with copies of the
// shapes the window's refresh made, then the canvas is drawn whole. What the refresh adds is
// making those shapes from the records (styles, labels, fields, thinning).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "DocumentForm.h"
#include "HeavyStormScene.h"
#include "MainServices/LayerList.h"
#include "MapKit/Shape.h"
#include "MapKit/VectorLayer.h"
#include "MapKit/Viewer.h"
#include "MapWindowHarness.h"
#include "StormTrackingManager.h"

namespace {

using NBRClient::DocumentForm;
using NBRClient::Testing::AllTicked;
using NBRClient::Testing::MapWindowHarness;
using NBRBenchScene::AddGeneratedAreas;
using NBRBenchScene::Spread;

struct Rig {
  MapWindowHarness harness;
  AllTicked layers;
  std::vector<DocumentForm*> windows;

  Rig() {
    harness.LoadFeeds();
    AddGeneratedAreas(harness.STM());
    for (int i = 0; i < 3; ++i) {
      DocumentForm& w = harness.Open("DemoPlains", {1280, 800 + 25});
      w.MapLayers = &layers;
      w.RepaintTimer->stop();
      windows.push_back(&w);
    }
    for (DocumentForm* w : windows) w->RefreshStormTracking();
  }
};

std::unique_ptr<Rig> g_rig;
Rig& TheRig() {
  if (!g_rig) g_rig = std::make_unique<Rig>();
  return *g_rig;
}

// The window's layers that a refresh empties and fills again.
std::set<std::string> LayersARefreshFills(DocumentForm& window) {
  std::map<std::string, std::uint64_t> versions;
  for (const auto& layer : window.GIS->Layers().All())
    if (const auto* vector = dynamic_cast<const MapKit::VectorLayer*>(layer.get())) versions[layer->Name()] = vector->Version();
  window.RefreshStormTracking();
  std::set<std::string> filled;
  for (const auto& layer : window.GIS->Layers().All())
    if (const auto* vector = dynamic_cast<const MapKit::VectorLayer*>(layer.get()); vector && vector->Version() != versions[layer->Name()])
      filled.insert(layer->Name());
  return filled;
}

// Each iteration refreshes and draws all three windows; the figure is per window.
void BM_StormRefresh_PerWindow(benchmark::State& state) {
  Rig& rig = TheRig();
  NBRBench::Steps steps(state);
  for (auto _ : state) {
    double all = 0;
    for (DocumentForm* w : rig.windows) {
      const auto start = std::chrono::steady_clock::now();
      w->RefreshStormTracking();
      const QImage frame = w->GIS->RenderImage();
      benchmark::DoNotOptimize(frame.constBits());
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      steps.Note(seconds);
      all += seconds;
    }
    state.SetIterationTime(all / static_cast<double>(rig.windows.size()));
  }
  int shapes = 0;
  DocumentForm& first = *rig.windows.front();
  for (const std::string& name : LayersARefreshFills(first)) shapes += first.GIS->GetVector(name)->ShapeCount();
  state.counters["shapes"] = shapes;
}
BENCHMARK(BM_StormRefresh_PerWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

// A bare canvas like the window's map: the same size and view, holding copies of its layers
// (the style's, the picture and every storm layer, each with its drawing parameters and
// transparency). Of the layers a refresh fills, the shapes the refresh made are kept aside:
// each iteration empties those layers and puts copies of the same shapes back (geometry,
// fields and each shape's own style), then draws the canvas whole.
class BareCanvas {
 public:
  explicit BareCanvas(DocumentForm& window) {
    MapKit::Viewer& gis = *window.GIS;
    const std::set<std::string> filled = LayersARefreshFills(window);
    viewer_.resize(gis.size());
    const double far = std::numeric_limits<double>::max() / 4;
    const auto everywhere = MapKit::Extent::Of(-far, -far, far, far);
    for (const auto& layer : gis.Layers().All()) {
      auto copy = layer->DrawingCopy(everywhere);
      viewer_.Add(copy);
      if (!filled.contains(layer->Name())) continue;
      refilled_.push_back({std::static_pointer_cast<MapKit::VectorLayer>(copy),
                           std::static_pointer_cast<MapKit::VectorLayer>(layer->DrawingCopy(everywhere))});
    }
    viewer_.SetVisibleExtent(gis.VisibleExtent());
  }

  void RefillAndDraw() {
    for (const auto& [layer, made] : refilled_) {
      layer->RevertAll();
      for (const auto& shape : made->Shapes()) {
        auto copy = layer->AddShape(*shape, true);
        if (shape->HasOwnParams()) copy->Params() = shape->EffectiveParams();
      }
    }
    const QImage frame = viewer_.RenderImage();
    benchmark::DoNotOptimize(frame.constBits());
  }

  int Shapes() const {
    int count = 0;
    for (const auto& refilled : refilled_) count += refilled.layer->ShapeCount();
    return count;
  }
  std::size_t Layers() const { return refilled_.size(); }

 private:
  struct Refilled {
    std::shared_ptr<MapKit::VectorLayer> layer;  // on the canvas
    std::shared_ptr<MapKit::VectorLayer> made;   // the shapes the window's refresh made
  };
  MapKit::Viewer viewer_;
  std::vector<Refilled> refilled_;
};

void BM_StormRefresh_BareCanvas(benchmark::State& state) {
  Rig& rig = TheRig();
  std::vector<std::unique_ptr<BareCanvas>> canvases;
  for (DocumentForm* w : rig.windows) canvases.push_back(std::make_unique<BareCanvas>(*w));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (auto& canvas : canvases) canvas->RefillAndDraw();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           static_cast<double>(canvases.size()));
  }
  state.counters["layers refilled"] = static_cast<double>(canvases.front()->Layers());
  state.counters["shapes"] = canvases.front()->Shapes();
}
BENCHMARK(BM_StormRefresh_BareCanvas)->UseManualTime()->Unit(benchmark::kMillisecond);

// Points over the generated warnings, each new to the window so that none is passed over.
std::vector<MapKit::Point> HoverPoints() {
  std::vector<MapKit::Point> points;
  for (int i = 0; i < 500; ++i)
    points.push_back({Spread(i, 500, -104, -91) + 0.01 * (i % 7), Spread(i + 1, 500, 34, 48) + 0.01 * (i % 5)});
  return points;
}

void BM_HoverLocate_Window(benchmark::State& state) {
  Rig& rig = TheRig();
  DocumentForm& w = *rig.windows.front();
  const auto points = HoverPoints();
  size_t next = 0;
  NBRBench::Steps steps(state);
  for (auto _ : state) steps.Time([&] { w.HoverStormElement(points[next++ % points.size()]); });
}
BENCHMARK(BM_HoverLocate_Window)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_HoverLocate_MapKit(benchmark::State& state) {
  Rig& rig = TheRig();
  MapKit::Viewer& gis = *rig.windows.front()->GIS;
  const auto points = HoverPoints();
  size_t next = 0;
  for (auto _ : state) benchmark::DoNotOptimize(gis.Locate(points[next++ % points.size()], 5 / gis.Zoom()));
}
BENCHMARK(BM_HoverLocate_MapKit)->Unit(benchmark::kMicrosecond);

const bool kCompared =
    NBRBench::Compare(
        "storm refresh and drawing, demo feeds + 500 warnings, 50 watches, 20 discussions, per window of three",
        "BM_StormRefresh_PerWindow", "BM_StormRefresh_BareCanvas",
        "the same shapes put back into copies of the same layers on a bare canvas, drawn", 0, 100) &&
    NBRBench::Compare("hover Locate with the style layers loaded", "BM_HoverLocate_Window", "BM_HoverLocate_MapKit",
                      "MapKit's own Locate on the same layers", 0, 1);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int status = NBRBench::Run(argc, argv);
  g_rig.reset();  // the windows and tools go before the application object
  return status;
}
