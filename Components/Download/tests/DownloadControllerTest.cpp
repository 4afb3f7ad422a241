// The controller against a fake engine on loopback, with a clock the test moves.
#include "DownloadController.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Envelope.h"
#include "Error.h"
#include "Protocol.h"
#include "RegionFilter.h"
#include "UdpPort.h"
#include "Utils.h"

using namespace NBRDownload;
using Platform::MakeDate;

namespace {

// Stands in for the engine program: "started" through the launcher seam, it learns the
// secret and listens on a loopback port of its own.
class FakeEngine final : public EngineLauncher {
 public:
  FakeEngine() : udp_(UdpPort::BoundTo(UdpEndpoint::Resolve("127.0.0.1", 0))) {}
  ~FakeEngine() override {
    for (const int fd : reports_)
      if (fd >= 0) close(fd);
    for (const auto& [pid, end] : ends_)
      for (const int fd : end)
        if (fd >= 0) close(fd);
  }

  // From now on the engine reports over its input, as the real one does.
  void Reporting() { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, reports_), 0); }
  void Say(const std::string& line) { ASSERT_EQ(send(reports_[1], (line + "\n").data(), line.size() + 1, 0), static_cast<ssize_t>(line.size() + 1)); }
  std::string Report(std::int32_t) override {
    std::string report;
    char buffer[256];
    for (ssize_t got = 0; reports_[0] >= 0 && (got = recv(reports_[0], buffer, sizeof(buffer), MSG_DONTWAIT)) > 0;)
      report.append(buffer, static_cast<size_t>(got));
    while (!report.empty() && report.back() == '\n') report.pop_back();
    return report;
  }
  int ReportDescriptor(std::int32_t) override { return reports_[0]; }

  std::uint16_t Port() const { return udp_.LocalEndpoint().Port(); }

  std::int32_t Start(const std::filesystem::path& program, const std::filesystem::path& folder,
                     const std::string& secret) override {
    if (failStart_) failStart_();
    program_ = program;
    folder_ = folder;
    secret_ = secret;
    return ++lastPid_;
  }
  void Kill(std::int32_t processId) override { kills_.push_back(processId); }
  // From now on each engine's end can be told: a descriptor per engine, which the test makes
  // readable when the engine "ends".
  void TellingItsEnd() { endsTold_ = true; }
  int EndDescriptor(std::int32_t processId) override {
    if (!endsTold_) return -1;
    auto& end = ends_.try_emplace(processId, std::array<int, 2>{-1, -1}).first->second;
    if (end[0] < 0 && pipe2(end.data(), O_CLOEXEC) != 0) return -1;
    return end[0];
  }
  void End(std::int32_t processId) { ASSERT_EQ(write(ends_.at(processId)[1], "x", 1), 1); }
  std::string ReapEnded(std::int32_t processId) override {
    reaped_.push_back(processId);
    return "signal 9 (SIGKILL)";
  }

  // Takes in what the controller sent.
  void Drain() {
    while (auto d = udp_.Receive()) {
      auto opened = Envelope::Open(secret_, d->Text);
      if (!opened) continue;
      client_ = d->Sender;
      received_.push_back(*opened);
    }
  }
  // Answers the last command received, with its tag unless another is given.
  void Reply(const std::string& text, std::optional<std::uint32_t> tag = std::nullopt) {
    udp_.SendTo(client_, Envelope::Seal(secret_, tag.value_or(received_.back().Tag), text, Envelope::Direction::Reply));
  }
  void ReplyUnsealed(const std::string& datagram) { udp_.SendTo(client_, datagram); }

  int Count(std::string_view verb) const {
    int n = 0;
    for (const auto& r : received_)
      if (Protocol::SplitFields(r.Text)[0] == verb) ++n;
    return n;
  }
  const Envelope::Opened* Last(std::string_view verb) const {
    for (auto it = received_.rbegin(); it != received_.rend(); ++it)
      if (Protocol::SplitFields(it->Text)[0] == verb) return &*it;
    return nullptr;
  }

  std::filesystem::path program_, folder_;
  std::string secret_;
  // Raises as a launcher that cannot start the program would, when set.
  std::function<void()> failStart_;
  std::int32_t lastPid_ = 4000;
  std::vector<std::int32_t> kills_;
  std::vector<std::int32_t> reaped_;
  std::vector<Envelope::Opened> received_;
  UdpEndpoint client_;

 private:
  UdpPort udp_;
  int reports_[2] = {-1, -1};
  bool endsTold_ = false;
  std::map<std::int32_t, std::array<int, 2>> ends_;
};

// Each wait is one clock second; the test decides what happens in it.
class FakePump final : public EventPump {
 public:
  explicit FakePump(Platform::FixedClock& clock) : clock_(clock) {}
  void WaitFor(int fd, std::chrono::milliseconds) override {
    ++waits_;
    clock_.Advance(std::chrono::seconds(1));
    if (onWait_) onWait_();
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, answered_ ? 2000 : 0);
    answered_ = false;
  }
  // The test calls the watches itself, as the host's loop would.
  void Watch(int fd, std::function<void()> onReadable) override { watched_[fd] = std::move(onReadable); }
  // The test runs the ticks itself, when it has moved the clock.
  void Tick(int, std::chrono::milliseconds, std::function<void()> onTick) override { tick_ = std::move(onTick); }
  void Unwatch(int fd) override { watched_.erase(fd); }
  // Calls the watch of `fd`, if any, once it is readable; whether there was one.
  bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    const auto it = watched_.find(fd);
    if (it == watched_.end() || poll(&p, 1, 0) != 1) return false;
    const auto onReadable = it->second;
    onReadable();
    return true;
  }
  void Answered() { answered_ = true; }

  std::function<void()> onWait_;
  std::function<void()> tick_;
  std::map<int, std::function<void()>> watched_;
  int waits_ = 0;

 private:
  Platform::FixedClock& clock_;
  bool answered_ = false;
};

class DownloadControllerTest : public ::testing::Test {
 protected:
  DownloadControllerTest() {
    config_->ConnConfig->UDPServerHost = "127.0.0.1";
    config_->ConnConfig->UDPServerPort = engine_.Port();
    config_->AppConfig->AppPath = "/nimbrel/home";
    controller_ = std::make_unique<DownloadController>(DownloadController::Host{&pump_, &clock_, &engine_});
  }

