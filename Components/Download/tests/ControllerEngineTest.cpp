// The controller with the real engine program and a real HTTP server on loopback.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "DownloadController.h"
#include "Error.h"
#include "FifoGuard.h"
#include "Peers.h"
#include "PollEventPump.h"

namespace fs = std::filesystem;
using namespace NBRDownloadTest;
using NBRDownload::DownloadController;
using NBRDownload::DownloadStatus;

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The words the controller's start is refused with (error 1001); empty where it starts.
std::string RefusalOf(DownloadController& controller, const std::shared_ptr<NBRConfig::ConfigurationManager>& config) {
  try {
    controller.Initialize(config);
  } catch (const Platform::Error& e) {
    EXPECT_EQ(e.Number(), 1001);
    return e.Description();
  }
  return {};
}

class ControllerEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::uint16_t port = FreeUdpPort();
    WriteAppConfig(home_.Path(), "127.0.0.1", port);
    config_->ConnConfig->UDPServerHost = "127.0.0.1";
    config_->ConnConfig->UDPServerPort = port;
    config_->AppConfig->AppPath = home_.Path().string();
    controller_ = std::make_unique<DownloadController>(DownloadController::Host{&pump_, nullptr, nullptr});
    controller_->SetEngineProgram(EngineProgram());
    controller_->OnMessageReceived.Connect([this](const std::string& m) {
      // One entry for a run of progress replies, and for the answers to an ask repeated while
      // a busy machine's engine had not yet answered.
      if (m.rfind("PROGRESS", 0) == 0 && !events_.empty() && events_.back() == "progress") return;
      if (!events_.empty() && events_.back() == "message " + m.substr(0, 8) && m.rfind("Ready", 0) == 0) return;
      events_.push_back("message " + m.substr(0, 8));
    });
    controller_->OnDownloadProgress.Connect([this](std::int32_t r, std::int32_t t) {
      if (events_.empty() || events_.back() != "progress") events_.push_back("progress");
      received_ = r;
      total_ = t;
    });
    controller_->OnDownloadComplete.Connect([this](Platform::Date d) {
      events_.push_back("complete");
      lastModified_ = d;
    });
    controller_->OnNotUpdated.Connect([this] { events_.push_back("not updated"); });
    controller_->OnDownloadError.Connect(
        [this](std::int16_t code, const std::string&) { events_.push_back("error " + std::to_string(code)); });
    controller_->Initialize(config_);
  }

  // Downloads and runs the events until the final one.
  void Download(const NBRMap::Map& m) {
    events_.clear();
    controller_->DownloadMap(m);
    ASSERT_TRUE(pump_.RunUntil([this] { return controller_->Status() == DownloadStatus::Ready; }, std::chrono::seconds(120)));
  }

  NBRMap::Map MapOf(const std::string& id, const std::string& url, Platform::Date lastUpdated = 0) {
    NBRMap::Map m;
    m.ID = id;
    m.URL = url;
    m.LastUpdated = lastUpdated;
    return m;
  }

  TempFolder home_;
  TempFolder site_;
  NBRDownload::PollEventPump pump_;
  std::shared_ptr<NBRConfig::ConfigurationManager> config_ = std::make_shared<NBRConfig::ConfigurationManager>();
  std::unique_ptr<DownloadController> controller_;
  std::vector<std::string> events_;
  std::int32_t received_ = 0, total_ = 0;
  Platform::Date lastModified_ = 0;
};

TEST_F(ControllerEngineTest, DownloadEndToEndWithEachEvent) {
  const std::string content(200 * 1024, 'w');
  WriteFile(site_.Path() / "warnings.xml", content);
  HttpPeer http(site_.Path());

  Download(MapOf("STWarnings", http.Url("/warnings.xml")));
  EXPECT_EQ(events_, (std::vector<std::string>{"message Ready", "message PROGRESS", "progress", "message COMPLETE",
                                               "complete"}))
      << ::testing::PrintToString(events_);
  EXPECT_EQ(total_, static_cast<std::int32_t>(content.size()));
  EXPECT_EQ(received_, total_);
  EXPECT_EQ(ReadFile(home_.Path() / "Temp" / "STWarnings"), content);
  EXPECT_NE(lastModified_, 0);

  Download(MapOf("STWarnings", http.Url("/warnings.xml"), lastModified_));
  EXPECT_EQ(events_.back(), "not updated");
  Download(MapOf("STWarnings", http.Url("/gone.xml")));
  EXPECT_EQ(events_.back(), "error 404");
  EXPECT_EQ(ReadFile(home_.Path() / "Temp" / "STWarnings"), content);
}

