// A spinner click in the property grid until the preview has drawn again: the grid writes
// the bound back, the map manager's settings event moves the preview's picture, and the
// viewer draws the base map and the picture. The picture is large and stays decoded. The
// baseline is a bare canvas of the same size moving the same picture over the same style.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QScrollBar>

#include <cstdlib>
#include <filesystem>

#include "BenchSupport.h"
#include "DocumentForm.h"
#include "ImageLayer.h"
#include "Global.h"
#include "MainForm.h"
#include "MapManager.h"
#include "PropertiesWindow.h"
#include "Viewer.h"

namespace {

namespace fs = std::filesystem;

// Answers nothing: no window is shown modally while timing.
class SilentPrompt : public NBRClient::Prompt, public NBRCatalogEditor::EditorPrompt {
 public:
  bool AskYesNo(QWidget*, const QString&, const QString&) override { return false; }
  void Inform(QWidget*, const QString&, const QString&) override {}
  void ShowError(QWidget*, const QString&, const QString&) override {}
  std::optional<QColor> ChooseColor(QWidget*, const QColor&) override { return std::nullopt; }
  std::optional<QFont> ChooseFont(QWidget*, const QFont&) override { return std::nullopt; }
  std::optional<QString> OpenFileName(QWidget*, const QString&) override { return std::nullopt; }
  std::optional<QString> SaveFileName(QWidget*, const QString&) override { return std::nullopt; }
  // Reports a rejected dialog without running its event loop, which would stop the timing until
  // someone closed it.
  int ShowModal(QDialog&) override { return QDialog::Rejected; }
  bool OpenUrl(const QString&) override { return false; }
  bool StartProgram(const QString&, const QStringList&) override { return false; }
  Answer AskYesNoCancel(QWidget*, const QString&, const QString&) override { return Answer::No; }
  std::optional<QString> SaveFileNameFrom(QWidget*, const QString&, const QString&) override { return std::nullopt; }
  bool OpenDocument(const QString&) override { return false; }
};

// Set by the spinner benchmark and read by the baseline, which is registered after it. When the
// baseline runs alone, this starting size is used.
QSize g_previewSize(900, 640);  // the preview's, once it has been measured

// Makes a throwaway program folder from the demo files, so that a run leaves the source tree
// untouched. Each benchmark seeds its own and removes it at the end.
fs::path SeedFolder() {
  std::string pattern = (fs::temp_directory_path() / "nbreditorbench-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so `pattern` holds the real path only after this
  // call.
  if (!mkdtemp(pattern.data())) std::abort();
  const fs::path folder = pattern;
  const fs::path demo = fs::path(NBR_SOURCE_DIR) / "demo";
  fs::copy_file(demo / "app.config", folder / "app.config");
  fs::copy(demo / "data", folder / "data", fs::copy_options::recursive);
  fs::create_directories(folder / "catalogs");
  fs::copy_file(demo / "catalogs" / "demo.nbr", folder / "catalogs" / "demo.nbr");
  // Has to exist before the frame is saved, because QImage::save creates no folders.
  fs::create_directories(folder / "Cache");
  // A radar-sized frame, much larger than the view.
  QImage frame = QImage(QString::fromStdString((demo / "site" / "maps" / "plains.png").string()))
                     .scaled(3000, 3200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // The frame has 3000 x 3200 = 9.6 million pixels, about 17 times those of a 900 x 640 view.
  frame.save(QString::fromStdString((folder / "Cache" / "DemoPlains_1.jpg").string()), "JPG");
  return folder;
}

// Drives the real main window from the spinner to the rendered preview; start-up, opening the map
// and the first render stay outside the timed loop.
void BM_SpinnerClickRedrawsThePreview(benchmark::State& state) {
  const fs::path folder = SeedFolder();
  auto prompt = std::make_shared<SilentPrompt>();
  NBRCatalogEditor::Global::Options options;
  options.ProgramFolder = folder;
  options.CommandLine = (folder / "catalogs" / "demo.nbr").string();
  options.Prompt = prompt;
  // One object serves both interfaces, so neither kind of question can open a window.
  options.Questions = prompt;
  {
    // Lives in an inner scope so that the editor is gone before its folder is deleted.
    NBRCatalogEditor::Global global(std::move(options));
    global.Main();
    global.frmMain->resize(1280, 800);
    global.g_MapManager->OpenMap("DemoPlains");
    QApplication::processEvents();
    NBRCatalogEditor::DocumentForm* preview = global.frmMain->Preview("DemoPlains");
    QScrollBar* left = global.frmMain->PropertiesForm()->Spinner(NBRCatalogEditor::PropertiesWindow::Left);
    preview->GIS().RenderImage();  // the picture is decoded once, before timing
    g_previewSize = preview->GIS().size();
    bool forward = true;
    for (auto _ : state) {
      // Goes back and forth between 0 and 5, so the value changes on each pass. Stepping one way
      // would reach the limit of 500 after 100 clicks, and valueChanged would then no longer fire.
      left->triggerAction(forward ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
      forward = !forward;
      benchmark::DoNotOptimize(preview->GIS().RenderImage());
    }
    // The clicks have marked the catalog as changed; clearing the flag lets the window close
    // without the question about unsaved changes.
    global.g_CatalogChanged = false;
    global.frmMain->close();
  }
  // With an error code, a failed clean-up does not throw out of the benchmark.
  std::error_code ec;
  fs::remove_all(folder, ec);
}
BENCHMARK(BM_SpinnerClickRedrawsThePreview)->Unit(benchmark::kMillisecond);

// Measures the drawing alone, with no property grid, events or main window, so the difference from
// the spinner benchmark is what the editor adds.
void BM_BareCanvasMovesThePicture(benchmark::State& state) {
  const fs::path folder = SeedFolder();
  {
    MapKit::Viewer viewer;
    viewer.resize(g_previewSize);
    viewer.Open((folder / "data" / "usa.ttkgp").string());
    auto image = std::make_shared<MapKit::ImageLayer>();
    image->SetName("Image1");
    image->SetPath((folder / "Cache" / "DemoPlains_1.jpg").string());
    image->SetExtent(MapKit::Extent::Of(-105, 33, -90, 49));
    viewer.Add(image);
    viewer.SetVisibleExtent(MapKit::Extent::Of(-105, 33, -90, 49));
    // Rendered once before the loop, so that loading and decoding the picture are not timed.
    viewer.RenderImage();
    bool forward = true;
    for (auto _ : state) {
      // Only the left edge moves, between -105 and -104.9, so each pass gives the layer an extent
      // other than the last one.
      const double left = forward ? -104.9 : -105;
      forward = !forward;
      image->SetExtent(MapKit::Extent::Of(left, 33, -90, 49));
      benchmark::DoNotOptimize(viewer.RenderImage());
    }
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
}
BENCHMARK(BM_BareCanvasMovesThePicture)->Unit(benchmark::kMillisecond);

// Being a namespace-scope constant, it makes the Compare call before main starts. The two names
// must match the registered benchmark functions.
const bool kCompared = NBRBench::Compare("a spinner click until the preview has drawn again",
                                         "BM_SpinnerClickRedrawsThePreview", "BM_BareCanvasMovesThePicture",
                                         "a bare canvas moving the same picture");

}  // namespace

int main(int argc, char** argv) {
  // Must exist before any widget is created, and outlives the benchmarks because Run returns
  // first.
  QApplication app(argc, argv);
  return NBRBench::Run(argc, argv);
}
