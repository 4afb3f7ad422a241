// One large file from a loopback HTTP server through the engine, next to curl fetching the
// same file in the same run, and the round trip of "STATUS" next to a bare UDP round trip on
// loopback.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "BenchSupport.h"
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

void BM_EngineDownload(benchmark::State& state) {
  Rig& rig = TheRig();
  for (auto _ : state) state.SetIterationTime(rig.EngineSeconds());
  state.SetBytesProcessed(static_cast<std::int64_t>(kFileBytes) * state.iterations());
}
BENCHMARK(BM_EngineDownload)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CurlDownload(benchmark::State& state) {
  Rig& rig = TheRig();
  for (auto _ : state) {
    const double seconds = rig.CurlSeconds();
    if (seconds == 0) state.SkipWithError("curl failed");
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(kFileBytes) * state.iterations());
}
BENCHMARK(BM_CurlDownload)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_StatusRoundTrip(benchmark::State& state) {
  Rig& rig = TheRig();
  for (auto _ : state) {
    rig.answered = false;
    rig.controller->Broadcast("STATUS");
    rig.pump.RunUntil([&rig] { return rig.answered; }, std::chrono::seconds(30));
  }
}
BENCHMARK(BM_StatusRoundTrip)->Unit(benchmark::kMicrosecond);

// A datagram out and its echo back between two sockets of this process: the least a round
// trip to the engine can take.
void BM_BareUdpRoundTrip(benchmark::State& state) {
  const int a = socket(AF_INET, SOCK_DGRAM, 0), b = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (const int s : {a, b}) bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  sockaddr_in to{};
  socklen_t length = sizeof to;
  getsockname(b, reinterpret_cast<sockaddr*>(&to), &length);
  char buffer[512];
  for (auto _ : state) {
    sendto(a, "STATUS", 6, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t got = recvfrom(b, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    sendto(b, buffer, static_cast<size_t>(got > 0 ? got : 0), 0, reinterpret_cast<const sockaddr*>(&from), fromLength);
    benchmark::DoNotOptimize(recv(a, buffer, sizeof buffer, 0));
  }
  close(a);
  close(b);
}
BENCHMARK(BM_BareUdpRoundTrip)->Unit(benchmark::kMicrosecond);

const bool kCompared =
    NBRBench::Compare("200 MB over loopback HTTP through the engine", "BM_EngineDownload", "BM_CurlDownload",
                      "curl fetching the same file", 1.11) &&  // 0.9 of curl's speed or more
    NBRBench::Compare("\"STATUS\" round trip to the engine", "BM_StatusRoundTrip", "BM_BareUdpRoundTrip",
                      "a bare UDP round trip on loopback");

}  // namespace

NBR_BENCH_MAIN();
