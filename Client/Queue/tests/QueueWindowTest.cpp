// The queue pane with the real download engine and a real HTTP server on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "Console.h"
#include "DateTime.h"
#include "DownloadController.h"
#include "Error.h"
#include "ErrorController.h"
#include "FeedBounds.h"
#include "Global.h"
#include "Main/tests/HttpServer.h"
#include "MapManager.h"
#include "Paths.h"
#include "Peers.h"
#include "ProductIcons.h"
#include "Protocol.h"
#include "QtEventPump.h"
#include "QueueEntry.h"
#include "QueueManager.h"
#include "QueueWindow.h"
#include "SAPManager.h"
#include "SettingsStore.h"
#include "StormTrackingManager.h"

namespace fs = std::filesystem;
using NBRClient::QueueWindow;
using NBRDownload::DownloadStatus;
using namespace NBRDownloadTest;

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "queue-tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class QueueWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    settings_ = std::make_shared<Platform::MemorySettingsStore>();
    Platform::SetDefaultSettingsStore(settings_);
    fs::create_directories(home_.Path() / "Temp");
    fs::create_directories(home_.Path() / "Cache");
    auto& context = NBRClient::ClientContext::Instance();
    context.Reset();
    errors_ = std::make_shared<NBRClient::ErrorController>(home_.Path());
    context.errorController = errors_;
    context.configurationManager = config_;
    context.programFolder = home_.Path();
    const std::uint16_t port = FreeUdpPort();
    WriteAppConfig(home_.Path(), "127.0.0.1", port);
    config_->ConnConfig->UDPServerHost = "127.0.0.1";
    config_->ConnConfig->UDPServerPort = port;
    config_->AppConfig->AppPath = home_.Path().string();
    dlc_ = std::make_shared<NBRDownload::DownloadController>(NBRDownload::DownloadController::Host{&pump_, nullptr, nullptr});
    dlc_->SetEngineProgram(EngineProgram());
    dlc_->Initialize(config_);
    maps_->MapCollection(std::make_shared<NBRMap::MapCollection>());
  }
  void TearDown() override {
    pane_.reset();
    dlc_.reset();
    NBRClient::ClientContext::Instance().Reset();
  }

  std::shared_ptr<NBRMap::Map> AddProduct(const std::string& id, const std::string& url, Platform::Date lastQueued) {
    auto m = std::make_shared<NBRMap::Map>();
    m->ID = id;
    m->Title = id;
    m->URL = url;
    m->DownloadInterval = 5;
    maps_->MapCollection()->Add(m, id);
    auto entry = std::make_shared<NBRMap::Map>(*m);
    entry->LastUpdated = lastQueued;
    queue_->Add(entry, id);
    return m;
  }

  QueueWindow& Pane() {
    if (!pane_) {
      QueueWindow::Host host;
      host.Queue = queue_;
      host.DLC = dlc_;
      host.MapManager = maps_;
      host.StormTracking = storm_;
      host.SAP = sap_;
      host.Config = config_;
      if (clock_) {
        host.Clock = clock_.get();
        host.MonotonicNow = [this] { return elapsed_; };
      }
      host.ProgramFolder = home_.Path();
      host.Beep = [this] { ++beeps_; };
      host.DownloadingMap = [this](const std::string& id) { downloading_ = id; };
      host.GPSActive = [this] { return gpsActive_; };
      host.GPS = [this] { return fix_; };
      host.TimePanel = timePanel_;
      host.ShowPositionReportingIntro = intro_;
      host.LoadDataFeedURLs = [this](const std::string& suffix, NBRDownload::QueueManager* queue) {
        feeds_.push_back(suffix);
        if (global_) global_->LoadDataFeedURLs(suffix, queue);
      };
      pane_ = std::make_unique<QueueWindow>(std::move(host));
      // The tests tick by hand: a tick of their own between two steps would start a download.
      EXPECT_TRUE(pane_->Timer()->isActive());
      pane_->Timer()->stop();
    }
    return *pane_;
  }

  // Runs the client's events until the condition holds (or a generous limit passes).
  bool RunUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > 60000) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
  }

  // One scheduler tick with the controller ready, and the events until its final reply.
  void TickAndWait() {
    Pane().Tick();
    ASSERT_TRUE(RunUntil([&] { return dlc_->Status() == DownloadStatus::Ready; }));
  }

  std::string ConsoleText() const { return errors_->GetConsole()->GetOutput(); }
  // What the queue entry's row says in its first column.
  std::string RowText(const std::string& id) {
    QTreeWidget* list = Pane().List();
    for (int row = 0; row < list->topLevelItemCount(); ++row)
      if (list->topLevelItem(row)->data(0, Qt::UserRole).toString().toStdString() == id)
        return list->topLevelItem(row)->text(0).toStdString();
    return "(no row)";
  }
  // Real time passes: the wall clock and the monotonic clock move on alike.
  void Advance(std::chrono::seconds by) {
    clock_->Advance(by);
    elapsed_ += by;
  }
  Platform::Date Now() const { return clock_ ? clock_->LocalNow() : Platform::SystemClock::Instance().LocalNow(); }

  TempFolder home_;
  TempFolder site_;
  std::shared_ptr<Platform::MemorySettingsStore> settings_;
  std::shared_ptr<NBRClient::ErrorController> errors_;
  NBRClient::QtEventPump pump_;
  std::shared_ptr<NBRConfig::ConfigurationManager> config_ = std::make_shared<NBRConfig::ConfigurationManager>();
  std::shared_ptr<NBRDownload::DownloadController> dlc_;
  std::shared_ptr<NBRMap::MapManager> maps_ = std::make_shared<NBRMap::MapManager>();
  std::shared_ptr<NBRDownload::QueueManager> queue_ = std::make_shared<NBRDownload::QueueManager>();
  std::shared_ptr<NBRSTManager::StormTrackingManager> storm_ = std::make_shared<NBRSTManager::StormTrackingManager>();
  std::shared_ptr<NBRSAP::SAPManager> sap_ = std::make_shared<NBRSAP::SAPManager>();
  std::unique_ptr<Platform::FixedClock> clock_;
  // The pane's monotonic clock while the test holds the wall clock.
  std::chrono::steady_clock::time_point elapsed_{std::chrono::hours(1000)};
  std::unique_ptr<QueueWindow> pane_;
  // The client's own address switch, when a test wants it.
  std::unique_ptr<NBRClient::Global> global_;
  int beeps_ = 0;
  std::string downloading_;  // what the layer pane marks as downloading
  std::vector<std::string> feeds_;
  bool gpsActive_ = false;
  QueueWindow::GPSFix fix_;
  QLabel* timePanel_ = nullptr;
  std::function<void(QWidget*, std::function<void()>)> intro_;

  // How often the console holds the text (from the character `from` on).
  std::size_t Occurrences(const std::string& text, std::size_t from = 0) const {
    std::size_t count = 0;
    const std::string console = ConsoleText();
    for (std::size_t at = from; (at = console.find(text, at)) != std::string::npos; at += text.size()) ++count;
    return count;
  }
  // A small blue picture, radar.png, for the servers of the site folder.
  void PutPictureOnTheSite() {
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(QString::fromStdString((site_.Path() / "radar.png").string()), "PNG"));
  }
  // Downloads the warnings feed the server holds through the window; `warningUpdates` counts
  // every load of it from then on, and the first is checked here.
  void DownloadWarningsOnce(const NBRClient::Testing::HttpServer& http, int& warningUpdates) {
    storm_->OnWarningUpdate.Connect([&warningUpdates](auto) { ++warningUpdates; });
    AddProduct("STWarnings", http.Address() + "/Warnings.xml", Now() - 10 / 1440.0);
    Pane();
    ASSERT_TRUE(RunUntil([&] { return dlc_->Status() == DownloadStatus::Ready; }));
    ASSERT_EQ(warningUpdates, 1) << ConsoleText();
  }
};

TEST_F(QueueWindowTest, DueProductIsDownloadedCachedAndLoadedAndTheOtherWaits) {
  // A fixed clock: however long the download takes, the schedule is measured from the same now.
  clock_ = std::make_unique<Platform::FixedClock>(Platform::SystemClock::Instance().UtcNow());
  WriteFile(site_.Path() / "Warnings.xml", ReadFile(fs::path(NBR_TEST_DATA) / "warnings.xml"));
  WriteFile(site_.Path() / "Watches.xml", R"(<watches updated="5/20/2024 10:00:00 PM"/>)");
  NBRClient::Testing::HttpServer http(site_.Path());
  int warningUpdates = 0;
  storm_->OnWarningUpdate.Connect([&](auto) { ++warningUpdates; });
  const auto warnings = AddProduct("STWarnings", http.Address() + "/Warnings.xml", Now() - 10 / 1440.0);
  AddProduct("STWatches", http.Address() + "/Watches.xml", Now());

  QueueWindow& pane = Pane();
  // The load itself starts the due product.
  EXPECT_EQ(pane.CurrentMapID(), "STWarnings");
  ASSERT_TRUE(RunUntil([&] { return dlc_->Status() == DownloadStatus::Ready; }));

  const fs::path cached = home_.Path() / "Cache" / "Warnings.xml";
  ASSERT_TRUE(fs::exists(cached)) << ConsoleText();
  EXPECT_EQ(ReadFile(cached), ReadFile(site_.Path() / "Warnings.xml"));
  EXPECT_EQ(warningUpdates, 1);
  const std::string console = ConsoleText();
  for (const char* line : {"Downloading \"STWarnings\"...", "Download complete. ", "Unpacking \"STWarnings\"...",
                           "Scanning Perimeter...", "Unpack complete."})
    EXPECT_NE(console.find(line), std::string::npos) << line << "\n" << console;
  EXPECT_EQ(pane.StatusLabel()->text(), "Download complete");
  EXPECT_EQ(pane.Progress()->value(), 100);
  EXPECT_FALSE(pane.CancelButton()->isEnabled());
  EXPECT_GT(warnings->LastUpdated, 0);
  EXPECT_EQ(warnings->Size, static_cast<std::int32_t>(fs::file_size(cached)));
  // The queue entry starts its next interval; the not-due product was left alone.
  EXPECT_NEAR(queue_->Item("STWarnings")->LastUpdated, Now(), 1.0 / 1440);
  EXPECT_FALSE(fs::exists(home_.Path() / "Cache" / "Watches.xml"));
  EXPECT_EQ(console.find("Downloading \"STWatches\""), std::string::npos);
  ASSERT_EQ(pane.List()->topLevelItemCount(), 2);
  EXPECT_EQ(pane.List()->topLevelItem(1)->text(1), "00:05");
}

