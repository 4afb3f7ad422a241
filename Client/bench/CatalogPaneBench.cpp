// The catalog pane over a generated catalog of 1,000 maps in 100 folders, every map ticked
// and queued: opening it (the map manager's load, the tree and the branch) and UncheckAll,
// which takes every map out of the queue again. Each should stay well under 300 ms.
// Baselines doing the same work barely: opening reads the same file with bare pugixml into a
// bare tree widget of the same ticked rows, each map put in a plain queue (an ordered map of
// address by key); unticking clears every row's tick of that tree and takes each map out of
// that queue. Both sides let the shown tree repaint before the time stops.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <pugixml.hpp>

#include "BenchSupport.h"
#include "CatalogWindow.h"
#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "MapManager.h"
#include "QueueManager.h"
#include "SettingsStore.h"

namespace {

namespace fs = std::filesystem;

fs::path GeneratedCatalog() {
  const fs::path file = fs::temp_directory_path() / ("bench-catalog-" + std::to_string(::getpid()) + ".nbr");
  std::ofstream out(file);
  out << R"(<?xml version="1.0" encoding="UTF-8"?>)" << "\n"
      << R"(<catalog title="Generated" lastupdated="6/1/2024 3:04:05 PM" version="2.0" checked="1">)" << "\n";
  for (int folder = 0; folder < 100; ++folder) {
    out << R"(  <folder title="Folder )" << folder << R"(" checked="1" transparency="50" smoothing="10">)" << "\n";
    for (int map = 0; map < 10; ++map) {
      const std::string id = "Map" + std::to_string(folder * 10 + map);
      out << R"(    <map title=")" << id << R"(" lastupdated="12:00:00 AM" id=")" << id
          << R"(" url="http://127.0.0.1/)" << id << R"(.png" username="" password="" checked="1" downloadinterval="15")"
          << R"( animationframes="1" headers="" xmin="0" xmax="1" ymin="0" ymax="1"/>)" << "\n";
    }
    out << "  </folder>\n";
  }
  out << "</catalog>\n";
  return file;
}

struct Fixture {
  Fixture() {
    Platform::SetDefaultSettingsStore(std::make_shared<Platform::MemorySettingsStore>());
    NBRClient::ClientContext::Instance().Reset();
    CatalogWindow::Host host;
    host.MapManager = maps;
    host.Queue = queue;
    host.Config = config;
    pane = std::make_unique<NBRClient::CatalogWindow>(std::move(host));
    pane->resize(260, 600);
    pane->show();
  }
  ~Fixture() { fs::remove(catalog); }
  using CatalogWindow = NBRClient::CatalogWindow;

  fs::path catalog = GeneratedCatalog();
  std::shared_ptr<NBRMap::MapManager> maps = std::make_shared<NBRMap::MapManager>();
  std::shared_ptr<NBRDownload::QueueManager> queue = std::make_shared<NBRDownload::QueueManager>();
  std::shared_ptr<NBRConfig::ConfigurationManager> config = std::make_shared<NBRConfig::ConfigurationManager>();
  std::unique_ptr<NBRClient::CatalogWindow> pane;
};

void BM_OpenCatalog(benchmark::State& state) {
  Fixture f;
  NBRBench::Steps steps(state);
  for (auto _ : state) {
    steps.Time([&] {
      f.pane->LoadCatalog(f.catalog.string());
      QApplication::processEvents();
    });
    if (f.queue->Count() < 1000) state.SkipWithError("the maps were not queued");
    f.pane->UncheckAll();
  }
}
BENCHMARK(BM_OpenCatalog)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_UncheckAll(benchmark::State& state) {
  Fixture f;
  NBRBench::Steps steps(state);
  for (auto _ : state) {
    f.pane->LoadCatalog(f.catalog.string());
    QApplication::processEvents();
    steps.Time([&] {
      f.pane->UncheckAll();
      QApplication::processEvents();
    });
    if (f.queue->Count() > 8) state.SkipWithError("the maps stayed queued");
  }
}
BENCHMARK(BM_UncheckAll)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same file parsed bare and shown as a bare tree of ticked rows, each map queued.
struct BareTree {
  BareTree() {
    tree.resize(260, 600);
    tree.show();
  }
  void Load(const fs::path& file) {
    tree.clear();
    queue.clear();
    pugi::xml_document doc;
    doc.load_file(file.c_str());
    for (const pugi::xml_node folder : doc.document_element().children("folder")) {
      auto* branch = new QTreeWidgetItem(&tree, {QString::fromUtf8(folder.attribute("title").value())});
      branch->setCheckState(0, Qt::Checked);
      for (const pugi::xml_node map : folder.children("map")) {
        auto* leaf = new QTreeWidgetItem(branch, {QString::fromUtf8(map.attribute("title").value())});
        leaf->setCheckState(0, Qt::Checked);
        queue.emplace(map.attribute("id").value(), map.attribute("url").value());
      }
    }
    tree.expandAll();
  }
  void UncheckAll() {
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
      QTreeWidgetItem* branch = tree.topLevelItem(i);
      branch->setCheckState(0, Qt::Unchecked);
      for (int j = 0; j < branch->childCount(); ++j) {
        QTreeWidgetItem* leaf = branch->child(j);
        leaf->setCheckState(0, Qt::Unchecked);
        queue.erase(leaf->text(0).toStdString());  // the generated maps' titles are their IDs
      }
    }
  }
  fs::path catalog = GeneratedCatalog();
  QTreeWidget tree;
  std::map<std::string, std::string> queue;  // address by map ID
};

void BM_OpenCatalog_BareTree(benchmark::State& state) {
  BareTree bare;
  for (auto _ : state) {
    bare.Load(bare.catalog);
    QApplication::processEvents();
    state.PauseTiming();
    if (bare.queue.size() < 1000) state.SkipWithError("the maps were not queued");
    state.ResumeTiming();
  }
  fs::remove(bare.catalog);
}
BENCHMARK(BM_OpenCatalog_BareTree)->Unit(benchmark::kMillisecond);

void BM_UncheckAll_BareTree(benchmark::State& state) {
  BareTree bare;
  for (auto _ : state) {
    state.PauseTiming();
    bare.Load(bare.catalog);
    QApplication::processEvents();
    state.ResumeTiming();
    bare.UncheckAll();
    QApplication::processEvents();
    state.PauseTiming();
    if (!bare.queue.empty()) state.SkipWithError("the maps stayed queued");
    state.ResumeTiming();
  }
  fs::remove(bare.catalog);
}
BENCHMARK(BM_UncheckAll_BareTree)->Unit(benchmark::kMillisecond);

const bool kCompared =
    NBRBench::Compare("open a catalog of 1,000 maps in 100 folders", "BM_OpenCatalog", "BM_OpenCatalog_BareTree",
                      "bare pugixml into a bare tree of the same ticked rows, each map put in a plain queue", 0, 300) &&
    NBRBench::Compare("untick all 1,000 queued maps", "BM_UncheckAll", "BM_UncheckAll_BareTree",
                      "every row of a bare tree unticked, each map taken out of a plain queue", 0, 300);

}  // namespace

// The application comes first: either side may run first (--benchmark_enable_random_interleaving).
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return NBRBench::Run(argc, argv);
}
