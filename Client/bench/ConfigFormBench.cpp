// Opening the configuration dialog over a region filter file of 5,000 stations, until the
// user sees it: the storm-cell filter tree is read, built and ticked from the stored filter,
// and the dialog is shown and painted (rendered into a picture of its size, as the window
// system's first paint does). Goal: 300 ms. The baseline does the same with the least code:
// it reads the same file with bare pugixml into a bare tree widget, ticking the same
// stations, then shows and paints that tree at the dialog's size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QTreeWidget>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "ClientContext.h"
#include "ConfigForm.h"
#include "ConfigurationManager.h"
#include "ErrorController.h"
#include "Prompt.h"
#include "SettingsStore.h"

namespace {

namespace fs = std::filesystem;

// The dialog's size as it opened, for the baseline's tree (the dialog runs first).
QSize g_dialogSize(800, 600);

class SilentPrompt : public NBRClient::Prompt {
 public:
  bool AskYesNo(QWidget*, const QString&, const QString&) override { return false; }
  void Inform(QWidget*, const QString&, const QString&) override {}
  void ShowError(QWidget*, const QString&, const QString&) override {}
  std::optional<QString> OpenFileName(QWidget*, const QString&) override { return std::nullopt; }
  std::optional<QString> SaveFileName(QWidget*, const QString&) override { return std::nullopt; }
  std::optional<QColor> ChooseColor(QWidget*, const QColor&) override { return std::nullopt; }
  std::optional<QFont> ChooseFont(QWidget*, const QFont&) override { return std::nullopt; }
  int ShowModal(QDialog&) override { return QDialog::Rejected; }
  bool OpenUrl(const QString&) override { return false; }
  bool StartProgram(const QString&, const QStringList&) override { return false; }
};

// One country, six regions, 50 states of 100 stations each.
void WriteFilterFile(const fs::path& file) {
  std::ofstream out(file);
  out << "<country value=\"us\" title=\"United States\">\n";
  for (int region = 0; region < 6; ++region) {
    out << "  <region value=\"r" << region << "\" title=\"Region " << region << "\">\n";
    for (int state = region; state < 50; state += 6) {
      out << "    <state value=\"s" << state << "\" title=\"State " << state << "\">\n";
      for (int station = 0; station < 100; ++station)
        out << "      <station value=\"K" << state << "_" << station << "\" title=\"Station " << station << "\"/>\n";
      out << "    </state>\n";
    }
    out << "  </region>\n";
  }
  out << "</country>\n";
}

void BM_OpenConfigFormWith5000Stations(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "nbrbench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  const fs::path folder = pattern;
  WriteFilterFile(folder / "regions.xml");
  Platform::SetDefaultSettingsStore(std::make_shared<Platform::MemorySettingsStore>());
  auto& context = NBRClient::ClientContext::Instance();
  context.Reset();
  context.errorController = std::make_shared<NBRClient::ErrorController>(folder);
  auto config = std::make_shared<NBRConfig::ConfigurationManager>();
  config->AppConfig->AppPath = folder.string();
  config->AppConfig->FilterFile = (folder / "regions.xml").string();
  auto& filter = *config->STConfig->StormAttributesConfig->ViewFilter;
  filter.Action = NBRConfig::FilterAction::Include;
  for (int station = 0; station < 100; ++station)
    filter.StationCollection->Add(std::make_shared<std::string>("K7_" + std::to_string(station)));
  context.configurationManager = config;
  SilentPrompt prompt;
  NBRBench::Steps steps(state);
  for (auto _ : state) {
    steps.Time([&] {
      NBRClient::ConfigForm form(NBRClient::ConfigForm::Host{config, &prompt, {}, {}, {}, {}, {}, {}, {}});
      form.show();
      QImage shown(form.size(), QImage::Format_ARGB32_Premultiplied);
      form.render(&shown);
      g_dialogSize = form.size();
      benchmark::DoNotOptimize(shown.constBits());
    });
  }
  context.Reset();
  fs::remove_all(folder);
}
BENCHMARK(BM_OpenConfigFormWith5000Stations)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareFilterTree5000(benchmark::State& state) {
  const fs::path file = fs::temp_directory_path() / ("nbrbench-regions-" + std::to_string(::getpid()) + ".xml");
  WriteFilterFile(file);
  for (auto _ : state) {
    pugi::xml_document doc;
    doc.load_file(file.c_str());
    QTreeWidget tree;
    // The same walk as the dialog's: country, regions, states, stations; state 7 ticked.
    std::vector<std::pair<pugi::xml_node, QTreeWidgetItem*>> pending{{doc.document_element(), nullptr}};
    while (!pending.empty()) {
      const auto [node, parent] = pending.back();
      pending.pop_back();
      const QString title = QString::fromUtf8(node.attribute("title").value());
      auto* item = parent ? new QTreeWidgetItem(parent, {title}) : new QTreeWidgetItem(&tree, {title});
      item->setCheckState(0, std::string_view(node.attribute("value").value()).rfind("K7_", 0) == 0 ? Qt::Checked
                                                                                                       : Qt::Unchecked);
      for (const pugi::xml_node child : node.children()) pending.emplace_back(child, item);
    }
    tree.resize(g_dialogSize);
    tree.show();
    QImage shown(tree.size(), QImage::Format_ARGB32_Premultiplied);
    tree.render(&shown);
    benchmark::DoNotOptimize(shown.constBits());
  }
  fs::remove(file);
}
BENCHMARK(BM_BareFilterTree5000)->Unit(benchmark::kMillisecond);

const bool kCompared = NBRBench::Compare("open the settings dialog over 5,000 filter stations",
                                         "BM_OpenConfigFormWith5000Stations", "BM_BareFilterTree5000",
                                         "bare pugixml into a bare tree of the same stations, shown and painted", 0, 300);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return NBRBench::Run(argc, argv);
}
