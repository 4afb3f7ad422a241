// The storm overlays in three open map windows on the demo's Plains map: a refresh of the
// demo feeds plus a generated 500 warnings, 50 watches and 20 discussions, each window then
// drawn whole (per window, goal under 100 ms); and a hover over the areas with the style
// layers loaded (goal under 1 ms) beside MapKit's own Locate on the same layers.
// The refresh's baseline does the same work barely: three bare canvases of the same size,
// style, picture and view, each with one layer emptied and refilled with every family's
// records (the areas as plain polygons, the cells, reports, observations and positions as
// labelled points), then drawn whole.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "DocumentForm.h"
#include "ImageLayer.h"
#include "MD.h"
#include "METAR.h"
#include "Position.h"
#include "Report.h"
#include "StormAttribute.h"
#include "MainServices/LayerList.h"
#include "MapKit/Shape.h"
#include "MapKit/VectorLayer.h"
#include "MapKit/Viewer.h"
#include "MapWindowHarness.h"
#include "StormTrackingManager.h"
#include "Warning.h"
#include "Watch.h"

namespace {

using NBRClient::DocumentForm;
using NBRClient::Testing::AllTicked;
using NBRClient::Testing::MapWindowHarness;
using namespace NBRSTManager;

// A ring of `count` vertices around a centre, in degrees.
std::shared_ptr<CoordinateList> Ring(double lon, double lat, double radius, int count) {
  auto ring = std::make_shared<CoordinateList>();
  ring->Reserve(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    const double a = 6.283185307179586 * k / count;
    ring->Add(Coordinate{lon + radius * std::cos(a), lat + radius * 0.8 * std::sin(a)});
  }
  return ring;
}

// A spread over the Plains map's view, the same for every run.
double Spread(int i, int n, double from, double to) { return from + (to - from) * ((i * 7919) % n) / n; }

template <typename C>
std::shared_ptr<C> CopyOf(const C& demo) {
  auto copy = std::make_shared<C>();
  copy->Reserve(static_cast<size_t>(demo.Count()) + 500);
  for (int i = 1; i <= demo.Count(); ++i) copy->Add(demo.Item(i), demo.KeyAt(i));
  copy->LastUpdated = demo.LastUpdated;
  return copy;
}

// The demo feeds with the generated areas added after their own records.
void AddGeneratedAreas(StormTrackingManager& stm) {
  const StormType kinds[] = {StormType::Tornado, StormType::Severe, StormType::FlashFlood};
  auto warnings = CopyOf(*stm.WarningCollection());
  for (int i = 0; i < 500; ++i) {
    auto w = std::make_shared<Warning>();
    w->Index = "ID" + std::to_string(warnings->Count());
    w->ID = "G" + std::to_string(i);
    w->Station = "OUN";
    w->WarningType = kinds[i % 3];
    w->Reason = "Radar indicated rotation.";
    w->Speed = static_cast<std::int16_t>(20 + i % 40);
    w->Direction = static_cast<std::int16_t>(i % 360);
    w->TimeIssued = stm.WarningCollection()->LastUpdated;
    w->TimeExpires = w->TimeIssued + 1.0 / 24;
    w->CoordinateCollection = Ring(Spread(i, 500, -104, -91), Spread(i + 1, 500, 34, 48), 0.25, 12);
    warnings->Add(w, w->Index);
  }
  auto watches = CopyOf(*stm.WatchCollection());
  for (int i = 0; i < 50; ++i) {
    auto w = std::make_shared<Watch>();
    w->Index = "ID" + std::to_string(watches->Count());
    w->ID = std::to_string(300 + i);
    w->WatchType = kinds[i % 2];
    w->TimeIssued = stm.WatchCollection()->LastUpdated;
    w->TimeExpires = w->TimeIssued + 0.25;
    w->CoordinateCollection = Ring(Spread(i, 50, -103, -92), Spread(i + 3, 50, 35, 47), 1.5, 4);
    watches->Add(w, w->Index);
  }
  auto discussions = CopyOf(*stm.MDCollection());
  for (int i = 0; i < 20; ++i) {
    auto m = std::make_shared<MD>();
    m->Index = "ID" + std::to_string(discussions->Count());
    m->ID = std::to_string(800 + i);
    m->MDType = static_cast<MDStormType>(1 + i % 8);
    m->TimeIssued = stm.MDCollection()->LastUpdated;
    m->TimeExpires = m->TimeIssued + 0.1;
    m->CoordinateCollection = Ring(Spread(i, 20, -102, -93), Spread(i + 5, 20, 36, 46), 1.0, 8);
    discussions->Add(m, m->Index);
  }
  stm.WarningCollection(warnings);
  stm.WatchCollection(watches);
  stm.MDCollection(discussions);
}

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

// Each iteration refreshes and draws all three windows; the figure is per window.
void BM_StormRefresh_PerWindow(benchmark::State& state) {
  Rig& rig = TheRig();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (DocumentForm* w : rig.windows) {
      w->RefreshStormTracking();
      const QImage frame = w->GIS->RenderImage();
      benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           static_cast<double>(rig.windows.size()));
  }
}
BENCHMARK(BM_StormRefresh_PerWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same records as plain shapes on one bare layer.
template <typename C>
void AddPolygons(MapKit::VectorLayer& layer, const C& records) {
  for (const auto& r : records) {
    auto shape = layer.CreateShape(MapKit::XgisShapeTypePolygon);
    shape->Lock(1);
    shape->AddPart();
    for (const auto& c : *r->CoordinateCollection) shape->AddPoint(MapKit::Point{c->Longitude, c->Latitude});
    shape->Unlock();
  }
}

// `place` gives a record's position and label.
template <typename C, typename Place>
void AddPoints(MapKit::VectorLayer& layer, const C& records, Place place) {
  for (const auto& r : records) {
    const auto [at, label] = place(*r);
    auto shape = layer.CreatePoint(at);
    shape->Params().Labels.Value = label;
  }
}

// A canvas as the window's: its size, style, picture and view, and one layer for the records.
struct BareCanvas {
  explicit BareCanvas(MapWindowHarness& harness, const DocumentForm& window) {
    viewer.resize(window.GIS->size());
    viewer.Open((harness.Folder() / "data" / "usa.ttkgp").string());
    auto image = std::make_shared<MapKit::ImageLayer>();
    image->SetName("Image1");
    image->SetPath((harness.Folder() / "Cache" / "DemoPlains_1.jpg").string());
    image->SetExtent(MapKit::Extent::Of(-105, 33, -90, 49));
    viewer.Add(image);
    viewer.Add(records);
    viewer.SetVisibleExtent(window.GIS->VisibleExtent());
  }
  MapKit::Viewer viewer;
  std::shared_ptr<MapKit::VectorLayer> records = std::make_shared<MapKit::VectorLayer>();
};

void FillBare(MapKit::VectorLayer& layer, StormTrackingManager& stm) {
  layer.RevertAll();
  AddPolygons(layer, *stm.WarningCollection());
  AddPolygons(layer, *stm.WatchCollection());
  AddPolygons(layer, *stm.MDCollection());
  AddPolygons(layer, *stm.OutlookCollection());
  AddPoints(layer, *stm.StormAttributeCollection(),
            [](const StormAttribute& c) { return std::pair{MapKit::Point{c.Longitude, c.Latitude}, c.ID}; });
  AddPoints(layer, *stm.ReportCollection(),
            [](const Report& r) { return std::pair{MapKit::Point{r.Longitude, r.Latitude}, r.Measure}; });
  AddPoints(layer, *stm.METARCollection(), [](const METAR& m) {
    return std::pair{MapKit::Point{m.NumericLongitude().value_or(0), m.Latitude},
                     std::to_string(m.Temperature) + "\r" + std::to_string(m.Dewpoint)};
  });
  AddPoints(layer, *stm.PositionCollection(),
            [](const Position& p) { return std::pair{MapKit::Point{p.Longitude, p.Latitude}, p.Label}; });
}

void BM_StormRefresh_BareCanvas(benchmark::State& state) {
  Rig& rig = TheRig();
  StormTrackingManager& stm = rig.harness.STM();
  std::vector<std::unique_ptr<BareCanvas>> canvases;
  for (DocumentForm* w : rig.windows) canvases.push_back(std::make_unique<BareCanvas>(rig.harness, *w));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (auto& canvas : canvases) {
      FillBare(*canvas->records, stm);
      const QImage frame = canvas->viewer.RenderImage();
      benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           static_cast<double>(canvases.size()));
  }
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
  for (auto _ : state) w.HoverStormElement(points[next++ % points.size()]);
}
BENCHMARK(BM_HoverLocate_Window)->Unit(benchmark::kMicrosecond);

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
        "every family's records as plain shapes on a bare canvas of the same map, drawn", 0, 100) &&
    NBRBench::Compare("hover Locate with the style layers loaded", "BM_HoverLocate_Window", "BM_HoverLocate_MapKit",
                      "MapKit's own Locate on the same layers", 0, 1);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int status = NBRBench::Run(argc, argv);
  g_rig.reset();  // the windows and tools go before the application object
  return status;
}
