// One large file from a loopback HTTP server through the engine, next to curl fetching the
// same file in the same run, and the round trip of "STATUS" to the engine next to a bare UDP
// round trip on loopback to an echo in another process (this program started again with
// --udp-echo), so that both cross between two processes.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

void BM_StatusRoundTripToTheEngine(benchmark::State& state) {
  Rig& rig = TheRig();
  for (auto _ : state) {
    rig.answered = false;
    rig.controller->Broadcast("STATUS");
    rig.pump.RunUntil([&rig] { return rig.answered; }, std::chrono::seconds(30));
  }
}
BENCHMARK(BM_StatusRoundTripToTheEngine)->Unit(benchmark::kMicrosecond);

constexpr const char* kEchoFlag = "--udp-echo";

// The echo's side: every datagram sent back to where it came from, until the process is
// ended. The port it listens on goes to stdout first.
int EchoUdp() {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (s < 0 || bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("udp echo");
    return 1;
  }
  std::printf("%u\n", static_cast<unsigned>(ntohs(address.sin_port)));
  std::fflush(stdout);
  char buffer[2048];
  for (;;) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t got = recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return 1;
    sendto(s, buffer, static_cast<size_t>(got), 0, reinterpret_cast<const sockaddr*>(&from), fromLength);
  }
}

// This program started again as the echo; ended with the benchmark.
class EchoProcess {
 public:
  EchoProcess() {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the benchmark
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execl("/proc/self/exe", "bench_download", kEchoFlag, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    if (FILE* in = fdopen(out[0], "r")) {
      unsigned port = 0;
      if (pid_ > 0 && std::fscanf(in, "%u", &port) == 1) port_ = static_cast<std::uint16_t>(port);
      std::fclose(in);
    } else {
      close(out[0]);
    }
  }
  ~EchoProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  EchoProcess(const EchoProcess&) = delete;
  EchoProcess& operator=(const EchoProcess&) = delete;

  // 0 when the echo did not start.
  std::uint16_t Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// A datagram out to the echo in another process and its echo back: the least a round trip
// to the engine can take.
void BM_BareUdpRoundTripToAnotherProcess(benchmark::State& state) {
  EchoProcess echo;
  if (echo.Port() == 0) {
    state.SkipWithError("the echo process did not start");
    return;
  }
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  sockaddr_in to = address;
  to.sin_port = htons(echo.Port());
  char buffer[2048];
  for (auto _ : state) {
    sendto(s, "STATUS", 6, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (recv(s, buffer, sizeof buffer, 0) != 6) {
      state.SkipWithError("no echo");
      break;
    }
  }
  close(s);
}
BENCHMARK(BM_BareUdpRoundTripToAnotherProcess)->Unit(benchmark::kMicrosecond);

const bool kCompared =
    NBRBench::Compare("200 MB over loopback HTTP through the engine", "BM_EngineDownload", "BM_CurlDownload",
                      "curl fetching the same file", 1.11) &&  // 0.9 of curl's speed or more
    NBRBench::Compare("\"STATUS\" round trip to the engine", "BM_StatusRoundTripToTheEngine",
                      "BM_BareUdpRoundTripToAnotherProcess",
                      "a bare UDP round trip on loopback to an echo in another process");

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], kEchoFlag) == 0) return EchoUdp();
  return NBRBench::Run(argc, argv);
}