// Maps and storm feeds due at the same moment (a fresh start, an engine back after a
// restart): the feeds go first, so that a warning never waits behind a map on a slow server;
// among the feeds, and among the maps, queue order holds.
TEST_F(QueueWindowTest, StormFeedsDueWithMapsGoFirstAndQueueOrderHoldsAmongEach) {
  clock_ = std::make_unique<Platform::FixedClock>(Platform::SystemClock::Instance().UtcNow());
  ASSERT_NO_FATAL_FAILURE(PutPictureOnTheSite());
  WriteFile(site_.Path() / "Warnings.xml", ReadFile(fs::path(NBR_TEST_DATA) / "warnings.xml"));
  WriteFile(site_.Path() / "Watches.xml", R"(<watches updated="5/20/2024 10:00:00 PM"/>)");
  NBRClient::Testing::HttpServer http(site_.Path());
  const Platform::Date due = Now() - 10 / 1440.0;
  AddProduct("RadarA", http.Address() + "/radar.png", due);
  AddProduct("STWarnings", http.Address() + "/Warnings.xml", due);
  AddProduct("RadarB", http.Address() + "/radar.png", due);
  AddProduct("STWatches", http.Address() + "/Watches.xml", due);

  Pane();  // its load starts the first
  for (int download = 1; download < 4; ++download) {
    ASSERT_TRUE(RunUntil([&] { return dlc_->Status() == DownloadStatus::Ready; }));
    Pane().Tick();  // the next due entry (the clock stands still: a finished one is not due)
  }
  ASSERT_TRUE(RunUntil([&] { return dlc_->Status() == DownloadStatus::Ready; }));
  std::vector<std::string> requested;
  const std::string console = ConsoleText();
  const std::string mark = "Downloading \"";
  for (std::size_t at = 0; (at = console.find(mark, at)) != std::string::npos;) {
    at += mark.size();
    requested.push_back(console.substr(at, console.find('"', at) - at));
  }
  EXPECT_EQ(requested, (std::vector<std::string>{"STWarnings", "STWatches", "RadarA", "RadarB"})) << console;
}

// As at start-up: the open map is due at once, the storm feeds five seconds later. They are
// due at the same moment all the same: the map waits those seconds and the feeds go first.
TEST_F(QueueWindowTest, AMapDueSecondsBeforeTheStormFeedsWaitsForThem) {
  clock_ = std::make_unique<Platform::FixedClock>(Platform::SystemClock::Instance().UtcNow());
  ASSERT_NO_FATAL_FAILURE(PutPictureOnTheSite());
  WriteFile(site_.Path() / "Warnings.xml", ReadFile(fs::path(NBR_TEST_DATA) / "warnings.xml"));
  NBRClient::Testing::HttpServer http(site_.Path());
  AddProduct("Radar", http.Address() + "/radar.png", Now() - 5 / 1440.0);
  AddProduct("STWarnings", http.Address() + "/Warnings.xml", Now() - 5 / 1440.0 + 5 / 86400.0);

  QueueWindow& pane = Pane();
  EXPECT_EQ(dlc_->Status(), DownloadStatus::Ready) << "the map did not wait";
  EXPECT_EQ(pane.CurrentMapID(), "");
  Advance(std::chrono::seconds(4));
  pane.Tick();
  EXPECT_EQ(pane.CurrentMapID(), "") << "the feed is not due yet, and the map still waits";
  Advance(std::chrono::seconds(4));
  pane.Tick();
  EXPECT_EQ(pane.CurrentMapID(), "STWarnings");
  ASSERT_TRUE(RunUntil([&] { return dlc_->Status() == DownloadStatus::Ready; }));
  pane.Tick();
  EXPECT_EQ(pane.CurrentMapID(), "Radar");
  ASSERT_TRUE(RunUntil([&] { return dlc_->Status() == DownloadStatus::Ready; }));

  // A feed due later than that is no reason to wait: the map due now goes.
  queue_->Item("Radar")->LastUpdated = Now() - 5 / 1440.0;
  queue_->Item("STWarnings")->LastUpdated = Now() - 5 / 1440.0 + 11 / 86400.0;
  pane.Tick();
  EXPECT_EQ(pane.CurrentMapID(), "Radar");
  ASSERT_TRUE(RunUntil([&] { return dlc_->Status() == DownloadStatus::Ready; }));
}

TEST_F(QueueWindowTest, UnchangedFeedIsNotUpdatedAndAStaleOneCountsAStrike) {
  WriteFile(site_.Path() / "SA.xml", R"(<stormattributes lastupdated="5/20/2024 10:20:00 PM"/>)");
  // The feed was last changed 40 minutes ago: older than the primary site should ever be.
  fs::last_write_time(site_.Path() / "SA.xml", fs::file_time_type::clock::now() - std::chrono::minutes(40));
  NBRClient::Testing::HttpServer http(site_.Path());
  AddProduct("STSA", http.Address() + "/SA.xml", Now() - 10 / 1440.0);
  Pane();
  ASSERT_TRUE(RunUntil([&] { return dlc_->Status() == DownloadStatus::Ready; }));
  ASSERT_NE(ConsoleText().find("Unpack complete."), std::string::npos) << ConsoleText();

  queue_->Item("STSA")->LastUpdated = Now() - 10 / 1440.0;
  TickAndWait();
  const std::string console = ConsoleText();
  EXPECT_NE(console.find("Not updated."), std::string::npos) << console;
  EXPECT_NE(console.find("Primary Data Feeds > 30 Minutes Old, Strike #1"), std::string::npos) << console;
  EXPECT_EQ(Pane().StatusLabel()->text(), "Not updated");
  EXPECT_EQ(Pane().StrikeCount(), 1);
  EXPECT_NEAR(queue_->Item("STSA")->LastUpdated, Now(), 1.0 / 1440);

  // The next tick finds nothing due: the pane is idle, and says so with the last outcome.
  Pane().Tick();
  EXPECT_EQ(Pane().Label()->text(), "Ready to download");
  EXPECT_EQ(Pane().StatusLabel()->text(), "Last: STSA, Not updated");
  EXPECT_EQ(Pane().Progress()->value(), 0);
  // A download that starts says so again.
  queue_->Item("STSA")->LastUpdated = Now() - 10 / 1440.0;
  Pane().Tick();
  EXPECT_EQ(Pane().Label()->text(), "Downloading STSA...");
  ASSERT_TRUE(RunUntil([&] { return dlc_->Status() == DownloadStatus::Ready; }));
}

TEST_F(QueueWindowTest, ThreeOutagesSwitchToTheSecondarySiteAndReportsNeverCount) {
  NBRClient::Testing::HttpServer http(site_.Path());
  const Platform::Date due = Now() - 10 / 1440.0;
  AddProduct("STReports", http.Address() + "/missing-reports.xml", due);
  AddProduct("STWarnings", http.Address() + "/missing-warnings.xml", due);
  AddProduct("STSA", http.Address() + "/missing-sa.xml", due);
  AddProduct("STMD", http.Address() + "/missing-md.xml", due);
  Pane();
  ASSERT_TRUE(RunUntil([&] { return dlc_->Status() == DownloadStatus::Ready; }));
  EXPECT_EQ(Pane().StrikeCount(), 0) << ConsoleText();  // the reports' failure
  for (int strike = 1; strike <= 3; ++strike) {
    TickAndWait();
    EXPECT_EQ(Pane().StrikeCount(), strike) << ConsoleText();
  }
  const std::string console = ConsoleText();
  EXPECT_NE(console.find("Primary Data Feeds Outage Detected, Strike #3"), std::string::npos) << console;
  EXPECT_NE(console.find("********** Primary Data Feeds Outage Detected, Accessing Secondary Site **********"),
            std::string::npos);
  EXPECT_TRUE(Pane().UsingSecondarySite());
  EXPECT_EQ(feeds_, std::vector<std::string>{"2"});
  EXPECT_EQ(beeps_, 1);
  // A failed download waits a full interval.
  for (const auto& entry : *queue_) EXPECT_GT(entry->LastUpdated, due);
}

TEST_F(QueueWindowTest, AfterTheSwitchTheNextDownloadGoesToTheSecondarySite) {
  TempFolder primarySite;  // holds nothing: every request fails
  WriteFile(site_.Path() / "Warnings.xml", ReadFile(fs::path(NBR_TEST_DATA) / "warnings.xml"));
  NBRClient::Testing::HttpServer primary(primarySite.Path());
  NBRClient::Testing::HttpServer secondary(site_.Path());
  std::string products = "<stormtracking>";
  for (const char* id : {"STWarnings", "STSA", "STMD"})
    products += std::string("<product><id>") + id + "</id><url>" + primary.Address() + "/" + id + ".xml</url><url2>" +
                secondary.Address() + "/" + (id == std::string("STWarnings") ? "Warnings.xml" : "none.xml") +
                "</url2></product>";
  WriteFile(home_.Path() / "stormtracking.config", products + "</stormtracking>");
  NBRClient::Global::Options options;
  options.ProgramFolder = home_.Path();
  global_ = std::make_unique<NBRClient::Global>(std::move(options));
  global_->g_ConfigurationManager = config_;
  global_->g_MapManager = maps_;

  const Platform::Date due = Now() - 10 / 1440.0;
  for (const char* id : {"STWarnings", "STSA", "STMD"}) AddProduct(id, primary.Address() + "/" + id + ".xml", due);
  Pane();
  ASSERT_TRUE(RunUntil([&] { return dlc_->Status() == DownloadStatus::Ready; }));
  TickAndWait();
  TickAndWait();
  ASSERT_TRUE(Pane().UsingSecondarySite()) << ConsoleText();
  const std::string secondaryWarnings = secondary.Address() + "/Warnings.xml";
  EXPECT_EQ(maps_->MapCollection()->Item("STWarnings")->URL, secondaryWarnings);
  EXPECT_EQ(queue_->Item("STWarnings")->URL, secondaryWarnings);
  EXPECT_EQ(config_->STConfig->WarningConfig->URL, secondaryWarnings);

  // The fourth download: only the secondary site has the file, so a cached copy proves who was asked.
  queue_->Item("STWarnings")->LastUpdated = due;
  TickAndWait();
  EXPECT_EQ(ReadFile(home_.Path() / "Cache" / "Warnings.xml"), ReadFile(site_.Path() / "Warnings.xml")) << ConsoleText();
  EXPECT_NE(ConsoleText().find("[Downloading From Secondary Site. Will Revert in "), std::string::npos);
  pane_.reset();
  global_.reset();
}

