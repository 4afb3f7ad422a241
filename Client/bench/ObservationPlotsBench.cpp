// Observation plots of a generated feed of 5,000 stations over the Plains map in a 1920x1080
// window: one whole pass (thinning, symbols, shadows, labels) beside the canvas alone doing
// the same thinning with one marker per plotted station. Goal: under 150 ms a pass.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include <memory>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "ConfigurationManager.h"
#include "Convert.h"
#include "DocumentForm.h"
#include "GeneratedFeeds.h"
#include "METAR.h"
#include "METARConfig.h"
#include "MapKit/Shape.h"
#include "MapKit/SymbolList.h"
#include "MapKit/VectorLayer.h"
#include "MapKit/Viewer.h"
#include "MapWindowHarness.h"

namespace {

using NBRClient::DocumentForm;
using NBRClient::Testing::MapWindowHarness;
using namespace NBRSTManager;

constexpr int kStations = 5000;
const MapKit::Extent kView = MapKit::Extent::Of(-105, 33, -90, 49);

std::unique_ptr<MapWindowHarness> g_harness;

MapWindowHarness& Harness() {
  if (!g_harness) g_harness = std::make_unique<MapWindowHarness>();
  return *g_harness;
}

// Stations strewn over the view with every value a plot shows.
std::shared_ptr<METARCollection> Feed() {
  static const auto feed = NBRBenchFeeds::MakeObservations(kStations, kView, 28);
  return feed;
}

DocumentForm& Window() {
  MapWindowHarness& h = Harness();
  static DocumentForm* window = nullptr;
  if (!window) {
    auto& metar = *h.Config().STConfig->METARConfig;
    metar.ShowSky = metar.ShowWind = metar.ShowLabel = metar.ShowPressure = metar.ShowTemp = metar.ShowDew =
        metar.ShowWeather = metar.ShowPressureRise = true;
    for (const char* key : {"STObsShadow", "STObsVis", "STObsWave"}) h.Settings().Set("Nimbrel 2.5", "StormTracking", key, "1");
    window = &h.Open("DemoPlains", {1920, 1080});
    window->RepaintTimer->stop();
    window->GIS->SetVisibleExtent(kView);
  }
  return *window;
}

void ObservationPass_MapWindow(benchmark::State& state) {
  DocumentForm& w = Window();
  const auto feed = Feed();
  NBRBench::Steps steps(state);
  for (auto _ : state) steps.Time([&] { w.STM_OnMETARUpdate(feed); });
  state.counters["shapes"] = w.GIS->GetVector("_METAR")->ShapeCount();
}
BENCHMARK(ObservationPass_MapWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

// The canvas alone: the same thinning through the layer's index, one marker per station.
void ObservationPass_BareCanvas(benchmark::State& state) {
  DocumentForm& w = Window();
  const auto feed = Feed();
  MapKit::Viewer& gis = *w.GIS;
  auto layer = std::make_shared<MapKit::VectorLayer>();
  const auto symbol = MapKit::SymbolList::Shared().Prepare("Symbols/METAR_SKY_CLR.cgm");
  for (auto _ : state) {
    layer->RevertAll();
    const MapKit::Extent view = gis.VisibleExtent();
    const double precision = 25 / gis.Zoom();
    for (const auto& m : *feed) {
      const MapKit::Point p{*m->NumericLongitude(), m->Latitude};
      if (!view.Contains(p) || layer->Locate(p, precision)) continue;
      auto shape = layer->CreateShape(MapKit::XgisShapeTypePoint);
      shape->Lock(1);
      shape->AddPart();
      shape->AddPoint(p);
      shape->Unlock();
      shape->Params().Marker.Symbol = symbol;
    }
  }
  state.counters["shapes"] = layer->ShapeCount();
}
BENCHMARK(ObservationPass_BareCanvas)->Unit(benchmark::kMillisecond);

const bool kCompared = NBRBench::Compare("observation plots of 5,000 stations, one pass", "ObservationPass_MapWindow",
                                         "ObservationPass_BareCanvas",
                                         "the canvas alone thinning with one marker per plotted station", 0, 150);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int status = NBRBench::Run(argc, argv);
  // The windows and tools go before the application object.
  g_harness.reset();
  return status;
}