  // The engine answers "STATUS" once `seconds` clock seconds have passed since now.
  void AnswerStatusAfter(int seconds) {
    const Platform::Date from = clock_.UtcNow();
    pump_.onWait_ = [this, from, seconds] {
      engine_.Drain();
      if (Platform::BoundariesCrossed(Platform::DateUnit::Second, from, clock_.UtcNow()) >= seconds &&
          engine_.Last("STATUS")) {
        engine_.Reply("Ready", engine_.Last("STATUS")->Tag);
        pump_.Answered();
        pump_.onWait_ = [this] { engine_.Drain(); };
      }
    };
  }

  void Initialize(int answerAfter = 0) {
    AnswerStatusAfter(answerAfter);
    controller_->Initialize(config_);
  }

  // Delivers what the fake engine sent to the controller (loopback datagrams arrive at
  // once; a few rounds make sure of it).
  void Deliver() {
    engine_.Drain();
    for (int i = 0; i < 20; ++i) {
      controller_->ReadPending();
      poll(nullptr, 0, 1);
    }
  }

  std::shared_ptr<NBRMap::Map> MapOf(const std::string& id, const std::string& url) {
    auto m = std::make_shared<NBRMap::Map>();
    m->ID = id;
    m->URL = url;
    m->LastUpdated = MakeDate(2026, 12, 14, 19, 5, 9);
    return m;
  }

  Platform::FixedClock clock_{MakeDate(2026, 12, 14, 12, 0, 0)};
  FakePump pump_{clock_};
  FakeEngine engine_;
  std::shared_ptr<NBRConfig::ConfigurationManager> config_ = std::make_shared<NBRConfig::ConfigurationManager>();
  std::unique_ptr<DownloadController> controller_;
};

TEST_F(DownloadControllerTest, StartAnsweredAtOnceSendsOneStatus) {
  controller_->SetEngineProgram("/opt/nimbrel/bin/NBRDLE");
  Initialize(0);
  EXPECT_EQ(engine_.Count("STATUS"), 1);
  EXPECT_EQ(controller_->EngineProcessID(), 4001);
  EXPECT_EQ(controller_->Status(), DownloadStatus::Ready);
  EXPECT_EQ(engine_.program_, "/opt/nimbrel/bin/NBRDLE");
  EXPECT_EQ(engine_.folder_, "/nimbrel/home");
  EXPECT_TRUE(Envelope::IsValidSecret(engine_.secret_));
  EXPECT_EQ(controller_->Version(), "2.6.5");
}

TEST_F(DownloadControllerTest, StartAnsweredAfterFourSecondsSendsTwoStatus) {
  Initialize(4);
  EXPECT_EQ(engine_.Count("STATUS"), 2);
  EXPECT_EQ(pump_.waits_, 4);
}

TEST_F(DownloadControllerTest, StartWithoutAnswerFailsWith1001After16Seconds) {
  pump_.onWait_ = [this] { engine_.Drain(); };
  const Platform::Date start = clock_.UtcNow();
  try {
    controller_->Initialize(config_);
    FAIL() << "no error";
  } catch (const Platform::Error& e) {
    EXPECT_EQ(e.Number(), 1001);
    EXPECT_EQ(e.Source(), "NBRDownload.DownloadController.StartDLE");
    EXPECT_EQ(e.Description(), "Unable to start Download Engine.");
  }
  engine_.Drain();
  EXPECT_EQ(Platform::BoundariesCrossed(Platform::DateUnit::Second, start, clock_.UtcNow()), 16);
  EXPECT_EQ(engine_.Count("STATUS"), 6);  // at 0, 3, 6, 9, 12 and 15 seconds
  EXPECT_EQ(controller_->EngineProcessID(), 4001);

  // The next start ends the engine that did not answer.
  AnswerStatusAfter(0);
  controller_->Initialize(config_);
  EXPECT_EQ(engine_.kills_, (std::vector<std::int32_t>{4001}));
  EXPECT_EQ(controller_->EngineProcessID(), 4002);
}

// An engine that reports its bound port is asked once it can hear: the first "STATUS" is
// answered and none is sent again. What came before the report would have been lost.
TEST_F(DownloadControllerTest, ReportingEngineIsAskedOnceItsPortIsBound) {
  engine_.Reporting();
  const Platform::Date from = clock_.UtcNow();
  int statusBeforeBound = 0;
  pump_.onWait_ = [&] {
    engine_.Drain();
    statusBeforeBound += engine_.Count("STATUS");
    if (Platform::BoundariesCrossed(Platform::DateUnit::Second, from, clock_.UtcNow()) >= 1) {
      engine_.Say("listening");
      AnswerStatusAfter(0);
    }
  };
  controller_->Initialize(config_);
  EXPECT_EQ(statusBeforeBound, 0);
  EXPECT_EQ(engine_.Count("STATUS"), 1);
  EXPECT_EQ(controller_->Status(), DownloadStatus::Ready);
  // Waits of one clock second each: the report, then the reply; no 2 s re-ask went by.
  EXPECT_EQ(pump_.waits_, 2);
}

// The 2 s re-ask still rescues a first reply that went missing, and an engine that reports
// nothing at all is asked after 2 s as well.
TEST_F(DownloadControllerTest, ReAskRescuesALostFirstReplyOrASilentReportingEngine) {
  for (const bool saysListening : {true, false}) {
    SCOPED_TRACE(saysListening);
    FakeEngine engine;
    engine.Reporting();
    config_->ConnConfig->UDPServerPort = engine.Port();
    DownloadController controller(DownloadController::Host{&pump_, &clock_, &engine});
    if (saysListening) engine.Say("listening");
    pump_.waits_ = 0;
    pump_.onWait_ = [&] {
      engine.Drain();
      // The first reply is lost: only the second "STATUS" is answered.
      if (engine.Count("STATUS") == 2) {
        engine.Reply("Ready", engine.Last("STATUS")->Tag);
        pump_.Answered();
        pump_.onWait_ = [&] { engine.Drain(); };
      }
    };
    controller.Initialize(config_);
    EXPECT_EQ(engine.Count("STATUS"), 2);
    EXPECT_EQ(controller.Status(), DownloadStatus::Ready);
    EXPECT_EQ(pump_.waits_, saysListening ? 4 : 7);  // asked at 0 (or 3) s, re-asked 3 s later
  }
}

TEST_F(DownloadControllerTest, AnEngineThatCannotBindSaysWhy) {
  engine_.Reporting();
  engine_.Say("port in use");
  try {
    controller_->Initialize(config_);
    FAIL() << "no error";
  } catch (const Platform::Error& e) {
    EXPECT_EQ(e.Number(), 1001);
    EXPECT_NE(e.Description().find("Unable to start Download Engine: port in use (UDP 127.0.0.1:"), std::string::npos)
        << e.Description();
  }
  engine_.Drain();
  EXPECT_EQ(engine_.Count("STATUS"), 0);
}