TEST_F(QueueWindowTest, MapImageBecomesTheNewestFrameAndTheMapOpens) {
  ASSERT_NO_FATAL_FAILURE(PutPictureOnTheSite());
  WriteFile(home_.Path() / "Cache" / "Radar_1.jpg", "older frame");
  NBRClient::Testing::HttpServer http(site_.Path());
  const auto radar = AddProduct("Radar", http.Address() + "/radar.png", Now() - 10 / 1440.0);
  radar->AnimationFrames = 3;
  std::vector<std::string> opened;
  maps_->Events.OpenMap.Connect([&](const std::shared_ptr<NBRMap::Map>& m) { opened.push_back(m ? m->ID : ""); });
  Pane();
  ASSERT_TRUE(RunUntil([&] { return dlc_->Status() == DownloadStatus::Ready; }));
  EXPECT_NE(ConsoleText().find("Reordering maps..."), std::string::npos) << ConsoleText();
  EXPECT_EQ(ReadFile(home_.Path() / "Cache" / "Radar_2.jpg"), "older frame");
  EXPECT_FALSE(QImage(QString::fromStdString((home_.Path() / "Cache" / "Radar_1.jpg").string())).isNull());
  EXPECT_EQ(opened, std::vector<std::string>{"Radar"});
}

// "Download complete. N bytes." names what this download brought, also where no progress reply
// told it (FTP sends none): never the size an earlier download left on the map. The map keeps
// that true size for its next request.
TEST_F(QueueWindowTest, DownloadCompleteTellsTheSizeOfWhatThisDownloadBrought) {
  clock_ = std::make_unique<Platform::FixedClock>(Platform::SystemClock::Instance().UtcNow());
  const auto save = [this](const char* name, int side) {
    QImage picture(side, side, QImage::Format_RGB32);  // noise: the file grows with the side
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) picture.setPixel(x, y, static_cast<QRgb>((x * 7919 + y * 104729) * 2654435761u));
    const fs::path file = site_.Path() / name;
    EXPECT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG"));
    return static_cast<std::int32_t>(fs::file_size(file));
  };
  const std::int32_t small = save("small.png", 8), large = save("large.png", 64);
  ASSERT_GT(large, 1000);
  ASSERT_NE(small, large);
  HttpPeer http(site_.Path());
  FtpPeer ftp(site_.Path(), "anonymous", "");
  const auto told = [](std::int32_t bytes) {
    std::string digits = std::to_string(bytes);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    return "Download complete. " + digits + " bytes.";
  };
  const struct {
    const char* id;
    std::string first;   // the address of an earlier download of the map; empty for none
    std::string second;  // the download whose line is read
    std::int32_t bytes;  // what the second brings
  } cases[] = {
      {"AfterHttp", http.Url("/large.png"), ftp.Url("/small.png"), small},
      {"AfterFtp", ftp.Url("/small.png"), ftp.Url("/large.png"), large},
      {"FirstEver", "", ftp.Url("/large.png"), large},
      {"HttpAfterFtp", ftp.Url("/large.png"), http.Url("/small.png"), small},
  };
  QueueWindow& pane = Pane();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::size_t from = ConsoleText().size();
    // The entry due at once: adding it may start its download.
    const auto map = AddProduct(c.id, c.first.empty() ? c.second : c.first, Now() - 10 / 1440.0);
    if (!c.first.empty()) {
      ASSERT_NO_FATAL_FAILURE(TickAndWait());
      ASSERT_NE(map->Size, c.bytes) << ConsoleText();
      map->URL = c.second;
      queue_->Item(c.id)->URL = c.second;
      queue_->Item(c.id)->LastUpdated = Now() - 10 / 1440.0;
      from = ConsoleText().size();
    }
    ASSERT_NO_FATAL_FAILURE(TickAndWait());
    const std::string console = ConsoleText().substr(from);
    EXPECT_NE(console.find("Downloading \"" + std::string(c.id) + "\"..."), std::string::npos) << console;
    EXPECT_NE(console.find(told(c.bytes)), std::string::npos) << console;
    EXPECT_EQ(map->Size, c.bytes);
    EXPECT_EQ(pane.ExpectedBytes(), c.bytes);
  }
}

// The catalog is read again while a map downloads and gives the map another address: what the
// old address sends is dropped (no time, size or picture of it on the map), and the map is due
// again, so the next request goes to the new address without the old If-Modified-Since.
TEST_F(QueueWindowTest, AReplyFromAnAddressTheCatalogNoLongerHoldsIsDropped) {
  clock_ = std::make_unique<Platform::FixedClock>(Platform::SystemClock::Instance().UtcNow());
  QImage picture(64, 64, QImage::Format_RGB32);  // noise: a file well over the first KB the server sends
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) picture.setPixel(x, y, static_cast<QRgb>((x * 7919 + y * 104729) * 2654435761u));
  ASSERT_TRUE(picture.save(QString::fromStdString((site_.Path() / "radar.png").string()), "PNG"));
  ASSERT_GT(fs::file_size(site_.Path() / "radar.png"), 1024u);
  HttpPeer http(site_.Path());
  AddProduct("Radar", http.Url("/hold/radar.png"), Now() - 10 / 1440.0);
  QueueWindow& pane = Pane();
  ASSERT_EQ(pane.CurrentMapID(), "Radar");
  ASSERT_EQ(dlc_->Status(), DownloadStatus::Busy);

  // As a read of the changed file leaves them: a new map at the new address, the entry with its settings.
  auto moved = std::make_shared<NBRMap::Map>();
  moved->ID = "Radar";
  moved->Title = "Radar";
  moved->URL = http.Url("/echo");
  moved->DownloadInterval = 5;
  auto catalog = std::make_shared<NBRMap::MapCollection>();
  catalog->Add(moved, "Radar");
  maps_->MapCollection(catalog);
  NBRDownload::TakeDownloadSettings(*queue_->Item("Radar"), *moved);

  WriteFile(site_.Path() / "radar.png.release", "");
  ASSERT_TRUE(RunUntil([&] { return dlc_->Status() == DownloadStatus::Ready; }));
  EXPECT_EQ(moved->LastUpdated, 0) << ConsoleText();
  EXPECT_EQ(moved->Size, 0);
  EXPECT_FALSE(fs::exists(home_.Path() / "Cache" / "Radar_1.jpg"));
  EXPECT_NE(ConsoleText().find("Download of \"Radar\" dropped: the catalog no longer has it at that address."),
            std::string::npos)
      << ConsoleText();

  const auto entry = queue_->Item("Radar");
  EXPECT_LE(entry->LastUpdated + entry->DownloadInterval / 1440.0, Now()) << "the map is not due again";
  entry->LastUpdated = std::min(entry->LastUpdated, Now() - 10 / 1440.0);  // what comes of the request all the same
  pane.Tick();
  ASSERT_EQ(dlc_->Status(), DownloadStatus::Busy);
  ASSERT_TRUE(RunUntil([&] { return dlc_->Status() == DownloadStatus::Ready; }));
  const std::string request = ReadFile(home_.Path() / "Temp" / "Radar");  // the new address echoes its request
  EXPECT_NE(request.find("Host: 127.0.0.1"), std::string::npos) << request;
  EXPECT_EQ(request.find("If-Modified-Since"), std::string::npos) << request;
}

