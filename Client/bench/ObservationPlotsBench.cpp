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
  static const auto feed = [] {
    auto c = std::make_shared<METARCollection>();
    std::mt19937 random(28);
    std::uniform_real_distribution<double> lon(kView.XMin, kView.XMax), lat(kView.YMin, kView.YMax);
    std::uniform_int_distribution<int> knots(0, 60), degrees(0, 359), temperature(-10, 100), sky(0, 5);
    const int weathers[] = {0, 4, 10, 17, 61, 63, 71, 80, 95, 100};
    for (int i = 1; i <= kStations; ++i) {
      auto m = std::make_shared<METAR>();
      m->Index = "ID" + std::to_string(i);
      m->Station = "K" + std::to_string(1000 + i);
      m->State = i % 50 == 0 ? "BB" : "OK";
      m->Longitude = Platform::FromDouble(lon(random));
      m->Latitude = lat(random);
      m->Sky = static_cast<SkyType>(sky(random));
      m->Weather = static_cast<WeatherType>(weathers[i % 10]);
      m->WindSpeed = static_cast<std::int16_t>(knots(random));
      m->WindDirection = static_cast<std::int16_t>(degrees(random));
      m->Temperature = static_cast<std::int16_t>(temperature(random));
      m->Dewpoint = static_cast<std::int16_t>(m->Temperature - 10);
      m->Pressure = 1000 + i % 30;
      m->PressureChange = (i % 3) - 1;
      m->Visibility = static_cast<float>(i % 11);
      m->WaveHeight = 3.5F;
      m->Ceiling = (i % 8) * 500;
      c->Add(m, m->Index);
    }
    return c;
  }();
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
  for (auto _ : state) w.STM_OnMETARUpdate(feed);
  state.counters["shapes"] = w.GIS->GetVector("_METAR")->ShapeCount();
}
BENCHMARK(ObservationPass_MapWindow)->Unit(benchmark::kMillisecond);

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
