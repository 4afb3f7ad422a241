// What a storm feed costs the client to hold: each of the eight products as a feed of as many
// records as the client takes of it (its bound), loaded the way the client loads it (the storm
// manager's loader, the map window's overlay of it, a drawing of the window, the product's
// summary list), and the growth of the resident set from just before the load to after the
// drawing. The records are the demo feeds' own, repeated and spread over the window's map, so
// each costs what a real one does. The check: the client holds no more than ten times the
// feed's bytes (the program fails otherwise). Counters: the feed's bytes, the resident growth,
// the allocator's growth (the heap in use), the peak over the load, each step's share
// (manager, lists, overlays, drawing) and the growth per feed byte.
//
// The sanitized build (scripts/test) runs each feed at half its bound and judges the
// allocator's growth, not the resident set: its shadow memory and the quarantine of freed
// blocks are not the client's. `--feed_scale=F` runs the feeds at F times their bounds.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "ConfigurationManager.h"
#include "DocumentForm.h"
#include "FeedBounds.h"
#include "LargeBlocks.h"
#include "MDSummaryWindow.h"
#include "MapWindowHarness.h"
#include "ObsSummaryWindow.h"
#include "OutlookSummaryWindow.h"
#include "PosTrackSummaryWindow.h"
#include "ReportSummaryWindow.h"
#include "SASummaryWindow.h"
#include "StormTrackingManager.h"
#include "Viewer.h"
#include "WarningSummaryWindow.h"
#include "WatchSummaryWindow.h"

#if defined(__SANITIZE_ADDRESS__)
#define NBR_FEED_MEMORY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NBR_FEED_MEMORY_SANITIZED 1
#endif
#endif
#ifdef NBR_FEED_MEMORY_SANITIZED
extern "C" size_t __sanitizer_get_current_allocated_bytes();  // the sanitizer's allocator
#endif

namespace {

// The allocator as the client's program sets it where it starts.
const bool kAsTheProgramStarts = (NBRClient::KeepLargeBlocksMapped(), true);

namespace fs = std::filesystem;
using NBRClient::DocumentForm;
using NBRClient::SummaryWindow;
using NBRClient::Testing::AllTicked;
using NBRClient::Testing::MapWindowHarness;
using NBRSTManager::StormTrackingManager;

constexpr double kMostBytesPerFeedByte = 10;
const fs::path kDemoFeeds = fs::path(NBR_SOURCE_DIR) / "demo" / "site" / "feeds";

#ifdef NBR_FEED_MEMORY_SANITIZED
constexpr bool kSanitized = true;
double g_scale = 0.5;
#else
constexpr bool kSanitized = false;
double g_scale = 1;
#endif

// The largest growth judged of each product over the repetitions.
struct Reading {
  std::int64_t records = 0;
  double feedBytes = 0;
  double judged = 0;
};
std::map<std::string, Reading> g_readings;

struct Product {
  const char* name;
  const char* demoFile;
  const NBRSTManager::FeedBound* bound;  // the most the client takes of it
  void (StormTrackingManager::*load)(const std::string&);
  std::function<std::unique_ptr<SummaryWindow>(SummaryWindow::Host)> makeList;
  // Calls `mark` whenever the product's update event reaches the handlers connected after it.
  std::function<Platform::ScopedConnection(StormTrackingManager&, std::function<void()>)> onUpdate;
};

template <auto Event>
std::function<Platform::ScopedConnection(StormTrackingManager&, std::function<void()>)> UpdateOf() {
  return [](StormTrackingManager& stm, std::function<void()> mark) {
    auto& event = stm.*Event;
    return Platform::ScopedConnection(event, event.Connect([mark](const auto&) { mark(); }));
  };
}

template <typename List>
std::function<std::unique_ptr<SummaryWindow>(SummaryWindow::Host)> ListOf() {
  return [](SummaryWindow::Host host) { return std::make_unique<List>(std::move(host)); };
}

const std::vector<Product>& Products() {
  static const std::vector<Product> all = {
      {"Warnings", "Warnings.xml", &NBRSTManager::kWarningsBound, &StormTrackingManager::LoadWarnings, ListOf<NBRClient::WarningSummaryWindow>(),
       UpdateOf<&StormTrackingManager::OnWarningUpdate>()},
      {"Watches", "Watches.xml", &NBRSTManager::kWatchesBound, &StormTrackingManager::LoadWatches, ListOf<NBRClient::WatchSummaryWindow>(),
       UpdateOf<&StormTrackingManager::OnWatchUpdate>()},
      {"MD", "MD.xml", &NBRSTManager::kMDBound, &StormTrackingManager::LoadMD, ListOf<NBRClient::MDSummaryWindow>(),
       UpdateOf<&StormTrackingManager::OnMDUpdate>()},
      {"Outlooks", "Outlooks.xml", &NBRSTManager::kOutlooksBound, &StormTrackingManager::LoadOutlooks, ListOf<NBRClient::OutlookSummaryWindow>(),
       UpdateOf<&StormTrackingManager::OnOutlookUpdate>()},
      {"StormAttributes", "SA.xml", &NBRSTManager::kStormCellsBound, &StormTrackingManager::LoadStormAttributes, ListOf<NBRClient::SASummaryWindow>(),
       UpdateOf<&StormTrackingManager::OnStormAttributesUpdate>()},
      {"METAR", "Obs.xml", &NBRSTManager::kObservationsBound, &StormTrackingManager::LoadMETAR, ListOf<NBRClient::ObsSummaryWindow>(),
       UpdateOf<&StormTrackingManager::OnMETARUpdate>()},
      {"Reports", "Reports.xml", &NBRSTManager::kReportsBound, &StormTrackingManager::LoadReports, ListOf<NBRClient::ReportSummaryWindow>(),
       UpdateOf<&StormTrackingManager::OnReportUpdate>()},
      {"Positions", "PosTrack.xml", &NBRSTManager::kPositionsBound, &StormTrackingManager::LoadPositions, ListOf<NBRClient::PosTrackSummaryWindow>(),
       UpdateOf<&StormTrackingManager::OnPositionUpdate>()},
  };
  return all;
}

// --- the feeds ---

bool IsLatitude(std::string_view name) {
  return name == "latitude" || name == "lat" || (name.starts_with("lat") && name.size() <= 5 && std::isdigit(static_cast<unsigned char>(name[3])));
}
bool IsLongitude(std::string_view name) {
  return name == "longitude" || name == "lon" || (name.starts_with("lon") && name.size() <= 5 && std::isdigit(static_cast<unsigned char>(name[3])));
}

// A coordinate moved by the offset; a value beyond 360 is in hundredths of a degree with west
// longitudes positive, as the warnings feed gives them.
std::string Moved(const char* text, bool latitude, double dx, double dy) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text) return text;
  char out[32];
  if (std::abs(value) > 360)
    std::snprintf(out, sizeof out, "%.0f", latitude ? value + dy * 100 : value - dx * 100);
  else
    std::snprintf(out, sizeof out, "%.2f", latitude ? value + dy : value + dx);
  return out;
}

