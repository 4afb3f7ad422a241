// The map window's own-position tick with a full day of trail, and the perimeter rings of
// twenty perimeters, each beside the bare canvas work they stand on: moving four point
// shapes and growing a line, and making the same great circles into a plain layer.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "ConfigurationManager.h"
#include "DocumentForm.h"
#include "GPSPosition.h"
#include "MapWindowHarness.h"
#include "SAPManager.h"
#include "Topology.h"
#include "Util.h"
#include "VectorLayer.h"
#include "Viewer.h"

namespace {

using NBRClient::DocumentForm;
using NBRClient::Testing::MapWindowHarness;

// The own position of the n-th fix: a slow drift to the south-west.
MapKit::Point Fix(int n) { return {-97 - (n % 100000) * 1e-5, 35 - (n % 100000) * 1e-5}; }

void BM_GPSTickFullTrail_MapWindow(benchmark::State& state) {
  MapWindowHarness h;
  h.Config().GPSConfig->ShowTrail = true;
  DocumentForm& w = h.Open("DemoPlains", {1280, 800});
  w.GPS_OnActivate();
  int fix = 0;
  for (; fix < DocumentForm::kMaxTrailPoints - 1; ++fix) {
    h.GPS().latitude(Fix(fix).Y);
    h.GPS().longitude(Fix(fix).X);
    w.UpdateGPS();
  }
  for (auto _ : state) {
    const MapKit::Point p = Fix(++fix);
    h.GPS().latitude(p.Y);
    h.GPS().longitude(p.X);
    w.UpdateGPS();
  }
  w.close();
}
BENCHMARK(BM_GPSTickFullTrail_MapWindow)->Unit(benchmark::kMicrosecond);

// The bare work of a tick: four points moved and a line as long as the full trail grown.
void BM_GPSTickFullTrail_BareShapes(benchmark::State& state) {
  MapKit::VectorLayer bare;
  std::shared_ptr<MapKit::Shape> points[4];
  for (auto& p : points) p = bare.CreateShape(MapKit::XgisShapeTypePoint);
  auto line = bare.CreateShape(MapKit::XgisShapeTypeArc);
  line->AddPart();
  int fix = 0;
  for (; fix < DocumentForm::kMaxTrailPoints - 1; ++fix) line->AddPoint(Fix(fix));
  for (auto _ : state) {
    const MapKit::Point p = Fix(++fix);
    for (auto& shape : points) shape->SetPosition(p);
    line->Lock(1);
    line->AddPoint(p);
    line->Unlock();
  }
}
BENCHMARK(BM_GPSTickFullTrail_BareShapes)->Unit(benchmark::kMicrosecond);

// Twenty active perimeters of growing ranges across the Plains.
std::shared_ptr<NBRSAP::Perimeter> MakePerimeter(int i) {
  auto p = std::make_shared<NBRSAP::Perimeter>();
  p->Latitude = 34 + i * 0.2;
  p->Longitude = -100 + i * 0.4;
  p->Range = static_cast<std::int16_t>(25 + i * 5);
  p->IsActive = true;
  return p;
}
constexpr int kPerimeters = 20;

void BM_PerimeterRings20_MapWindow(benchmark::State& state) {
  MapWindowHarness h;
  DocumentForm& w = h.Open("DemoPlains", {1280, 800});
  for (int i = 0; i < kPerimeters; ++i) h.SAP().PerimeterCollection()->Add(MakePerimeter(i));
  for (auto _ : state) w.LoadPerimeterLayers();
  w.close();
}
BENCHMARK(BM_PerimeterRings20_MapWindow)->Unit(benchmark::kMicrosecond);

// The same great circles (four rings each, outline and fill) made into a plain layer.
void BM_PerimeterRings20_BareCircles(benchmark::State& state) {
  std::vector<std::shared_ptr<NBRSAP::Perimeter>> perimeters;
  for (int i = 0; i < kPerimeters; ++i) perimeters.push_back(MakePerimeter(i));
  for (auto _ : state) {
    MapKit::VectorLayer bare;
    for (const auto& p : perimeters)
      for (const double share : {1.0, 0.75, 0.5, 0.25}) {
        const auto circle = MapKit::Topology::GeodesicCircle(
            {p->Longitude, p->Latitude}, NBRClient::Util::MilesToDegrees(p->Range) * share, 9);
        bare.AddShape(*circle, false);
        bare.AddShape(*circle, false);
      }
    benchmark::DoNotOptimize(bare.ShapeCount());
  }
}
BENCHMARK(BM_PerimeterRings20_BareCircles)->Unit(benchmark::kMicrosecond);

const bool kCompared =
    NBRBench::Compare("own-position tick with a full day of trail", "BM_GPSTickFullTrail_MapWindow",
                      "BM_GPSTickFullTrail_BareShapes", "four points moved and a line grown on a bare layer") &&
    NBRBench::Compare("perimeter rings of 20 perimeters", "BM_PerimeterRings20_MapWindow",
                      "BM_PerimeterRings20_BareCircles", "the same great circles made into a plain layer");

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return NBRBench::Run(argc, argv);
}
