#pragma once
// Map windows offscreen over a program folder made from the demo's: its map styles and
// catalog, each catalog map's picture cached as frame 1, the storm product feeds loaded into
// a storm manager, the shared tools a main window would own, a fixed clock at the feeds'
// evening and an in-memory settings store. Tests of the map window, its overlays and tools
// open windows through it and save what they show as PNG files.
#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QMenu>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DateTime.h"
#include "DocumentForm.h"
#include "LayerList.h"
#include "SettingsStore.h"

namespace NBRConfig {
class ConfigurationManager;
}
namespace NBRMap {
class MapManager;
}
namespace NBRDownload {
class QueueManager;
}
namespace NBRSTManager {
class StormTrackingManager;
}
namespace NBRSAP {
class SAPManager;
}

namespace NBRClient {
class ErrorController;
class GPSPosition;
}  // namespace NBRClient

namespace NBRClient::Testing {

// Every family ticked, as a user watching a bad evening has them.
class AllTicked : public LayerList {
 public:
  void DownloadingMap(const std::string&) override {}
  void TickItem(const std::string&) override {}
  bool Checked(const std::string&) const override { return true; }
  void SetChecked(const std::string&, bool) override {}
  void UncheckAll() override {}
};

class MapWindowHarness {
 public:
  // 20 May 2024, 22:30 UTC: the demo feeds' evening.
  static Platform::Date FeedEvening();

  MapWindowHarness();
  ~MapWindowHarness();
  MapWindowHarness(const MapWindowHarness&) = delete;
  MapWindowHarness& operator=(const MapWindowHarness&) = delete;

  const std::filesystem::path& Folder() const { return folder_; }
  Platform::FixedClock& Clock() { return clock_; }
  Platform::MemorySettingsStore& Settings() { return *settings_; }
  NBRMap::MapManager& Maps() { return *maps_; }
  NBRDownload::QueueManager& Queue() { return *queue_; }
  NBRSTManager::StormTrackingManager& STM() { return *stm_; }
  NBRConfig::ConfigurationManager& Config() { return *config_; }
  // The alert perimeters, empty at first; the perimeter file lies in the program folder.
  NBRSAP::SAPManager& SAP() { return *sap_; }
  GPSPosition& GPS() { return *gps_; }
  // Everything the console showed so far.
  std::string ConsoleText() const;
  // The same as plain lines, each ending with "\n" (an empty console line is "\n").
  std::string ConsoleLines() const;
  // How often the text stands in ConsoleLines().
  std::size_t ConsoleCount(const std::string& text) const;

  // The shared tool of that key, or the style selector (items: the data folder's styles).
  QAction* Tool(const std::string& key) const;
  QComboBox& StyleSelector() { return *styles_; }

  // Loads the eight demo feeds into the storm manager (each raising its update event).
  void LoadFeeds();
  // The catalog map of that ID.
  std::shared_ptr<NBRMap::Map> Map(const std::string& id) const;

  // What a window built here is given; tests may change it before Open.
  DocumentForm::Host MakeHost();
  // A window as the main window makes one for a map: built, tagged, sized and loaded. The
  // harness owns it; it closes (unloads) when the harness ends unless closed before.
  DocumentForm& Open(const std::string& mapID, QSize size = {900, 640});
  // Builds a window without loading a map.
  DocumentForm& Build(QSize size = {900, 640});
  const std::vector<DocumentForm*>& Windows() const { return windows_; }

  // Waits for the frames of the window's maps that are being drawn on a worker, so that the
  // next paint shows what the window shows once left alone for a moment.
  static void WaitForMaps(QWidget& window);
  // The window as drawn once its maps' frames are ready, also saved as
  // <build>/MapWindowShots/<name>.png.
  static QImage Save(QWidget& window, const std::string& name);

  // Frame 1 of a map in Cache, from the demo site's picture, written `minutesOld` before the
  // clock's time.
  void CacheMapImage(const std::string& mapID, const std::string& sitePicture, int minutesOld);
  // Sets a file's modification time `minutesOld` before the clock's time.
  void SetFileAge(const std::filesystem::path& file, double minutesOld);

 private:
  std::filesystem::path folder_;
  Platform::FixedClock clock_;
  std::shared_ptr<Platform::MemorySettingsStore> settings_;
  std::shared_ptr<ErrorController> errors_;
  std::shared_ptr<NBRConfig::ConfigurationManager> config_;
  std::shared_ptr<NBRMap::MapManager> maps_;
  std::shared_ptr<NBRDownload::QueueManager> queue_;
  std::shared_ptr<NBRSTManager::StormTrackingManager> stm_;
  std::shared_ptr<GPSPosition> gps_;
  std::shared_ptr<NBRSAP::SAPManager> sap_;
  std::map<std::string, std::unique_ptr<QAction>> tools_;
  std::unique_ptr<QMenu> contextMenu_;
  std::unique_ptr<QComboBox> styles_;
  std::vector<DocumentForm*> windows_;
  std::vector<std::unique_ptr<DocumentForm>> owned_;
};

}  // namespace NBRClient::Testing
