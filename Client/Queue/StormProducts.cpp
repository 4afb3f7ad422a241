// The eight storm products as the queue pane knows them, and their catalog maps and queue
// entries while no catalog pane makes them.
#include <vector>

#include "ConfigurationManager.h"
#include "Convert.h"
#include "MapManager.h"
#include "QueueManager.h"
#include "QueueWindow.h"
#include "Paths.h"
#include "SettingsStore.h"

namespace NBRClient::StormProducts {

namespace {

struct Product {
  const char* id;
  const char* cacheFile;
  const char* title;
};

const std::vector<Product>& Products() {
  static const std::vector<Product> products = {
      {"STWatches", "Watches.xml", "Watches"},
      {"STWarnings", "Warnings.xml", "Warnings"},
      {"STSA", "SA.xml", "Storm Attributes"},
      {"STMD", "MD.xml", "Mesoscale Discussion"},
      {"STSPC", "Outlooks.xml", "Convective Outlooks"},
      {"STOBS", "Obs.xml", "Surface Observations"},
      {"STReports", "Reports.xml", "Storm Reports"},
      {"STPosTrack", "PosTrack.xml", "Position Tracking"},
  };
  return products;
}

}  // namespace

std::string CacheFileName(const std::string& id) {
  for (const Product& product : Products())
    if (id == product.id) return product.cacheFile;
  return {};
}

bool IsStormProduct(const std::string& id) { return !CacheFileName(id).empty(); }

void QueueSwitchedOn(NBRMap::MapManager& maps, NBRDownload::QueueManager& queue,
                     const NBRConfig::ConfigurationManager& config, const std::filesystem::path& cacheFolder,
                     Platform::Date now) {
  if (!maps.MapCollection()) maps.MapCollection(std::make_shared<NBRMap::MapCollection>());
  auto& settings = Platform::DefaultSettingsStore();
  const auto& st = *config.STConfig;
  for (const Product& product : Products()) {
    const std::string id = product.id;
    bool checked = false;
    std::string url;
    std::int16_t interval = 0;
    Platform::Date lastUpdated = now;
    const auto section = [&](const auto& s) {
      checked = s.Checked;
      url = s.URL;
      interval = s.DownloadInterval;
      lastUpdated = s.LastUpdated;
    };
    const auto stored = [&](const char* prefix, const char* defaultInterval) {
      const std::string p = prefix;
      // The time goes out as If-Modified-Since: the cached copy's, or none at all, never now,
      // or the site would answer "not modified" for ever.
      lastUpdated = Platform::FileModifiedLocal(cacheFolder / product.cacheFile).value_or(0.0);
      try {
        checked = Platform::ToBoolean(settings.Get("Nimbrel 2.5", "StormTracking", p + "Checked", "True"));
      } catch (...) {
        checked = false;
      }
      url = settings.Get("Nimbrel 2.5", "StormTracking", p + "URL");
      try {
        interval = Platform::ToInteger(settings.Get("Nimbrel 2.5", "StormTracking", p + "DownloadInterval", defaultInterval));
      } catch (...) {
        interval = Platform::ToInteger(std::string_view(defaultInterval));
      }
    };
    if (id == "STWatches") section(*st.WatchConfig);
    else if (id == "STWarnings") section(*st.WarningConfig);
    else if (id == "STSA") section(*st.StormAttributesConfig);
    else if (id == "STMD") section(*st.MDConfig);
    else if (id == "STSPC") section(*st.OutlookConfig);
    else if (id == "STOBS") section(*st.METARConfig);
    else if (id == "STReports") stored("StormReports", "10");
    else stored("PosTrack", "5");

    auto map = maps.MapCollection()->Item(id);
    if (!map) {
      map = std::make_shared<NBRMap::Map>();
      map->Title = product.title;
      map->ID = id;
      map->URL = url;
      map->LastUpdated = lastUpdated;
      map->DownloadInterval = interval;
      maps.MapCollection()->Add(map, id);
    }
    // A product without a usable address waits until one is set.
    if (!checked || map->URL.empty() || map->URL.find('\\') != std::string::npos || queue.Item(id)) continue;
    auto entry = std::make_shared<NBRMap::Map>(*map);
    // Not due before the start-up reload times it, once the engine runs.
    entry->LastUpdated = now;
    queue.Add(entry, id);
  }
}

}  // namespace NBRClient::StormProducts
