#pragma once
// The start-up reload of storm products: every product that is switched on is loaded from
// its cached feed file while that file is fresh enough, and its queue entry is timed so that
// the next download falls due when the cached copy reaches its download interval, or five
// seconds from now when nothing usable was cached. Then the start-up defaults: the legend
// switch, the map that was active last, and the weekly update check.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ConfigurationManager.h"
#include "DateTime.h"
#include "MapManager.h"
#include "QueueManager.h"
#include "SettingsStore.h"
#include "StormTrackingManager.h"

namespace NBRClient {

class StormDataReload {
 public:
  struct Peers {
    Platform::SettingsStore& settings;
    const Platform::Clock& clock;
    std::filesystem::path cacheFolder;  // "Cache" in the program folder
    std::shared_ptr<NBRConfig::ConfigurationManager> configuration;
    std::shared_ptr<NBRSTManager::StormTrackingManager> storms;
    std::shared_ptr<NBRDownload::QueueManager> queue;
    std::shared_ptr<NBRMap::MapManager> maps;
    std::function<void(std::int32_t)> setMapLegendState;  // 1 checked, 0 clear
    std::function<void(bool showLatest)> checkUpdates;
  };

  explicit StormDataReload(Peers peers) : peers_(std::move(peers)) {}

  // A product whose cache file fails to load is reported and scheduled for a prompt
  // download; the products after it are still reloaded.
  void RefreshStormData();
  void LoadStartupDefaults();
  // The entry falls due `minutes` minutes before its interval has passed from now, plus 5 s.
  void ScheduleDownload(const std::string& ID, std::int16_t minutes);

  // Minute boundaries between the file's last write and now, both local; negative for a
  // file from the future.
  std::int64_t CacheAge(const std::filesystem::path& file) const;

 private:
  Peers peers_;
};

}  // namespace NBRClient