// What a download's reply lands on is judged by the address it was sent to: the position
// report's query is not part of the feed's address, so a read of the catalog or a settings Apply
// that gives the feed its address again drops nothing, also when a switch of data sites sent it
// to the secondary site; a "not updated" from an address the catalog no longer holds is dropped
// like any other reply. Each change is made before the reply is read.
TEST_F(QueueWindowTest, OnlyAReplyFromAnAddressTheCatalogNoLongerHoldsIsDropped) {
  clock_ = std::make_unique<Platform::FixedClock>(Platform::SystemClock::Instance().UtcNow());
  WriteFile(site_.Path() / "postrack.xml", R"(<positions updated="5/20/2024 10:00:00 PM"/>)");
  HttpPeer http(site_.Path());
  settings_->Set("Nimbrel 2.5", "UserSettings", "PositionReporting", "1");
  // The client's own switch of data sites; only the secondary site answers.
  const std::string primary = "http://127.0.0.1:9/postrack.xml";
  WriteFile(home_.Path() / "stormtracking.config",
            "<stormtracking><product><id>STPosTrack</id><url>" + primary + "</url><url2>" + http.Url("/postrack.xml") +
                "</url2></product></stormtracking>");
  NBRClient::Global::Options options;
  options.ProgramFolder = home_.Path();
  global_ = std::make_unique<NBRClient::Global>(std::move(options));
  global_->g_ConfigurationManager = config_;
  global_->g_MapManager = maps_;
  // As a read of the file leaves them: a new map of the ID, the entry with its settings.
  const auto readAgain = [this](const std::string& id, const std::string& url) {
    auto fresh = std::make_shared<NBRMap::Map>(*maps_->MapCollection()->Item(id));
    fresh->URL = url;
    auto catalog = std::make_shared<NBRMap::MapCollection>();
    catalog->Add(fresh, id);
    maps_->MapCollection(catalog);
    NBRDownload::TakeDownloadSettings(*queue_->Item(id), *fresh);
  };
  // As a settings Apply leaves them: the same map and entry at the address of the settings.
  const auto apply = [this](const std::string& id, const std::string& url) {
    maps_->MapCollection()->Item(id)->URL = url;
    queue_->Item(id)->URL = url;
  };
  const struct {
    const char* change;
    const char* id;
    std::string startedAt, afterwards;
    std::function<void(const std::string&, const std::string&)> make;
    bool dropped;
    // The switch to the secondary site comes before the download: it moves the feed's
    // address in the settings, the queue entry and the catalog map alike.
    bool afterASwitch = false;
  } cases[] = {
      {"the position feed, the catalog read again", "STPosTrack", http.Url("/postrack.xml"), http.Url("/postrack.xml"),
       readAgain, false},
      {"the position feed, a settings Apply", "STPosTrack", http.Url("/postrack.xml"), http.Url("/postrack.xml"), apply,
       false},
      {"the position feed on the secondary site, the catalog read again", "STPosTrack", primary,
       http.Url("/postrack.xml"), readAgain, false, true},
      {"the position feed on the secondary site, a settings Apply", "STPosTrack", primary, http.Url("/postrack.xml"),
       apply, false, true},
      {"a map not updated at the address it had", "Radar", http.Url("/status/304"), http.Url("/echo"), readAgain, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    pane_.reset();
    maps_->MapCollection(std::make_shared<NBRMap::MapCollection>());
    while (queue_->Count() > 0) queue_->Remove(1);
    fs::remove(home_.Path() / "Cache" / "PosTrack.xml");
    const std::size_t drops = Occurrences("dropped: the catalog no longer has it at that address.");
    const std::size_t notUpdated = Occurrences("Not updated.");
    settings_->Set("Nimbrel 2.5", "StormTracking", "PosTrackURL", c.startedAt);
    AddProduct(c.id, c.startedAt, Now() - 10 / 1440.0);
    if (c.afterASwitch) global_->LoadDataFeedURLs("2", queue_.get());
    QueueWindow& pane = Pane();
    ASSERT_EQ(pane.CurrentMapID(), c.id);
    c.make(c.id, c.afterwards);
    ASSERT_TRUE(RunUntil([&] { return dlc_->Status() == DownloadStatus::Ready; }));
    EXPECT_EQ(Occurrences("dropped: the catalog no longer has it at that address.") > drops, c.dropped) << ConsoleText();
    const auto entry = queue_->Item(c.id);
    ASSERT_TRUE(entry);
    if (c.dropped) {
      EXPECT_EQ(Occurrences("Not updated."), notUpdated) << ConsoleText();
      EXPECT_LE(entry->LastUpdated + entry->DownloadInterval / 1440.0, Now()) << "not due again";
    } else {
      EXPECT_TRUE(fs::exists(home_.Path() / "Cache" / "PosTrack.xml")) << ConsoleText();
      EXPECT_NEAR(entry->LastUpdated, Now(), 1.0 / 1440) << "the next interval did not start";
    }
  }
  pane_.reset();
  global_.reset();
}

// A server that takes connections and never answers.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 8);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() { close(fd_); }
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The controller ends a download whose final reply was lost with error 1002: the queue takes
// it as any failed download (reported, tried again after its interval, the cached feed kept)
// but counts no outage of the data site for it.
TEST_F(QueueWindowTest, ALostFinalReplyIsAFailedDownloadThatKeepsTheCacheAndCountsNoStrike) {
  SilentServer silent;  // the download stays under way until the test ends it
  WriteFile(home_.Path() / "Cache" / "Warnings.xml", "previous feed");
  const Platform::Date due = Now() - 10 / 1440.0;
  AddProduct("STWarnings", silent.Address() + "/Warnings.xml", due);
  QueueWindow& pane = Pane();
  ASSERT_EQ(pane.CurrentMapID(), "STWarnings");
  ASSERT_EQ(dlc_->Status(), DownloadStatus::Busy);
  const std::string lost = "The Download Engine ended the download, but its final reply was lost.";
  dlc_->OnDownloadError.Raise(static_cast<std::int16_t>(NBRDownload::Protocol::kReplyLost), lost);
  const std::string console = ConsoleText();
  EXPECT_NE(console.find("[1002]"), std::string::npos) << console;
  EXPECT_NE(console.find(lost), std::string::npos) << console;
  EXPECT_EQ(console.find("Strike"), std::string::npos) << console;
  EXPECT_EQ(pane.StrikeCount(), 0);
  EXPECT_EQ(pane.StatusLabel()->text().toStdString(), lost);
  EXPECT_GT(queue_->Item("STWarnings")->LastUpdated, due);
  EXPECT_EQ(ReadFile(home_.Path() / "Cache" / "Warnings.xml"), "previous feed");
  dlc_->CancelDownload();
}

// An engine that ends during a download (a crash, a kill) leaves the entry due at once with no
// strike, and the download goes to a new engine; should that one end on it too, the entry
// waits its interval, so an engine that falls over on one feed is not started again and again.
TEST_F(QueueWindowTest, AnEngineThatEndsDuringADownloadLeavesItDueOnceWithoutAStrike) {
  SilentServer silent;  // each download stays under way until its engine ends
  const Platform::Date due = Now() - 10 / 1440.0;
  AddProduct("STWarnings", silent.Address() + "/Warnings.xml", due);
  QueueWindow& pane = Pane();
  ASSERT_EQ(dlc_->Status(), DownloadStatus::Busy);
  const struct {
    const char* name;
    bool dueAtOnce;
  } ends[] = {{"the first end", true}, {"an end on the download it was due again for", false}};
  for (const auto& e : ends) {
    SCOPED_TRACE(e.name);
    const std::int32_t engine = dlc_->EngineProcessID();
    const std::size_t told = Occurrences("Download error [1004]");
    ASSERT_EQ(kill(engine, SIGKILL), 0);
    ASSERT_TRUE(RunUntil([&] { return dlc_->EngineProcessID() != engine && !dlc_->EngineStarting(); })) << ConsoleText();
    QApplication::processEvents();  // the queue's look once the new engine has answered
    EXPECT_EQ(Occurrences("Download error [1004]"), told + 1) << ConsoleText();
    EXPECT_EQ(pane.StrikeCount(), 0);
    EXPECT_EQ(queue_->Item("STWarnings")->LastUpdated == due, e.dueAtOnce);
    EXPECT_EQ(dlc_->Status() == DownloadStatus::Busy, e.dueAtOnce);
  }
  EXPECT_EQ(ConsoleText().find("Strike"), std::string::npos) << ConsoleText();

  // A try that ends well between two ends of the engine: the next end is no loop.
  WriteFile(site_.Path() / "Warnings.xml", ReadFile(fs::path(NBR_TEST_DATA) / "warnings.xml"));
  NBRClient::Testing::HttpServer http(site_.Path());
  const auto moveTo = [this, due](const std::string& url) {
    maps_->MapCollection()->Item("STWarnings")->URL = url;
    queue_->Item("STWarnings")->URL = url;
    queue_->Item("STWarnings")->LastUpdated = due;
  };
  moveTo(http.Address() + "/Warnings.xml");
  TickAndWait();
  ASSERT_NE(ConsoleText().find("Unpack complete."), std::string::npos) << ConsoleText();
  moveTo(silent.Address() + "/Warnings.xml");
  pane.Tick();
  ASSERT_EQ(dlc_->Status(), DownloadStatus::Busy);
  const std::int32_t engine = dlc_->EngineProcessID();
  ASSERT_EQ(kill(engine, SIGKILL), 0);
  ASSERT_TRUE(RunUntil([&] { return dlc_->EngineProcessID() != engine && !dlc_->EngineStarting(); })) << ConsoleText();
  QApplication::processEvents();
  EXPECT_EQ(queue_->Item("STWarnings")->LastUpdated, due)
      << "not left due at once: the end after a good try was taken for a loop";
  EXPECT_EQ(dlc_->Status(), DownloadStatus::Busy);
}

// An engine that cannot be started (a second client's engine on the same program folder is
// refused; a program that ends at once; one that cannot be run at all) ends each download at
// once with the start's error, told once and counting no strike: the entry waits its interval,
// nothing is asked again of an engine that is not there, and the queue goes on with its next
// due entry, so over a run of ticks each entry is begun once.
TEST_F(QueueWindowTest, ADownloadWhoseEngineCannotStartEndsAtOnceAndTheQueueGoesOn) {
  TempFolder programs;
  struct Cause {
    std::string name;
    fs::path program;
    std::string reason;
  };
  std::vector<Cause> causes = {
      {"a second engine on the program folder", EngineProgram(), "already serves " + home_.Path().string()},
      {"an engine program that ends at once", ProgramThatEndsAtOnce(programs.Path(), 3),
       "NBRDLE ended before it answered (exit status 3)"},
  };
  for (const auto& c : UnrunnablePrograms(programs.Path())) causes.push_back({c.name, c.program, c.reason});
  const char* const ids[] = {"STWarnings", "STWatches", "STMD"};
  // The fixture's engine serves the folder, as the first client's would.
  const std::shared_ptr<NBRDownload::DownloadController> serving = dlc_;
  for (const auto& c : causes) {
    SCOPED_TRACE(c.name);
    pane_.reset();
    clock_ = std::make_unique<Platform::FixedClock>(Platform::SystemClock::Instance().UtcNow());
    queue_ = std::make_shared<NBRDownload::QueueManager>();
    maps_->MapCollection(std::make_shared<NBRMap::MapCollection>());
    dlc_ = std::make_shared<NBRDownload::DownloadController>(NBRDownload::DownloadController::Host{&pump_, nullptr, nullptr});
    dlc_->SetEngineProgram(c.program);
    // As the client starts it: a program that cannot be run fails here, any other while it runs.
    try {
      dlc_->Start(config_);
    } catch (const Platform::Error& e) {
      EXPECT_EQ(e.Number(), NBRDownload::Protocol::kUnableToStart) << e.Description();
    }
    ASSERT_TRUE(RunUntil([&] { return !dlc_->EngineStarting(); }));
    const std::size_t from = ConsoleText().size();
    const auto told = [&](const std::string& text) { return Occurrences(text, from); };
    const Platform::Date due = Now() - 10 / 1440.0;
    for (const char* id : ids) AddProduct(id, "http://127.0.0.1:9/" + std::string(id) + ".xml", due);

    QueueWindow& pane = Pane();  // the load starts the first due entry
    EXPECT_EQ(pane.CurrentMapID(), "STWarnings");
    EXPECT_EQ(dlc_->Status(), DownloadStatus::Ready);
    EXPECT_EQ(told("Download error [1001]"), 1u) << ConsoleText().substr(from);
    EXPECT_EQ(told(c.reason), 1u) << ConsoleText().substr(from);
    EXPECT_EQ(pane.StatusLabel()->text(), "Error");
    EXPECT_FALSE(pane.CancelButton()->isEnabled());
    EXPECT_EQ(downloading_, "") << "still marked as downloading";
    EXPECT_EQ(queue_->Item("STWarnings")->LastUpdated, Now()) << "waits its interval";

    // 72 s of the scheduler's ticks, past the rebroadcast time-out: each tick takes the next
    // due entry, which ends the same way, until none is due.
    for (int tick = 0; tick < 18; ++tick) {
      Advance(std::chrono::seconds(4));
      pane.Tick();
      EXPECT_EQ(dlc_->Status(), DownloadStatus::Ready);
      EXPECT_FALSE(pane.CancelButton()->isEnabled());
    }
    for (const char* id : ids) {
      EXPECT_EQ(told("Downloading \"" + std::string(id) + "\""), 1u) << id << ConsoleText().substr(from);
      EXPECT_GT(queue_->Item(id)->LastUpdated, due) << id << " does not wait its interval";
    }
    EXPECT_EQ(told("Download error [1001]"), 3u) << ConsoleText().substr(from);
    EXPECT_EQ(told("Rebroadcasting"), 0u) << ConsoleText().substr(from);
    EXPECT_EQ(told("Strike"), 0u) << ConsoleText().substr(from);
    EXPECT_EQ(pane.StrikeCount(), 0);
    EXPECT_EQ(downloading_, "");
  }
  EXPECT_EQ(serving->Status(), DownloadStatus::Ready);
}

TEST_F(QueueWindowTest, SilentDownloadIsRebroadcastThenCancelled) {
  SilentServer silent;
  clock_ = std::make_unique<Platform::FixedClock>(Platform::SystemClock::Instance().UtcNow());
  AddProduct("STWarnings", silent.Address() + "/Warnings.xml", clock_->LocalNow() - 10 / 1440.0);
  QueueWindow& pane = Pane();
  ASSERT_EQ(dlc_->Status(), DownloadStatus::Busy);
  EXPECT_EQ(pane.StatusLabel()->text(), "Requesting download");
  EXPECT_TRUE(pane.CancelButton()->isEnabled());

  Advance(std::chrono::seconds(30));
  pane.Tick();
  EXPECT_EQ(ConsoleText().find("Rebroadcasting Last Command..."), std::string::npos);
  Advance(std::chrono::seconds(1));
  pane.Tick();
  EXPECT_NE(ConsoleText().find("Rebroadcasting Last Command..."), std::string::npos);
  EXPECT_EQ(dlc_->Status(), DownloadStatus::Busy);

  Advance(std::chrono::seconds(60));
  pane.Tick();
  EXPECT_NE(ConsoleText().find("DLE Connection timeout"), std::string::npos);
  EXPECT_EQ(pane.StatusLabel()->text(), "Connection timeout");
  EXPECT_EQ(dlc_->Status(), DownloadStatus::Ready);
}

// Silences are real seconds: the clock changes of a zone with summer time neither hide a
// silent engine (autumn: the wall clock goes back an hour) nor cut a running download short
// (spring: it jumps an hour ahead).
TEST_F(QueueWindowTest, SilencesAreCountedInRealSecondsAcrossClockChanges) {
  struct ZoneWithSummerTime {
    ZoneWithSummerTime() {
      if (const char* old = std::getenv("TZ")) saved = old;
      setenv("TZ", "America/Chicago", 1);
      tzset();
    }
    ~ZoneWithSummerTime() {
      if (saved) setenv("TZ", saved->c_str(), 1);
      else unsetenv("TZ");
      tzset();
    }
    std::optional<std::string> saved;
  } zone;
  SilentServer silent;
  const struct {
    const char* change;
    Platform::Date utc;  // shortly before the change
    int silentSeconds;
    bool cancelled;
    bool rebroadcast;
  } cases[] = {
      {"autumn, 1:59 CDT", Platform::MakeDate(2026, 11, 1, 6, 59, 0), 100, true, false},
      {"spring, 1:59:30 CST", Platform::MakeDate(2026, 3, 8, 7, 59, 30), 40, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    pane_.reset();
    clock_ = std::make_unique<Platform::FixedClock>(c.utc);
    maps_->MapCollection(std::make_shared<NBRMap::MapCollection>());
    if (queue_->Count() > 0) queue_->Remove("STWarnings");
    AddProduct("STWarnings", silent.Address() + "/Warnings.xml", clock_->LocalNow() - 10 / 1440.0);
    QueueWindow& pane = Pane();
    ASSERT_EQ(dlc_->Status(), DownloadStatus::Busy);
    const Platform::Date before = clock_->LocalNow();
    const std::size_t timeouts = Occurrences("DLE Connection timeout");
    const std::size_t rebroadcasts = Occurrences("Rebroadcasting Last Command...");

    Advance(std::chrono::seconds(c.silentSeconds));
    // The wall clock did change: local time went back or ahead by about an hour.
    EXPECT_GT(std::abs(clock_->LocalNow() - before), 50 / 1440.0);
    pane.Tick();
    EXPECT_EQ(Occurrences("DLE Connection timeout") > timeouts, c.cancelled);
    EXPECT_EQ(Occurrences("Rebroadcasting Last Command...") > rebroadcasts, c.rebroadcast);
    EXPECT_EQ(dlc_->Status(), c.cancelled ? DownloadStatus::Ready : DownloadStatus::Busy);
    if (dlc_->Status() == DownloadStatus::Busy) dlc_->CancelDownload();
  }
}

TEST_F(QueueWindowTest, PositionReportQueryAndRefusalWithoutReporting) {
  config_->AppConfig->UserIdentifier = "u1";
  config_->GPSConfig->HomeLatitude = 32.5;
  config_->GPSConfig->HomeLongitude = -95.25;
  config_->GPSConfig->HomeLabel = "Home base";
  config_->GPSConfig->HomeIcon = 3;
  settings_->Set("Nimbrel 2.5", "UserSettings", "PositionComment", "on the way");
  settings_->Set("Nimbrel 2.5", "UserSettings", "PositionEmail", "a&b@example.org");
  EXPECT_EQ(Pane().PositionReportURL("http://h/warnings/postrack.aspx"),
            "http://h/warnings/postrack.aspx?id=u1&lat=32.5&lon=-95.25&dir=-1&label=Home+base&comment=on+the+way"
            "&icon=3&groupcode=0&iconurl=&email=a%26b%40example.org&websiteurl=&webcamurl=&msn_id=&frequencies=");

  // Without position reporting the product leaves the queue and nothing is sent; the pane
  // does not claim a download that never started.
  AddProduct("STPosTrack", "http://127.0.0.1:9/none", Now() - 10 / 1440.0);
  Pane().Tick();
  EXPECT_EQ(Pane().Label()->text(), "Ready to download");
  EXPECT_FALSE(Pane().CancelButton()->isEnabled());
  EXPECT_EQ(queue_->Item("STPosTrack"), nullptr);
  EXPECT_EQ(dlc_->Status(), DownloadStatus::Ready);
  EXPECT_NE(ConsoleText().find("Cannot download Position Tracking without enabling Position Reporting."),
            std::string::npos);
  EXPECT_EQ(Pane().List()->topLevelItemCount(), 0);
}

}  // namespace

// A reports feed nested 100,000 levels deep, served by a data site through the real engine:
// refused with the reader's error, the cache keeps the feed the next start reloads, and the
// client lives on.
TEST_F(QueueWindowTest, ADeeplyNestedFeedIsRefusedAndTheClientLivesOn) {
  const std::string previous = R"(<reports updated="5/20/2024 10:00:00 PM"/>)";
  WriteFile(home_.Path() / "Cache" / "Reports.xml", previous);
  {
    std::ofstream out(site_.Path() / "Reports.xml", std::ios::binary);
    out << "<reports updated=\"5/20/2024\"><report>";
    for (int i = 0; i < 100000; ++i) out << "<x>";
    for (int i = 0; i < 100000; ++i) out << "</x>";
    out << "</report></reports>";
  }
  NBRClient::Testing::HttpServer http(site_.Path());
  int updates = 0;
  storm_->OnReportUpdate.Connect([&](auto) { ++updates; });
  AddProduct("STReports", http.Address() + "/Reports.xml", Now() - 10 / 1440.0);

  QueueWindow& pane = Pane();
  EXPECT_EQ(pane.CurrentMapID(), "STReports");
  ASSERT_TRUE(RunUntil([&] { return dlc_->Status() == DownloadStatus::Ready; }));
  EXPECT_EQ(updates, 0);
  EXPECT_NE(ConsoleText().find("nested deeper"), std::string::npos) << ConsoleText();
  EXPECT_TRUE(ReadFile(home_.Path() / "Cache" / "Reports.xml") == previous) << "the refused feed took the cache's place";
  // Still serving: the next product downloads.
  WriteFile(site_.Path() / "Watches.xml", R"(<watches updated="5/20/2024 10:00:00 PM"/>)");
  AddProduct("STWatches", http.Address() + "/Watches.xml", Now() - 10 / 1440.0);
  TickAndWait();
  EXPECT_TRUE(fs::exists(home_.Path() / "Cache" / "Watches.xml")) << ConsoleText();
}

namespace {

// The position-tracking introduction waits for the user, the queue does not: left open, the
// open map and the warnings due every minute still come, the status bar's clock goes on, and
// the position feed alone waits, until the user switches reporting on. The pane's own timer
// runs, each of its ticks four seconds of the test's clock while no download is under way.
TEST_F(QueueWindowTest, TheQueueGoesOnWhileThePositionTrackingIntroductionIsOpen) {
  clock_ = std::make_unique<Platform::FixedClock>(Platform::SystemClock::Instance().UtcNow());
  ASSERT_NO_FATAL_FAILURE(PutPictureOnTheSite());
  WriteFile(site_.Path() / "Warnings.xml", ReadFile(fs::path(NBR_TEST_DATA) / "warnings.xml"));
  WriteFile(site_.Path() / "postrack.xml", R"(<positions updated="5/20/2024 10:00:00 PM"/>)");
  HttpPeer http(site_.Path());
  settings_->Set("Nimbrel 2.5", "StormTracking", "PosTrackURL", http.Url("/postrack.xml"));
  QLabel timePanel;
  timePanel_ = &timePanel;
  int intros = 0;
  std::function<void()> answer;
  QString timeAtIntro;
  intro_ = [&](QWidget*, std::function<void()> answered) {
    ++intros;
    answer = std::move(answered);
    timeAtIntro = timePanel.text();
  };
  int warningLoads = 0;
  storm_->OnWarningUpdate.Connect([&](auto) { ++warningLoads; });
  // As the start leaves the queue: the open map due now, the storm feeds five seconds later,
  // the position feed first among them.
  const Platform::Date ready = Now();
  AddProduct("STPosTrack", http.Url("/postrack.xml"), ready - 5 / 1440.0 + 5 / 86400.0);
  AddProduct("STWarnings", http.Url("/nolm/Warnings.xml"), ready - 1 / 1440.0 + 5 / 86400.0)->DownloadInterval = 1;
  queue_->Item("STWarnings")->DownloadInterval = 1;  // due every minute
  AddProduct("Radar", http.Url("/radar.png"), ready - 5 / 1440.0);

  QueueWindow& pane = Pane();
  pane.Timer()->setInterval(1);
  const QMetaObject::Connection time = QObject::connect(pane.Timer(), &QTimer::timeout, [&] {
    if (dlc_->Status() == DownloadStatus::Ready) Advance(std::chrono::seconds(4));
  });
  pane.Timer()->start();
  ASSERT_TRUE(RunUntil([&] { return Now() >= ready + 150 / 86400.0; })) << ConsoleText();
  EXPECT_EQ(intros, 1);
  EXPECT_TRUE(fs::exists(home_.Path() / "Cache" / "Radar_1.jpg")) << ConsoleText();
  EXPECT_GE(warningLoads, 2) << ConsoleText();
  EXPECT_EQ(ConsoleText().find("Downloading \"STPosTrack\""), std::string::npos) << "downloaded before the answer";
  EXPECT_FALSE(timeAtIntro.isEmpty());
  EXPECT_NE(timePanel.text(), timeAtIntro) << "the clock stood still";

  // Switched on: the position feed goes.
  settings_->Set("Nimbrel 2.5", "UserSettings", "PositionReporting", "1");
  ASSERT_TRUE(answer);
  answer();
  ASSERT_TRUE(RunUntil([&] { return fs::exists(home_.Path() / "Cache" / "PosTrack.xml"); })) << ConsoleText();
  pane.Timer()->stop();
  QObject::disconnect(time);
  ASSERT_TRUE(RunUntil([&] { return dlc_->Status() == DownloadStatus::Ready; }));
  EXPECT_EQ(intros, 1);
  EXPECT_NE(queue_->Item("STPosTrack"), nullptr);
}

// Left off, the position feed leaves the queue; the introduction is not asked again.
TEST_F(QueueWindowTest, ThePositionFeedLeavesTheQueueWhenTheIntroductionIsAnsweredOff) {
  int intros = 0;
  std::function<void()> answer;
  intro_ = [&](QWidget*, std::function<void()> answered) {
    ++intros;
    answer = std::move(answered);
  };
  AddProduct("STPosTrack", "http://127.0.0.1:9/none", Now() - 10 / 1440.0);
  QueueWindow& pane = Pane();
  pane.Tick();
  ASSERT_EQ(intros, 1);
  EXPECT_NE(queue_->Item("STPosTrack"), nullptr) << "gone before the answer";
  ASSERT_TRUE(answer);
  answer();
  ASSERT_TRUE(RunUntil([&] { return queue_->Item("STPosTrack") == nullptr; }));
  EXPECT_NE(ConsoleText().find("Cannot download Position Tracking without enabling Position Reporting."),
            std::string::npos);
  EXPECT_EQ(ConsoleText().find("Downloading \""), std::string::npos) << ConsoleText();
  EXPECT_EQ(intros, 1);
  EXPECT_EQ(dlc_->Status(), DownloadStatus::Ready);
}

TEST_F(QueueWindowTest, PositionReportCarriesTheGPSFixAndEveryValueIntact) {
  TempFolder logFolder;
  const fs::path log = logFolder.Path() / "requests.jsonl";
  WriteFile(site_.Path() / "postrack.xml", R"(<positions updated="5/20/2024 10:00:00 PM"/>)");
  NBRClient::Testing::HttpServer http(site_.Path(), log);
  settings_->Set("Nimbrel 2.5", "UserSettings", "PositionReporting", "1");
  settings_->Set("Nimbrel 2.5", "StormTracking", "PosTrackURL", http.Address() + "/postrack.xml");
  const std::string comment = "rain & hail=100% #2 +wind";
  settings_->Set("Nimbrel 2.5", "UserSettings", "PositionComment", comment);
  config_->AppConfig->UserIdentifier = "u1&admin=1";
  config_->GPSConfig->HomeLatitude = 10;
  config_->GPSConfig->HomeLongitude = 20;
  gpsActive_ = true;
  fix_ = {32.25, -97.5, 270};
  AddProduct("STPosTrack", http.Address() + "/postrack.xml", Now() - 10 / 1440.0);
  Pane();
  ASSERT_TRUE(RunUntil([&] { return dlc_->Status() == DownloadStatus::Ready; }));

  const QJsonObject request = QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(log))).object();
  EXPECT_EQ(request["path"].toString(), "/postrack.xml") << ReadFile(log);
  const QJsonObject query = request["query"].toObject();
  const auto value = [&query](const char* name) {
    const QJsonArray values = query[name].toArray();
    return values.size() == 1 ? values[0].toString().toStdString() : "<" + std::to_string(values.size()) + " values>";
  };
  EXPECT_EQ(value("comment"), comment);
  EXPECT_EQ(value("id"), "u1&admin=1");
  EXPECT_FALSE(query.contains("admin"));
  EXPECT_EQ(value("lat"), "32.25");
  EXPECT_EQ(value("lon"), "-97.5");
  EXPECT_EQ(value("dir"), "270");
  EXPECT_EQ(query.size(), 14);
}

