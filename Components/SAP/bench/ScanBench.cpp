// The observation and storm-cell scans over whole feeds: 100 perimeters that all take part
// and never match, so every perimeter meets every record. Reported per perimeter-record pair.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "Convert.h"

#include "METAR.h"
#include "SAPManager.h"
#include "SettingsStore.h"
#include "StormAttribute.h"

namespace {

constexpr int kPerimeters = 100;
constexpr int kObservations = 10000;
constexpr int kCells = 2000;

// Perimeters and records spread over the contiguous United States.
struct Fixture {
  Fixture() : manager(std::make_shared<Platform::MemorySettingsStore>()) {
    std::mt19937 random(2026);
    std::uniform_real_distribution<double> latitude(25, 49), longitude(-124, -67);
    for (int i = 0; i < kPerimeters; ++i) {
      auto p = std::make_shared<NBRSAP::Perimeter>();
      p->IsActive = true;
      p->Latitude = latitude(random);
      p->Longitude = longitude(random);
      p->Range = 75;
      p->SADbz = p->SAVIL = true;
      p->SADbzValue = 100;
      p->SAVILValue = 200;
      p->ObsTemp = p->ObsPressure = true;
      p->ObsTempValue = 150;
      p->ObsPressureValue = 900;
      manager.PerimeterCollection()->Add(p);
    }
    for (int i = 0; i < kObservations; ++i) {
      auto obs = std::make_shared<NBRSTManager::METAR>();
      obs->Index = "ID" + std::to_string(i);
      obs->Latitude = latitude(random);
      obs->Longitude = Platform::FromDouble(std::round(longitude(random) * 100) / 100);
      obs->Temperature = 70;
      obs->Pressure = 1012.5;
      observations->Add(obs, obs->Index);
    }
    for (int i = 0; i < kCells; ++i) {
      auto cell = std::make_shared<NBRSTManager::StormAttribute>();
      cell->Index = "ID" + std::to_string(i);
      cell->Latitude = latitude(random);
      cell->Longitude = longitude(random);
      cell->DBZ = 55;
      cell->VIL = 40;
      cells->Add(cell, cell->Index);
    }
  }
  NBRSAP::SAPManager manager;
  std::shared_ptr<NBRSTManager::METARCollection> observations = std::make_shared<NBRSTManager::METARCollection>();
  std::shared_ptr<NBRSTManager::StormAttributeCollection> cells =
      std::make_shared<NBRSTManager::StormAttributeCollection>();
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void Report(benchmark::State& state, int records) {
  state.counters["pair"] = benchmark::Counter(static_cast<double>(kPerimeters) * records,
                                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["perimeter"] = benchmark::Counter(kPerimeters, benchmark::Counter::kIsIterationInvariantRate |
                                                                    benchmark::Counter::kInvert);
}

void ObservationScan(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) f.manager.ScanMETAR(f.observations);
  Report(state, kObservations);
}
BENCHMARK(ObservationScan)->Unit(benchmark::kMillisecond);

void StormCellScan(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) f.manager.ScanStormAttributes(f.cells);
  Report(state, kCells);
}
BENCHMARK(StormCellScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
