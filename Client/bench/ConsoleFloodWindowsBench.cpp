// A storm reports feed of 20,000 reports inside the open map, every time written in a form the
// client cannot read ("20 May 2024 22:09 UTC"), handled as the client handles an update: a real
// map window draws the reports and writes an error line for each, the report list lists them
// and writes one line for them all, the real console pane shows the console (its logs at the
// settings' 512 KB limit, as the client has them), and the event loop turns once. Beside it the
// same feed with readable times. The counter per_report is the time of one report; the goal
// is that a feed of unreadable times costs at most twice a readable one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include <memory>
#include <string>

#include "BenchSupport.h"
#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "ConsoleWindow.h"
#include "DocumentForm.h"
#include "ErrorController.h"
#include "AppConfig.h"
#include "GeneratedFeeds.h"
#include "MapWindowHarness.h"
#include "ReportSummaryWindow.h"
#include "StormTrackingManager.h"

namespace {

using NBRClient::DocumentForm;
using NBRClient::Testing::MapWindowHarness;

constexpr int kReports = 20000;
constexpr const char* kUnreadableTime = "20 May 2024 22:09 UTC";
// Inside the plains map, so that every report is drawn.
const MapKit::Extent kInsideTheMap = MapKit::Extent::Of(-104, 34, -92, 47);

struct Client {
  Client() {
    harness.Config().AppConfig->ConsoleLogSize = 512;
    window = &harness.Open("DemoPlains", {1280, 800});
    // Nothing is painted: the timings are the window thread's handling of the update.
    window->RepaintTimer->stop();
    window->mRepaintPending = false;
    console = std::make_unique<NBRClient::ConsoleWindow>(NBRClient::ClientContext::Instance().errorController->GetConsole());
    console->resize(480, 160);
    console->show();
    NBRClient::SummaryWindow::Host host;
    host.StormTracking = std::make_shared<NBRSTManager::StormTrackingManager>();
    host.Config = std::make_shared<NBRConfig::ConfigurationManager>();
    host.SetCaption = [](const std::string&) {};
    list = std::make_unique<NBRClient::ReportSummaryWindow>(host);
    list->resize(1200, 400);
    list->show();
    QApplication::processEvents();
  }
  MapWindowHarness harness;
  DocumentForm* window = nullptr;
  std::unique_ptr<NBRClient::ConsoleWindow> console;
  std::unique_ptr<NBRClient::ReportSummaryWindow> list;
};

std::unique_ptr<Client> g_client;

Client& TheClient() {
  if (!g_client) g_client = std::make_unique<Client>();
  return *g_client;
}

void Flood(benchmark::State& state, bool readable) {
  Client& client = TheClient();
  const auto reports = NBRBenchFeeds::MakeReports(kReports, kInsideTheMap);
  if (!readable)
    for (const auto& report : *reports) report->ReportTime = kUnreadableTime;
  for (auto _ : state) {
    client.list->STM_OnReportUpdate(reports);
    client.window->STM_OnReportUpdate(reports);
    QApplication::processEvents();
  }
  state.counters["per_report"] = benchmark::Counter(static_cast<double>(state.iterations()) * kReports,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_UnreadableTimes20000_MapWindowListAndConsole(benchmark::State& state) { Flood(state, false); }
BENCHMARK(BM_UnreadableTimes20000_MapWindowListAndConsole)->Unit(benchmark::kMillisecond);

void BM_ReadableTimes20000_MapWindowListAndConsole(benchmark::State& state) { Flood(state, true); }
BENCHMARK(BM_ReadableTimes20000_MapWindowListAndConsole)->Unit(benchmark::kMillisecond);

const bool kCompared = NBRBench::Compare(
    "20,000 storm reports with unreadable times in a map window, the list and the console pane",
    "BM_UnreadableTimes20000_MapWindowListAndConsole", "BM_ReadableTimes20000_MapWindowListAndConsole",
    "the same reports with readable times", 2.0);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int status = NBRBench::Run(argc, argv);
  // The windows go before the application object.
  g_client.reset();
  return status;
}
