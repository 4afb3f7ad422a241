#pragma once
// The storm evening the map window benchmarks draw: the demo feeds with 500 warnings, 50
// watches and 20 discussions added after their own records, spread over the Plains map, and
// for the heaviest evening 5,000 observations, 2,000 storm cells and 5,000 reports besides.
#include <cmath>
#include <memory>
#include <string>

#include "GeneratedFeeds.h"
#include "MD.h"
#include "StormTrackingManager.h"
#include "Warning.h"
#include "Watch.h"

namespace NBRBenchScene {

using namespace NBRSTManager;

// A ring of `count` vertices around a centre, in degrees.
inline std::shared_ptr<CoordinateList> Ring(double lon, double lat, double radius, int count) {
  auto ring = std::make_shared<CoordinateList>();
  ring->Reserve(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    const double a = 6.283185307179586 * k / count;
    ring->Add(Coordinate{lon + radius * std::cos(a), lat + radius * 0.8 * std::sin(a)});
  }
  return ring;
}

// A spread over the Plains map's view, the same for every run.
inline double Spread(int i, int n, double from, double to) { return from + (to - from) * ((i * 7919) % n) / n; }

template <typename C>
std::shared_ptr<C> CopyOf(const C& demo) {
  auto copy = std::make_shared<C>();
  copy->Reserve(static_cast<size_t>(demo.Count()) + 500);
  for (int i = 1; i <= demo.Count(); ++i) copy->Add(demo.Item(i), demo.KeyAt(i));
  copy->LastUpdated = demo.LastUpdated;
  return copy;
}

// The demo feeds with the generated areas added after their own records.
inline void AddGeneratedAreas(StormTrackingManager& stm) {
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

// Generated observations, storm cells and reports added after the demo's own records.
inline void AddGeneratedPoints(StormTrackingManager& stm) {
  const MapKit::Extent plains = MapKit::Extent::Of(-104, 34, -91, 48);
  auto observations = CopyOf(*stm.METARCollection());
  const auto moreObservations = NBRBenchFeeds::MakeObservations(5000, plains, 28, "G");
  for (const auto& m : *moreObservations) observations->Add(m, m->Index);
  auto cells = CopyOf(*stm.StormAttributeCollection());
  const auto scatter = [&plains](int i) { return NBRBenchFeeds::Scatter(i, 2000, plains); };
  const auto moreCells = NBRBenchFeeds::MakeCells(2000, scatter, 0.05, "G");
  for (const auto& c : *moreCells) cells->Add(c, c->Index);
  auto reports = CopyOf(*stm.ReportCollection());
  const auto moreReports = NBRBenchFeeds::MakeReports(5000, plains, "G");
  for (const auto& r : *moreReports) reports->Add(r, r->Index);
  stm.METARCollection(observations);
  stm.StormAttributeCollection(cells);
  stm.ReportCollection(reports);
}

}  // namespace NBRBenchScene
