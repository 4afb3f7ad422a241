// The controller with the real engine program and a real HTTP server on loopback.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>

#include "DownloadController.h"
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
      // One entry for a run of progress replies.
      if (m.rfind("PROGRESS", 0) == 0 && !events_.empty() && events_.back() == "progress") return;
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

}  // namespace