TEST_F(ControllerEngineTest, EngineIsStartedAgainAfterShutdown) {
  WriteFile(site_.Path() / "md.xml", "<md/>");
  HttpPeer http(site_.Path());
  const std::int32_t first = controller_->EngineProcessID();
  controller_->Broadcast("SHUTDOWN");
  Download(MapOf("STMD", http.Url("/md.xml")));
  EXPECT_EQ(events_.back(), "complete");
  EXPECT_NE(controller_->EngineProcessID(), first);
  EXPECT_EQ(ReadFile(home_.Path() / "Temp" / "STMD"), "<md/>");
}

// A second client on the same program folder: its engine refuses to serve beside the first
// one, its start fails with the reason and the refused engine is reaped at once (no zombie
// left), and the first client downloads on.
TEST_F(ControllerEngineTest, ASecondControllerOnTheSameFolderIsToldAnotherEngineServesIt) {
  NBRDownload::PollEventPump pump;
  DownloadController second(DownloadController::Host{&pump, nullptr, nullptr});
  second.SetEngineProgram(EngineProgram());
  try {
    second.Initialize(config_);
    ADD_FAILURE() << "the second engine started";
  } catch (const Platform::Error& e) {
    EXPECT_EQ(e.Number(), 1001);
    EXPECT_NE(e.Description().find("Unable to start Download Engine: another download engine (process " +
                                   std::to_string(controller_->EngineProcessID()) + ") already serves"),
              std::string::npos)
        << e.Description();
  }
  const std::int32_t refused = second.EngineProcessID();
  ASSERT_NE(refused, 0);
  ASSERT_NE(refused, controller_->EngineProcessID());
  // A child not yet reaped, zombie or not, still answers a signal test.
  EXPECT_EQ(kill(refused, 0), -1) << "the refused engine is still there";
  EXPECT_EQ(errno, ESRCH);

  WriteFile(site_.Path() / "wa.xml", "<wa/>");
  HttpPeer http(site_.Path());
  Download(MapOf("STWarnings", http.Url("/wa.xml")));
  EXPECT_EQ(events_.back(), "complete");
  EXPECT_EQ(ReadFile(home_.Path() / "Temp" / "STWarnings"), "<wa/>");
}

