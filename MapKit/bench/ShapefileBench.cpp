// Opening the demo style's us-states.shp (51 states, four text fields) with the reader that
// needs no GDAL, beside GDAL's reader of the same file in the same run. A condition that every
// feature meets keeps the plain reader out of the baseline; GDAL is already started there, so
// the baseline leaves out what its first use costs a launch (its drivers, PROJ's database).
#include <benchmark/benchmark.h>

#include <string>

#include "BenchSupport.h"
#include "FileVectorLayer.h"

using namespace MapKit;

namespace {

const std::string kStates = std::string(NBR_SOURCE_DIR) + "/demo/data/us-states.shp";

void BM_ShapefilePlain(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FileVectorLayer::Open(kStates, "ESRI Shapefile"));
}
BENCHMARK(BM_ShapefilePlain)->Unit(benchmark::kMillisecond);

void BM_ShapefileGdal(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FileVectorLayer::Open(kStates, "ESRI Shapefile", "1 = 1"));
}
BENCHMARK(BM_ShapefileGdal)->Unit(benchmark::kMillisecond);

const bool kCompared = NBRBench::Compare("open the demo's us-states.shp", "BM_ShapefilePlain", "BM_ShapefileGdal",
                                         "GDAL's reader of the same file, GDAL already started");

}  // namespace
