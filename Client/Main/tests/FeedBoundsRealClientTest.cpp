// The client with its real engine fetching each storm product from a data site on loopback:
// a feed at its product's bound loads; one beyond it is refused, told on the console and on
// the status line, and the product loaded before stays in the storm data and on the map.
#include <gtest/gtest.h>

#include <QLabel>

#include <functional>
#include <string>

#include "DownloadController.h"
#include "FeedBounds.h"
#include "HttpServer.h"
#include "MapManager.h"
#include "Peers.h"
#include "QueueManager.h"
#include "QueueWindow.h"
#include "StartupFixture.h"
#include "StormFeedsAtBound.h"
#include "StormProducts.h"
#include "StormTrackingManager.h"

namespace NBRClient::Testing {
namespace {

namespace fs = std::filesystem;
using NBRSTManager::StormTrackingManager;

// What the storm data holds of one product: its collection (by identity) and its count.
struct Held {
  const void* collection;
  int count;
};
Held HeldOf(StormTrackingManager& m, std::string_view kind) {
  const auto of = [](const auto& c) { return Held{c.get(), c->Count()}; };
  if (kind == "Warning") return of(m.WarningCollection());
  if (kind == "Watch") return of(m.WatchCollection());
  if (kind == "MD") return of(m.MDCollection());
  if (kind == "Outlook") return of(m.OutlookCollection());
  if (kind == "SA") return of(m.StormAttributeCollection());
  if (kind == "METAR") return of(m.METARCollection());
  if (kind == "Report") return of(m.ReportCollection());
  return of(m.PositionCollection());
}

class FeedBoundsRealClientTest : public StartupTest {
 protected:
  // Fetches the product from `file` of the site, as the queue fetches a product that is due,
  // and waits until it is unpacked.
  void Fetch(const StormProducts::Product& product, const std::string& file) {
    auto map = global->g_MapManager->MapCollection()->Item(product.ID);
    ASSERT_NE(map, nullptr) << product.ID;
    map->URL = http_->Address() + "/" + file;
    map->LastUpdated = 0;  // no If-Modified-Since
    auto& queue = *global->g_QueueManager;
    if (queue.Item(product.ID)) queue.Remove(product.ID);
    auto entry = std::make_shared<NBRMap::Map>(*map);
    entry->LastUpdated = 0;  // due at once
    queue.Add(entry, product.ID);
    const std::size_t before = ConsoleText().size();
    queuePane_->Tick();
    ASSERT_TRUE(RunUntil(
        [&] {
          return ConsoleText().find("Unpack complete.", before) != std::string::npos &&
                 global->g_DownloadController->Status() == NBRDownload::DownloadStatus::Ready;
        },
        120000))
        << product.ID << " " << file << "\n" << ConsoleText().substr(before);
    queue.Remove(product.ID);
  }

  void StartOnTheSite() {
    SeedFolder();
    SeedLastMap();  // a map window draws what loads
    settings->Set("Nimbrel 2.5", "UserSettings", "PositionReporting", "1");
    http_.emplace(site_.Path());
    ASSERT_EQ(Start(), Global::StartResult::Ready);
    // Only what the test queues is fetched.
    auto& queue = *global->g_QueueManager;
    std::vector<std::string> queued;
    for (const auto& entry : queue)
      if (entry) queued.push_back(entry->ID);
    for (const std::string& id : queued) queue.Remove(id);
    queuePane_ = global->frmMain->findChild<QueueWindow*>();
    ASSERT_NE(queuePane_, nullptr);
    ASSERT_TRUE(RunUntil([&] { return global->g_DownloadController->Status() == NBRDownload::DownloadStatus::Ready; },
                         60000));
  }

