// The start procedure (Global::Main) to "System ready.", run again and again in one warm
// process whose application object is made before any timing: no program is launched, no
// library loaded, no font looked up for the first time (bench_Launch times what a user waits
// for, from the exec). The program folder holds a catalog, perimeters, custom layers and
// every storm product of the demo site cached; the real download engine is started, not
// waited for. The shut-down runs outside the timing. Beside it, for scale: the engine alone,
// started by its controller until it answers the first "STATUS".
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <chrono>
#include <memory>

#include "BenchSupport.h"
#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "DownloadController.h"
#include "Global.h"
#include "MainForm.h"
#include "Peers.h"
#include "PollEventPump.h"
#include "Prompt.h"
#include "SettingsStore.h"

namespace {

namespace fs = std::filesystem;

// Answers nothing: no window is shown modally during a timed start.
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

// A program folder as a user has it, on an engine port free now (benchmarks also run beside
// the tests).
fs::path SeedFolder() {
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
  fs::copy_file(data / "demo.nbr", folder / "catalogs" / "demo.nbr");
  fs::create_directories(folder / "Cache");
  for (const auto& feed : fs::directory_iterator(fs::path(NBR_SOURCE_DIR) / "demo" / "site"))
    if (feed.path().extension() == ".xml") fs::copy_file(feed.path(), folder / "Cache" / feed.path().filename());
  return folder;
}

void BM_StartProcedureToSystemReady(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "bench_ClientStartProcedure";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  auto settings = std::make_shared<Platform::MemorySettingsStore>();
  settings->Set("Nimbrel 2.5", "UserSettings", "GettingStarted", "False");
  for (const char* layer : {"_Warning", "_Watch", "_MD", "_Outlook", "_SA", "_METAR", "_Report", "_PosTrack"})
    settings->Set("Nimbrel 2.5", "LayerSettings", layer, "True");
  Platform::SetDefaultSettingsStore(settings);
  const fs::path folder = SeedFolder();
  NBRBench::Steps steps(state);
  for (auto _ : state) {
    std::unique_ptr<NBRClient::Global> global;
    bool ready = false;
    steps.Time([&] {
      NBRClient::ClientContext::Instance().Reset();
      NBRClient::Global::Options options;
      options.ProgramFolder = folder;
      options.Prompt = std::make_shared<SilentPrompt>();
      global = std::make_unique<NBRClient::Global>(std::move(options));
      ready = global->Main() == NBRClient::Global::StartResult::Ready;
    });
    if (!ready) state.SkipWithError("the start-up did not finish");
    if (global->frmMain) global->frmMain->close();
    global.reset();
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
}
BENCHMARK(BM_StartProcedureToSystemReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EngineAloneToFirstAnswer(benchmark::State& state) {
  NBRDownloadTest::TempFolder home;
  for (auto _ : state) {
    const std::uint16_t port = NBRDownloadTest::FreeUdpPort();
    NBRDownloadTest::WriteAppConfig(home.Path(), "127.0.0.1", port);
    auto config = std::make_shared<NBRConfig::ConfigurationManager>();
    config->ConnConfig->UDPServerHost = "127.0.0.1";
    config->ConnConfig->UDPServerPort = port;
    config->AppConfig->AppPath = home.Path().string();
    NBRDownload::PollEventPump pump;
    bool answered = false;
    {
      NBRDownload::DownloadController controller(NBRDownload::DownloadController::Host{&pump, nullptr, nullptr});
      controller.SetEngineProgram(NBRDownloadTest::EngineProgram());
      controller.OnMessageReceived.Connect([&answered](const std::string&) { answered = true; });
      controller.Initialize(config);
      pump.RunUntil([&answered] { return answered; }, std::chrono::seconds(30));
      if (!answered) state.SkipWithError("the engine did not answer");
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EngineAloneToFirstAnswer)->Unit(benchmark::kMillisecond)->Iterations(5);

const bool kCompared = NBRBench::Compare("the start procedure to \"System ready.\" in a warm process",
                                         "BM_StartProcedureToSystemReady", "BM_EngineAloneToFirstAnswer",
                                         "the engine alone to its first answer", 0, 500);

}  // namespace

NBR_BENCH_MAIN();
