// Another local user floods the engine's port and the controller's with garbage, forged,
// truncated and oversized datagrams while downloads run: the engine that serves at the end
// is the one that served at the start, and every download completes.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DownloadController.h"
#include "Peers.h"
#include "PollEventPump.h"
#include "Protocol.h"

namespace fs = std::filesystem;
using namespace NBRDownloadTest;
using NBRDownload::DownloadController;
using NBRDownload::DownloadStatus;
using NBRDownload::UdpEndpoint;
using NBRDownload::UdpPort;

namespace {

// The inodes of the sockets a process holds open.
std::set<std::string> SocketInodes(const std::string& pid) {
  std::set<std::string> inodes;
  const fs::path folder = "/proc/" + pid + "/fd";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string target = fs::read_symlink(entry.path(), ec).string();
    if (!ec && target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  return inodes;
}

// The loopback UDP ports that the sockets of these processes are bound to, as a local user
// finds them (ss -ulnp).
std::vector<std::uint16_t> LoopbackUdpPortsOf(const std::vector<std::string>& pids) {
  std::set<std::string> inodes;
  for (const std::string& pid : pids) inodes.merge(SocketInodes(pid));
  std::vector<std::uint16_t> ports;
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (local.rfind("0100007F:", 0) != 0 || inodes.count(inode) == 0) continue;
    const auto port = static_cast<std::uint16_t>(std::stoul(local.substr(9), nullptr, 16));
    ports.push_back(port);
  }
  return ports;
}

// The datagrams the system dropped at the full receive buffer of the socket on one of
// `ports` that `pid` holds.
long DropsAt(const std::vector<std::uint16_t>& ports, std::int32_t pid) {
  const std::set<std::string> inodes = SocketInodes(std::to_string(pid));
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);
  long drops = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string field; fields >> field;) f.push_back(field);
    if (f.size() < 13 || inodes.count(f[9]) == 0) continue;
    const auto port = static_cast<std::uint16_t>(std::stoul(f[1].substr(f[1].find(':') + 1), nullptr, 16));
    if (std::find(ports.begin(), ports.end(), port) != ports.end()) drops += std::stol(f[12]);
  }
  return drops;
}

// What a hostile local program sends: garbage, envelopes with a made-up MAC (commands and
// replies), envelopes cut short, and datagrams of the largest size.
std::vector<std::string> HostileDatagrams() {
  std::mt19937 random(96);
  std::vector<std::string> datagrams;
  for (int i = 0; i < 8; ++i) {
    std::string garbage(1 + random() % 300, '\0');
    for (char& c : garbage) c = static_cast<char>(random());
    datagrams.push_back(garbage);
  }
  const std::string mac(64, 'a');
  for (const std::string text : {"STATUS", "GET http%3A%2F%2F127%2E0%2E0%2E1%2Fx STWarnings 12%2F14%2F2026   ", "SHUTDOWN",
                                 "CANCEL", "REBROADCAST", "Ready", "COMPLETE 12%2F14%2F2026", "ERROR 404 gone",
                                 "PROGRESS 1 2"}) {
    const std::string forged = mac + " " + std::to_string(random() % 1000) + "\n" + text;
    datagrams.push_back(forged);
    datagrams.push_back(forged.substr(0, 1 + random() % (forged.size() - 1)));
  }
  datagrams.push_back(mac + " 7\n" + std::string(NBRDownload::Envelope::kMaxDatagram - 67, 'x'));
  datagrams.push_back(std::string(NBRDownload::Envelope::kMaxDatagram, '%'));
  datagrams.push_back({});
  return datagrams;
}

// Sends `perSecond` datagrams a second, in turn to each of `ports`, until stopped or until
// `limit` datagrams have gone.
class Flood {
 public:
  Flood(std::vector<std::uint16_t> ports, int perSecond, int limit)
      : ports_(std::move(ports)), thread_([this, perSecond, limit] { Run(perSecond, limit); }) {}
  ~Flood() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int Sent() const { return sent_; }

 private:
  void Run(int perSecond, int limit) {
    const std::vector<std::string> datagrams = HostileDatagrams();
    UdpPort socket = UdpPort::ForPeer(UdpEndpoint::Resolve("127.0.0.1", 1));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; !stop_ && i < limit; ++i) {
      // Paced in steps of a hundredth of a second.
      if (i % (perSecond / 100) == 0)
        std::this_thread::sleep_until(start + std::chrono::microseconds(1'000'000LL * i / perSecond));
      const std::string& d = datagrams[static_cast<size_t>(i) % datagrams.size()];
      try {
        socket.SendTo(UdpEndpoint::Resolve("127.0.0.1", ports_[static_cast<size_t>(i) % ports_.size()]), d);
        ++sent_;
      } catch (...) {
      }
    }
  }

  std::vector<std::uint16_t> ports_;
  std::atomic<bool> stop_{false};
  std::atomic<int> sent_{0};
  std::thread thread_;
};

