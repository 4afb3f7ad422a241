// Each loader against the bare pugixml parse of the same file: the loader should stay
// within three times the parse.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>

#include "FeedGenerator.h"
#include "StormTrackingManager.h"
#include "Xml.h"

namespace {

namespace fs = std::filesystem;

std::string WriteOnce(const std::string& name, const std::string& text) {
  const fs::path dir = fs::temp_directory_path() / ("nbr-storm-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path path = dir / name;
  if (!fs::exists(path)) std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

const std::string& WarningsFile() {
  static const std::string path = WriteOnce("warnings.xml", NBRSTManagerBench::WarningsFeed(5000));
  return path;
}
const std::string& ObservationsFile() {
  static const std::string path = WriteOnce("obs.xml", NBRSTManagerBench::ObservationsFeed(10000));
  return path;
}
const std::string& StormCellsFile() {
  static const std::string path = WriteOnce("sa.xml", NBRSTManagerBench::StormCellsFeed(2000));
  return path;
}

void BareParse(benchmark::State& state, const std::string& file) {
  for (auto _ : state) {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_file(file.c_str()));
  }
}

void PlatformParse(benchmark::State& state, const std::string& file) {
  for (auto _ : state) benchmark::DoNotOptimize(Platform::XmlDocument::LoadFile(file).HasRoot());
}
void BM_Warnings5000_PlatformParse(benchmark::State& s) { PlatformParse(s, WarningsFile()); }
BENCHMARK(BM_Warnings5000_PlatformParse)->Unit(benchmark::kMillisecond);

template <void (NBRSTManager::StormTrackingManager::*Load)(const std::string&)>
void Loader(benchmark::State& state, const std::string& file) {
  const Platform::FixedClock clock(Platform::MakeDate(2024, 5, 20, 22, 30));
  NBRSTManager::StormTrackingManager manager(clock);
  for (auto _ : state) (manager.*Load)(file);
}

void BM_Warnings5000_Parse(benchmark::State& s) { BareParse(s, WarningsFile()); }
void BM_Warnings5000_Load(benchmark::State& s) { Loader<&NBRSTManager::StormTrackingManager::LoadWarnings>(s, WarningsFile()); }
void BM_Observations10000_Parse(benchmark::State& s) { BareParse(s, ObservationsFile()); }
void BM_Observations10000_Load(benchmark::State& s) { Loader<&NBRSTManager::StormTrackingManager::LoadMETAR>(s, ObservationsFile()); }
void BM_StormCells2000_Parse(benchmark::State& s) { BareParse(s, StormCellsFile()); }
void BM_StormCells2000_Load(benchmark::State& s) {
  Loader<&NBRSTManager::StormTrackingManager::LoadStormAttributes>(s, StormCellsFile());
}

BENCHMARK(BM_Warnings5000_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Warnings5000_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Observations10000_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Observations10000_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StormCells2000_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StormCells2000_Load)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(fs::temp_directory_path() / ("nbr-storm-bench-" + std::to_string(::getpid())), ignored);
  return 0;
}
