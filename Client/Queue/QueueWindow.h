#pragma once
// The queue pane: lists the download queue and runs the client's download scheduler. Every
// 4 seconds it starts the first entry that has fallen due while the download controller is
// ready, or watches a running download for silence. A finished storm product is copied into
// Cache under its fixed name, loaded and scanned against the perimeters; a finished map
// image becomes the map's newest animation frame. Repeated failures of the primary data site
// switch the product addresses to the secondary site for a while.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include "DateTime.h"
#include "Event.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace NBRConfig {
class ConfigurationManager;
}
namespace NBRMap {
class MapManager;
struct Map;
}
namespace NBRSTManager {
class StormTrackingManager;
}
namespace NBRSAP {
class SAPManager;
}
namespace NBRDownload {
class QueueManager;
class DownloadController;
struct TransferAllowance;
}

namespace NBRClient {

class QueueWindow : public QWidget {
  Q_OBJECT

 public:
  // The position the position report carries while the GPS is active.
  struct GPSFix {
    double latitude = 0;
    double longitude = 0;
    float Direction = 0;
  };

  // What the pane uses of the rest of the client. Empty callbacks and null tools are
  // allowed: the pane then makes its own tools and skips the call.
  struct Host {
    std::shared_ptr<NBRDownload::QueueManager> Queue;
    std::shared_ptr<NBRDownload::DownloadController> DLC;
    std::shared_ptr<NBRMap::MapManager> MapManager;
    std::shared_ptr<NBRSTManager::StormTrackingManager> StormTracking;
    std::shared_ptr<NBRSAP::SAPManager> SAP;
    std::shared_ptr<NBRConfig::ConfigurationManager> Config;
    std::filesystem::path ProgramFolder;
    const Platform::Clock* Clock = nullptr;
    // The engine's silences are counted on this clock, which only moves on with real time
    // whatever the wall clock does (clock changes, corrections); steady_clock when empty.
    std::function<std::chrono::steady_clock::time_point()> MonotonicNow;

    QAction* cmdDownload = nullptr;
    QAction* cmdRemoveFromQueue = nullptr;
    QMenu* cmdDownloadPopup = nullptr;
    // The main window's status-bar panel "Time".
    QLabel* TimePanel = nullptr;

    // The map whose download has started; empty once a download ended before any reply.
    std::function<void(const std::string&)> DownloadingMap;
    std::function<void(const std::string&)> MapLayers_SimulateItemCheck;
    std::function<void(int, int)> Window_KeyDown;
    // Applies the product addresses ("url" + suffix) to the queue, configuration and settings.
    std::function<void(const std::string&, NBRDownload::QueueManager*)> LoadDataFeedURLs;
    std::function<bool()> GPSActive;
    std::function<GPSFix()> GPS;
    // Opens the position-reporting introduction, modal to the user, and returns at once; the
    // user may switch reporting on there. `answered` runs once it has closed.
    std::function<void(QWidget*, std::function<void()> answered)> ShowPositionReportingIntro;
    // True once the client has begun to shut down: from then on no download starts.
    std::function<bool()> ShuttingDown;
    std::function<void()> Beep;
  };

  explicit QueueWindow(Host host, QWidget* parent = nullptr);
  ~QueueWindow() override;

  // Rebuilds the list, starts the first due entry while the controller is ready, and puts
  // the time on the status bar.
  void PopulateListView();
  // Requests the download of the catalog map now.
  void DownloadMap(const std::shared_ptr<NBRMap::Map>& m);
  // Caches and loads the download of CurrentMapID.
  void CacheFile();

  // The scheduler tick (the timer runs it every 4000 ms).
  void Tick();

  // Commands.
  void DownloadSelected();
  void RemoveSelected();
  void Cancel();

  // Reply handlers.
  void DLC_OnDownloadProgress(std::int32_t lReceived, std::int32_t lTotal);
  void DLC_OnDownloadComplete(Platform::Date dLastUpdated);
  void DLC_OnNotUpdated();
  void DLC_OnDownloadError(std::int16_t iErrorCode, const std::string& sDescription);

  // The position-report address for the base address (every value form-encoded).
  std::string PositionReportURL(const std::string& base) const;