TEST_F(QueueWindowTest, ADueEntryThatCannotBeDownloadedIsReportedOnceAndWaits) {
  clock_ = std::make_unique<Platform::FixedClock>(Platform::SystemClock::Instance().UtcNow());
  const Platform::Date due = Now() - 10 / 1440.0;
  for (const char* id : {"Ghost", ""}) {  // not in the catalog; no ID at all
    auto entry = std::make_shared<NBRMap::Map>();
    entry->ID = id;
    entry->Title = std::string("Map ") + id;
    entry->DownloadInterval = 5;
    entry->LastUpdated = due;
    queue_->Add(entry, id);
  }
  QueueWindow& pane = Pane();
  const std::size_t ghost = Occurrences("the catalog holds no map \"Ghost\"");
  const std::size_t unnamed = Occurrences("its ID \"\" cannot name a file");
  EXPECT_GT(ghost, 0u) << ConsoleText();
  EXPECT_GT(unnamed, 0u) << ConsoleText();
  for (const auto& entry : *queue_) EXPECT_EQ(entry->LastUpdated, Now()) << "waits a whole interval";

  // Due again and again: still one report each.
  for (int tick = 0; tick < 3; ++tick) {
    for (const auto& entry : *queue_) entry->LastUpdated = due;
    pane.Tick();
  }
  EXPECT_EQ(Occurrences("the catalog holds no map \"Ghost\""), ghost);
  EXPECT_EQ(Occurrences("its ID \"\" cannot name a file"), unnamed);
  EXPECT_EQ(dlc_->Status(), DownloadStatus::Ready);
  EXPECT_EQ(ConsoleText().find("Downloading \""), std::string::npos) << "nothing was requested";
  EXPECT_EQ(pane.Label()->text(), "Ready to download");
}

