#pragma once
// Generated storm feeds for the map window benchmarks: observations with every value a plot
// shows, storm cells with forecast positions (every tenth with a mesocyclone and a vortex
// signature) and storm reports, each the same every run.
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "Convert.h"
#include "Extent.h"
#include "Point.h"
#include "METAR.h"
#include "Meso.h"
#include "Report.h"
#include "StormAttribute.h"
#include "TVS.h"

namespace NBRBenchFeeds {

// A fixed scatter over a view: point i of `count`.
inline MapKit::Point Scatter(int i, int count, const MapKit::Extent& view) {
  const double u = (i * 0.6180339887498949) - static_cast<int>(i * 0.6180339887498949);
  const double v = (i + 0.5) / count;
  return {view.XMin + u * (view.XMax - view.XMin), view.YMin + v * (view.YMax - view.YMin)};
}

// Stations strewn over the view with every value a plot shows; keys `prefix` and a number.
inline std::shared_ptr<NBRSTManager::METARCollection> MakeObservations(int count, const MapKit::Extent& view,
                                                                       unsigned seed, const std::string& prefix = "ID") {
  using namespace NBRSTManager;
  auto c = std::make_shared<METARCollection>();
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> lon(view.XMin, view.XMax), lat(view.YMin, view.YMax);
  std::uniform_int_distribution<int> knots(0, 60), degrees(0, 359), temperature(-10, 100), sky(0, 5);
  const int weathers[] = {0, 4, 10, 17, 61, 63, 71, 80, 95, 100};
  for (int i = 1; i <= count; ++i) {
    auto m = std::make_shared<METAR>();
    m->Index = prefix + std::to_string(i);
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
}

// `place` gives each cell's position; forecast positions step `step` degrees to the north-east.
template <typename Place>
std::shared_ptr<NBRSTManager::StormAttributeCollection> MakeCells(int count, Place place, double step,
                                                                  const std::string& prefix = "ID") {
  auto wc = std::make_shared<NBRSTManager::StormAttributeCollection>();
  for (int i = 0; i < count; ++i) {
    auto c = std::make_shared<NBRSTManager::StormAttribute>();
    const MapKit::Point p = place(i);
    c->Station = "K" + std::to_string(i % 150);
    c->ID = "C" + std::to_string(i);
    c->Index = prefix + std::to_string(i);
    c->Longitude = p.X;
    c->Latitude = p.Y;
    c->Longitude1 = p.X + step, c->Latitude1 = p.Y + step * 0.8;
    c->Longitude2 = p.X + step * 2, c->Latitude2 = p.Y + step * 1.6;
    c->Longitude3 = p.X + step * 3, c->Latitude3 = p.Y + step * 2.4;
    c->Longitude4 = p.X + step * 4, c->Latitude4 = p.Y + step * 3.2;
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

// Reports scattered over the view; every tenth shares the spot of the one before it.
inline std::shared_ptr<NBRSTManager::ReportCollection> MakeReports(int count, const MapKit::Extent& view,
                                                                   const std::string& prefix = "ID") {
  static const char* const types[] = {"Hail", "Wind", "Tornado", "Flood"};
  auto wc = std::make_shared<NBRSTManager::ReportCollection>();
  for (int i = 0; i < count; ++i) {
    auto r = std::make_shared<NBRSTManager::Report>();
    const MapKit::Point p = Scatter(i % 10 == 9 ? i - 1 : i, count, view);
    r->Index = prefix + std::to_string(i);
    r->ReportType = types[i % 4];
    r->Measure = std::to_string(50 + i % 200);
    r->ReportTime = "5/20/2024 9:58:00 PM";
    r->Longitude = p.X;
    r->Latitude = p.Y;
    wc->Add(r, r->Index);
  }
  return wc;
}

}  // namespace NBRBenchFeeds