// The configured port is held by another program: the engine binds another and names it
// when it reports that it listens. Every command goes there; the holder hears nothing.
TEST_F(DownloadControllerTest, AnEngineListeningOnAnotherPortIsAddressedThere) {
  auto holder = UdpPort::BoundTo(UdpEndpoint::Resolve("127.0.0.1", 0));
  config_->ConnConfig->UDPServerPort = holder.LocalEndpoint().Port();
  engine_.Reporting();
  engine_.Say(ListeningReport(engine_.Port()));
  AnswerStatusAfter(0);
  controller_->Initialize(config_);
  EXPECT_EQ(engine_.Count("STATUS"), 1);
  AnswerStatusAfter(0);
  controller_->DownloadMap(*MapOf("STMD", "http://example.test/md.xml"));
  engine_.Drain();
  EXPECT_NE(engine_.Last("GET"), nullptr);
  EXPECT_FALSE(holder.Receive().has_value());
}

// Started without waiting: the caller goes on at once, the host's loop (here the test's
// ticks) carries the start on, and the first answer says that the engine is ready.
TEST_F(DownloadControllerTest, StartReturnsAtOnceAndTheFirstAnswerSaysReady) {
  engine_.Reporting();
  int ready = 0;
  controller_->OnEngineReady.Connect([&] { ++ready; });
  controller_->Start(config_);
  EXPECT_EQ(pump_.waits_, 0);
  EXPECT_TRUE(controller_->EngineStarting());
  ASSERT_TRUE(pump_.tick_);
  pump_.tick_();
  engine_.Drain();
  EXPECT_EQ(engine_.Count("STATUS"), 0);  // not yet listening: nothing is sent

  engine_.Say(ListeningReport(engine_.Port()));
  pump_.tick_();
  engine_.Drain();
  ASSERT_EQ(engine_.Count("STATUS"), 1);
  EXPECT_EQ(ready, 0);
  engine_.Reply("Ready");
  Deliver();
  EXPECT_EQ(ready, 1);
  EXPECT_FALSE(controller_->EngineStarting());
  EXPECT_EQ(controller_->Status(), DownloadStatus::Ready);
  EXPECT_EQ(pump_.waits_, 0);
}

// A download asked for while the engine starts waits for the engine's answer: no "GET"
// goes out before it.
TEST_F(DownloadControllerTest, ADownloadDuringTheStartWaitsForTheEngineAnswer) {
  engine_.Reporting();
  controller_->Start(config_);
  bool answered = false;
  std::size_t receivedWhenAnswered = 0;
  const Platform::Date from = clock_.UtcNow();
  pump_.onWait_ = [&] {
    engine_.Drain();
    EXPECT_EQ(engine_.Count("GET"), 0);
    const auto seconds = Platform::BoundariesCrossed(Platform::DateUnit::Second, from, clock_.UtcNow());
    if (seconds == 1) engine_.Say(ListeningReport(engine_.Port()));
    if (!answered && engine_.Last("STATUS")) {
      engine_.Reply("Ready", engine_.Last("STATUS")->Tag);
      receivedWhenAnswered = engine_.received_.size();
      answered = true;
      pump_.Answered();
    }
  };
  controller_->DownloadMap(*MapOf("STMD", "http://example.test/md.xml"));
  engine_.Drain();
  ASSERT_TRUE(answered);
  ASSERT_EQ(engine_.received_.size(), receivedWhenAnswered + 1);
  EXPECT_EQ(Protocol::SplitFields(engine_.received_.back().Text)[0], "GET");
  EXPECT_FALSE(controller_->EngineStarting());
}

// A start that fails with nobody waiting is told through the event: the engine's own
// reason, or its silence past the start window.
TEST_F(DownloadControllerTest, AStartWithNobodyWaitingReportsItsFailure) {
  std::vector<std::string> failures;
  controller_->OnEngineFailed.Connect(
      [&](std::int32_t number, const std::string& d) { failures.push_back(std::to_string(number) + " " + d); });
  engine_.Reporting();
  controller_->Start(config_);
  engine_.Say("port in use");
  pump_.tick_();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].rfind("1001 Unable to start Download Engine: port in use (UDP 127.0.0.1:", 0), 0u) << failures[0];
  EXPECT_FALSE(controller_->EngineStarting());

  // A silent engine (one that never reports) is asked at 0, 3, 6, 9, 12 and 15 s, then given up.
  FakeEngine silent;
  config_->ConnConfig->UDPServerPort = silent.Port();
  DownloadController controller(DownloadController::Host{&pump_, &clock_, &silent});
  failures.clear();
  controller.OnEngineFailed.Connect(
      [&](std::int32_t number, const std::string& d) { failures.push_back(std::to_string(number) + " " + d); });
  controller.Start(config_);
  for (int second = 1; second <= 16; ++second) {
    clock_.Advance(std::chrono::seconds(1));
    pump_.tick_();
  }
  silent.Drain();
  EXPECT_EQ(silent.Count("STATUS"), 6);
  EXPECT_EQ(failures, (std::vector<std::string>{"1001 Unable to start Download Engine."}));
  EXPECT_FALSE(controller.EngineStarting());
}

// A download whose engine cannot be started (here each new engine is refused: another serves
// the folder) ends at once with the start's error, told to the caller only: the controller is
// ready again with nothing sent, and the next download starts an engine at once instead of
// first asking the one that never answered.
TEST_F(DownloadControllerTest, ADownloadWhoseEngineCannotStartEndsAtOnceAndLeavesTheControllerReady) {
  const std::string refusal = "another download engine (process 77) already serves /nimbrel/home";
  std::vector<std::string> told;
  controller_->OnEngineFailed.Connect([&](std::int32_t number, const std::string&) { told.push_back(std::to_string(number)); });
  controller_->OnDownloadError.Connect([&](std::int16_t code, const std::string&) { told.push_back(std::to_string(code)); });
  engine_.Reporting();
  engine_.Say(refusal);
  controller_->Start(config_);
  pump_.tick_();
  ASSERT_EQ(told, std::vector<std::string>{"1001"});
  told.clear();
  for (const char* id : {"STWarnings", "STWatches"}) {
    SCOPED_TRACE(id);
    const std::int32_t before = engine_.lastPid_;
    engine_.Say(refusal);
    try {
      controller_->DownloadMap(*MapOf(id, "http://example.test/feed.xml"));
      ADD_FAILURE() << "no error";
    } catch (const Platform::Error& e) {
      EXPECT_EQ(e.Number(), 1001);
      EXPECT_NE(e.Description().find(refusal), std::string::npos) << e.Description();
    }
    EXPECT_EQ(controller_->Status(), DownloadStatus::Ready);
    EXPECT_FALSE(controller_->EngineStarting());
    EXPECT_EQ(engine_.lastPid_, before + 1);  // one new engine for each try
  }
  EXPECT_EQ(pump_.waits_, 0) << "an engine that never answered was asked";
  EXPECT_TRUE(told.empty()) << ::testing::PrintToString(told);
  // The host's ticks ask nothing of an engine that is not there.
  const std::size_t sent = engine_.received_.size();
  clock_.Advance(std::chrono::seconds(60));
  pump_.tick_();
  engine_.Drain();
  EXPECT_EQ(engine_.received_.size(), sent);
}

