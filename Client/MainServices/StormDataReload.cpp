/*
 * Loads the storm products from their cache files and sets when each is next downloaded. Each row
 * of a table gives one product's file, age limit, loader and queue ID. RefreshStormData walks the
 * rows, loads a file that is recent enough and dates the queue entry by its age; a file that is
 * missing, too old or fails to load makes the download due within seconds. LoadStartupDefaults
 * runs this first, then the legend, the last map and the update check, inside one try block, so a
 * failure there skips the later steps.
 */
#include "StormDataReload.h"

#include "AppName.h"
#include "Paths.h"

#include <sys/stat.h>

#include <utility>

#include "ClientContext.h"
#include "Convert.h"
#include "LaunchTrace.h"
#include "Error.h"

namespace NBRClient {

namespace {

constexpr const char* kReloadSource = "MainForm:RefreshStormData";
// Default for LastMap. It is not empty, so a start without a stored value still goes on to
// OpenMap; only an empty stored value skips it.
constexpr const char* kNoMap = "29EB787E-E5B2-4194-B45F-35383A96447Z";

[[noreturn]] void NotSet(const char* what) {
  Platform::Raise(Platform::ObjectNotSet, kReloadSource, std::string("Object variable not set: ") + what);
}

using Loader = void (NBRSTManager::StormTrackingManager::*)(const std::string&);

// A row either has a section function or fills the three keys below it. RefreshStormData chooses
// by whether section is null, so a row without one must set all three.
struct Product {
  const char* file;
  std::int64_t maximumAge;  // minutes
  const char* line;
  Loader loader;
  const char* queueId;
  // Products 1 to 6 come from the configuration; 7 and 8 from per-user values.
  // Switch and download interval of products 1 to 6.
  std::pair<bool, std::int16_t> (*section)(const NBRConfig::STConfig&);
  const char* checkedKey = nullptr;
  const char* intervalKey = nullptr;
  const char* intervalDefault = nullptr;
};

// Taking the member as a template argument gives each settings section its own plain function,
// which the table can hold as a pointer. A missing section raises, and RefreshStormData catches
// that per product.
template <auto Member>
std::pair<bool, std::int16_t> Section(const NBRConfig::STConfig& config) {
  const auto& section = config.*Member;
  if (!section) NotSet("product settings");
  return {section->Checked, section->DownloadInterval};
}

using STM = NBRSTManager::StormTrackingManager;
using STC = NBRConfig::STConfig;

const Product kProducts[] = {
    {"Outlooks.xml", 180, "  Loading Outlooks...", &STM::LoadOutlooks, "STSPC", &Section<&STC::OutlookConfig>, nullptr, nullptr, nullptr},
    {"MD.xml", 60, "  Loading Mesoscale Discussions...", &STM::LoadMD, "STMD", &Section<&STC::MDConfig>, nullptr, nullptr, nullptr},
    {"Watches.xml", 60, "  Loading Watches...", &STM::LoadWatches, "STWatches", &Section<&STC::WatchConfig>, nullptr, nullptr, nullptr},
    {"Warnings.xml", 30, "  Loading Warnings...", &STM::LoadWarnings, "STWarnings", &Section<&STC::WarningConfig>, nullptr, nullptr, nullptr},
    {"SA.xml", 15, "  Loading Storm Attributes...", &STM::LoadStormAttributes, "STSA",
     &Section<&STC::StormAttributesConfig>, nullptr, nullptr, nullptr},
    {"Obs.xml", 120, "  Loading Surface Observations...", &STM::LoadMETAR, "STOBS", &Section<&STC::METARConfig>, nullptr, nullptr, nullptr},
    {"Reports.xml", 180, "  Loading Storm Reports...", &STM::LoadReports, "STReports", nullptr,
     "StormReportsChecked", "StormReportsDownloadInterval", "10"},
    {"PosTrack.xml", 60, "  Loading Position Tracking...", &STM::LoadPositions, "STPosTrack", nullptr,
     "PosTrackChecked", "PosTrackDownloadInterval", "5"},
};

}  // namespace

std::int64_t StormDataReload::CacheAge(const std::filesystem::path& file) const {
  const std::optional<Platform::Date> written = Platform::FileModifiedLocal(file);
  if (!written) Platform::Raise(Platform::InvalidArgument, kReloadSource, "Cannot read the time of " + file.string());
  // This counts minute boundaries, not full minutes: a file written at 12:00:59 is one minute old
  // at 12:01:01.
  return Platform::BoundariesCrossed(Platform::DateUnit::Minute, *written, peers_.clock.LocalNow());
}

void StormDataReload::ScheduleDownload(const std::string& ID, std::int16_t minutes) {
  if (!peers_.queue) return;
  const auto entry = peers_.queue->Item(ID);
  if (!entry) return;
  using Platform::AddTo;
  using Platform::DateUnit;
  // Dates the entry back by the given minutes, less five seconds. At 12:00:00 a value of 10 gives
  // 11:50:05, so an entry with a 10-minute interval falls due at 12:00:05.
  entry->LastUpdated = AddTo(DateUnit::Second, 5, AddTo(DateUnit::Minute, -minutes, peers_.clock.LocalNow()));
}

void StormDataReload::RefreshStormData() {
  for (const Product& product : kProducts) {
    // Tells the catch block whether the loader was reached. A failure before that, say in the
    // settings, leaves the cache file alone.
    bool loading = false;
    const auto interval = [&]() -> std::int16_t {
      if (product.section) return product.section(*peers_.configuration->STConfig).second;
      return Platform::ToInteger(peers_.settings.Get(kApp, "StormTracking", product.intervalKey, product.intervalDefault));
    };
    try {
      if (!peers_.configuration || !peers_.configuration->STConfig) NotSet("configuration");
      const bool switchedOn = product.section
                       ? product.section(*peers_.configuration->STConfig).first
                       : Platform::ToBoolean(peers_.settings.Get(kApp, "StormTracking", product.checkedKey, "False"));
      if (!switchedOn) continue;
      const std::filesystem::path file = peers_.cacheFolder / product.file;
      std::error_code ec;
      // The limit itself still counts as recent: Warnings.xml is loaded at 30 minutes and passed
      // over at 31. An error from exists counts as no file.
      if (std::filesystem::exists(file, ec) && CacheAge(file) <= product.maximumAge) {
        if (!peers_.storms) NotSet("storm data manager");
        WriteLine(product.line);
        loading = true;
        ((*peers_.storms).*product.loader)(file.string());
        // Passing the file's age instead of the interval keeps the download rhythm: a file 20
        // minutes old with a 30-minute interval leaves about 10 minutes to wait.
        ScheduleDownload(product.queueId, Platform::ToInteger(static_cast<double>(CacheAge(file))));
      } else {
        ScheduleDownload(product.queueId, interval());
      }
    } catch (...) {
      ReportCaught(kReloadSource);
      // A file that failed to load is as good as none: fetch the product again soon, and
      // remove it so that the next start does not stumble over it again.
      if (loading) {
        std::error_code ignored;
        std::filesystem::remove(peers_.cacheFolder / product.file, ignored);
        // Reading the interval can raise again, and an exception leaving this catch block would
        // end the loop for the remaining products.
        try {
          ScheduleDownload(product.queueId, interval());
        } catch (...) {
          ReportCaught(kReloadSource);
        }
      }
    }
  }
  WriteLine("");
}

void StormDataReload::LoadStartupDefaults() {
  std::string marker;
  try {
    LaunchTrace::Mark("storm data read start");
    RefreshStormData();
    LaunchTrace::Mark("storm data read");
    if (peers_.setMapLegendState)
      peers_.setMapLegendState(Platform::ToInteger(peers_.settings.Get(kApp, "UserSettings", "ViewMapLegend", "1")));

    marker = "LastMap";
    const std::string lastMap = peers_.settings.Get(kApp, "UserSettings", "LastMap", kNoMap);
    if (!lastMap.empty()) {
      WriteLine("Opening Last Map " + lastMap + "...");
      // Set before the map is opened, so that a failure report names the map ID.
      marker = "LastMap:" + lastMap;
      if (!peers_.maps) NotSet("map manager");
      peers_.maps->OpenMap(lastMap);
    }

    const Platform::Date now = peers_.clock.LocalNow();
    std::string lastCheck = peers_.settings.Get(kApp, "UserSettings", "LastVersionCheck");
    if (lastCheck.empty()) {
      // The first start stores the current time and so compares today with today; no check is
      // made.
      lastCheck = Platform::FromDate(now);
      peers_.settings.Set(kApp, "UserSettings", "LastVersionCheck", lastCheck);
    }
    // More than seven day boundaries are needed: a check stored on the 1st is repeated on the 9th,
    // not on the 8th.
    if (Platform::BoundariesCrossed(Platform::DateUnit::Day, Platform::ToDate(lastCheck), now) > 7) {
      WriteLine("Checking for updates...");
      if (peers_.checkUpdates) peers_.checkUpdates(false);
      // Written only after the check returns, so a check that throws is tried again at the next
      // start.
      peers_.settings.Set(kApp, "UserSettings", "LastVersionCheck", Platform::FromDate(peers_.clock.LocalNow()));
    }
  } catch (...) {
    ReportCaught("LoadStartupDefaults:" + marker);
  }
}

}  // namespace NBRClient