// A port that hears only its peer: what anybody else sends never reaches its buffer, so it
// can never crowd the peer's datagram out.
TEST(DatagramFloodTest, APortThatHearsOnlyItsPeerTakesNothingFromAnybodyElse) {
  UdpPort peer = UdpPort::BoundTo(UdpEndpoint::Resolve("127.0.0.1", 0));
  UdpPort stranger = UdpPort::BoundTo(UdpEndpoint::Resolve("127.0.0.1", 0));
  UdpPort port = UdpPort::ForPeer(peer.LocalEndpoint());
  port.HearOnly(peer.LocalEndpoint());
  const UdpEndpoint to = port.LocalEndpoint();
  for (int i = 0; i < 50; ++i) stranger.SendTo(to, std::string(NBRDownload::Envelope::kMaxDatagram, 'x'));
  peer.SendTo(to, "Ready");
  ASSERT_TRUE(port.WaitReadable(std::chrono::seconds(5)));
  const auto first = port.Receive();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->Text, "Ready");
  EXPECT_EQ(first->Sender, peer.LocalEndpoint());
  EXPECT_FALSE(port.Receive().has_value());
  // Its datagrams still go where they are sent, and a report that an earlier one found nobody
  // listening fails neither the next send nor a read.
  port.SendTo(peer.LocalEndpoint(), "STATUS");
  ASSERT_TRUE(peer.WaitReadable(std::chrono::seconds(5)));
  EXPECT_EQ(peer.Receive()->Text, "STATUS");
  const UdpEndpoint gone = stranger.LocalEndpoint();
  { UdpPort closing = std::move(stranger); }
  port.HearOnly(gone);
  port.SendTo(gone, "STATUS");
  port.WaitReadable(std::chrono::milliseconds(200));  // the refusal comes back
  EXPECT_NO_THROW(port.SendTo(gone, "STATUS"));
  EXPECT_FALSE(port.Receive().has_value());
}

TEST(DatagramFloodTest, TheEngineServesOnAndEveryDownloadCompletes) {
  TempFolder home, site;
  WriteFile(site.Path() / "warnings.xml", std::string(20 * 1024, 'w'));
  HttpPeer http(site.Path());
  const std::uint16_t port = FreeUdpPort();
  WriteAppConfig(home.Path(), "127.0.0.1", port);
  auto config = std::make_shared<NBRConfig::ConfigurationManager>();
  config->ConnConfig->UDPServerHost = "127.0.0.1";
  config->ConnConfig->UDPServerPort = port;
  config->AppConfig->AppPath = home.Path().string();
  NBRDownload::PollEventPump pump;
  DownloadController controller(DownloadController::Host{&pump, nullptr, nullptr});
  controller.SetEngineProgram(EngineProgram());
  int completed = 0;
  std::vector<std::string> failures;
  controller.OnDownloadComplete.Connect([&](Platform::Date) { ++completed; });
  controller.OnDownloadError.Connect(
      [&](std::int16_t code, const std::string& text) { failures.push_back(std::to_string(code) + " " + text); });
  controller.OnEngineEnded.Connect([&](const std::string& how) { failures.push_back("engine ended: " + how); });
  std::vector<std::string> restarts;
  controller.OnEngineRestarting.Connect([&](const std::string& why) { restarts.push_back(why); });
  controller.Initialize(config);
  const std::int32_t engine = controller.EngineProcessID();

  const std::vector<std::uint16_t> ports = LoopbackUdpPortsOf({"self", std::to_string(engine)});
  ASSERT_EQ(ports.size(), 2u) << "the engine's port and the controller's";
  // 10,000 a second for 10 seconds at most: the engine is asked before every download, so
  // ten seconds of downloads hold many chances for a lost answer.
  constexpr int kPerSecond = 10'000;
  Flood flood(ports, kPerSecond, 10 * kPerSecond);
  NBRMap::Map m;
  m.ID = "STWarnings";
  m.URL = http.Url("/warnings.xml");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int asked = 0;
  while (std::chrono::steady_clock::now() < end) {
    controller.DownloadMap(m);
    ++asked;
    ASSERT_TRUE(pump.RunUntil([&] { return controller.Status() == DownloadStatus::Ready; }, std::chrono::seconds(60)));
  }
  flood.Stop();
  EXPECT_GT(flood.Sent(), 5 * kPerSecond);
  EXPECT_EQ(controller.EngineProcessID(), engine) << "the engine was replaced during the flood";
  EXPECT_EQ(kill(engine, 0), 0);
  EXPECT_TRUE(restarts.empty()) << ::testing::PrintToString(restarts);
  // The client's port hears only the engine, and the engine's buffer holds a burst: no
  // answer is lost, so every download completes. Where the system keeps the engine's buffer
  // small and drops some of its datagrams, a download may end as lost (and is due again),
  // but never otherwise.
  EXPECT_EQ(DropsAt(ports, getpid()), 0) << "the flood reached the controller's receive buffer";
  const bool engineDropped = DropsAt(ports, engine) > 0;
  for (const std::string& failure : failures) {
    EXPECT_TRUE(engineDropped && failure.rfind(std::to_string(NBRDownload::Protocol::kReplyLost) + " ", 0) == 0) << failure;
  }
  if (!engineDropped) {
    EXPECT_EQ(completed, asked);
  }
  EXPECT_GT(completed, 0);
  EXPECT_EQ(ReadFile(home.Path() / "Temp" / "STWarnings"), std::string(20 * 1024, 'w'));
}

}  // namespace
