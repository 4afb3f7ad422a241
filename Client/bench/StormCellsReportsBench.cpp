// Storm cells and storm reports drawn into a map window: 2,000 cells (tracks, forecast
// markers, hail, detections, thinning) and 5,000 reports (symbols, labels, moved duplicates)
// in view, beside the bare canvas filling one layer with as many labelled points.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "DocumentForm.h"
#include "MapWindowHarness.h"
#include "Meso.h"
#include "Report.h"
#include "StormAttribute.h"
#include "TVS.h"
#include "VectorLayer.h"
#include "Viewer.h"

namespace {

using NBRClient::DocumentForm;
using NBRClient::Testing::MapWindowHarness;

constexpr int kCells = 2000;
constexpr int kReports = 5000;
const MapKit::Extent kView = MapKit::Extent::Of(-104, 33, -91, 48);

std::unique_ptr<MapWindowHarness> g_harness;

MapWindowHarness& Harness() {
  if (!g_harness) g_harness = std::make_unique<MapWindowHarness>();
  return *g_harness;
}

// A fixed scatter over the view: the same points every run.
MapKit::Point Scatter(int i, int count) {
  const double u = (i * 0.6180339887498949) - static_cast<int>(i * 0.6180339887498949);
  const double v = (i + 0.5) / count;
  return {kView.XMin + u * (kView.XMax - kView.XMin), kView.YMin + v * (kView.YMax - kView.YMin)};
}

std::shared_ptr<NBRSTManager::StormAttributeCollection> MakeCells() {
  auto wc = std::make_shared<NBRSTManager::StormAttributeCollection>();
  for (int i = 0; i < kCells; ++i) {
    auto c = std::make_shared<NBRSTManager::StormAttribute>();
    const MapKit::Point p = Scatter(i, kCells);
    c->Station = "K" + std::to_string(i % 150);
    c->ID = "C" + std::to_string(i);
    c->Index = "ID" + std::to_string(i);
    c->Longitude = p.X;
    c->Latitude = p.Y;
    c->Longitude1 = p.X + 0.05, c->Latitude1 = p.Y + 0.04;
    c->Longitude2 = p.X + 0.10, c->Latitude2 = p.Y + 0.08;
    c->Longitude3 = p.X + 0.15, c->Latitude3 = p.Y + 0.12;
    c->Longitude4 = p.X + 0.20, c->Latitude4 = p.Y + 0.16;
    c->DBZ = static_cast<std::int16_t>(30 + i % 45);
    c->POH = static_cast<std::int16_t>(i % 100);
    c->HailSize = (i % 3) * 0.75;
    c->Speed = 25;
    if (i % 10 == 0) {
      auto m = std::make_shared<NBRSTManager::Meso>();
      m->Longitude = p.X, m->Latitude = p.Y, m->Radius = 2, m->Shear = 12, m->Feature = "MESO";
      c->MesoCollection()->Add(m);
      auto t = std::make_shared<NBRSTManager::TVS>();
      t->Longitude = p.X, t->Latitude = p.Y, t->MaxShear = 40, t->Feature = "TVS";
      c->TVSCollection()->Add(t);
    }
    wc->Add(c, c->Index);
  }
  return wc;
}

std::shared_ptr<NBRSTManager::ReportCollection> MakeReports() {
  static const char* const types[] = {"Hail", "Wind", "Tornado", "Flood"};
  auto wc = std::make_shared<NBRSTManager::ReportCollection>();
  for (int i = 0; i < kReports; ++i) {
    auto r = std::make_shared<NBRSTManager::Report>();
    // Every tenth report shares the spot of the one before it.
    const MapKit::Point p = Scatter(i % 10 == 9 ? i - 1 : i, kReports);
    r->Index = "ID" + std::to_string(i);
    r->ReportType = types[i % 4];
    r->Measure = std::to_string(50 + i % 200);
    r->ReportTime = "5/20/2024 9:58:00 PM";
    r->Longitude = p.X;
    r->Latitude = p.Y;
    wc->Add(r, r->Index);
  }
  return wc;
}

DocumentForm& Window() {
  static DocumentForm* window = nullptr;
  if (!window) {
    window = &Harness().Open("DemoPlains", {1280, 800});
    window->RepaintTimer->stop();
    window->mRepaintPending = false;
    window->GIS->SetVisibleExtent(kView);
  }
  return *window;
}

void BM_StormCells2000_MapWindow(benchmark::State& state) {
  DocumentForm& w = Window();
  const auto cells = MakeCells();
  w.mSelectedCellKey = "K7:C7";
  for (auto _ : state) w.STM_OnStormAttributesUpdate(cells);
  state.counters["drawn shapes"] = w.GIS->GetVector("_SA")->ShapeCount();
}
BENCHMARK(BM_StormCells2000_MapWindow)->Unit(benchmark::kMillisecond);

void BM_StormReports5000_MapWindow(benchmark::State& state) {
  DocumentForm& w = Window();
  const auto reports = MakeReports();
  for (auto _ : state) w.STM_OnReportUpdate(reports);
  state.counters["drawn shapes"] = w.GIS->GetVector("_Report")->ShapeCount();
}
BENCHMARK(BM_StormReports5000_MapWindow)->Unit(benchmark::kMillisecond);

// The kit alone: one layer emptied and refilled with 7,000 labelled points with fields.
void BM_BareLayer7000LabelledPoints(benchmark::State& state) {
  MapKit::VectorLayer layer;
  for (const char* name : {"Index", "Type", "Name"}) layer.AddField(name, MapKit::XgisFieldTypeString, 35, 0);
  for (auto _ : state) {
    layer.RevertAll();
    for (int i = 0; i < kCells + kReports; ++i) {
      auto shape = layer.CreateShape(MapKit::XgisShapeTypePoint);
      shape->SetPosition(Scatter(i, kCells + kReports));
      shape->Params().Marker.Size = -20;
      shape->Params().Labels.Value = "9:58 PM\r1.75 in";
      shape->SetField("Index", "ID" + std::to_string(i));
      shape->SetField("Type", "Report");
      shape->SetField("Name", "Hail Storm Report");
    }
  }
}
BENCHMARK(BM_BareLayer7000LabelledPoints)->Unit(benchmark::kMillisecond);

// Prints the window's figure for both families beside the bare layer's, as one ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double cells = times_["BM_StormCells2000_MapWindow"];
    const double reports = times_["BM_StormReports5000_MapWindow"];
    const double bare = times_["BM_BareLayer7000LabelledPoints"];
    if (bare > 0)
      std::printf("cells + reports in one window: %.1f ms; bare layer with as many points: %.1f ms; ratio %.2f\n",
                  cells + reports, bare, (cells + reports) / bare);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The windows go before the application object.
  g_harness.reset();
  return 0;
}
