// The observation and storm-cell scans over whole feeds: 100 perimeters that all take part
// and never match, so every perimeter meets every record. Reported per perimeter-record pair,
// beside a bare loop over the same pairs with the same shortcuts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "BenchSupport.h"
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

// The least a scan does, written plainly and with the same shortcuts as the scan: each
// record's position in radians and its latitude's cosine worked out once per scan, each
// perimeter's once; then for every pair the same latitude cut (no pair nearer than its
// latitude difference) and the haversine term of the rest held against the term at the
// range's edge, which takes no arc sine. The scan does that work and more: its own checks
// for the records inside and the distance, bearing and compass name of the last point
// tested against each perimeter.
template <typename Position>
void BareDistances(benchmark::State& state, int records, Position position) {
  Fixture& f = Shared();
  constexpr double kRadians = 3.141592653589793 / 180, kEarthMiles = 3958.8, kRange = 75;
  constexpr double kBand = kRange / (kEarthMiles * kRadians);  // degrees of latitude
  const double edge = std::sin(kRange / kEarthMiles / 2), kEdgeTerm = edge * edge;
  struct Placed {
    double latitude, phi, lambda, cosPhi;
  };
  const auto place = [](double latitude, double longitude) {
    const double phi = latitude * kRadians;
    return Placed{latitude, phi, longitude * kRadians, std::cos(phi)};
  };
  std::vector<Placed> perimeters;
  for (const auto& p : *f.manager.PerimeterCollection()) perimeters.push_back(place(p->Latitude, p->Longitude));
  std::vector<Placed> points;
  for (auto _ : state) {
    points.clear();
    points.reserve(static_cast<size_t>(records));
    for (int i = 1; i <= records; ++i) {
      const auto [latitude, longitude] = position(i);
      points.push_back(place(latitude, longitude));
    }
    int inside = 0;
    for (const Placed& p : perimeters) {
      for (const Placed& q : points) {
        if (std::fabs(q.latitude - p.latitude) >= kBand) continue;
        const double halfPhi = std::sin((q.phi - p.phi) / 2), halfLambda = std::sin((q.lambda - p.lambda) / 2);
        inside += halfPhi * halfPhi + halfLambda * halfLambda * (p.cosPhi * q.cosPhi) <= kEdgeTerm;
      }
    }
    benchmark::DoNotOptimize(inside);
  }
  Report(state, records);
}

void ObservationBareDistances(benchmark::State& state) {
  Fixture& f = Shared();
  BareDistances(state, kObservations, [&f](int i) {
    const auto& obs = f.observations->Item(i);
    return std::pair{obs->Latitude, obs->NumericLongitude().value_or(0)};
  });
}
BENCHMARK(ObservationBareDistances)->Unit(benchmark::kMillisecond);

void StormCellBareDistances(benchmark::State& state) {
  Fixture& f = Shared();
  BareDistances(state, kCells, [&f](int i) {
    const auto& cell = f.cells->Item(i);
    return std::pair{cell->Latitude, cell->Longitude};
  });
}
BENCHMARK(StormCellBareDistances)->Unit(benchmark::kMillisecond);

constexpr const char* kBare =
    "a bare loop: positions and cosines once, the same latitude cut, the haversine term against the edge's";
const bool kCompared =
    NBRBench::Compare("scan of 10,000 observations, 100 perimeters", "ObservationScan", "ObservationBareDistances",
                      kBare, 1.5) &&
    NBRBench::Compare("scan of 2,000 storm cells, 100 perimeters", "StormCellScan", "StormCellBareDistances", kBare,
                      1.5);

}  // namespace

NBR_BENCH_MAIN();