// However the launcher fails to start the program (an error of its own, or of the library it
// uses), the start fails with error 1001 and the launcher's reason: through OnEngineFailed for
// the engine that replaces one that ended during a download, and to the caller of a start or a
// download. Nothing is left starting and the controller is ready.
TEST_F(DownloadControllerTest, ALaunchThatFailsIsAStartThatFailedWithItsReason) {
  const struct {
    const char* name;
    std::function<void()> raise;
    std::string why;
  } failures[] = {
      {"an error of the launcher",
       [] { Platform::Raise(Platform::InvalidArgument, "launcher", "cannot run /nimbrel/NBRDLE: Permission denied"); },
       "cannot run /nimbrel/NBRDLE: Permission denied"},
      {"an exception of the library", [] { throw std::runtime_error("no descriptors left"); }, "no descriptors left"},
  };
  engine_.TellingItsEnd();
  Initialize();
  std::vector<std::string> told;
  controller_->OnEngineFailed.Connect(
      [&](std::int32_t number, const std::string& d) { told.push_back(std::to_string(number) + " " + d); });
  AnswerStatusAfter(0);
  controller_->DownloadMap(*MapOf("STWarnings", "http://example.test/warnings.xml"));
  engine_.Drain();
  ASSERT_EQ(engine_.Count("GET"), 1);
  engine_.failStart_ = failures[0].raise;
  const int end = engine_.EndDescriptor(4001);
  engine_.End(4001);
  ASSERT_TRUE(pump_.Readable(end));
  EXPECT_EQ(told, std::vector<std::string>{"1001 Unable to start Download Engine: " + failures[0].why + "."});
  EXPECT_FALSE(controller_->EngineStarting());
  EXPECT_EQ(controller_->Status(), DownloadStatus::Ready);

  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    engine_.failStart_ = f.raise;
    const std::vector<std::pair<const char*, std::function<void()>>> starts = {
        {"Initialize", [&] { controller_->Initialize(config_); }},
        {"Start", [&] { controller_->Start(config_); }},
        {"DownloadMap", [&] { controller_->DownloadMap(*MapOf("STWatches", "http://example.test/watches.xml")); }},
    };
    for (const auto& [how, start] : starts) {
      SCOPED_TRACE(how);
      try {
        start();
        ADD_FAILURE() << "no error";
      } catch (const Platform::Error& e) {
        EXPECT_EQ(e.Number(), Protocol::kUnableToStart);
        EXPECT_EQ(e.Description(), "Unable to start Download Engine: " + f.why + ".");
      }
      EXPECT_EQ(controller_->Status(), DownloadStatus::Ready);
      EXPECT_FALSE(controller_->EngineStarting());
      EXPECT_EQ(controller_->EngineProcessID(), 0);
    }
  }
  EXPECT_EQ(told.size(), 1u) << "a failure the caller is told was told again";
}

TEST_F(DownloadControllerTest, AnyDatagramOfTheEngineEndsTheWait) {
  std::vector<std::string> messages;
  controller_->OnMessageReceived.Connect([&](const std::string& m) { messages.push_back(m); });
  for (const std::string text : {"PROGRESS 1 2", "gibberish", ""}) {
    messages.clear();
    pump_.onWait_ = [this, text] {
      engine_.Drain();
      engine_.Reply(text, 999);
      pump_.Answered();
      pump_.onWait_ = nullptr;
    };
    controller_->Initialize(config_);
    EXPECT_EQ(messages, (std::vector<std::string>{text}));
    EXPECT_EQ(controller_->Status(), DownloadStatus::Ready);
  }
}

