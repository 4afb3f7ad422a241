// The client's start procedure (Global::Main) to "System ready." over a default catalog of
// many ticked maps, 5,000 and 150,000 (the latter about 40 MB, under the cap of a local file;
// 15,000 in the test run), beside the catalog model's own load of the same file
// (MapManager::Load): the pane, the tree and the queue should cost no more than a few times
// what reading the maps costs. The start is also set beside the bare pugixml parse of the same
// file, what any reader of it pays. Each start runs in one warm process as
// bench_ClientStartProcedure does; the exit after it runs outside the timing, but must finish
// and save the catalog, the settings and the layout, or the run fails. Shown per map: the
// time, and the growth of the resident set over the start.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QApplication>
#include <QDialog>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "BenchSupport.h"
#include "ClientContext.h"
#include "Global.h"
#include "MainForm.h"
#include "MapManager.h"
#include "Peers.h"
#include "Prompt.h"
#include "SettingsStore.h"

namespace {

namespace fs = std::filesystem;

class SilentPrompt : public NBRClient::Prompt {
 public:
  bool AskYesNo(QWidget*, const QString&, const QString&) override { return false; }
  void Inform(QWidget*, const QString&, const QString&) override {}
  void ShowError(QWidget*, const QString&, const QString&) override {}
  std::optional<QColor> ChooseColor(QWidget*, const QColor&) override { return std::nullopt; }
  std::optional<QFont> ChooseFont(QWidget*, const QFont&) override { return std::nullopt; }
  std::optional<QString> OpenFileName(QWidget*, const QString&) override { return std::nullopt; }
  std::optional<QString> SaveFileName(QWidget*, const QString&) override { return std::nullopt; }
  int ShowModal(QDialog&) override { return QDialog::Accepted; }
  bool OpenUrl(const QString&) override { return false; }
  bool StartProgram(const QString&, const QStringList&) override { return false; }
};

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Ticked maps in folders of 100, each map line as long as a real catalog's.
void WriteCatalog(const fs::path& file, int maps) {
  std::ofstream out(file, std::ios::binary);
  out << R"(<?xml version="1.0" encoding="UTF-8"?>)" << "\n"
      << R"(<catalog title="Large" lastupdated="6/1/2026 3:04:05 PM" version="2.0" checked="1">)" << "\n";
  for (int map = 0; map < maps; ++map) {
    if (map % 100 == 0) {
      if (map) out << "  </folder>\n";
      out << R"(  <folder title="Region )" << map / 100 << R"(" checked="1" transparency="100" smoothing="0">)" << "\n";
    }
    const std::string id = "Radar" + std::to_string(map);
    out << R"(    <map title="Radar site )" << map << R"( base reflectivity" lastupdated="12:00:00 AM" id=")" << id
        << R"(" url="http://127.0.0.1:9/radar/)" << id << R"(/latest.png" username="" password="" checked="1")"
        << R"( downloadinterval="15" animationframes="3" headers="" xmin="-105.25" xmax="-90.75" ymin="33.5")"
        << R"( ymax="49.5" legend="http://127.0.0.1:9/radar/legend.png"/>)" << "\n";
  }
  if (maps) out << "  </folder>\n";
  out << "</catalog>\n";
}