// A synchronising tool puts a copy of the engine's lock file in its place by renaming it over,
// or removes the file for a moment, while the engine downloads: a second engine started on the
// folder still stops, naming the first, and the part file the first one writes stays.
TEST_F(ControllerEngineTest, ASecondEngineStopsWhateverBecameOfTheLockFile) {
  HttpPeer http(site_.Path());
  controller_->DownloadMap(MapOf("DemoSlow", http.Url("/trickle")));
  ASSERT_TRUE(pump_.RunUntil([this] { return received_ > 0; }, std::chrono::seconds(60)));
  const fs::path temp = home_.Path() / "Temp";
  std::vector<fs::path> parts;
  for (const auto& entry : fs::directory_iterator(temp))
    if (entry.path().filename().string().rfind(".DemoSlow.part", 0) == 0) parts.push_back(entry.path());
  ASSERT_EQ(parts.size(), 1u);
  const fs::path lockFile = home_.Path() / "NBRDLE.lock";
  const std::string first = std::to_string(controller_->EngineProcessID());
  ASSERT_EQ(ReadFile(lockFile), first);

  enum class Fate { CopyRenamedOver, Removed };
  const struct {
    const char* name;
    Fate fate;
  } table[] = {{"a copy renamed over it", Fate::CopyRenamedOver}, {"removed for a moment", Fate::Removed}};
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    if (c.fate == Fate::CopyRenamedOver) {
      const fs::path copy = home_.Path() / ".NBRDLE.lock.sync";
      WriteFile(copy, first);
      ASSERT_EQ(::chmod(copy.c_str(), 0600), 0);
      fs::rename(copy, lockFile);
    }
    if (c.fate == Fate::Removed) fs::remove(lockFile);
    NBRDownload::PollEventPump pump;
    DownloadController second(DownloadController::Host{&pump, nullptr, nullptr});
    second.SetEngineProgram(EngineProgram());
    const std::string refused = RefusalOf(second, config_);
    EXPECT_NE(refused.find("Unable to start Download Engine: another download engine (process " + first +
                           ") already serves " + home_.Path().string()),
              std::string::npos)
        << refused;
    EXPECT_TRUE(second.AnotherEngineServes(home_.Path()));
    EXPECT_TRUE(fs::exists(parts[0])) << "the first engine's part file was cleared";
    if (c.fate == Fate::Removed) WriteFile(lockFile, first);
  }
  // The first engine's download goes on into the same part file.
  const std::int32_t before = received_;
  ASSERT_TRUE(pump_.RunUntil([&] { return received_ > before; }, std::chrono::seconds(60)));
  EXPECT_TRUE(fs::exists(parts[0]));
}

// An engine program that ends as soon as it starts fails its start at once, saying how it
// ended, not after the whole start window; a download that needed it ends the same way and
// leaves the controller ready.
TEST_F(ControllerEngineTest, AnEngineProgramThatEndsAtOnceFailsItsStartSayingHow) {
  TempFolder programs;
  NBRDownload::PollEventPump pump;
  DownloadController ending(DownloadController::Host{&pump, nullptr, nullptr});
  ending.SetEngineProgram(ProgramThatEndsAtOnce(programs.Path(), 3));
  const std::string why = "Unable to start Download Engine: NBRDLE ended before it answered (exit status 3).";
  try {
    ending.Initialize(config_);
    ADD_FAILURE() << "the engine started";
  } catch (const Platform::Error& e) {
    EXPECT_EQ(e.Number(), 1001);
    EXPECT_EQ(e.Description(), why);
  }
  try {
    ending.DownloadMap(MapOf("STWarnings", "http://127.0.0.1:9/warnings.xml"));
    ADD_FAILURE() << "the download started";
  } catch (const Platform::Error& e) {
    EXPECT_EQ(e.Number(), 1001);
    EXPECT_EQ(e.Description(), why);
  }
  EXPECT_EQ(ending.Status(), DownloadStatus::Ready);
  EXPECT_FALSE(ending.EngineStarting());
}

// An engine program that cannot be run at all fails its start with error 1001 and the
// reason, however the start comes: at the client's start, a restart, or a download that needs
// an engine; the download leaves the controller ready with nothing started, and the engine
// of another controller on the folder serves on.
TEST_F(ControllerEngineTest, AnEngineProgramThatCannotBeRunFailsItsStartWithTheReason) {
  TempFolder programs;
  for (const auto& c : UnrunnablePrograms(programs.Path())) {
    SCOPED_TRACE(c.name);
    NBRDownload::PollEventPump pump;
    DownloadController unrunnable(DownloadController::Host{&pump, nullptr, nullptr});
    unrunnable.SetEngineProgram(c.program);
    const std::string why = "Unable to start Download Engine: " + c.reason + ".";
    const std::vector<std::pair<const char*, std::function<void()>>> starts = {
        {"Initialize", [&] { unrunnable.Initialize(config_); }},
        {"Start", [&] { unrunnable.Start(config_); }},
        {"DownloadMap", [&] { unrunnable.DownloadMap(MapOf("STWarnings", "http://127.0.0.1:9/warnings.xml")); }},
    };
    for (const auto& [how, start] : starts) {
      SCOPED_TRACE(how);
      try {
        start();
        ADD_FAILURE() << "the engine started";
      } catch (const Platform::Error& e) {
        EXPECT_EQ(e.Number(), 1001);
        EXPECT_EQ(e.Description(), why);
      }
      EXPECT_EQ(unrunnable.Status(), DownloadStatus::Ready);
      EXPECT_FALSE(unrunnable.EngineStarting());
      EXPECT_EQ(unrunnable.EngineProcessID(), 0);
    }
  }
  EXPECT_EQ(controller_->Status(), DownloadStatus::Ready);
  EXPECT_FALSE(controller_->AnotherEngineServes(home_.Path()));
}

