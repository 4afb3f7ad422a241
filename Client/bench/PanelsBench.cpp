// Rebuilding the summary lists: the storm cell list from 2,000 cells, the warning list from
// 500 warnings and the observation list from 5,000 stations, each a whole update as the
// storm data manager raises it; each beside a bare tree widget filled with as many rows and
// columns of short texts and sorted the same way.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>

#include <memory>

#include "BenchSupport.h"
#include "ConfigurationManager.h"
#include "ClientContext.h"
#include "ObsSummaryWindow.h"
#include "SASummaryWindow.h"
#include "StormTrackingManager.h"
#include "WarningSummaryWindow.h"

namespace {

using namespace NBRClient;

// Makes the application on the first call and hands back the same one afterwards. Qt allows no
// widget before a QApplication exists, so each benchmark calls this before it builds its pane or
// list. QApplication keeps references to argc and argv, which is why both are static and outlive
// the call.
QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_SummaryLists";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Each call makes a fresh configuration, so panes of different benchmarks share no settings. The
// caption handler discards its text, as no window frame is here to show it.
SummaryWindow::Host BenchHost(const std::shared_ptr<NBRSTManager::StormTrackingManager>& stm) {
  SummaryWindow::Host host;
  host.StormTracking = stm;
  host.Config = std::make_shared<NBRConfig::ConfigurationManager>();
  host.Config->GPSConfig->HomeLatitude = 35.2;
  host.Config->GPSConfig->HomeLongitude = -97.4;
  host.SetCaption = [](const std::string&) {};
  return host;
}

// The pane and the cells are built once, before the loop, so a pass times only the update and the
// events it leaves behind. The same collection is handed over every time.
void BM_StormCellList2000(benchmark::State& state) {
  App();
  auto stm = std::make_shared<NBRSTManager::StormTrackingManager>();
  SASummaryWindow pane(BenchHost(stm));
  pane.resize(1200, 400);
  pane.show();
  auto cells = std::make_shared<NBRSTManager::StormAttributeCollection>();
  for (int i = 0; i < 2000; ++i) {
    auto cell = std::make_shared<NBRSTManager::StormAttribute>();
    // Index is the unique key within the collection, while ID repeats every hundred cells: cells 0
    // and 100 are both C0.
    cell->Index = "ID" + std::to_string(i);
    cell->Station = "KTLX";
    cell->ID = "C" + std::to_string(i % 100);
    // 97 and 89 have no common factor, so no two of the 2,000 cells share both latitude and
    // longitude.
    cell->Latitude = 30 + (i % 97) * 0.1;
    cell->Longitude = -100 + (i % 89) * 0.1;
    cell->Direction = static_cast<std::int16_t>(i % 360);
    cell->Speed = static_cast<std::int16_t>(i % 60);
    cell->DBZ = 55;
    cell->POSH = 40;
    cell->POH = 80;
    cell->HailSize = 1.25;
    cell->VIL = 45;
    cell->CellTops = 38.5;
    // Every seventh cell, 286 of the 2,000, carries a mesocyclone entry; the others leave that
    // collection empty.
    if (i % 7 == 0) {
      auto meso = std::make_shared<NBRSTManager::Meso>();
      meso->Feature = "MESO";
      cell->MesoCollection()->Add(meso);
    }
    cells->Add(cell, cell->Index);
  }
  // Columns count from zero, so this is the last of the sixteen that the bare list also has and
  // sorts on.
  pane.ColumnClick(15);
  for (auto _ : state) {
    pane.STM_OnStormAttributesUpdate(cells);
    // Runs the events the update has posted, so that their cost falls within the pass that caused
    // them.
    QApplication::processEvents();
  }
}
BENCHMARK(BM_StormCellList2000)->Unit(benchmark::kMillisecond);

void BM_WarningList500(benchmark::State& state) {
  App();
  auto stm = std::make_shared<NBRSTManager::StormTrackingManager>();
  WarningSummaryWindow pane(BenchHost(stm));
  pane.resize(1200, 400);
  pane.show();
  auto warnings = std::make_shared<NBRSTManager::WarningCollection>();
  for (int i = 0; i < 500; ++i) {
    auto w = std::make_shared<NBRSTManager::Warning>();
    w->Index = "ID" + std::to_string(i);
    w->WarningType = static_cast<NBRSTManager::StormType>(1 + i % 3);
    w->Direction = 225;
    w->Speed = 30;
    w->Counties = "Grady, McClain, Cleveland";
    w->Station = "OUN";
    w->ID = "KOUN.TO.W." + std::to_string(i);
    // Times repeat every 60 warnings, and each warning expires exactly one hour after its issue.
    w->TimeIssued = Platform::MakeDate(2024, 5, 20, 22, i % 60);
    w->TimeExpires = Platform::MakeDate(2024, 5, 20, 23, i % 60);
    for (int v = 0; v < 12; ++v) {
      auto c = std::make_shared<NBRSTManager::Coordinate>();
      c->Latitude = 34 + (i % 40) * 0.05 + v * 0.01;
      c->Longitude = -98 + (i % 30) * 0.05 - v * 0.01;
      w->CoordinateCollection->Add(c);
    }
    warnings->Add(w, w->Index);
  }
  pane.ColumnClick(8);
  for (auto _ : state) {
    pane.STM_OnWarningUpdate(warnings);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_WarningList500)->Unit(benchmark::kMillisecond);

void BM_ObservationList5000(benchmark::State& state) {
  App();
  auto stm = std::make_shared<NBRSTManager::StormTrackingManager>();
  ObsSummaryWindow pane(BenchHost(stm));
  pane.resize(1200, 400);
  pane.show();
  auto stations = std::make_shared<NBRSTManager::METARCollection>();
  for (int i = 0; i < 5000; ++i) {
    auto obs = std::make_shared<NBRSTManager::METAR>();
    obs->Index = "ID" + std::to_string(i);
    // Names run from K1000 to K5999, all of one length, so their text order is also their number
    // order.
    obs->Station = "K" + std::to_string(1000 + i);
    obs->Sky = static_cast<NBRSTManager::SkyType>(i % 5);
    obs->Weather = NBRSTManager::WeatherType::ThunderstormRain;
    obs->WindSpeed = static_cast<std::int16_t>(i % 30);
    obs->WindDirection = static_cast<std::int16_t>(i % 360);
    obs->Temperature = 75;
    obs->Dewpoint = 65;
    obs->Pressure = 1000 + (i % 30) * 0.5;
    obs->PressureChange = (i % 5) - 2.0;
    obs->Visibility = static_cast<float>(i % 12);
    obs->Ceiling = (i % 10) * 500.0;
    obs->ObsTime = Platform::MakeDate(2024, 5, 20, 21, i % 60);
    obs->Latitude = 25 + (i % 200) * 0.1;
    // Longitude is held as text here, from -120.000000 to -70.100000. Latitude repeats every 200
    // stations and longitude every 500, so a position comes back every 1,000 stations.
    obs->Longitude = std::to_string(-120 + (i % 500) * 0.1);
    stations->Add(obs, obs->Index);
  }
  pane.ColumnClick(13);
  for (auto _ : state) {
    pane.STM_OnMETARUpdate(stations);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_ObservationList5000)->Unit(benchmark::kMillisecond);

// A bare tree widget of the same size, rebuilt with `rows` rows of `columns` short texts
// and sorted on one column, as a list update does at least.
void BareList(benchmark::State& state, int rows, int columns, int sortColumn) {
  App();
  QTreeWidget list;
  list.setColumnCount(columns);
  list.resize(1200, 400);
  list.show();
  list.setSortingEnabled(true);
  list.sortByColumn(sortColumn, Qt::AscendingOrder);
  for (auto _ : state) {
    // With sorting off during the refill, the rows are sorted once, when it is switched on again
    // with the column and order set before the loop.
    list.setSortingEnabled(false);
    list.clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(rows);
    for (int i = 0; i < rows; ++i) {
      QStringList texts;
      // Row 40, column 15 gives (1240 + 105) % 1000 = 345. The cells hold text, so 105 sorts
      // before 93.
      for (int c = 0; c < columns; ++c) texts << QString::number((i * 31 + c * 7) % 1000);
      items.append(new QTreeWidgetItem(texts));
    }
    // The list takes ownership of the items here, and the next pass's clear() deletes them.
    list.addTopLevelItems(items);
    list.setSortingEnabled(true);
    QApplication::processEvents();
  }
}

// Rows and sort column must stay in step with the loop count and the ColumnClick of the pane's
// benchmark, or the two figures no longer compare like with like.
void BM_StormCellList2000_Bare(benchmark::State& state) { BareList(state, 2000, 16, 15); }
BENCHMARK(BM_StormCellList2000_Bare)->Unit(benchmark::kMillisecond);
void BM_WarningList500_Bare(benchmark::State& state) { BareList(state, 500, 9, 8); }
BENCHMARK(BM_WarningList500_Bare)->Unit(benchmark::kMillisecond);
void BM_ObservationList5000_Bare(benchmark::State& state) { BareList(state, 5000, 14, 13); }
BENCHMARK(BM_ObservationList5000_Bare)->Unit(benchmark::kMillisecond);

constexpr const char* kBare = "a bare tree widget of as many rows and columns";
// Benchmarks are named by text, so renaming a function means changing its name here too. The &&
// chain stops at the first call that returns false.
const bool kCompared =
    NBRBench::Compare("storm cell list, 2,000 cells", "BM_StormCellList2000", "BM_StormCellList2000_Bare", kBare) &&
    NBRBench::Compare("warning list, 500 warnings", "BM_WarningList500", "BM_WarningList500_Bare", kBare) &&
    NBRBench::Compare("observation list, 5,000 stations", "BM_ObservationList5000", "BM_ObservationList5000_Bare",
                      kBare);

}  // namespace

NBR_BENCH_MAIN();