TEST_F(DownloadControllerTest, DatagramsWithoutTheSecretOrFromElsewhereAreIgnored) {
  auto stranger = UdpPort::ForPeer(UdpEndpoint::Resolve("127.0.0.1", 1));
  std::vector<std::string> messages;
  controller_->OnMessageReceived.Connect([&](const std::string& m) { messages.push_back(m); });
  const Platform::Date from = clock_.UtcNow();
  pump_.onWait_ = [&] {
    engine_.Drain();
    const auto seconds = Platform::BoundariesCrossed(Platform::DateUnit::Second, from, clock_.UtcNow());
    if (seconds < 4) {
      engine_.ReplyUnsealed("Ready");
      engine_.ReplyUnsealed(Envelope::Seal(Envelope::NewSecret(), 1, "Ready", Envelope::Direction::Reply));  // somebody else's secret
      stranger.SendTo(engine_.client_, Envelope::Seal(engine_.secret_, 1, "Ready", Envelope::Direction::Reply));
      pump_.Answered();
    } else {
      engine_.Reply("Ready");
      pump_.Answered();
      pump_.onWait_ = nullptr;
    }
  };
  controller_->Initialize(config_);
  EXPECT_EQ(engine_.Count("STATUS"), 2);
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(DownloadControllerTest, DownloadRaisesEventsAndReturnsToReadyAfterTheFinalHandler) {
  Initialize();
  auto m = MapOf("STWarnings", "http://example.test/warn ings.xml");
  m->Username = "joe";
  m->Password = "pw";
  std::vector<std::string> seen;
  controller_->OnMessageReceived.Connect([&](const std::string& t) { seen.push_back("msg " + t); });
  controller_->OnDownloadProgress.Connect([&](std::int32_t r, std::int32_t t) {
    seen.push_back("progress " + std::to_string(r) + "/" + std::to_string(t) +
                   (controller_->Status() == DownloadStatus::Busy ? " busy" : " ready"));
  });
  controller_->OnDownloadComplete.Connect([&](Platform::Date d) {
    seen.push_back(std::string("complete ") + (d == MakeDate(2026, 12, 14, 20, 0, 0) ? "date" : "?") +
                   (controller_->Status() == DownloadStatus::Busy ? " busy" : " ready"));
  });

  AnswerStatusAfter(0);
  controller_->DownloadMap(*m);
  EXPECT_EQ(controller_->Status(), DownloadStatus::Busy);
  engine_.Drain();
  const Envelope::Opened* get = engine_.Last("GET");
  ASSERT_NE(get, nullptr);
  EXPECT_EQ(get->Text, Protocol::BuildGet({m->URL, "STWarnings", m->LastUpdated, "joe", "pw", ""}));

  seen.clear();
  engine_.Reply("PROGRESS 512 0", get->Tag);
  engine_.Reply("complete " + Utils::URLEncode("12/14/2026 8:00:00 PM"), get->Tag);
  Deliver();
  EXPECT_EQ(seen, (std::vector<std::string>{"msg PROGRESS 512 0", "progress 512/0 busy",
                                            "msg complete 12%2F14%2F2026%208%3A00%3A00%20PM", "complete date busy"}));
  EXPECT_EQ(controller_->Status(), DownloadStatus::Ready);
}

TEST_F(DownloadControllerTest, NotUpdatedErrorAndRepliesThatDoNotRead) {
  Initialize();
  std::vector<std::string> seen;
  controller_->OnNotUpdated.Connect([&] { seen.push_back("not updated"); });
  controller_->OnDownloadError.Connect(
      [&](std::int16_t code, const std::string& d) { seen.push_back("error " + std::to_string(code) + " " + d); });
  struct Case {
    std::string reply;
    std::vector<std::string> events;
    DownloadStatus after;
  };
  const Case cases[] = {
      {"NOT_UPDATED", {"not updated"}, DownloadStatus::Ready},
      {"ERROR 404 HTTP%2F1%2E0%20404%20Not%20Found", {"error 404 HTTP/1.0 404 Not Found"}, DownloadStatus::Ready},
      {"Error 20302 Transfer%20interrupted%2E", {"error 20302 Transfer interrupted."}, DownloadStatus::Ready},
      {"ERROR 99999 too%20big", {}, DownloadStatus::Busy},
      {"COMPLETE not-a-date", {}, DownloadStatus::Busy},
      {"PROGRESS x y", {}, DownloadStatus::Busy},
      {"Ready", {}, DownloadStatus::Busy},
  };
  for (const auto& c : cases) {
    AnswerStatusAfter(0);
    controller_->DownloadMap(*MapOf("m1", "http://example.test/m1.gif"));
    engine_.Drain();
    seen.clear();
    engine_.Reply(c.reply, engine_.Last("GET")->Tag);
    Deliver();
    EXPECT_EQ(seen, c.events) << c.reply;
    EXPECT_EQ(controller_->Status(), c.after) << c.reply;
    controller_->CancelDownload();
  }
}

TEST_F(DownloadControllerTest, SilentEngineIsRestartedBeforeTheGet) {
  Initialize();
  pump_.waits_ = 0;
  const std::string firstSecret = engine_.secret_;
  // The probe goes unanswered; after more than 5 clock seconds a new engine starts.
  pump_.onWait_ = [this, firstSecret] {
    engine_.Drain();
    if (engine_.secret_ != firstSecret && engine_.Last("STATUS")) {
      engine_.Reply("Ready");
      pump_.Answered();
      pump_.onWait_ = nullptr;
    }
  };
  std::vector<std::string> told;
  controller_->OnEngineRestarting.Connect([&](const std::string& why) { told.push_back(why); });
  controller_->DownloadMap(*MapOf("STSPC", "http://example.test/outlook.xml"));
  engine_.Drain();
  EXPECT_EQ(engine_.kills_, (std::vector<std::int32_t>{4001}));
  EXPECT_EQ(controller_->EngineProcessID(), 4002);
  EXPECT_EQ(pump_.waits_, 7);  // 6 seconds of silence, then the new engine's answer
  // Asked every second of the silence, and the replacement told with its reason.
  EXPECT_EQ(engine_.Count("STATUS"), 1 + 6 + 1);
  EXPECT_EQ(told, (std::vector<std::string>{
                      "The Download Engine (process 4001) did not answer for 5 seconds; it is ended and a new one started."}));
  ASSERT_NE(engine_.Last("GET"), nullptr);  // sealed with the new secret, so the fake read it
}

TEST_F(DownloadControllerTest, LateFinalReplyOfACancelledDownloadNeverEndsTheNextOne) {
  Initialize();
  std::vector<std::string> seen;
  controller_->OnDownloadError.Connect([&](std::int16_t code, const std::string&) { seen.push_back(std::to_string(code)); });
  controller_->OnDownloadComplete.Connect([&](Platform::Date) { seen.push_back("complete"); });

  // Cancelled with nothing started after it: the late reply still reports the cancel.
  AnswerStatusAfter(0);
  controller_->DownloadMap(*MapOf("a", "http://example.test/a"));
  engine_.Drain();
  std::uint32_t first = engine_.Last("GET")->Tag;
  controller_->CancelDownload();
  EXPECT_EQ(controller_->Status(), DownloadStatus::Ready);
  engine_.Reply("ERROR 20302 Transfer%20interrupted%2E", first);
  Deliver();
  EXPECT_EQ(seen, (std::vector<std::string>{"20302"}));
  EXPECT_EQ(controller_->Status(), DownloadStatus::Ready);

  // Cancelled, and the next download is already waiting for its probe when the late reply
  // comes: it ends the wait but not the new download.
  AnswerStatusAfter(0);
  controller_->DownloadMap(*MapOf("a", "http://example.test/a"));
  engine_.Drain();
  first = engine_.Last("GET")->Tag;
  controller_->CancelDownload();
  seen.clear();
  pump_.onWait_ = [this, first] {
    engine_.Drain();
    engine_.Reply("ERROR 20302 Transfer%20interrupted%2E", first);
    pump_.Answered();
    pump_.onWait_ = [this] { engine_.Drain(); };
  };
  controller_->DownloadMap(*MapOf("b", "http://example.test/b"));
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(controller_->Status(), DownloadStatus::Busy);
  engine_.Drain();
  const std::uint32_t second = engine_.Last("GET")->Tag;
  EXPECT_NE(second, first);
  engine_.Reply("ERROR 20302 again", first);  // a repeat of the old one is still not taken
  engine_.Reply("COMPLETE 12%2F14%2F2026", second);
  Deliver();
  EXPECT_EQ(seen, (std::vector<std::string>{"complete"}));
  EXPECT_EQ(controller_->Status(), DownloadStatus::Ready);
}

// A download that a cancel or a restart ends while it waits for the engine's answer sends
// nothing once the answer comes: nobody waits for it any more.
TEST_F(DownloadControllerTest, ADownloadEndedWhileItWaitsForTheEngineSendsNoGet) {
  for (const std::string ending : {"cancel", "restart"}) {
    SCOPED_TRACE(ending);
    controller_ = std::make_unique<DownloadController>(DownloadController::Host{&pump_, &clock_, &engine_});
    engine_.received_.clear();
    std::vector<std::int16_t> errors;
    controller_->OnDownloadError.Connect([&](std::int16_t code, const std::string&) { errors.push_back(code); });
    controller_->Start(config_);
    pump_.onWait_ = [&] {
      if (ending == "cancel")
        controller_->CancelDownload();
      else
        controller_->Start(config_);
      engine_.Drain();
      ASSERT_NE(engine_.Last("STATUS"), nullptr);
      engine_.Reply("Ready", engine_.Last("STATUS")->Tag);
      pump_.Answered();
      pump_.onWait_ = [this] { engine_.Drain(); };
    };
    controller_->DownloadMap(*MapOf("STMD", "http://example.test/md.xml"));
    engine_.Drain();
    EXPECT_EQ(engine_.Count("GET"), 0);
    EXPECT_EQ(controller_->Status(), DownloadStatus::Ready);
    EXPECT_FALSE(controller_->EngineStarting());
    EXPECT_EQ(errors, ending == "restart" ? std::vector<std::int16_t>{Protocol::kEngineRestarted} : std::vector<std::int16_t>{});
  }
}

// An engine that ends without being asked is reaped and forgotten at once (its id is never
// killed), and said so. During a download the download ends, due again, and a new engine
// starts for it; with none under way, the next download starts the new engine.
TEST_F(DownloadControllerTest, AnEngineThatEndsByItselfIsForgottenAndTheNextDownloadHasANewOne) {
  engine_.TellingItsEnd();
  Initialize();
  std::vector<std::string> seen;
  controller_->OnEngineEnded.Connect([&](const std::string& how) { seen.push_back("ended: " + how); });
  controller_->OnDownloadError.Connect([&](std::int16_t code, const std::string& text) {
    seen.push_back(std::to_string(code) + " " + text + (controller_->EngineStarting() ? " (starting)" : ""));
  });
  controller_->OnEngineReady.Connect([&] { seen.push_back("ready"); });

  AnswerStatusAfter(0);
  controller_->DownloadMap(*MapOf("STWarnings", "http://example.test/warnings.xml"));
  engine_.Drain();
  ASSERT_EQ(engine_.Count("GET"), 1);
  const int first = engine_.EndDescriptor(4001);
  EXPECT_FALSE(pump_.Readable(first));  // serving
  engine_.End(4001);
  ASSERT_TRUE(pump_.Readable(first));
  EXPECT_EQ(seen, (std::vector<std::string>{"ended: signal 9 (SIGKILL)",
                                            "1004 The Download Engine ended during the download; it is due again. (starting)"}));
  EXPECT_EQ(pump_.watched_.count(first), 0u);  // it stays readable: watched no more
  EXPECT_EQ(engine_.reaped_, std::vector<std::int32_t>{4001});
  EXPECT_TRUE(engine_.kills_.empty());
  EXPECT_EQ(controller_->Status(), DownloadStatus::Ready);
  EXPECT_TRUE(controller_->EngineStarting());
  EXPECT_EQ(controller_->EngineProcessID(), 4002);
  engine_.Drain();
  engine_.Reply("Ready", engine_.Last("STATUS")->Tag);
  Deliver();
  EXPECT_FALSE(controller_->EngineStarting());
  EXPECT_EQ(seen.back(), "ready");

  // Ended with nothing under way: no engine until a download is due.
  seen.clear();
  const int second = engine_.EndDescriptor(4002);
  engine_.End(4002);
  ASSERT_TRUE(pump_.Readable(second));
  EXPECT_EQ(seen, std::vector<std::string>{"ended: signal 9 (SIGKILL)"});
  EXPECT_FALSE(controller_->EngineStarting());
  EXPECT_EQ(controller_->EngineProcessID(), 0);
  EXPECT_EQ(engine_.lastPid_, 4002);
  AnswerStatusAfter(0);
  controller_->DownloadMap(*MapOf("STWarnings", "http://example.test/warnings.xml"));
  EXPECT_EQ(controller_->EngineProcessID(), 4003);
  engine_.Drain();
  EXPECT_EQ(engine_.Count("GET"), 2);  // the second sealed with the newest engine's secret
  EXPECT_EQ(controller_->Status(), DownloadStatus::Busy);
  EXPECT_EQ(engine_.reaped_, (std::vector<std::int32_t>{4001, 4002}));
  EXPECT_TRUE(engine_.kills_.empty());
}

TEST_F(DownloadControllerTest, DestroyingTheControllerDuringAWaitIsSafe) {
  Initialize();
  // From the host's own events while the probe waits (the user closes the client).
  pump_.onWait_ = [this] { controller_.reset(); };
  controller_->DownloadMap(*MapOf("a", "http://example.test/a"));
  EXPECT_EQ(controller_, nullptr);

  // From a handler of the engine's reply that ends the wait.
  controller_ = std::make_unique<DownloadController>(DownloadController::Host{&pump_, &clock_, &engine_});
  Initialize();
  controller_->OnMessageReceived.Connect([this](const std::string&) { controller_.reset(); });
  AnswerStatusAfter(0);
  controller_->DownloadMap(*MapOf("a", "http://example.test/a"));
  EXPECT_EQ(controller_, nullptr);
  engine_.Drain();
  EXPECT_EQ(engine_.Count("GET"), 0);
  EXPECT_EQ(engine_.received_.back().Text, "SHUTDOWN");  // the end of the controller sent it
}

TEST_F(DownloadControllerTest, MapIdWithABlankIsRefusedAndLeavesTheControllerReady) {
  Initialize();
  for (const char* id : {"two words", ""}) {
    try {
      controller_->DownloadMap(*MapOf(id, "http://example.test/a"));
      ADD_FAILURE() << "no error for \"" << id << "\"";
    } catch (const Platform::Error& e) {
      EXPECT_EQ(e.Number(), Platform::InvalidArgument);
    }
    EXPECT_EQ(controller_->Status(), DownloadStatus::Ready) << "nothing was sent, so nothing would free it";
  }
  engine_.Drain();
  EXPECT_EQ(engine_.Count("GET"), 0);
}

TEST_F(DownloadControllerTest, ADownloadBeforeInitializeFailsAndLeavesTheControllerReady) {
  try {
    controller_->DownloadMap(*MapOf("STWarnings", "http://example.test/a"));
    FAIL() << "no error";
  } catch (const Platform::Error& e) {
    EXPECT_EQ(e.Number(), Platform::ObjectNotSet);
  }
  EXPECT_EQ(controller_->Status(), DownloadStatus::Ready);
}

TEST_F(DownloadControllerTest, KillProcessEndsOnlyWhatWasStarted) {
  std::int32_t id = 0;
  controller_->KillProcess(id);
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(engine_.kills_.empty());
  Initialize();
  controller_->KillProcess(id);
  EXPECT_EQ(id, 4001);
  EXPECT_EQ(engine_.kills_, (std::vector<std::int32_t>{4001}));
}

TEST_F(DownloadControllerTest, CommandsBeforeInitializeFail) {
  try {
    controller_->Broadcast("STATUS");
    FAIL() << "no error";
  } catch (const Platform::Error& e) {
    EXPECT_EQ(e.Number(), Platform::ObjectNotSet);
  }
}

TEST_F(DownloadControllerTest, RegionFilterQueryGoesOnlyOntoStormCellsAndObservations) {
  Initialize();
  auto& st = *config_->STConfig;
  st.METARConfig->DownloadFilter->Action = NBRConfig::FilterAction::Exclude;
  st.METARConfig->DownloadFilter->RegionCollection->Add(std::make_shared<std::string>("southwest"));
  st.StormAttributesConfig->ViewFilter->Action = NBRConfig::FilterAction::Include;
  st.StormAttributesConfig->ViewFilter->StateCollection->Add(std::make_shared<std::string>("tx"));
  struct Case {
    std::string id, url, sent;
  };
  const Case cases[] = {
      {"STOBS", "http://h/obs.xml", "http://h/obs.xml?action=exclude&id=az&id=ca&id=hi&id=nv&id=ut"},
      {"STSA", "http://h/sa.php?key=1", "http://h/sa.php?key=1&action=include&id=tx"},
      {"stobs", "http://h/obs.xml", "http://h/obs.xml"},  // IDs compared exactly here
      {"STWarnings", "http://h/w.xml", "http://h/w.xml"},
  };
  for (const auto& c : cases) {
    AnswerStatusAfter(0);
    controller_->DownloadMap(*MapOf(c.id, c.url));
    engine_.Drain();
    EXPECT_EQ(Protocol::ReadGet(engine_.Last("GET")->Text).URL, c.sent) << c.id;
    controller_->CancelDownload();
  }
  st.METARConfig->DownloadFilter->Action = NBRConfig::FilterAction::Disabled;
  AnswerStatusAfter(0);
  controller_->DownloadMap(*MapOf("STOBS", "http://h/obs.xml"));
  engine_.Drain();
  EXPECT_EQ(Protocol::ReadGet(engine_.Last("GET")->Text).URL, "http://h/obs.xml");
}

// Datagrams get lost: a download that hears nothing from its engine asks for the last reply
// again, and an answer that proves the final reply lost ends it.
class LostReplyTest : public DownloadControllerTest {
 protected:
  LostReplyTest() {
    Initialize();
    controller_->OnDownloadProgress.Connect([this](std::int32_t r, std::int32_t) { seen_.push_back("progress " + std::to_string(r)); });
    controller_->OnDownloadComplete.Connect([this](Platform::Date) {
      seen_.push_back(std::string("complete") + (controller_->Status() == DownloadStatus::Busy ? " busy" : " ready"));
    });
    controller_->OnDownloadError.Connect([this](std::int16_t code, const std::string& d) {
      seen_.push_back("error " + std::to_string(code) + " " + d);
    });
  }

  // Starts a download and gives the tag of its "GET".
  std::uint32_t Start(const std::string& id) {
    AnswerStatusAfter(0);
    controller_->DownloadMap(*MapOf(id, "http://example.test/" + id));
    engine_.Drain();
    return engine_.Last("GET")->Tag;
  }

  // `seconds` clock seconds pass, the pump ticking once a second.
  void Pass(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      clock_.Advance(std::chrono::seconds(1));
      pump_.tick_();
    }
    engine_.Drain();
  }

  std::vector<std::string> seen_;
};