// Each controller knows its own engine by the process id it started: the first one's
// engine holds the folder, which is another engine for the second controller.
TEST_F(ControllerEngineTest, EachControllerTellsItsOwnEngineFromAnother) {
  NBRDownload::PollEventPump pump;
  DownloadController second(DownloadController::Host{&pump, nullptr, nullptr});
  second.SetEngineProgram(EngineProgram());
  EXPECT_EQ(ErrorOf([&] { second.Initialize(config_); }), 1001);
  EXPECT_FALSE(controller_->AnotherEngineServes(home_.Path()));
  EXPECT_TRUE(second.AnotherEngineServes(home_.Path()));
}

// The engine's lock file is private to its user: one left readable to others is made
// private. Something else at its name (a named pipe nobody writes to, a folder) keeps the
// engine from starting, and the start says why, at once.
TEST_F(ControllerEngineTest, AnEngineLocksOnlyAPrivateRegularFile) {
  enum class Kind { OpenToAll, NamedPipe, Folder };
  const struct {
    const char* name;
    Kind kind;
    const char* refusal;  // nullptr: the engine starts
  } table[] = {
      {"a file readable to all", Kind::OpenToAll, nullptr},
      {"a named pipe", Kind::NamedPipe, " is a named pipe; the download engine does not use it"},
      {"a folder", Kind::Folder, " is a folder; the download engine does not use it"},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    TempFolder home;
    const std::uint16_t port = FreeUdpPort();
    WriteAppConfig(home.Path(), "127.0.0.1", port);
    auto config = std::make_shared<NBRConfig::ConfigurationManager>();
    config->ConnConfig->UDPServerHost = "127.0.0.1";
    config->ConnConfig->UDPServerPort = port;
    config->AppConfig->AppPath = home.Path().string();
    const fs::path lockFile = home.Path() / "NBRDLE.lock";
    std::optional<FifoGuard> fifo;
    if (c.kind == Kind::OpenToAll) {
      WriteFile(lockFile, "");
      ASSERT_EQ(::chmod(lockFile.c_str(), 0644), 0);
    }
    if (c.kind == Kind::NamedPipe) {
      fifo.emplace(lockFile);
      ASSERT_TRUE(fifo->Made());
    }
    if (c.kind == Kind::Folder) fs::create_directory(lockFile);
    NBRDownload::PollEventPump pump;
    DownloadController controller(DownloadController::Host{&pump, nullptr, nullptr});
    controller.SetEngineProgram(EngineProgram());
    const std::string refused = RefusalOf(controller, config);
    if (!c.refusal) {
      EXPECT_EQ(refused, "");
      EXPECT_EQ(fs::status(lockFile).permissions(), fs::perms::owner_read | fs::perms::owner_write);
      continue;
    }
    EXPECT_NE(refused.find("Unable to start Download Engine: the engine's lock file " + lockFile.string() + c.refusal),
              std::string::npos)
        << refused;
  }
}

