// Each loader against the bare pugixml parse of the same generated file: a load should stay
// within three times the parse, and the collection it leaves should hold no more than twice
// the file's size (counter "held_per_file_byte"). The count each load takes before its parse
// is timed alone too: it should cost little beside the parse.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>

#include "BenchSupport.h"
#include "FeedBounds.h"
#include "FeedCount.h"
#include "RegularFile.h"
#include "FeedGenerator.h"
#include "StormTrackingManager.h"

namespace {

namespace fs = std::filesystem;
using Manager = NBRSTManager::StormTrackingManager;
using Loader = void (Manager::*)(const std::string&);

fs::path Folder() { return fs::temp_directory_path() / ("nbr-storm-bench-" + std::to_string(::getpid())); }

std::string WriteOnce(const std::string& name, const std::string& text) {
  fs::create_directories(Folder());
  const fs::path path = Folder() / name;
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
const std::string& ReportsFile() {
  // As many reports as a feed may hold.
  static const std::string path =
      WriteOnce("reports.xml", NBRSTManagerBench::ReportsFeed(NBRSTManager::kReportsBound.records));
  return path;
}

void BareParse(benchmark::State& state, const std::string& file) {
  for (auto _ : state) {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_file(file.c_str()));
  }
}

// The count a load takes before the parse, alone: what it adds to a load.
void Count(benchmark::State& state, const std::string& file, int recordDepth) {
  const std::string text = Platform::ReadRegularFile(file);
  for (auto _ : state) {
    NBRSTManager::FeedCount count(recordDepth);
    count.Read(text);
    count.Finish();
    benchmark::DoNotOptimize(count.Nodes());
  }
}

// The heap the collection holds once the document is gone, against the file's size.
double HeldPerFileByte(Loader load, const std::string& file) {
  const Platform::FixedClock clock(Platform::MakeDate(2024, 5, 20, 22, 30));
  Manager manager(clock);
  const size_t before = mallinfo2().uordblks;
  (manager.*load)(file);
  const size_t after = mallinfo2().uordblks;
  return static_cast<double>(after - before) / static_cast<double>(fs::file_size(file));
}

void Load(benchmark::State& state, Loader load, const std::string& file) {
  const Platform::FixedClock clock(Platform::MakeDate(2024, 5, 20, 22, 30));
  Manager manager(clock);
  for (auto _ : state) (manager.*load)(file);
  state.counters["held_per_file_byte"] = HeldPerFileByte(load, file);
}

void BM_Warnings5000_Parse(benchmark::State& s) { BareParse(s, WarningsFile()); }
void BM_Warnings5000_Load(benchmark::State& s) { Load(s, &Manager::LoadWarnings, WarningsFile()); }
void BM_Warnings5000_Count(benchmark::State& s) { Count(s, WarningsFile(), 2); }
void BM_Observations10000_Parse(benchmark::State& s) { BareParse(s, ObservationsFile()); }
void BM_Observations10000_Load(benchmark::State& s) { Load(s, &Manager::LoadMETAR, ObservationsFile()); }
void BM_Observations10000_Count(benchmark::State& s) { Count(s, ObservationsFile(), 2); }
void BM_StormCells2000_Parse(benchmark::State& s) { BareParse(s, StormCellsFile()); }
void BM_StormCells2000_Load(benchmark::State& s) { Load(s, &Manager::LoadStormAttributes, StormCellsFile()); }
void BM_StormCells2000_Count(benchmark::State& s) { Count(s, StormCellsFile(), 3); }
void BM_Reports20000_Parse(benchmark::State& s) { BareParse(s, ReportsFile()); }
void BM_Reports20000_Load(benchmark::State& s) { Load(s, &Manager::LoadReports, ReportsFile()); }
void BM_Reports20000_Count(benchmark::State& s) { Count(s, ReportsFile(), 2); }

// Each load right after its parse, so that both meet the machine in the same state.
BENCHMARK(BM_Warnings5000_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Warnings5000_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Warnings5000_Count)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Observations10000_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Observations10000_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Observations10000_Count)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StormCells2000_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StormCells2000_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StormCells2000_Count)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reports20000_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reports20000_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reports20000_Count)->Unit(benchmark::kMillisecond);

constexpr const char* kParse = "the bare pugixml parse of the same file";
const bool kCompared = NBRBench::Compare("warnings feed, 5,000 polygons of 12 vertices", "BM_Warnings5000_Load",
                                         "BM_Warnings5000_Parse", kParse, 3) &&
                       NBRBench::Compare("observations feed, 10,000 stations", "BM_Observations10000_Load",
                                         "BM_Observations10000_Parse", kParse, 3) &&
                       NBRBench::Compare("storm cells, 2,000", "BM_StormCells2000_Load", "BM_StormCells2000_Parse",
                                         kParse, 3) &&
                       NBRBench::Compare("reports, 20,000 (the bound)", "BM_Reports20000_Load", "BM_Reports20000_Parse", kParse, 3);
const bool kCountCompared =
    NBRBench::Compare("count of the warnings feed", "BM_Warnings5000_Count", "BM_Warnings5000_Parse", kParse, 0.5) &&
    NBRBench::Compare("count of the observations feed", "BM_Observations10000_Count", "BM_Observations10000_Parse",
                      kParse, 0.5) &&
    NBRBench::Compare("count of the storm cells", "BM_StormCells2000_Count", "BM_StormCells2000_Parse", kParse, 0.5) &&
    NBRBench::Compare("count of the reports", "BM_Reports20000_Count", "BM_Reports20000_Parse", kParse, 0.5);

}  // namespace

int main(int argc, char** argv) {
  // The heap is kept between iterations on both sides: otherwise whichever side frees last
  // hands its pages back and pays the faults again, and the order decides the figures.
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  const int status = NBRBench::Run(argc, argv);
  std::error_code ignored;
  fs::remove_all(Folder(), ignored);
  return status;
}