TEST_F(LostReplyTest, AQuietDownloadAsksAgainAndTheRepeatedFinalReplyEndsIt) {
  const std::uint32_t get = Start("STWarnings");
  const int probes = engine_.Count("STATUS");
  engine_.Reply("PROGRESS 100 1000", get);
  Deliver();
  // The final reply is lost. Ten quiet seconds are not yet too many.
  Pass(10);
  EXPECT_EQ(engine_.Count("REBROADCAST"), 0);
  Pass(1);
  EXPECT_EQ(engine_.Count("REBROADCAST"), 1);
  EXPECT_EQ(engine_.Count("STATUS"), probes + 1);
  EXPECT_EQ(engine_.received_.back().Text, "STATUS");  // behind the "REBROADCAST"
  // One ask per quiet interval; both answers are lost too, so the next interval asks again.
  Pass(10);
  EXPECT_EQ(engine_.Count("REBROADCAST"), 1);
  Pass(1);
  EXPECT_EQ(engine_.Count("REBROADCAST"), 2);
  EXPECT_EQ(controller_->Status(), DownloadStatus::Busy);
  // The engine repeats its last reply, the final one of the "GET", under the GET's tag, and
  // then answers the "STATUS" behind it.
  engine_.Reply("COMPLETE 12%2F14%2F2026", get);
  engine_.Reply("Ready", engine_.Last("STATUS")->Tag);
  Deliver();
  EXPECT_EQ(seen_, (std::vector<std::string>{"progress 100", "complete busy"}));
  EXPECT_EQ(controller_->Status(), DownloadStatus::Ready);
  Pass(30);
  EXPECT_EQ(engine_.Count("REBROADCAST"), 2) << "nothing is outstanding";

  // The next download runs as any other.
  seen_.clear();
  const std::uint32_t next = Start("STWatches");
  engine_.Reply("COMPLETE 12%2F14%2F2026", next);
  Deliver();
  EXPECT_EQ(seen_, (std::vector<std::string>{"complete busy"}));
  EXPECT_EQ(controller_->Status(), DownloadStatus::Ready);
}

