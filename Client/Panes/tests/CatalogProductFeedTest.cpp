// The storm reports product that the catalog pane makes, downloaded by the real engine from
// a real HTTP server on loopback: the time of the cached feed goes out as If-Modified-Since.
#include <gtest/gtest.h>
#include <utime.h>

#include <chrono>
#include <filesystem>

#include "CatalogWindow.h"
#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "DownloadController.h"
#include "MapManager.h"
#include "Peers.h"
#include "PollEventPump.h"
#include "WindowServices/tests/QtApp.h"
#include "QueueManager.h"
#include "SettingsStore.h"

namespace fs = std::filesystem;
using namespace NBRDownloadTest;

namespace {

void SetFileTime(const fs::path& file, Platform::Date utc) {
  const auto seconds = static_cast<time_t>(Platform::ToUnixSeconds(utc));
  const struct utimbuf times {seconds, seconds};
  // The assertion returns from this helper alone, which is why it has to be void.
  ASSERT_EQ(::utime(file.c_str(), &times), 0);
}

struct FeedCase {
  const char* name;
  int cacheHoursAfterFeed;  // the cached copy's time against the server's file; 0: no cache
  const char* outcome;
};

class CatalogProductFeedTest : public ::testing::TestWithParam<FeedCase> {};

// The three cases differ just in the cached copy's age. The served feed is dated 16:00: a copy of
// 17:00 leaves nothing newer to fetch ("not updated"), while one of 15:00, or none, brings a full
// download ("complete").
TEST_P(CatalogProductFeedTest, IfModifiedSinceComesFromTheCachedFeed) {
  const FeedCase& c = GetParam();
  NBRClient::Testing::App();
  TempFolder home;
  TempFolder site;
  const Platform::Date feedTime = Platform::MakeDate(2026, 5, 20, 16, 0, 0);
  WriteFile(site.Path() / "Reports.xml", "<reports/>");
  // Set after the write, which would otherwise stamp the file with the current time.
  SetFileTime(site.Path() / "Reports.xml", feedTime);
  fs::create_directories(home.Path() / "Cache");
  if (c.cacheHoursAfterFeed != 0) {
    WriteFile(home.Path() / "Cache" / "Reports.xml", "<reports/>");
    SetFileTime(home.Path() / "Cache" / "Reports.xml",
                Platform::AddTo(Platform::DateUnit::Hour, c.cacheHoursAfterFeed, feedTime));
  }
  HttpPeer server(site.Path());
  // The store must be the default before the pane exists, because the pane reads the feed's
  // address while it builds its storm-tracking branch.
  auto settings = std::make_shared<Platform::MemorySettingsStore>();
  settings->Set("Nimbrel 2.5", "StormTracking", "StormReportsURL", server.Url("/Reports.xml"));
  Platform::SetDefaultSettingsStore(settings);

  auto config = std::make_shared<NBRConfig::ConfigurationManager>();
  auto maps = std::make_shared<NBRMap::MapManager>();
  NBRClient::CatalogWindow::Host host;
  host.MapManager = maps;
  host.Queue = std::make_shared<NBRDownload::QueueManager>();
  host.Config = config;
  // The pane looks for the cached feed under this folder, so it must be the one that got the Cache
  // directory above.
  host.ProgramFolder = home.Path();
  NBRClient::CatalogWindow pane(std::move(host));
  // Building the pane has put the product into the shared map manager; no click or tick is needed.
  const auto reports = maps->MapCollection()->Item("STReports");
  ASSERT_NE(reports, nullptr);

  // One port, chosen at run time, goes into both the written configuration and the one in memory,
  // so that they agree.
  const std::uint16_t port = FreeUdpPort();
  WriteAppConfig(home.Path(), "127.0.0.1", port);
  config->ConnConfig->UDPServerHost = "127.0.0.1";
  config->ConnConfig->UDPServerPort = port;
  config->AppConfig->AppPath = home.Path().string();
  // Declared before the controller, which keeps a pointer to it and so must be destroyed first.
  NBRDownload::PollEventPump pump;
  NBRDownload::DownloadController controller(NBRDownload::DownloadController::Host{&pump, nullptr, nullptr});
  controller.SetEngineProgram(EngineProgram());
  std::string outcome;
  // The handlers are connected before the download starts, so no result is missed. An error
  // records its code, which then shows in the failed comparison.
  controller.OnDownloadComplete.Connect([&](Platform::Date) { outcome = "complete"; });
  controller.OnNotUpdated.Connect([&] { outcome = "not updated"; });
  controller.OnDownloadError.Connect([&](std::int16_t code, const std::string&) { outcome = "error " + std::to_string(code); });
  controller.Initialize(config);
  controller.DownloadMap(*reports);
  // Waits for the status and not for an outcome: a run that ends without raising one of the three
  // events fails the comparison with an empty string.
  ASSERT_TRUE(pump.RunUntil([&] { return controller.Status() == NBRDownload::DownloadStatus::Ready; },
                            std::chrono::seconds(120)));
  EXPECT_EQ(outcome, c.outcome);
  // An empty store replaces this one, so the server's address does not reach later tests in the
  // process.
  Platform::SetDefaultSettingsStore(std::make_shared<Platform::MemorySettingsStore>());
}

// The case's name ends the test's name, as in "IfModifiedSinceComesFromTheCachedFeed/Stale", so
// names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Cache, CatalogProductFeedTest,
                         ::testing::Values(FeedCase{"Holds", 1, "not updated"}, FeedCase{"Stale", -1, "complete"},
                                           FeedCase{"Missing", 0, "complete"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
