#include "LayerFilterFuzzTarget.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>

#include "Error.h"
#include "Filter.h"
#include "FilterTree.h"
#include "MapManager.h"
#include "fuzz/ScratchFile.h"

namespace NBRClient::Fuzz {

namespace {

using NBRMap::Fuzz::ScratchFile;

// The filter tree is a widget: it needs an application, without a screen.
void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "LayerFilterFuzz";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
}

void LayersRoundTrip(const std::string& file) {
  // An input that does not load is kept aside beside it, as a user's file would be: told to
  // nobody, and taken away with the input so the copies do not pile up.
  Platform::SetFileNoticeSink([](const std::string&) {});
  NBRMap::MapManager manager;
  manager.AppPath("/p");
  try {
    manager.LoadCustomLayers(file);
  } catch (const Platform::Error&) {
  }
  std::filesystem::remove(file + ".bad");
  // Each round trip's manager writes a file of its own: none is written over unread.
  const std::string saved = ScratchFile("saved.xml");
  std::filesystem::remove(saved);
  if (!manager.SaveCustomLayers(saved)) std::abort();
  NBRMap::MapManager again;
  again.LoadCustomLayers(saved);
  if (again.LayerCollection()->Count() != manager.LayerCollection()->Count()) std::abort();
}

void FilterTreeLoad(const std::string& file) {
  EnsureApplication();
  FilterTree tree;
  try {
    tree.LoadFilterTree(file);
  } catch (const Platform::Error&) {
  }
  for (QTreeWidgetItem* node : tree.Nodes()) {
    if (tree.Node(FilterTree::Key(node)) != node) std::abort();
    node->setCheckState(0, Qt::Checked);
  }
  const auto filter = tree.BuildFilter();
  tree.MarkFilter(*filter, true);
}

}  // namespace

void LayerAndFilterInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = ScratchFile("input.xml");
  std::ofstream(input, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  LayersRoundTrip(input);
  FilterTreeLoad(input);
}

}  // namespace NBRClient::Fuzz