TEST_F(ControllerEngineTest, StoppedEngineIsReplacedAndTheWaitSleeps) {
  WriteFile(site_.Path() / "sa.xml", "<sa/>");
  HttpPeer http(site_.Path());
  const std::int32_t stopped = controller_->EngineProcessID();
  ASSERT_EQ(kill(stopped, SIGSTOP), 0);

  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = CpuSeconds();
  Download(MapOf("STSA", http.Url("/sa.xml")));
  const double cpu = CpuSeconds() - cpuStart;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

  EXPECT_EQ(events_.back(), "complete");
  EXPECT_NE(controller_->EngineProcessID(), stopped);
  // The stopped engine was ended and reaped: its process id is free.
  EXPECT_EQ(kill(stopped, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  // More than five seconds of silence went by; waiting them must not have kept a CPU busy.
  EXPECT_GT(wall, 5.0);
  EXPECT_LT(cpu, 0.25 * wall) << "cpu " << cpu << " s over " << wall << " s";
}

// A restart during a download: the download ends at once and says why, the engine that ran
// it is asked to end and is gone within seconds (killed when it does not end by itself), and
// the next download goes to the new engine. The start does not wait for the old engine.
TEST_F(ControllerEngineTest, ARestartEndsTheDownloadAndTheNextGoesToTheNewEngine) {
  WriteFile(site_.Path() / "md.xml", "<md/>");
  HttpPeer http(site_.Path());
  const struct {
    const char* name;
    bool stopped;  // the old engine cannot end by itself
  } cases[] = {{"an engine that ends", false}, {"a stopped engine", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events_.clear();
    received_ = 0;
    controller_->DownloadMap(MapOf("DemoSlow", http.Url("/trickle")));
    ASSERT_TRUE(pump_.RunUntil([this] { return received_ > 0; }, std::chrono::seconds(60)));
    const std::int32_t old = controller_->EngineProcessID();
    if (c.stopped) {
      ASSERT_EQ(kill(old, SIGSTOP), 0);
    }

    controller_->Broadcast("SHUTDOWN");
    controller_->Start(config_);
    EXPECT_EQ(events_.back(), "error 1003");
    EXPECT_EQ(controller_->Status(), DownloadStatus::Ready);
    EXPECT_TRUE(controller_->EngineStarting());
    if (c.stopped) {
      EXPECT_EQ(kill(old, 0), 0) << "the start waited for the old engine";
    }
    const auto gone = [old] { return kill(old, 0) == -1 && errno == ESRCH; };
    EXPECT_TRUE(pump_.RunUntil(gone, std::chrono::seconds(5)));
    ASSERT_TRUE(pump_.RunUntil([this] { return !controller_->EngineStarting(); }, std::chrono::seconds(30)));
    EXPECT_NE(controller_->EngineProcessID(), old);
    Download(MapOf("STMD", http.Url("/md.xml")));
    EXPECT_EQ(events_.back(), "complete");
  }
}

}  // namespace

namespace {

// Real waits with a clock that stands still: the 2 s re-ask can never fire, so an engine
// that is ready proves that the first "STATUS" was heard. Should that ever break, the clock
// jumps past the 15 s limit after a while so the test fails instead of hanging.
class StillClockPump final : public NBRDownload::EventPump {
 public:
  explicit StillClockPump(Platform::FixedClock& clock) : clock_(clock) {}
  void WaitFor(int fd, std::chrono::milliseconds timeout) override {
    inner_.WaitFor(fd, timeout);
    if (++waits_ == 120) clock_.Advance(std::chrono::seconds(60));
  }
  void Watch(int fd, std::function<void()> onReadable) override { inner_.Watch(fd, std::move(onReadable)); }
  void Tick(int fd, std::chrono::milliseconds interval, std::function<void()> onTick) override {
    inner_.Tick(fd, interval, std::move(onTick));
  }
  void Unwatch(int fd) override { inner_.Unwatch(fd); }

 private:
  Platform::FixedClock& clock_;
  NBRDownload::PollEventPump inner_;
  int waits_ = 0;
};

TEST(ControllerStartTest, TheRealEngineAnswersTheFirstStatus) {
  TempFolder home;
  const std::uint16_t port = FreeUdpPort();
  WriteAppConfig(home.Path(), "127.0.0.1", port);
  auto config = std::make_shared<NBRConfig::ConfigurationManager>();
  config->ConnConfig->UDPServerHost = "127.0.0.1";
  config->ConnConfig->UDPServerPort = port;
  config->AppConfig->AppPath = home.Path().string();
  Platform::FixedClock clock(Platform::MakeDate(2026, 12, 14, 12, 0, 0));
  StillClockPump pump(clock);
  DownloadController controller(DownloadController::Host{&pump, &clock, nullptr});
  controller.SetEngineProgram(EngineProgram());
  std::vector<std::string> messages;
  controller.OnMessageReceived.Connect([&](const std::string& m) { messages.push_back(m); });
  controller.Initialize(config);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Ready", 0), 0u) << messages[0];
  EXPECT_EQ(controller.Status(), DownloadStatus::Ready);
}

// Stands between the controller and the real engine on loopback and passes every datagram
// on, except the replies it is told to lose, as a full receive buffer would.
class LossyRelay {
 public:
  LossyRelay(NBRDownload::PollEventPump& pump, std::uint16_t enginePort)
      : pump_(pump), engine_(NBRDownload::UdpEndpoint::Resolve("127.0.0.1", enginePort)) {
    pump_.Watch(front_.Descriptor(), [this] {
      while (auto d = front_.Receive()) {
        client_ = d->Sender;
        commands_.push_back(TextOf(d->Text));
        back_.SendTo(engine_, d->Text);
      }
    });
    pump_.Watch(back_.Descriptor(), [this] {
      while (auto d = back_.Receive()) {
        if (lose_ && lose_(TextOf(d->Text))) {
          lose_ = nullptr;
          ++lost_;
          continue;
        }
        front_.SendTo(client_, d->Text);
      }
    });
  }
  ~LossyRelay() {
    pump_.Unwatch(front_.Descriptor());
    pump_.Unwatch(back_.Descriptor());
  }

  // The port the controller takes for the engine's.
  std::uint16_t Port() const { return front_.LocalEndpoint().Port(); }
  // Loses the next reply whose text `which` picks.
  void LoseNext(std::function<bool(const std::string&)> which) { lose_ = std::move(which); }
  int Lost() const { return lost_; }
  int Count(const std::string& command) const {
    return static_cast<int>(std::count(commands_.begin(), commands_.end(), command));
  }

 private:
  static std::string TextOf(const std::string& datagram) { return datagram.substr(datagram.find('\n') + 1); }

  NBRDownload::PollEventPump& pump_;
  NBRDownload::UdpEndpoint engine_;
  NBRDownload::UdpPort front_ = NBRDownload::UdpPort::BoundTo(NBRDownload::UdpEndpoint::Resolve("127.0.0.1", 0));
  NBRDownload::UdpPort back_ = NBRDownload::UdpPort::ForPeer(engine_);
  NBRDownload::UdpEndpoint client_;
  std::function<bool(const std::string&)> lose_;
  int lost_ = 0;
  std::vector<std::string> commands_;
};

// Real waits over a relay to the real engine, on a clock the test moves: each wait of the
// controller's own is one clock second while `stepWhile` holds.
class LossyEngineTest : public ::testing::Test {
 protected:
  class SteppingPump final : public NBRDownload::EventPump {
   public:
    SteppingPump(NBRDownload::PollEventPump& inner, Platform::FixedClock& clock) : inner_(inner), clock_(clock) {}
    void WaitFor(int fd, std::chrono::milliseconds timeout) override {
      inner_.WaitFor(fd, timeout);
      if (stepWhile && stepWhile()) clock_.Advance(std::chrono::seconds(1));
    }
    void Watch(int fd, std::function<void()> onReadable) override { inner_.Watch(fd, std::move(onReadable)); }
    void Tick(int fd, std::chrono::milliseconds interval, std::function<void()> onTick) override {
      inner_.Tick(fd, interval, std::move(onTick));
    }
    void Unwatch(int fd) override { inner_.Unwatch(fd); }
    std::function<bool()> stepWhile;

   private:
    NBRDownload::PollEventPump& inner_;
    Platform::FixedClock& clock_;
  };

  LossyEngineTest() {
    WriteAppConfig(home_.Path(), "127.0.0.1", enginePort_);
    config_->ConnConfig->UDPServerHost = "127.0.0.1";
    config_->ConnConfig->UDPServerPort = relay_.Port();
    config_->AppConfig->AppPath = home_.Path().string();
    controller_.SetEngineProgram(EngineProgram());
    controller_.OnDownloadComplete.Connect([this](Platform::Date) { finals_.push_back("complete"); });
    controller_.OnDownloadError.Connect(
        [this](std::int16_t code, const std::string&) { finals_.push_back(std::to_string(code)); });
  }

  bool RunUntilReady(std::chrono::seconds limit) {
    return pump_.RunUntil([this] { return controller_.Status() == DownloadStatus::Ready; }, limit);
  }

  TempFolder home_;
  const std::uint16_t enginePort_ = FreeUdpPort();
  NBRDownload::PollEventPump pump_;
  LossyRelay relay_{pump_, enginePort_};
  Platform::FixedClock clock_{Platform::MakeDate(2026, 12, 14, 12, 0, 0)};
  SteppingPump stepping_{pump_, clock_};
  std::shared_ptr<NBRConfig::ConfigurationManager> config_ = std::make_shared<NBRConfig::ConfigurationManager>();
  DownloadController controller_{DownloadController::Host{&stepping_, &clock_, nullptr}};
  std::vector<std::string> finals_;
};

// The first "Ready" of a freshly started engine is lost: the 2 s re-ask still rescues it.
TEST_F(LossyEngineTest, TheReAskRescuesALostFirstReplyOfTheRealEngine) {
  relay_.LoseNext([](const std::string& text) { return text == "Ready"; });
  // The clock runs from the first "STATUS" (sent once the engine has said that it listens)
  // to the second, so that however slow the machine, exactly one re-ask goes out.
  stepping_.stepWhile = [this] { return relay_.Count("STATUS") == 1; };
  controller_.Initialize(config_);
  EXPECT_EQ(relay_.Lost(), 1);
  EXPECT_EQ(relay_.Count("STATUS"), 2);
  EXPECT_EQ(controller_.Status(), DownloadStatus::Ready);
}

// The final reply of a download is lost. After more than 10 quiet clock seconds the
// controller asks again, the engine repeats its final reply, and the download completes;
// the next one runs as usual.
TEST_F(LossyEngineTest, TheRealEngineRepeatsALostFinalReplyWhenAskedAgain) {
  TempFolder site;
  const std::string content(300 * 1024, 'c');
  WriteFile(site.Path() / "cells.xml", content);
  HttpPeer http(site.Path());
  controller_.Initialize(config_);
  ASSERT_EQ(relay_.Count("STATUS"), 1);

  relay_.LoseNext([](const std::string& text) { return text.rfind("COMPLETE", 0) == 0; });
  NBRMap::Map m;
  m.ID = "STSA";
  m.URL = http.Url("/cells.xml");
  controller_.DownloadMap(m);
  ASSERT_TRUE(pump_.RunUntil([&] { return relay_.Lost() == 1; }, std::chrono::seconds(60)));
  // The progress passed on before the loss waits in the controller's socket already: it is
  // taken now, before the clock moves, so the quiet counts from it.
  controller_.ReadPending();
  // Quiet, but not yet for long enough: nothing is asked.
  clock_.Advance(std::chrono::seconds(10));
  pump_.RunUntil([] { return false; }, std::chrono::milliseconds(1500));
  EXPECT_EQ(relay_.Count("REBROADCAST"), 0);
  EXPECT_EQ(controller_.Status(), DownloadStatus::Busy);
  clock_.Advance(std::chrono::seconds(1));
  ASSERT_TRUE(RunUntilReady(std::chrono::seconds(30)));
  EXPECT_EQ(relay_.Count("REBROADCAST"), 1);
  EXPECT_EQ(finals_, (std::vector<std::string>{"complete"}));
  EXPECT_EQ(ReadFile(home_.Path() / "Temp" / "STSA"), content);

  finals_.clear();
  m.ID = "STOBS";
  controller_.DownloadMap(m);
  ASSERT_TRUE(RunUntilReady(std::chrono::seconds(60)));
  EXPECT_EQ(finals_, (std::vector<std::string>{"complete"}));
  EXPECT_EQ(relay_.Count("REBROADCAST"), 1);
}

// Under a flood a datagram is lost now and then at a full receive buffer. Here the answer to
// the ask before a download is lost: the controller asks again a clock second later, and the
// engine that serves the download is the one that served before.
TEST_F(LossyEngineTest, ALostAnswerBeforeADownloadCostsAnAskNotTheEngine) {
  TempFolder site;
  WriteFile(site.Path() / "md.xml", "<md/>");
  HttpPeer http(site.Path());
  controller_.Initialize(config_);
  const std::int32_t engine = controller_.EngineProcessID();
  ASSERT_EQ(relay_.Count("STATUS"), 1);

  relay_.LoseNext([](const std::string& text) { return text == "Ready"; });
  // The clock runs from the loss until the next "STATUS" goes, so that however slow the
  // machine, only the silence after the loss counts.
  stepping_.stepWhile = [this] { return relay_.Lost() == 1 && relay_.Count("STATUS") == 2; };
  NBRMap::Map m;
  m.ID = "STMD";
  m.URL = http.Url("/md.xml");
  controller_.DownloadMap(m);
  ASSERT_TRUE(RunUntilReady(std::chrono::seconds(60)));
  EXPECT_EQ(controller_.EngineProcessID(), engine) << "the engine was replaced";
  EXPECT_EQ(kill(engine, 0), 0);
  EXPECT_EQ(relay_.Count("STATUS"), 3);
  EXPECT_EQ(finals_, (std::vector<std::string>{"complete"}));
  EXPECT_EQ(ReadFile(home_.Path() / "Temp" / "STMD"), "<md/>");
}

// Another local program (another user's engine, say) binds the engine's port first: the
// real engine binds a free port instead and names it in its start-up report, so downloads
// go on, and the squatter hears nothing at all, whatever it would answer.
TEST(ControllerSquatterTest, AProgramHoldingTheEnginePortGetsNothingAndTheEngineServesOnAnother) {
  TempFolder home;
  TempFolder site;
  WriteFile(site.Path() / "md.xml", "<md/>");
  HttpPeer http(site.Path());
  auto squatter = NBRDownload::UdpPort::BoundTo(NBRDownload::UdpEndpoint::Resolve("127.0.0.1", 0));
  const std::uint16_t port = squatter.LocalEndpoint().Port();
  WriteAppConfig(home.Path(), "127.0.0.1", port);
  auto config = std::make_shared<NBRConfig::ConfigurationManager>();
  config->ConnConfig->UDPServerHost = "127.0.0.1";
  config->ConnConfig->UDPServerPort = port;
  config->AppConfig->AppPath = home.Path().string();

  NBRDownload::PollEventPump pump;
  std::vector<std::string> heard;
  pump.Watch(squatter.Descriptor(), [&] {
    while (auto d = squatter.Receive()) {
      heard.push_back(d->Text);
      squatter.SendTo(d->Sender, "Ready");
    }
  });
  DownloadController controller(DownloadController::Host{&pump, nullptr, nullptr});
  controller.SetEngineProgram(EngineProgram());
  std::vector<std::string> finals;
  controller.OnDownloadComplete.Connect([&](Platform::Date) { finals.push_back("complete"); });
  controller.OnDownloadError.Connect([&](std::int16_t code, const std::string&) { finals.push_back("error " + std::to_string(code)); });

  controller.Initialize(config);
  NBRMap::Map m;
  m.ID = "STMD";
  m.URL = http.Url("/md.xml");
  m.Username = "joe";
  m.Password = "topsecret";
  controller.DownloadMap(m);
  ASSERT_TRUE(pump.RunUntil([&] { return controller.Status() == DownloadStatus::Ready; }, std::chrono::seconds(60)));
  EXPECT_EQ(finals, (std::vector<std::string>{"complete"}));
  EXPECT_EQ(ReadFile(home.Path() / "Temp" / "STMD"), "<md/>");
  // A moment for anything sent astray to arrive.
  pump.RunUntil([] { return false; }, std::chrono::milliseconds(200));
  pump.Unwatch(squatter.Descriptor());
  EXPECT_TRUE(heard.empty()) << heard.size() << " datagrams reached the squatter";
}

}  // namespace