TEST_F(QueueWindowTest, AMapWhoseIdCannotNameAFileIsNeverRequested) {
  auto m = std::make_shared<NBRMap::Map>();
  m->ID = "../escape";
  m->Title = "Escape";
  m->URL = "http://127.0.0.1:9/x";
  Pane().DownloadMap(m);
  EXPECT_EQ(dlc_->Status(), DownloadStatus::Ready);
  EXPECT_NE(ConsoleText().find("its ID \"../escape\" cannot name a file"), std::string::npos) << ConsoleText();
  EXPECT_EQ(Pane().StatusLabel()->text(), "Error");
  EXPECT_FALSE(Pane().CancelButton()->isEnabled());
}

// The file system's own name of a file: a file written again, even atomically, has another.
ino_t FileNumber(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// A storm feed is loaded where it landed: the cache still holds the product before it while
// it loads (a power cut then finds the last whole product), and takes the new one only once
// it has loaded. A feed that is refused never touches the cache.
TEST_F(QueueWindowTest, AStormFeedTakesTheCachesPlaceOnlyOnceItHasLoaded) {
  WriteFile(site_.Path() / "Warnings.xml", ReadFile(fs::path(NBR_TEST_DATA) / "warnings.xml"));
  NBRClient::Testing::HttpServer http(site_.Path());
  int warningUpdates = 0;
  ASSERT_NO_FATAL_FAILURE(DownloadWarningsOnce(http, warningUpdates));
  const fs::path cached = home_.Path() / "Cache" / "Warnings.xml";
  const std::string before = ReadFile(cached);
  ASSERT_EQ(before, ReadFile(site_.Path() / "Warnings.xml"));

  std::string newer = before;
  newer.replace(newer.find("2:10:00 AM"), 10, "2:20:00 AM");
  const fs::path landed = home_.Path() / "Temp" / "STWarnings";
  WriteFile(landed, newer);
  std::string cachedWhileLoading;
  storm_->OnWarningUpdate.Connect([&](auto) { cachedWhileLoading = ReadFile(cached); });
  Pane().CacheFile();
  EXPECT_EQ(warningUpdates, 2) << ConsoleText();
  EXPECT_TRUE(cachedWhileLoading == before) << "the new feed was in the cache before it had loaded";
  EXPECT_TRUE(ReadFile(cached) == newer) << ConsoleText();

  const ino_t number = FileNumber(cached);
  for (const char* refused : {"<warnings updated=\"1/22/2018 2:30:00 AM GMT\"><warning", "<warnings/>"}) {
    WriteFile(landed, refused);
    Pane().CacheFile();
    EXPECT_EQ(warningUpdates, 2);
    EXPECT_TRUE(Pane().StatusLabel()->text().startsWith("Feed refused since ")) << Pane().StatusLabel()->text().toStdString();
    EXPECT_TRUE(ReadFile(cached) == newer) << refused;
    EXPECT_EQ(FileNumber(cached), number) << refused << ": the cache was written";
  }
}

// A refused feed is told in words that name the product and the cache file that keeps the one
// loaded before, not the file the download landed in, and without the parser's "Object
// variable not set".
TEST_F(QueueWindowTest, ARefusedFeedIsToldByItsProductAndItsCacheFile) {
  WriteFile(site_.Path() / "Warnings.xml", ReadFile(fs::path(NBR_TEST_DATA) / "warnings.xml"));
  NBRClient::Testing::HttpServer http(site_.Path());
  int warningUpdates = 0;
  ASSERT_NO_FATAL_FAILURE(DownloadWarningsOnce(http, warningUpdates));
  maps_->MapCollection()->Item("STWarnings")->Title = "Tornado Warnings";
  const fs::path landed = home_.Path() / "Temp" / "STWarnings";
  const fs::path cached = home_.Path() / "Cache" / "Warnings.xml";
  const std::string warnings = "<warnings updated=\"1/22/2018 2:30:00 AM GMT\">";
  std::string tooMany = warnings;
  for (int i = 0; i <= NBRSTManager::kWarningsBound.records; ++i) tooMany += "<w/>";
  const struct {
    const char* what;
    std::function<void()> land;
    int error;
    std::string why;
  } rows[] = {
      {"not well-formed", [&] { WriteFile(landed, warnings + "<warning"); }, Platform::ObjectNotSet,
       "Error while loading Warnings: the downloaded feed is missing, unreadable or not well-formed XML ("},
      {"UTF-16", [&] { WriteFile(landed, std::string("<\0w\0/\0>\0", 8)); }, Platform::ObjectNotSet,
       "Error while loading Warnings: the downloaded feed is missing, unreadable or not well-formed XML (UTF-16"},
      {"beyond its bound", [&] { WriteFile(landed, tooMany + "</warnings>"); }, Platform::Overflow,
       "Error while loading Warnings: the feed holds more than 5,000 warnings"},
      {"over the bytes", [&] { fs::resize_file(landed, 64 * 1024 * 1024 + 1); }, Platform::InvalidArgument,
       "its feed has 67,108,865 bytes, more than the 67,108,864 bytes a storm feed may have"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::size_t from = ConsoleText().size();
    row.land();
    Pane().CacheFile();
    const std::string told = ConsoleText().substr(from);
    EXPECT_NE(told.find("*** QueueWindow:CacheFile:STWarnings error [" + std::to_string(row.error) + "]: " + row.why),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("\n \"Tornado Warnings\" is refused and the one loaded before stays: " + row.why), std::string::npos)
        << told;
    EXPECT_NE(told.find(". Its cache file " + cached.string() + " is left as it was."), std::string::npos) << told;
    EXPECT_EQ(told.find("Object variable not set"), std::string::npos) << told;
    EXPECT_EQ(told.find(landed.string()), std::string::npos) << told;
    EXPECT_EQ(warningUpdates, 1);
  }
  // Where none was loaded before, no earlier one is said to stay.
  fs::remove(cached);
  const std::size_t from = ConsoleText().size();
  WriteFile(landed, warnings + "<warning");
  Pane().CacheFile();
  const std::string told = ConsoleText().substr(from);
  EXPECT_NE(told.find("\"Tornado Warnings\" is refused, and none was loaded before: Error while loading Warnings"),
            std::string::npos)
      << told;
  EXPECT_NE(told.find(". Nothing is shown for it, and no cache file " + cached.string() + " is written."),
            std::string::npos)
      << told;
  EXPECT_EQ(told.find("stays"), std::string::npos) << told;
  EXPECT_FALSE(fs::exists(cached));
}

// Once a product's feed is refused, the pane says so, and since when, until a feed of that
// product loads: a download the site answers with "not modified" leaves the refused feed the
// newest there, and the one loaded before still stands.
TEST_F(QueueWindowTest, ARefusedFeedIsShownRefusedSinceThenUntilAFeedOfItLoads) {
  // Noon UTC: in every time zone the minutes the test moves on stay within one day.
  clock_ = std::make_unique<Platform::FixedClock>(Platform::MakeDate(2026, 5, 20, 12, 0));
  const fs::path served = site_.Path() / "Warnings.xml";
  const std::string good = ReadFile(fs::path(NBR_TEST_DATA) / "warnings.xml");
  const auto serve = [&](const std::string& text, std::chrono::minutes age) {
    WriteFile(served, text);
    fs::last_write_time(served, fs::file_time_type::clock::now() - age);
  };
  serve(good, std::chrono::minutes(50));
  NBRClient::Testing::HttpServer http(site_.Path());
  int warningUpdates = 0;
  ASSERT_NO_FATAL_FAILURE(DownloadWarningsOnce(http, warningUpdates));
  const auto downloadWhenDue = [&] {
    queue_->Item("STWarnings")->LastUpdated = Now() - 10 / 1440.0;
    TickAndWait();
  };
  const auto row = [&] { return RowText("STWarnings"); };
  const auto status = [&] { return Pane().StatusLabel()->text().toStdString(); };
  ASSERT_EQ(row(), "STWarnings");

  serve("<warnings updated=\"1/22/2018 2:30:00 AM GMT\"><warning", std::chrono::minutes(20));
  const Platform::CivilTime at = Platform::Split(Now());
  char hhmm[8];
  std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", at.hour, at.minute);
  const std::string refused = std::string("Feed refused since ") + hhmm;
  ASSERT_NO_FATAL_FAILURE(downloadWhenDue());
  EXPECT_EQ(status(), refused);
  EXPECT_EQ(row(), "STWarnings: " + refused);

  // Minutes later the site has nothing newer: still refused, since then.
  Advance(std::chrono::minutes(7));
  const std::size_t notUpdated = Occurrences("Not updated.");
  ASSERT_NO_FATAL_FAILURE(downloadWhenDue());
  ASSERT_EQ(Occurrences("Not updated."), notUpdated + 1) << ConsoleText();
  EXPECT_EQ(status(), refused);
  EXPECT_EQ(row(), "STWarnings: " + refused);
  Pane().Tick();  // nothing due: the pane is idle and keeps the outcome
  EXPECT_EQ(status(), "Last: STWarnings, " + refused);
  EXPECT_EQ(warningUpdates, 1);

  // A feed that loads ends it.
  serve(good, std::chrono::minutes(5));
  Advance(std::chrono::minutes(7));
  ASSERT_NO_FATAL_FAILURE(downloadWhenDue());
  EXPECT_EQ(warningUpdates, 2) << ConsoleText();
  EXPECT_EQ(status(), "Download complete");
  EXPECT_EQ(row(), "STWarnings");
}

// A feed that does not load (refused, or gone before it could be read) leaves the product
// loaded before, and that product is scanned again: its alerts come again, as at every scan.
TEST_F(QueueWindowTest, AfterAFeedThatDoesNotLoadTheHeldProductIsScannedAgain) {
  WriteFile(site_.Path() / "Warnings.xml", ReadFile(fs::path(NBR_TEST_DATA) / "warnings.xml"));
  NBRClient::Testing::HttpServer http(site_.Path());
  auto perimeter = std::make_shared<NBRSAP::Perimeter>();  // inside the warning's polygon
  perimeter->Label = "Sulphur Springs";
  perimeter->IsActive = true;
  perimeter->Latitude = 33.05;
  perimeter->Longitude = -95.45;
  perimeter->Range = 10;
  perimeter->WarningTornado = true;
  sap_->PerimeterCollection()->Add(perimeter);
  int alerts = 0;
  sap_->OnAlert.Connect([&](auto&&...) { ++alerts; });
  int warningUpdates = 0;
  ASSERT_NO_FATAL_FAILURE(DownloadWarningsOnce(http, warningUpdates));
  ASSERT_EQ(alerts, 1) << ConsoleText();

  const fs::path landed = home_.Path() / "Temp" / "STWarnings";
  const std::function<void()> failures[] = {
      [&] { WriteFile(landed, "<warnings updated=\"1/22/2018 2:30:00 AM GMT\"><warning"); },
      [&] { fs::remove(landed); },
  };
  // Refused: the product held is scanned again; nothing landed: the cache's product is loaded
  // again, then scanned.
  const int updatesAfter[] = {1, 2};
  int expected = 1;
  for (int row = 0; row < 2; ++row) {
    const std::size_t scans = Occurrences("Scanning Perimeter...");
    failures[row]();
    Pane().CacheFile();
    EXPECT_NE(ConsoleText().find("QueueWindow:CacheFile:STWarnings"), std::string::npos) << ConsoleText();
    EXPECT_EQ(warningUpdates, updatesAfter[row]) << row;
    EXPECT_EQ(Occurrences("Scanning Perimeter..."), scans + 1) << ConsoleText();
    EXPECT_EQ(alerts, ++expected) << ConsoleText();
  }
}

TEST_F(QueueWindowTest, RowsShowTheirIcons) {
  AddProduct("STWarnings", "http://127.0.0.1:9/w", Now());
  AddProduct("Radar", "http://127.0.0.1:9/r", Now());
  QueueWindow& pane = Pane();
  ASSERT_EQ(pane.List()->topLevelItemCount(), 2);
  const QImage warning = pane.List()->topLevelItem(0)->icon(0).pixmap(16, 16).toImage();
  const QImage map = pane.List()->topLevelItem(1)->icon(0).pixmap(16, 16).toImage();
  EXPECT_FALSE(warning.isNull());
  EXPECT_FALSE(map.isNull());
  EXPECT_NE(warning, map) << "each family has its own picture";
  EXPECT_EQ(warning, NBRClient::ProductIcon("Warning").pixmap(16, 16).toImage()) << "the same tile as in the other panes";
  pane.resize(300, 300);
  const fs::path shot = fs::path(NBR_BINARY_DIR) / "test-pictures" / "QueueWindowIcons.png";
  fs::create_directories(shot.parent_path());
  pane.grab().save(QString::fromStdString(shot.string()));
}

// A catalog of a hundred thousand ticked maps makes as many rows: they share one picture,
// at every rebuild of the list, instead of a new platform icon each.
TEST_F(QueueWindowTest, EveryMapRowSharesOnePicture) {
  for (int i = 0; i < 3; ++i) AddProduct("Radar" + std::to_string(i), "http://127.0.0.1:9/r", Now());
  QueueWindow& pane = Pane();
  ASSERT_EQ(pane.List()->topLevelItemCount(), 3);
  const qint64 shared = pane.List()->topLevelItem(0)->icon(0).cacheKey();
  pane.PopulateListView();
  for (int row = 0; row < 3; ++row) EXPECT_EQ(pane.List()->topLevelItem(row)->icon(0).cacheKey(), shared) << row;
}

// Each rebuild writes the rows over instead of making them anew (a hundred thousand new rows
// at every tick held the window thread): what a row shows follows its entry, a row whose
// entry left the queue goes, and the selected entry stays selected.
TEST_F(QueueWindowTest, ARebuildWritesTheRowsOverAndShowsEachEntryAsItIsNow) {
  constexpr int kMark = Qt::UserRole + 99;
  AddProduct("Radar0", "http://127.0.0.1:9/r", Now() - 1);
  AddProduct("Radar1", "http://127.0.0.1:9/r", Now());
  AddProduct("Radar2", "http://127.0.0.1:9/r", Now());
  QueueWindow& pane = Pane();
  QTreeWidget* list = pane.List();
  ASSERT_EQ(list->topLevelItemCount(), 3);
  for (int row = 0; row < 3; ++row) list->topLevelItem(row)->setData(0, kMark, row);
  EXPECT_NE(list->topLevelItem(0)->data(0, Qt::ForegroundRole), QVariant()) << "overdue or started";
  list->setCurrentItem(list->topLevelItem(2));
  list->topLevelItem(2)->setSelected(true);

  queue_->Item("Radar0")->LastUpdated = Now();
  queue_->Remove("Radar1");

  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->data(0, kMark), 0) << "the row was made anew";
  EXPECT_EQ(list->topLevelItem(1)->data(0, kMark), 1) << "the row was made anew";
  EXPECT_EQ(list->topLevelItem(0)->data(0, Qt::ForegroundRole), QVariant()) << "no longer overdue";
  EXPECT_EQ(list->topLevelItem(1)->text(0), QString::fromStdString(queue_->Item("Radar2")->Title));
  EXPECT_EQ(list->selectedItems(), QList<QTreeWidgetItem*>{list->topLevelItem(1)});
  queue_->Remove("Radar0");
  queue_->Remove("Radar2");
  EXPECT_EQ(list->topLevelItemCount(), 0);
}

// "Next" takes its 30 % of the pane's width less 60 twips, no more, and its times are shown
// whole at the first start's bottom dock, also when the rows need the vertical scroll bar.
TEST_F(QueueWindowTest, TheNextColumnKeepsItsShareAndShowsItsTimesWhole) {
  for (int i = 0; i < 14; ++i) AddProduct("Radar" + std::to_string(i), "http://127.0.0.1:9/r", Now());
  QueueWindow& pane = Pane();
  pane.show();
  QTreeWidget& list = *pane.List();
  const int margins = 2 * (list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1);
  const fs::path shots = fs::path(NBR_BINARY_DIR) / "test-pictures";
  fs::create_directories(shots);
  for (const QSize size : {QSize(1540, 240), QSize(1540, 600), QSize(420, 240)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    pane.resize(size);
    QApplication::processEvents();
    const QHeaderView& header = *list.header();
    EXPECT_EQ(header.sectionSize(1), static_cast<int>((size.width() - 60 / 15) * 0.3));
    EXPECT_LE(header.sectionViewportPosition(1) + header.sectionSize(1), list.viewport()->width());
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
      const QTreeWidgetItem& item = *list.topLevelItem(row);
      ASSERT_FALSE(item.text(1).isEmpty());
      EXPECT_GE(header.sectionSize(1), QFontMetrics(list.font()).horizontalAdvance(item.text(1)) + margins);
    }
    pane.grab().save(QString::fromStdString(
        (shots / ("QueueWindowNext" + std::to_string(size.width()) + "x" + std::to_string(size.height()) + ".png")).string()));
  }
  EXPECT_TRUE(list.verticalScrollBar()->isVisible()) << "the short pane needs the scroll bar";
}

}  // namespace