fs::path SeedFolder(int maps) {
  std::string pattern = (fs::temp_directory_path() / "nbrbench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  const fs::path folder = pattern;
  const fs::path data = NBR_MAIN_TEST_DATA;
  std::string config = Read(data / "app.config");
  config.replace(config.find("<splash>True"), 12, "<splash>False");
  config.replace(config.find("8225"), 4, std::to_string(NBRDownloadTest::FreeUdpPort()));
  std::ofstream(folder / "app.config", std::ios::binary) << config;
  for (const char* file : {"perimeters.xml", "layers.xml", "stormtracking.config"})
    fs::copy_file(data / file, folder / file);
  fs::create_directories(folder / "catalogs");
  WriteCatalog(folder / "catalogs" / "demo.nbr", maps);
  return folder;
}

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

void PerMap(benchmark::State& state, int maps, double seconds, long grownKb) {
  const double runs = static_cast<double>(state.iterations());
  state.counters["us_per_map"] = seconds / runs / maps * 1e6;
  state.counters["KB_per_map"] = static_cast<double>(grownKb) / runs / maps;
  state.counters["maps"] = maps;
}

void StartWith(benchmark::State& state, int maps) {
  static int argc = 1;
  static char name[] = "bench_LargeCatalogStart";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  auto settings = std::make_shared<Platform::MemorySettingsStore>();
  settings->Set("Nimbrel 2.5", "UserSettings", "GettingStarted", "False");
  Platform::SetDefaultSettingsStore(settings);
  const fs::path folder = SeedFolder(maps);
  const fs::path catalog = folder / "catalogs" / "demo.nbr";
  double seconds = 0, exitSeconds = 0;
  long grownKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    NBRClient::ClientContext::Instance().Reset();
    fs::remove(folder / "client.dsl");
    malloc_trim(0);
    const long before = ResidentKb();
    NBRClient::Global::Options options;
    options.ProgramFolder = folder;
    options.Prompt = std::make_shared<SilentPrompt>();
    auto global = std::make_unique<NBRClient::Global>(std::move(options));
    const auto started = std::chrono::steady_clock::now();
    state.ResumeTiming();
    const bool ready = global->Main() == NBRClient::Global::StartResult::Ready;
    state.PauseTiming();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    grownKb += ResidentKb() - before;
    if (!ready) state.SkipWithError("the start-up did not finish");
    // The exit must end and save: the catalog is written anew, the layout made.
    fs::remove(catalog);
    const auto closing = std::chrono::steady_clock::now();
    if (global->frmMain) global->frmMain->close();
    global.reset();
    exitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - closing).count();
    if (!fs::exists(catalog) || !fs::exists(folder / "client.dsl") || !fs::exists(folder / "app.config"))
      state.SkipWithError("the exit did not save the catalog, the layout and the settings");
    state.ResumeTiming();
  }
  PerMap(state, maps, seconds, grownKb);
  state.counters["exit_ms"] = exitSeconds / static_cast<double>(state.iterations()) * 1e3;
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// Times load(*object, file) alone: the object is made before and destroyed after the timing.
// False from load (a file not read whole) ends the run with an error.
template <typename Loaded, typename Load>
void TimeLoads(benchmark::State& state, int maps, Load load) {
  const fs::path folder = SeedFolder(maps);
  const std::string catalog = (folder / "catalogs" / "demo.nbr").string();
  double seconds = 0;
  long grownKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);
    const long before = ResidentKb();
    auto loaded = std::make_unique<Loaded>();
    const auto started = std::chrono::steady_clock::now();
    state.ResumeTiming();
    const bool whole = load(*loaded, catalog);
    state.PauseTiming();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    grownKb += ResidentKb() - before;
    if (!whole) state.SkipWithError("the catalog was not read");
    loaded.reset();
    state.ResumeTiming();
  }
  PerMap(state, maps, seconds, grownKb);
  std::error_code ec;
  fs::remove_all(folder, ec);
}

void LoadModel(benchmark::State& state, int maps) {
  TimeLoads<NBRMap::MapManager>(state, maps, [](NBRMap::MapManager& manager, const std::string& catalog) {
    manager.Load(catalog);
    return true;
  });
}

// The file read and parsed by pugixml with its default options, nothing more.
void ParseFile(benchmark::State& state, int maps) {
  TimeLoads<pugi::xml_document>(state, maps, [](pugi::xml_document& document, const std::string& catalog) {
    return static_cast<bool>(document.load_file(catalog.c_str()));
  });
}

// The start and its two baselines of each size read the same file. Below a few thousand maps
// the start's fixed costs outweigh the maps, so the smaller size stays in the test run.
constexpr int kFewMaps = 5000;
const int kManyMaps = NBRBench::Sized(150000, 15000);
constexpr const char* kBareParse = "the bare pugixml parse of the same file";

std::string StartTitle(int maps) {
  return "the start to \"System ready.\" with " + NBRBench::Grouped(maps) + " checked maps";
}

// The start and its baselines at one size, and the start against the model's load.
bool Register(int maps, int iterations) {
  const std::string count = std::to_string(maps);
  const std::string start = "BM_StartWith" + count + "CheckedMaps";
  const std::string model = "BM_CatalogModelLoad" + count + "Maps";
  const std::string parse = "BM_BarePugixmlParse" + count + "Maps";
  benchmark::RegisterBenchmark(model.c_str(), LoadModel, maps)->Unit(benchmark::kMillisecond)->Iterations(iterations);
  benchmark::RegisterBenchmark(parse.c_str(), ParseFile, maps)->Unit(benchmark::kMillisecond)->Iterations(iterations);
  benchmark::RegisterBenchmark(start.c_str(), StartWith, maps)->Unit(benchmark::kMillisecond)->Iterations(iterations);
  NBRBench::Compare(StartTitle(maps), start, model, "the catalog model's load of the same file", 3.0);
  return true;
}

// The start against the bare parse, printed after both sizes against the model's load.
bool RegisterParses(int maps) {
  const std::string count = std::to_string(maps);
  return NBRBench::Compare(StartTitle(maps), "BM_StartWith" + count + "CheckedMaps", "BM_BarePugixmlParse" + count + "Maps",
                           kBareParse);
}

const bool kRegistered = Register(kFewMaps, 3) && Register(kManyMaps, 1) && RegisterParses(kFewMaps) &&
                         RegisterParses(kManyMaps);

}  // namespace

NBR_BENCH_MAIN();
