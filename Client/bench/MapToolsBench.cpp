// The map window's own-position tick with a full day of trail, and the perimeter rings of
// twenty perimeters, each beside the bare canvas work they stand on: moving four point
// shapes and growing a line, and making the same great circles into a plain layer.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <memory>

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
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_GPSTickFullTrailVsBareShapes(benchmark::State& state) {
  MapWindowHarness h;
  h.Config().GPSConfig->ShowTrail = true;
  DocumentForm& w = h.Open("DemoPlains", {1280, 800});
  w.GPS_OnActivate();
  // The bare work: four points moved and a line grown in a plain layer.
  MapKit::VectorLayer bare;
  std::shared_ptr<MapKit::Shape> points[4];
  for (auto& p : points) p = bare.CreateShape(MapKit::XgisShapeTypePoint);
  auto line = bare.CreateShape(MapKit::XgisShapeTypeArc);
  line->AddPart();
  int fix = 0;
  const auto next = [&] { return MapKit::Point{-97 - (fix % 100000) * 1e-5, 35 - (fix % 100000) * 1e-5}; };
  for (; fix < DocumentForm::kMaxTrailPoints - 1; ++fix) {
    h.GPS().latitude(next().Y);
    h.GPS().longitude(next().X);
    w.UpdateGPS();
    line->AddPoint(next());
  }
  double window = 0, plain = 0;
  for (auto _ : state) {
    ++fix;
    const MapKit::Point p = next();
    auto start = Clock::now();
    h.GPS().latitude(p.Y);
    h.GPS().longitude(p.X);
    w.UpdateGPS();
    window += Seconds(start);
    state.SetIterationTime(Seconds(start));
    start = Clock::now();
    for (auto& shape : points) shape->SetPosition(p);
    line->Lock(1);
    line->AddPoint(p);
    line->Unlock();
    plain += Seconds(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["window_us"] = window / n * 1e6;
  state.counters["bare_us"] = plain / n * 1e6;
  state.counters["window_vs_bare"] = window / plain;
  w.close();
}
BENCHMARK(BM_GPSTickFullTrailVsBareShapes)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PerimeterRings20VsBareCircles(benchmark::State& state) {
  MapWindowHarness h;
  DocumentForm& w = h.Open("DemoPlains", {1280, 800});
  for (int i = 0; i < 20; ++i) {
    auto p = std::make_shared<NBRSAP::Perimeter>();
    p->Latitude = 34 + i * 0.2;
    p->Longitude = -100 + i * 0.4;
    p->Range = static_cast<std::int16_t>(25 + i * 5);
    p->IsActive = true;
    h.SAP().PerimeterCollection()->Add(p);
  }
  double window = 0, plain = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    w.LoadPerimeterLayers();
    window += Seconds(start);
    state.SetIterationTime(Seconds(start));
    start = Clock::now();
    MapKit::VectorLayer bare;
    for (const auto& p : *h.SAP().PerimeterCollection())
      for (const double share : {1.0, 0.75, 0.5, 0.25}) {
        const auto circle = MapKit::Topology::GeodesicCircle(
            {p->Longitude, p->Latitude}, NBRClient::Util::MilesToDegrees(p->Range) * share, 9);
        bare.AddShape(*circle, false);
        bare.AddShape(*circle, false);
      }
    benchmark::DoNotOptimize(bare.ShapeCount());
    plain += Seconds(start);
  }
  state.counters["window_us"] = window / static_cast<double>(state.iterations()) * 1e6;
  state.counters["bare_us"] = plain / static_cast<double>(state.iterations()) * 1e6;
  state.counters["window_vs_bare"] = window / plain;
  w.close();
}
BENCHMARK(BM_PerimeterRings20VsBareCircles)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