// Moves every coordinate of an element and its descendants, attributes and value elements.
void Move(pugi::xml_node node, double dx, double dy) {
  for (pugi::xml_attribute a : node.attributes()) {
    if (IsLatitude(a.name())) a.set_value(Moved(a.value(), true, dx, dy).c_str());
    else if (IsLongitude(a.name())) a.set_value(Moved(a.value(), false, dx, dy).c_str());
  }
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    const bool lat = IsLatitude(child.name()), lon = IsLongitude(child.name());
    if ((lat || lon) && child.first_child().type() == pugi::node_pcdata)
      child.first_child().set_value(Moved(child.first_child().value(), lat, dx, dy).c_str());
    else
      Move(child, dx, dy);
  }
}

// Element i's offset: a fixed scatter over eight by six degrees about the demo's storms.
void Offset(std::int64_t i, double& dx, double& dy) {
  const double u = static_cast<double>(i) * 0.6180339887498949;
  const double v = static_cast<double>(i) * 0.7548776662466927;
  dx = (u - static_cast<double>(static_cast<std::int64_t>(u))) * 8 - 4;
  dy = (v - static_cast<double>(static_cast<std::int64_t>(v))) * 6 - 3;
}

// The demo feed with its records repeated to `count`, each moved; storm cells stay under
// their radar stations, a hundred to a station. Returns the file's size.
std::int64_t WriteFeed(const Product& product, std::int64_t count, const fs::path& file) {
  pugi::xml_document demo;
  if (!demo.load_file((kDemoFeeds / product.demoFile).c_str())) throw std::runtime_error("cannot read the demo feed");
  const pugi::xml_node root = demo.document_element();
  const bool stations = std::string_view(product.demoFile) == "SA.xml";
  std::vector<pugi::xml_node> records;
  for (pugi::xml_node child : root.children()) {
    if (child.type() != pugi::node_element) continue;
    if (!stations) {
      records.push_back(child);
      continue;
    }
    for (pugi::xml_node cell : child.children())
      if (cell.type() == pugi::node_element) records.push_back(cell);
  }
  pugi::xml_document feed;
  pugi::xml_node out = feed.append_child(root.name());
  for (pugi::xml_attribute a : root.attributes()) out.append_copy(a);
  pugi::xml_node station;
  for (std::int64_t i = 0; i < count; ++i) {
    const pugi::xml_node source = records[static_cast<size_t>(i) % records.size()];
    pugi::xml_node parent = out;
    if (stations) {
      if (i % 100 == 0) {
        station = out.append_copy(source.parent());
        station.remove_children();
      }
      parent = station;
    }
    pugi::xml_node copy = parent.append_copy(source);
    double dx, dy;
    Offset(i, dx, dy);
    Move(copy, dx, dy);
  }
  std::int64_t elements = 0;
  struct Counter : pugi::xml_tree_walker {
    std::int64_t* n;
    bool for_each(pugi::xml_node& node) override {
      if (node.type() == pugi::node_element) ++*n;
      return true;
    }
  } counter;
  counter.n = &elements;
  feed.traverse(counter);
  if (elements > product.bound->elements) throw std::runtime_error("the feed holds more elements than its bound");
  if (!feed.save_file(file.c_str(), "", pugi::format_raw)) throw std::runtime_error("cannot write the feed");
  return static_cast<std::int64_t>(fs::file_size(file));
}