  // ---- State other code and tests read ----
  const std::string& CurrentMapID() const { return CurrentMapID_; }
  std::int32_t ExpectedBytes() const { return ExpectedBytes_; }
  std::int16_t StrikeCount() const { return StrikeCount_; }
  bool UsingSecondarySite() const { return UsingSecondarySite_; }
  QTreeWidget* List() const { return QListView; }
  QLabel* StatusLabel() const { return DownloadStatusLabel; }
  QLabel* Label() const { return DownloadLabel; }
  QProgressBar* Progress() const { return DownloadProgress; }
  QPushButton* CancelButton() const { return CancelButton_; }
  QTimer* Timer() const { return QTimer_; }

  static std::string GetIconKey(const std::string& id);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Form_Load();
  void LayOutColumns();
  void SwitchToSecondarySite();
  void RevertToPrimarySite();
  bool PositionReportingAllowed();
  void PositionReportingAnswered();
  void RefusePositionTracking();
  void UpdateTimePanel();
  void ShowIdle();
  bool Downloadable(NBRMap::Map& entry, Platform::Date now);
  // The queue entry `id` waits a whole interval from now.
  void WaitAnInterval(const std::string& id);
  // False, with the reply dropped and the map due again, once the catalog map of the running
  // download no longer has the address the download was started for.
  bool AddressStillHolds();
  // What the running download brought: the file it left in Temp, the one the unpacking reads;
  // without one, what its own progress replies told (FTP sends none). Never the figure the
  // request started from, which is an earlier download's.
  std::int32_t LandedBytes() const;
  // Why a storm feed of this many bytes is refused, empty when it may be taken.
  std::string OversizedFeed(std::int64_t bytes) const;
  // The line that tells a storm feed refused: the product, why, and its cache file, which
  // keeps the one loaded before.
  std::string RefusedFeedLine(const std::string& title, const std::string& id, const std::string& why) const;
  // The product's feed is refused from now, unless it was already.
  void MarkRefused(const std::string& id);
  // "Feed refused since 21:04" while the product's feed is refused, empty otherwise.
  std::string RefusedStatus(const std::string& id) const;
  void Beep();
  std::shared_ptr<NBRMap::Map> CatalogMap(const std::string& id) const;
  Platform::Date Now() const;
  // Second boundaries of the monotonic clock crossed since then.
  std::int64_t SecondsSince(std::chrono::steady_clock::time_point then) const;
  std::int32_t SettingNumber(const char* section, const char* key, std::int32_t fallback) const;
  // The time a download may take, from the user's settings; a refused setting is reported once.
  NBRDownload::TransferAllowance Allowance();

  Host host_;
  QLabel* DownloadLabel = nullptr;
  QProgressBar* DownloadProgress = nullptr;
  QLabel* DownloadStatusLabel = nullptr;
  QPushButton* CancelButton_ = nullptr;
  QWidget* DownloadContainer = nullptr;
  QTreeWidget* QListView = nullptr;
  QTimer* QTimer_ = nullptr;

  std::string CurrentMapID_;
  std::string CurrentTitle_;  // of the download requested last, for the idle status
  std::string CurrentURL_;    // the bare address the download requested last was sent to
  std::int32_t ExpectedBytes_ = 0;
  // The last request or progress reply, on the monotonic clock.
  std::chrono::steady_clock::time_point LastActivity{};
  // When the running download was requested (monotonic clock) and what it has received: a
  // download that keeps sending slowly is never silent, so its length is judged against what
  // it brought.
  std::chrono::steady_clock::time_point DownloadStarted{};
  std::int64_t ReceivedBytes = 0;
  std::int16_t StrikeCount_ = 0;
  // The map whose download the last download error, the engine's own end, ended; empty after
  // any other error.
  std::string engineEndedOn_;
  bool UsingSecondarySite_ = false;
  Platform::Date SecondarySince = 0;
  // The position-reporting introduction: open, the position feed waits for its answer; passed,
  // the feed's next request goes without asking again.
  enum class Intro { Closed, Open, Passed };
  Intro Intro_ = Intro::Closed;

  std::vector<Platform::ScopedConnection> connections_;
  // The entries already reported as impossible to download.
  std::set<std::string> reported_;
  // The refused settings already reported.
  std::set<std::string> refusedSettings_;
  // When each product's feed was refused first, since a feed of it last loaded.
  std::map<std::string, Platform::Date> refusedSince_;
};

}  // namespace NBRClient