TEST_F(LostReplyTest, ADownloadThatKeepsReportingProgressIsNeverAskedAgain) {
  const std::uint32_t get = Start("STOBS");
  const int probes = engine_.Count("STATUS");
  for (int second = 1; second <= 120; ++second) {
    Pass(1);
    if (second % 9 == 0) {
      engine_.Reply("PROGRESS " + std::to_string(second) + " 0", get);
      Deliver();
    }
  }
  EXPECT_EQ(engine_.Count("REBROADCAST"), 0);
  EXPECT_EQ(engine_.Count("STATUS"), probes);
  EXPECT_EQ(controller_->Status(), DownloadStatus::Busy);
  // A cancelled download is not asked about either.
  controller_->CancelDownload();
  Pass(30);
  EXPECT_EQ(engine_.Count("REBROADCAST"), 0);
}

// A slow engine: the final reply comes after the ask, and the answers to the ask (a repeat
// of it and a "Ready") come while the next download runs. Neither they nor a late answer to
// a probe sent before a "GET" end the next download.
TEST_F(LostReplyTest, LateRepeatsAndAnswersOfEarlierProbesNeverEndTheNextDownload) {
  const std::uint32_t firstProbe = engine_.Last("STATUS")->Tag;
  const std::uint32_t first = Start("a");
  const std::uint32_t probeOfFirst = engine_.Last("STATUS")->Tag;
  EXPECT_NE(probeOfFirst, firstProbe);
  Pass(11);
  ASSERT_EQ(engine_.Count("REBROADCAST"), 1);
  const std::uint32_t reAsk = engine_.Last("STATUS")->Tag;
  engine_.Reply("COMPLETE 12%2F14%2F2026", first);
  Deliver();
  EXPECT_EQ(seen_, (std::vector<std::string>{"complete busy"}));

  seen_.clear();
  const std::uint32_t second = Start("b");
  engine_.Reply("COMPLETE 12%2F14%2F2026", first);  // the repeat asked for
  for (const std::uint32_t probe : {reAsk, firstProbe, probeOfFirst}) engine_.Reply("Ready", probe);
  Deliver();
  EXPECT_TRUE(seen_.empty()) << ::testing::PrintToString(seen_);
  EXPECT_EQ(controller_->Status(), DownloadStatus::Busy);
  engine_.Reply("ERROR 404 Not%20Found", second);
  Deliver();
  EXPECT_EQ(seen_, (std::vector<std::string>{"error 404 Not Found"}));
  EXPECT_EQ(controller_->Status(), DownloadStatus::Ready);
}