// --- memory readings ---

std::int64_t StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atoll(line.c_str() + n + 1);
  return -1;
}
std::int64_t ResidentBytes() { return StatusKb("VmRSS") * 1024; }
std::int64_t PeakResidentBytes() { return StatusKb("VmHWM") * 1024; }
void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}
std::int64_t HeapBytes() {
#ifdef NBR_FEED_MEMORY_SANITIZED
  return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#endif
}

// --- the client ---

// Where a load stands: the resident and allocator bytes at each step.
struct Marks {
  bool armed = false;
  std::int64_t resident[2] = {}, heap[2] = {};  // after the manager's load, after the lists
};

struct Client {
  MapWindowHarness harness;
  AllTicked layers;
  DocumentForm* window = nullptr;
  std::vector<std::unique_ptr<SummaryWindow>> lists;
  std::vector<Platform::ScopedConnection> markers;
  Marks marks;
  fs::path folder;

  Client() {
    folder = harness.Folder() / "feeds";
    fs::create_directories(folder);
    harness.LoadFeeds();
    // The update reaches the lists, then the window: a mark before and one after the lists.
    const auto mark = [this](int step) {
      return [this, step] {
        if (!marks.armed) return;
        marks.resident[step] = ResidentBytes();
        marks.heap[step] = HeapBytes();
      };
    };
    for (const Product& product : Products()) markers.push_back(product.onUpdate(harness.STM(), mark(0)));
    for (const Product& product : Products()) {
      SummaryWindow::Host host;
      host.StormTracking = harness.MakeHost().STM;
      host.Config = std::shared_ptr<NBRConfig::ConfigurationManager>(&harness.Config(), [](auto*) {});
      host.SetCaption = [](const std::string&) {};
      lists.push_back(product.makeList(std::move(host)));
      lists.back()->resize(1200, 300);
      lists.back()->show();
    }
    for (const Product& product : Products()) markers.push_back(product.onUpdate(harness.STM(), mark(1)));
    window = &harness.Open("DemoPlains", {1280, 800 + 25});
    window->MapLayers = &layers;
    window->RepaintTimer->stop();
    window->RefreshStormTracking();
    Draw();
  }

  // The window and the lists painted as the user sees them, the map's frame drawn whole.
  void Draw() {
    QApplication::processEvents();
    QImage frame(window->size(), QImage::Format_ARGB32_Premultiplied);
    window->render(&frame);
    window->GIS->Settle();
    window->render(&frame);
    for (auto& list : lists) {
      QImage picture(list->size(), QImage::Format_ARGB32_Premultiplied);
      list->render(&picture);
    }
    QApplication::processEvents();
  }

  fs::path FeedFile(const Product& product, std::int64_t count) const {
    return folder / (std::string(product.name) + std::to_string(count) + ".xml");
  }
  // The product's feed of `count` records, written once; returns its bytes.
  std::int64_t Write(const Product& product, std::int64_t count) {
    const fs::path file = FeedFile(product, count);
    return fs::exists(file) ? static_cast<std::int64_t>(fs::file_size(file)) : WriteFeed(product, count, file);
  }
  // The demo's own feed of the product, as the other products have theirs while one is read.
  void LoadDemo(const Product& product) { (harness.STM().*product.load)((kDemoFeeds / product.demoFile).string()); }
  // Replaces the product by its feed of `count` records; returns the feed's bytes.
  std::int64_t Load(const Product& product, std::int64_t count) {
    const std::int64_t bytes = Write(product, count);
    (harness.STM().*product.load)(FeedFile(product, count).string());
    return bytes;
  }
};