  NBRDownloadTest::TempFolder site_;
  std::optional<HttpServer> http_;
  QueueWindow* queuePane_ = nullptr;
};

TEST_F(FeedBoundsRealClientTest, EachProductAtItsBoundLoadsAndBeyondItIsRefusedAndTheLastStays) {
  for (const StormProducts::Product& product : StormProducts::All()) {
    const NBRSTManager::FeedBound* bound = NBRSTManager::FeedBoundOf(product.Kind);
    ASSERT_NE(bound, nullptr) << product.ID;
    const std::string kind = product.Kind;
    NBRDownloadTest::WriteFile(site_.Path() / (kind + "-at.xml"),
                               NBRTest::StormFeed(kind, bound->records, bound->elements));
    NBRDownloadTest::WriteFile(site_.Path() / (kind + "-beyond.xml"),
                               NBRTest::StormFeed(kind, bound->records + 1, 2 * bound->records));
  }
  ASSERT_NO_FATAL_FAILURE(StartOnTheSite());
  StormTrackingManager& storms = *global->g_StormTrackingManager;
  int updates = 0;
  const auto counting = [&updates](auto) { ++updates; };
  std::vector<Platform::ScopedConnection> connections;
  connections.emplace_back(storms.OnWarningUpdate, storms.OnWarningUpdate.Connect(counting));
  connections.emplace_back(storms.OnWatchUpdate, storms.OnWatchUpdate.Connect(counting));
  connections.emplace_back(storms.OnMDUpdate, storms.OnMDUpdate.Connect(counting));
  connections.emplace_back(storms.OnOutlookUpdate, storms.OnOutlookUpdate.Connect(counting));
  connections.emplace_back(storms.OnStormAttributesUpdate, storms.OnStormAttributesUpdate.Connect(counting));
  connections.emplace_back(storms.OnMETARUpdate, storms.OnMETARUpdate.Connect(counting));
  connections.emplace_back(storms.OnReportUpdate, storms.OnReportUpdate.Connect(counting));
  connections.emplace_back(storms.OnPositionUpdate, storms.OnPositionUpdate.Connect(counting));
  QLabel* status = global->frmMain->Panel("Status");
  ASSERT_NE(status, nullptr);

  for (const StormProducts::Product& product : StormProducts::All()) {
    SCOPED_TRACE(product.ID);
    const NBRSTManager::FeedBound& bound = *NBRSTManager::FeedBoundOf(product.Kind);

    ASSERT_NO_FATAL_FAILURE(Fetch(product, std::string(product.Kind) + "-at.xml"));
    const Held loaded = HeldOf(storms, product.Kind);
    EXPECT_EQ(loaded.count, bound.records) << ConsoleText();
    const int updatesAtBound = updates;
    EXPECT_GE(updatesAtBound, 1);

    const std::size_t before = ConsoleText().size();
    ASSERT_NO_FATAL_FAILURE(Fetch(product, std::string(product.Kind) + "-beyond.xml"));
    const std::string told = ConsoleText().substr(before);
    const std::string why = "the feed holds more than " + NBRTest::GroupedCount(bound.records) + " " +
                            bound.recordName + ", the most a feed of " + bound.recordName + " may hold";
    EXPECT_NE(told.find("*** QueueWindow:CacheFile:" + std::string(product.ID) + " error [6]: Error while loading "),
              std::string::npos)
        << told;
    EXPECT_NE(told.find(why), std::string::npos) << told;
    // The product loaded before is scanned again, as after every download of a product with a scan.
    const bool scanned = std::string(product.ID) != "STReports" && std::string(product.ID) != "STPosTrack";
    EXPECT_EQ(told.find("Scanning Perimeter...") != std::string::npos, scanned) << told;
    // The status line keeps the refusal once the turn ends, and the queue pane says it.
    QApplication::processEvents();
    const std::string shown = status->text().trimmed().toStdString();
    EXPECT_EQ(shown.rfind("\"" + std::string(product.Title) + "\" is refused and the one loaded before stays: ", 0), 0u)
        << shown;
    EXPECT_NE(shown.find(why), std::string::npos) << shown;
    // "Feed refused since hh:mm", or once the pane waits for the next product "Last: <title>, " and that.
    const std::string paneSays = queuePane_->StatusLabel()->text().toStdString();
    EXPECT_TRUE(paneSays.rfind("Feed refused since ", 0) == 0 ||
                paneSays.rfind("Last: " + std::string(product.Title) + ", Feed refused since ", 0) == 0)
        << paneSays;
    // The product loaded before stays, unchanged and not announced again.
    const Held after = HeldOf(storms, product.Kind);
    EXPECT_EQ(after.collection, loaded.collection);
    EXPECT_EQ(after.count, bound.records);
    EXPECT_EQ(updates, updatesAtBound);
  }
  connections.clear();  // before the manager goes with the client
  Exit();
}

}  // namespace
}  // namespace NBRClient::Testing