// The engine answers in order: an answer to a "STATUS" sent after the "GET" comes after the
// GET's final reply, so when it comes first the final reply was lost (or the "GET" never
// arrived). The download ends as failed and the next one runs.
TEST_F(LostReplyTest, AnAnswerToAStatusSentAfterTheGetEndsTheDownloadAsFailed) {
  enum class Lost { FinalAndItsRepeat, TheGetItself, FinalWithTheHostAsking };
  for (const Lost lost : {Lost::FinalAndItsRepeat, Lost::TheGetItself, Lost::FinalWithTheHostAsking}) {
    SCOPED_TRACE(static_cast<int>(lost));
    seen_.clear();
    engine_.received_.clear();
    const std::uint32_t get = Start("STWarnings");
    const std::uint32_t probe = engine_.Last("STATUS")->Tag;
    engine_.Reply("Ready", probe);  // a second copy of the probe's answer: proves nothing
    Deliver();
    if (lost == Lost::FinalWithTheHostAsking) {
      controller_->Broadcast("STATUS");
    } else {
      Pass(11);
      ASSERT_EQ(engine_.Count("REBROADCAST"), 1);
      // An engine that never saw the "GET" repeats the answer to the probe before it.
      if (lost == Lost::TheGetItself) engine_.Reply("Ready", probe);
    }
    engine_.Drain();
    const std::uint32_t after = engine_.Last("STATUS")->Tag;
    EXPECT_EQ(controller_->Status(), DownloadStatus::Busy);
    bool busyInHandler = false;
    auto connection = controller_->OnDownloadError.Connect(
        [&](std::int16_t, const std::string&) { busyInHandler = controller_->Status() == DownloadStatus::Busy; });
    engine_.Reply("Ready", after);
    Deliver();
    controller_->OnDownloadError.Disconnect(connection);
    EXPECT_EQ(seen_, (std::vector<std::string>{
                         "error 1002 The Download Engine ended the download, but its final reply was lost."}));
    EXPECT_TRUE(busyInHandler);
    EXPECT_EQ(controller_->Status(), DownloadStatus::Ready);

    // A second copy of that answer, or the lost reply turning up after all, changes nothing
    // for the next download.
    seen_.clear();
    const std::uint32_t next = Start("STWatches");
    engine_.Reply("Ready", after);
    engine_.Reply("COMPLETE 12%2F14%2F2026", get);
    Deliver();
    EXPECT_TRUE(seen_.empty()) << ::testing::PrintToString(seen_);
    engine_.Reply("NOT_UPDATED", next);
    Deliver();
    EXPECT_EQ(controller_->Status(), DownloadStatus::Ready);
  }
}

TEST(RegionFilterTest, QueryTable) {
  using RegionFilter::BuildFilterQuery;
  struct Case {
    std::int32_t action;
    std::vector<std::string> regions, states;
    std::string query;
  };
  const Case cases[] = {
      {0, {"southwest"}, {"tx"}, ""},
      {3, {"southwest"}, {}, ""},
      {1, {"southwest"}, {"tx"}, "?action=include&id=az&id=ca&id=hi&id=nv&id=ut&id=tx"},
      {2, {"northeast", "southeast"}, {},
       "?action=exclude&id=ct&id=de&id=me&id=md&id=ma&id=nh&id=nj&id=ny&id=oh&id=pa&id=ri&id=vt&id=va&id=wv"
       "&id=al&id=fl&id=ga&id=nc&id=sc&id=tn"},
      {1, {"Southwest", "nowhere"}, {}, "?action=include"},
      {1, {}, {"ok", "t x&y=1"}, "?action=include&id=ok&id=t%20x%26y%3D1"},
      {1, {"northwest"}, {"ok"}, "?action=include&id=ak&id=id&id=mt&id=or&id=wa&id=wy&id=ok"},
      {2, {"northcentral", "southcentral"}, {},
       "?action=exclude&id=il&id=in&id=ia&id=ky&id=mi&id=mn&id=mo&id=ne&id=nd&id=sd&id=wi"
       "&id=ar&id=co&id=ks&id=la&id=nm&id=ok&id=tx"},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildFilterQuery(c.action, c.regions, c.states), c.query);

  EXPECT_EQ(RegionFilter::AppendQuery("http://h/obs.xml", "?action=include&id=tx"), "http://h/obs.xml?action=include&id=tx");
  EXPECT_EQ(RegionFilter::AppendQuery("http://h/obs.php?key=1", "?action=include&id=tx"),
            "http://h/obs.php?key=1&action=include&id=tx");
  EXPECT_EQ(RegionFilter::AppendQuery("http://h/obs.xml", ""), "http://h/obs.xml");
}

}  // namespace