std::unique_ptr<Client> g_client;
Client& TheClient() {
  if (!g_client) g_client = std::make_unique<Client>();
  return *g_client;
}

void BM_FeedMemory(benchmark::State& state, const Product& product) {
  Client& client = TheClient();
  const auto count = std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(product.bound->records) * g_scale));
  double feedBytes = 0, resident = 0, heap = 0, peak = 0;
  std::pair<double, double> steps[4];  // resident and allocator growth of each step
  for (auto _ : state) {
    // The product's feed written first, and the product emptied: the reading starts from the
    // client without it (the other products show the demo's feeds), the pages the last
    // product freed given back, and a drawing's own working set (its pictures) in place again,
    // as it is in a client that draws.
    client.Write(product, count);
    malloc_trim(0);
    for (int i = 0; i < 3; ++i) {
      client.LoadDemo(product);
      client.Draw();
      client.Load(product, 0);
      client.Draw();
    }
    const std::int64_t residentBefore = ResidentBytes(), heapBefore = HeapBytes();
    ResetPeak();
    const auto start = std::chrono::steady_clock::now();
    client.marks.armed = true;
    feedBytes = static_cast<double>(client.Load(product, count));
    client.marks.armed = false;
    const std::int64_t residentOverlays = ResidentBytes(), heapOverlays = HeapBytes();
    client.Draw();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    const std::int64_t residentAfter = ResidentBytes(), heapAfter = HeapBytes();
    resident = static_cast<double>(residentAfter - residentBefore);
    heap = static_cast<double>(heapAfter - heapBefore);
    peak = static_cast<double>(PeakResidentBytes() - residentBefore);
    const Marks& m = client.marks;
    steps[0] = {static_cast<double>(m.resident[0] - residentBefore), static_cast<double>(m.heap[0] - heapBefore)};
    steps[1] = {static_cast<double>(m.resident[1] - m.resident[0]), static_cast<double>(m.heap[1] - m.heap[0])};
    steps[2] = {static_cast<double>(residentOverlays - m.resident[1]), static_cast<double>(heapOverlays - m.heap[1])};
    steps[3] = {static_cast<double>(residentAfter - residentOverlays), static_cast<double>(heapAfter - heapOverlays)};
    client.LoadDemo(product);
    client.Draw();
  }
  static const char* const kSteps[] = {"manager", "lists", "overlays", "drawing"};
  for (int i = 0; i < 4; ++i) {
    state.counters[std::string(kSteps[i]) + "_MB"] = steps[i].first / 1e6;
    state.counters[std::string(kSteps[i]) + "_heap_MB"] = steps[i].second / 1e6;
  }
  state.counters["records"] = static_cast<double>(count);
  state.counters["feed_MB"] = feedBytes / 1e6;
  state.counters["resident_MB"] = resident / 1e6;
  state.counters["heap_MB"] = heap / 1e6;
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["per_feed_byte"] = (kSanitized ? heap : resident) / feedBytes;
  Reading& kept = g_readings[product.name];
  kept.records = count;
  kept.feedBytes = feedBytes;
  kept.judged = std::max(kept.judged, kSanitized ? heap : resident);
}

const bool kRegistered = [] {
  for (const Product& product : Products())
    benchmark::RegisterBenchmark((std::string("BM_FeedMemory/") + product.name).c_str(),
                                 [&product](benchmark::State& state) { BM_FeedMemory(state, product); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace

int main(int argc, char** argv) {
  // Our own flag first: the benchmark library refuses any it does not know.
  constexpr std::string_view kScale = "--feed_scale=";
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(kScale)) g_scale = std::atof(argv[i] + kScale.size());
    else argv[kept++] = argv[i];
  }
  argc = kept;
  const int status = NBRBench::Run(argc, argv);
  g_client.reset();
  bool over = false;
  for (const auto& [name, r] : g_readings) {
    const double perByte = r.judged / r.feedBytes;
    const bool met = perByte <= kMostBytesPerFeedByte;
    over = over || !met;
    std::printf("%s, %lld records, %.1f MB: the client holds %.1f MB (%s), %.2f bytes per feed byte (goal: 10) %s\n",
                name.c_str(), static_cast<long long>(r.records), r.feedBytes / 1e6, r.judged / 1e6,
                kSanitized ? "allocator" : "resident", perByte, met ? "met" : "NOT MET");
  }
  std::fflush(stdout);
  return status != 0 ? status : over ? 1 : 0;
}
