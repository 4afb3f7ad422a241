// Storm cells and storm reports made into a map window's layers (the shapes, their styles,
// labels and fields, and the thinning; nothing is painted), each beside a bare MapKit layer
// filled with the same shapes from the same records:
// - 2,000 cells scattered over the view, most thinned away (a cell within 15 pixels of one
//   already placed, its markers or its label, is passed over); the baseline makes the same
//   thinning test against its own layer in a bare canvas of the same size and view, so both
//   make the same cells (the "shapes made" counters show it).
// - 100 cells on a grid 128 x 77 pixels apart, wide enough that none should thin away.
// - 5,000 reports with their symbols, labels and fields, every tenth moved off a spot already
//   taken and tied back by a leader.
// Per cell placed both sides make the track, the centroid or hail marker with its label, four
// forecast markers and, for every tenth, the detection marker and the two mesocyclone rings,
// each shape with its three fields. The window also makes the selected cell's path (one cell).
// The window makes only what the storm-cell settings switch on, and a new settings file switches
// off the track, the centroid and the detection symbols (a window so set makes the hail markers
// alone and nothing for a cell without hail), so the window's settings switch them all on here.
// Neither side paints: the window's repaint timer is stopped.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "BenchSupport.h"
#include "ConfigurationManager.h"
#include "Convert.h"
#include "DocumentForm.h"
#include "GeneratedFeeds.h"
#include "MapKit/SymbolList.h"
#include "MapKit/Topology.h"
#include "MapKit/Utils.h"
#include "MapWindowHarness.h"
#include "Meso.h"
#include "Report.h"
#include "StormAttribute.h"
#include "StormAttributesConfig.h"
#include "TVS.h"
#include "VectorLayer.h"
#include "Viewer.h"

