// One large file from a loopback HTTP server through the engine, next to curl fetching the
// same file in the same run, and the round trip of "STATUS".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "DownloadController.h"
#include "Peers.h"
#include "PollEventPump.h"

using namespace NBRDownloadTest;
using NBRDownload::DownloadController;
using NBRDownload::DownloadStatus;

namespace {

constexpr std::size_t kFileBytes = 200u * 1024u * 1024u;

// Both downloads land in memory where there is a memory file system, so that the disk's
// write-back (which throttles whichever writer comes second) does not decide the result.
std::filesystem::path Scratch() {
  return std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                   : std::filesystem::temp_directory_path();
}

// One site, one engine and one controller for the whole run.
struct Rig {
  TempFolder home{Scratch()};
  TempFolder site{Scratch()};
  std::unique_ptr<HttpPeer> http;
  NBRDownload::PollEventPump pump;
  std::shared_ptr<NBRConfig::ConfigurationManager> config = std::make_shared<NBRConfig::ConfigurationManager>();
  std::unique_ptr<DownloadController> controller;
  bool answered = false;

  Rig() {
    {
      std::ofstream out(site.Path() / "big.bin", std::ios::binary);
      std::string block(1 << 20, '\0');
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + i / 4096);
      for (std::size_t written = 0; written < kFileBytes; written += block.size()) out.write(block.data(), block.size());
    }
    http = std::make_unique<HttpPeer>(site.Path());
    const std::uint16_t port = FreeUdpPort();
    WriteAppConfig(home.Path(), "127.0.0.1", port);
    config->ConnConfig->UDPServerHost = "127.0.0.1";
    config->ConnConfig->UDPServerPort = port;
    config->AppConfig->AppPath = home.Path().string();
    controller = std::make_unique<DownloadController>(DownloadController::Host{&pump, nullptr, nullptr});
    controller->SetEngineProgram(EngineProgram());
    controller->OnMessageReceived.Connect([this](const std::string&) { answered = true; });
    controller->Initialize(config);
  }

  double EngineSeconds() {
    NBRMap::Map m;
    m.ID = "big";
    m.URL = http->Url("/big.bin");
    const auto start = std::chrono::steady_clock::now();
    controller->DownloadMap(m);
    pump.RunUntil([this] { return controller->Status() == DownloadStatus::Ready; }, std::chrono::minutes(10));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  double CurlSeconds() {
    const std::string command = "curl -s -o " + (home.Path() / "curl.bin").string() + " " + http->Url("/big.bin");
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

void BM_EngineDownloadVsCurl(benchmark::State& state) {
  Rig& rig = TheRig();
  double engineTotal = 0, curlTotal = 0;
  for (auto _ : state) {
    const double engine = rig.EngineSeconds();
    state.SetIterationTime(engine);
    engineTotal += engine;
    state.PauseTiming();
    curlTotal += rig.CurlSeconds();
    state.ResumeTiming();
  }
  const double mb = static_cast<double>(kFileBytes) / (1024.0 * 1024.0) * static_cast<double>(state.iterations());
  state.counters["engine_MBps"] = mb / engineTotal;
  state.counters["curl_MBps"] = mb / curlTotal;
  state.counters["engine_vs_curl"] = curlTotal / engineTotal;  // goal: 0.9 or more
  state.SetBytesProcessed(static_cast<std::int64_t>(kFileBytes) * state.iterations());
}
BENCHMARK(BM_EngineDownloadVsCurl)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_StatusRoundTrip(benchmark::State& state) {
  Rig& rig = TheRig();
  for (auto _ : state) {
    rig.answered = false;
    rig.controller->Broadcast("STATUS");
    rig.pump.RunUntil([&rig] { return rig.answered; }, std::chrono::seconds(30));
  }
}
BENCHMARK(BM_StatusRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