namespace {

// A server that drips 200 bytes a second is never silent, so only the time the download has
// taken for what it brought can end it: the pane gives it up once that passes the allowance
// (300 seconds and 60 for each million bytes, by default) with the connection time-out to
// spare, and the entry waits a whole interval.
TEST_F(QueueWindowTest, ADripThatNeverFallsSilentIsGivenUpOnceItTakesLongerThanItsSizeAllows) {
  clock_ = std::make_unique<Platform::FixedClock>(Platform::SystemClock::Instance().UtcNow());
  HttpPeer http(site_.Path());
  const Platform::Date due = Now() - 10 / 1440.0;
  AddProduct("Radar", http.Url("/drip/200/100000000"), due);  // a map picture: a large one is allowed
  int progress = 0;
  dlc_->OnDownloadProgress.Connect([&](std::int32_t, std::int32_t) { ++progress; });
  QueueWindow& pane = Pane();
  ASSERT_EQ(dlc_->Status(), DownloadStatus::Busy);

  // Eighty seconds at a time, each followed by fresh progress: never silent for long.
  for (int step = 1; step <= 5; ++step) {
    Advance(std::chrono::seconds(80));
    const int before = progress;
    ASSERT_TRUE(RunUntil([&] { return progress > before; })) << "no progress at step " << step;
    pane.Tick();
    if (step < 5) {
      ASSERT_EQ(dlc_->Status(), DownloadStatus::Busy) << "given up after " << step * 80 << " seconds\n" << ConsoleText();
      EXPECT_EQ(ConsoleText().find("too slow"), std::string::npos);
    }
  }
  const std::string console = ConsoleText();
  EXPECT_NE(console.find("Download too slow: "), std::string::npos) << console;
  EXPECT_NE(console.find(" bytes in 400 seconds. Given up."), std::string::npos) << console;
  EXPECT_EQ(console.find("DLE Connection timeout"), std::string::npos);
  EXPECT_EQ(console.find("Rebroadcasting"), std::string::npos);
  EXPECT_EQ(pane.StatusLabel()->text(), "Download too slow");
  EXPECT_EQ(dlc_->Status(), DownloadStatus::Ready);
  EXPECT_EQ(queue_->Item("Radar")->LastUpdated, Now());
  // The engine ends the transfer and answers the cancel.
  EXPECT_TRUE(RunUntil([&] { return ConsoleText().find("Download canceled.") != std::string::npos; }));
}

// A longest transfer time of 0 would end every download after a second, storm feeds
// included: the engine refuses it, and the pane tells so once, in the console and the error
// log, and keeps the ten minutes too (a map dripping along for two minutes goes on).
TEST_F(QueueWindowTest, ARefusedLongestTransferTimeIsToldOnceAndTheDefaultHolds) {
  clock_ = std::make_unique<Platform::FixedClock>(Platform::SystemClock::Instance().UtcNow());
  settings_->Set("Nimbrel 2.5", "DownloadEngine", "TransferTimeLongest", "0");
  HttpPeer http(site_.Path());
  AddProduct("Radar", http.Url("/drip/200/100000000"), Now() - 10 / 1440.0);
  int progress = 0;
  dlc_->OnDownloadProgress.Connect([&](std::int32_t, std::int32_t) { ++progress; });
  QueueWindow& pane = Pane();
  ASSERT_EQ(dlc_->Status(), DownloadStatus::Busy);
  for (int step = 1; step <= 4; ++step) {
    Advance(std::chrono::seconds(40));
    const int before = progress;
    ASSERT_TRUE(RunUntil([&] { return progress > before; })) << "no progress at step " << step;
    pane.Tick();
  }
  EXPECT_EQ(dlc_->Status(), DownloadStatus::Busy) << ConsoleText();
  const std::string refusal =
      "DownloadEngine\\TransferTimeLongest is \"0\", which is not a whole number of seconds from 60 to 86400; 600 "
      "holds.";
  EXPECT_EQ(Occurrences(refusal), 1u) << ConsoleText();
  const std::string log = ReadFile(errors_->GetConsole()->ErrorLogPath());
  std::size_t logged = 0;
  for (std::size_t at = 0; (at = log.find(refusal, at)) != std::string::npos; at += refusal.size()) ++logged;
  EXPECT_EQ(logged, 1u) << log;
  dlc_->CancelDownload();
}

// Storm feeds may have 64 MB, map pictures far more: the engine is given the cap with the
// download and stops a feed that states or brings more itself, having written no more than
// the cap to Temp. The feed is refused with a console line, counts no outage, waits an
// interval, and nothing of it is cached, loaded or scanned.
TEST_F(QueueWindowTest, AStormFeedOverItsLimitIsStoppedByTheEngineAtTheCap) {
  HttpPeer http(site_.Path());
  WriteFile(home_.Path() / "Cache" / "Warnings.xml", "previous warnings");
  WriteFile(home_.Path() / "Cache" / "SA.xml", "previous cells");
  int loads = 0;
  storm_->OnWarningUpdate.Connect([&](auto) { ++loads; });
  storm_->OnStormAttributesUpdate.Connect([&](auto) { ++loads; });
  const Platform::Date due = Now() - 10 / 1440.0;
  const struct {
    const char* id;
    const char* path;
    const char* cache;
  } cases[] = {
      {"STWarnings", "/drip/1000/100000000", "Warnings.xml"},  // a stated length over the cap
      {"STSA", "/endless", "SA.xml"},                           // no length, as fast as loopback goes
  };
  std::int64_t largest = 0;  // the most bytes seen in Temp while the feeds ran
  const auto watchTemp = [&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(home_.Path() / "Temp", ec)) {
      std::error_code sizeError;
      const auto size = static_cast<std::int64_t>(fs::file_size(e.path(), sizeError));
      if (!sizeError) largest = std::max(largest, size);
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string refusal =
        "\"" + std::string(c.id) +
        "\" is refused and the one loaded before stays: its feed is more than the 67,108,864 bytes a storm feed may have. "
        "Its cache file " +
        (home_.Path() / "Cache" / c.cache).string() + " is left as it was.";
    // Queued, it starts at once (the pane's load, or its refresh on the queue's change).
    AddProduct(c.id, http.Url(c.path), due);
    Pane();
    ASSERT_EQ(Pane().CurrentMapID(), c.id);
    ASSERT_TRUE(RunUntil([&] {
      watchTemp();
      return Occurrences(refusal) > 0;
    })) << ConsoleText();
    EXPECT_GT(queue_->Item(c.id)->LastUpdated, due) << "waits a whole interval";
    EXPECT_EQ(Pane().StatusLabel()->text(), "Feed too large");
    EXPECT_EQ(RowText(c.id).rfind(std::string(c.id) + ": Feed refused since ", 0), 0u) << RowText(c.id);
  }
  EXPECT_LE(largest, 64 * 1024 * 1024);
  EXPECT_EQ(Occurrences("Download canceled."), 0u) << ConsoleText();
  EXPECT_EQ(Occurrences("Outage Detected"), 0u) << ConsoleText();
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(ReadFile(home_.Path() / "Cache" / "Warnings.xml"), "previous warnings");
  EXPECT_EQ(ReadFile(home_.Path() / "Cache" / "SA.xml"), "previous cells");
}

// An oversized feed that was finished all the same (its cancel came too late, or no progress
// told its size) is refused by its file size before anything reads it, and removed.
TEST_F(QueueWindowTest, AFinishedStormFeedOverItsLimitIsRefusedBeforeItIsRead) {
  WriteFile(site_.Path() / "Warnings.xml", ReadFile(fs::path(NBR_TEST_DATA) / "warnings.xml"));
  NBRClient::Testing::HttpServer http(site_.Path());
  int warningUpdates = 0;
  ASSERT_NO_FATAL_FAILURE(DownloadWarningsOnce(http, warningUpdates));
  const std::string cached = ReadFile(home_.Path() / "Cache" / "Warnings.xml");

  const fs::path temp = home_.Path() / "Temp" / "STWarnings";
  fs::resize_file(temp, 64 * 1024 * 1024 + 1);  // sparse: takes no room
  Pane().CacheFile();
  const std::string console = ConsoleText();
  EXPECT_NE(console.find("QueueWindow:CacheFile:STWarnings"), std::string::npos) << console;
  EXPECT_NE(console.find("67,108,865 bytes, more than the 67,108,864 bytes a storm feed may have."), std::string::npos)
      << console;
  EXPECT_EQ(warningUpdates, 1) << "read after all";
  EXPECT_EQ(ReadFile(home_.Path() / "Cache" / "Warnings.xml"), cached);
  EXPECT_FALSE(fs::exists(temp));
}

}  // namespace