namespace {

using NBRClient::DocumentForm;
using NBRClient::Testing::MapWindowHarness;

constexpr int kCells = 2000;
constexpr int kReports = 5000;
const MapKit::Extent kView = MapKit::Extent::Of(-104, 33, -91, 48);
constexpr double kThinningPixels = 15;  // the overlay's neighbourhood
constexpr int kApartCells = 100;        // 10 x 10 cells, 128 x 77 pixels apart in the window
constexpr int kGridColumns = 10;

std::unique_ptr<MapWindowHarness> g_harness;

MapWindowHarness& Harness() {
  if (!g_harness) g_harness = std::make_unique<MapWindowHarness>();
  return *g_harness;
}

// A fixed scatter over the view: the same points every run.
MapKit::Point Scatter(int i, int count) { return NBRBenchFeeds::Scatter(i, count, kView); }

// Cell i of a grid over `view`: one cell in the middle of each grid square.
MapKit::Point GridPoint(int i, const MapKit::Extent& view) {
  const int rows = kApartCells / kGridColumns;
  const double column = i % kGridColumns + 0.5, row = i / kGridColumns + 0.5;
  return {view.XMin + column * (view.XMax - view.XMin) / kGridColumns,
          view.YMin + row * (view.YMax - view.YMin) / rows};
}

using NBRBenchFeeds::MakeCells;

std::shared_ptr<NBRSTManager::ReportCollection> MakeReports() { return NBRBenchFeeds::MakeReports(kReports, kView); }

// Tracks, centroids with their IDs and both detection symbols on, as the baseline makes them.
void ShowEveryCellPart(NBRConfig::StormAttributesConfig& styles) {
  auto& centroid = *styles.CentroidConfig;
  centroid.Color = 0xff;
  centroid.LineWidth = 2;
  centroid.ShowTrack = centroid.ShowCentroid = centroid.ShowCellID = true;
  styles.TVSConfig->ShowIcon = true;
  styles.MesoConfig->ShowIcon = true;
}

DocumentForm& Window() {
  static DocumentForm* window = nullptr;
  if (!window) {
    ShowEveryCellPart(*Harness().Config().STConfig->StormAttributesConfig);
    window = &Harness().Open("DemoPlains", {1280, 800});
    window->RepaintTimer->stop();
    window->mRepaintPending = false;
    window->GIS->SetVisibleExtent(kView);
  }
  return *window;
}

std::shared_ptr<NBRSTManager::StormAttributeCollection> ScatteredCells() {
  return MakeCells(kCells, [](int i) { return Scatter(i, kCells); }, 0.05);
}

// Short tracks on a grid over the window's whole view, far enough apart that no cell, its
// marker or its label comes within 15 pixels of another.
std::shared_ptr<NBRSTManager::StormAttributeCollection> GridCells() {
  const MapKit::Extent view = Window().GIS->VisibleExtent();
  return MakeCells(kApartCells, [view](int i) { return GridPoint(i, view); }, 0.02);
}

void WindowCells(benchmark::State& state, const std::shared_ptr<NBRSTManager::StormAttributeCollection>& cells) {
  DocumentForm& w = Window();
  w.mSelectedCellKey = "K7:C7";
  for (auto _ : state) w.STM_OnStormAttributesUpdate(cells);
  state.counters["shapes made"] = w.GIS->GetVector("_SA")->ShapeCount();
}

void BM_StormCells2000Thinned_MapWindow(benchmark::State& state) { WindowCells(state, ScatteredCells()); }
BENCHMARK(BM_StormCells2000Thinned_MapWindow)->Unit(benchmark::kMillisecond);

void BM_StormCells100Apart_MapWindow(benchmark::State& state) { WindowCells(state, GridCells()); }
BENCHMARK(BM_StormCells100Apart_MapWindow)->Unit(benchmark::kMillisecond);

void BM_StormReports5000_MapWindow(benchmark::State& state) {
  DocumentForm& w = Window();
  const auto reports = MakeReports();
  for (auto _ : state) w.STM_OnReportUpdate(reports);
  state.counters["shapes made"] = w.GIS->GetVector("_Report")->ShapeCount();
}
BENCHMARK(BM_StormReports5000_MapWindow)->Unit(benchmark::kMillisecond);

// ---- The same shapes on a bare layer ----

void AddFields(MapKit::VectorLayer& layer) {
  for (const char* name : {"Index", "Type", "Name"}) layer.AddField(name, MapKit::XgisFieldTypeString, 35, 0);
}

void Fields(MapKit::Shape& shape, const std::string& index, const char* type, const std::string& name) {
  shape.SetField("Index", index);
  shape.SetField("Type", type);
  shape.SetField("Name", name);
}

std::shared_ptr<MapKit::Shape> Marker(MapKit::VectorLayer& layer, const MapKit::Point& at, int style, int size,
                                      int color) {
  auto shape = layer.CreatePoint(at);
  auto& m = shape->Params().Marker;
  m.Style = style;
  m.Size = size;
  m.Color = color;
  return shape;
}

void BareCell(MapKit::VectorLayer& layer, NBRSTManager::StormAttribute& cell, const MapKit::Point& p0) {
  const std::string storm = std::to_string(cell.DBZ) + " DBz Storm";
  auto track = layer.CreateShape(MapKit::XgisShapeTypeArc);
  track->Lock(1);
  track->AddPart();
  track->AddPoint(p0);
  for (const MapKit::Point& f : {MapKit::Point{cell.Longitude1, cell.Latitude1}, {cell.Longitude2, cell.Latitude2},
                                 {cell.Longitude3, cell.Latitude3}, {cell.Longitude4, cell.Latitude4}}) {
    Fields(*Marker(layer, f, MapKit::XgisMarkerStyleCircle, -6, 0xff), cell.Index, "SA", storm);
    track->AddPoint(f);
  }
  track->Unlock();
  track->Params().Line.Width = -2;
  Fields(*track, cell.Index, "SA", storm);
  // A likely hail cell shows a hail marker in the centroid's place.
  if (cell.HailSize > 0 && cell.POH > 80) {
    const std::string size = Platform::FromDouble(cell.HailSize);
    auto hail = Marker(layer, p0, MapKit::XgisMarkerStyleTriangleUp, -10, 0xff00);
    hail->Params().Labels.Value = size + "\" Hail";
    Fields(*hail, cell.Index, "SA", storm + ", " + size + "\" Max Hail");
  } else {
    auto centroid = Marker(layer, p0, MapKit::XgisMarkerStyleDiagCross, -9, 0xff);
    centroid->Params().Labels.Value = cell.ID;
    Fields(*centroid, cell.Index, "SA", storm);
  }
  for (const auto& tvs : *cell.TVSCollection()) {
    auto marker = Marker(layer, {tvs->Longitude, tvs->Latitude}, MapKit::XgisMarkerStyleTriangleDown, -17, 0xff);
    marker->Params().Labels.Value = tvs->Feature + "\r" + std::to_string(tvs->MaxShear) + " kt";
    Fields(*marker, cell.Index, "SA", "Tornado Vortex Signature (" + tvs->Feature + ")");
  }
  for (const auto& meso : *cell.MesoCollection()) {
    MapKit::Shape centre(MapKit::XgisShapeTypePolygon);
    centre.AddPoint({meso->Longitude, meso->Latitude});
    const auto ring = MapKit::Topology::MakeBuffer(centre, meso->Radius / 60.0, 9);
    for (int k = 0; k < 2; ++k) {
      auto shape = layer.AddShape(*ring, false);
      shape->Params().Labels.Value = k ? meso->Feature : std::string();
      Fields(*shape, cell.Index, "SA", "Mesocyclone (" + meso->Feature + ")");
    }
  }
}

void BareCells(benchmark::State& state, const std::shared_ptr<NBRSTManager::StormAttributeCollection>& cells) {
  MapKit::Viewer& window = *Window().GIS;
  MapKit::Viewer gis;  // the layer's marker and label sizes count in the thinning, as in the window
  gis.resize(window.size());
  auto bare = std::make_shared<MapKit::VectorLayer>();
  bare->SetName("Cells");
  gis.Add(bare);
  gis.SetVisibleExtent(window.VisibleExtent());
  const MapKit::Extent view = gis.VisibleExtent();
  const double precision = kThinningPixels / gis.Zoom();
  MapKit::VectorLayer& layer = *bare;
  AddFields(layer);
  for (auto _ : state) {
    layer.RevertAll();
    for (const auto& cell : *cells) {
      const MapKit::Point p0{cell->Longitude, cell->Latitude};
      if (!MapKit::Utils::GisIsPointInsideExtent(p0, view) || layer.Locate(p0, precision)) continue;
      BareCell(layer, *cell, p0);
    }
  }
  state.counters["shapes made"] = layer.ShapeCount();
}

void BM_BareCells2000Thinned(benchmark::State& state) { BareCells(state, ScatteredCells()); }
BENCHMARK(BM_BareCells2000Thinned)->Unit(benchmark::kMillisecond);

void BM_BareCells100Apart(benchmark::State& state) { BareCells(state, GridCells()); }
BENCHMARK(BM_BareCells100Apart)->Unit(benchmark::kMillisecond);

// Each report a symbol marker with its time and measure as the label; a report on a spot
// already taken moves and gets a leader.
void BM_BareReports5000(benchmark::State& state) {
  const auto reports = MakeReports();
  std::map<std::string, std::shared_ptr<MapKit::Symbol>> symbols;
  for (const char* type : {"Tornado", "Wind", "Hail"})
    symbols[type] = MapKit::SymbolList::Shared().Prepare(
        (Harness().Folder() / "Symbols" / ("StormReports_" + std::string(type) + ".wmf")).string());
  MapKit::VectorLayer layer;
  AddFields(layer);
  for (auto _ : state) {
    layer.RevertAll();
    std::set<std::pair<double, double>> taken;
    for (const auto& r : *reports) {
      MapKit::Point at{r->Longitude, r->Latitude};
      auto shape = layer.CreateShape(MapKit::XgisShapeTypePoint);
      shape->Params().Marker.Size = -20;
      if (const auto symbol = symbols.find(r->ReportType); symbol != symbols.end())
        shape->Params().Marker.Symbol = symbol->second;
      if (!taken.insert({at.X, at.Y}).second) {
        const MapKit::Point from = at;
        at = {at.X + 0.009, at.Y + 0.011};
        taken.insert({at.X, at.Y});
        auto leader = layer.CreateShape(MapKit::XgisShapeTypeArc);
        leader->Params().Line.Style = MapKit::XpsDash;
        leader->Lock(1);
        leader->AddPart();
        leader->AddPoint(at);
        leader->AddPoint(from);
        leader->Unlock();
      }
      shape->SetPosition(at);
      shape->Params().Labels.Value = r->ReportTime.substr(10) + "\r" + r->Measure;
      Fields(*shape, r->Index, "Report", r->ReportType + " Storm Report");
    }
  }
  state.counters["shapes made"] = layer.ShapeCount();
}
BENCHMARK(BM_BareReports5000)->Unit(benchmark::kMillisecond);

constexpr const char* kBareCells = "the same cells' shapes and thinning on a bare layer";
const bool kCompared =
    NBRBench::Compare("2,000 storm cells made into one window's layer, most thinned away", "BM_StormCells2000Thinned_MapWindow",
                      "BM_BareCells2000Thinned", kBareCells) &&
    NBRBench::Compare("100 storm cells 128 pixels apart made into one window's layer", "BM_StormCells100Apart_MapWindow",
                      "BM_BareCells100Apart", kBareCells) &&
    NBRBench::Compare("5,000 storm reports made into one window's layer", "BM_StormReports5000_MapWindow", "BM_BareReports5000",
                      "the same reports' symbols, labels, fields and leaders on a bare layer");

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int status = NBRBench::Run(argc, argv);
  // The windows go before the application object.
  g_harness.reset();
  return status;
}
