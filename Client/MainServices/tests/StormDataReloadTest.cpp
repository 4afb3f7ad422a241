// The start-up reload against a cache folder whose file times the test sets, with the clock
// fixed, and the start-up defaults that follow it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <set>

#include "Convert.h"
#include "FakeMapWindows.h"
#include "MapFanOut.h"
#include "StormDataReload.h"
#include "TestSupport.h"

using namespace NBRClient;
using Platform::AddTo;
using Platform::DateUnit;

namespace {

// Checks which cached feeds a start-up reload loads, when each download falls due next, and how
// the start-up defaults treat the legend, the last map and the update check. The fixture records
// storm update events by name and gives the queue entries an old LastUpdated, so a test sees both
// what was loaded and what was rescheduled. A test sets switches and intervals, stamps its files
// with Cache or SetWritten, runs the object from Reload() and compares the queue with Expected.
// All of this is reckoned from kNow, so nothing depends on the real time.
const Platform::Date kNow = Platform::MakeDate(2024, 5, 20, 22, 30, 0);
// Lies far from any time the reload works out, so an entry that was left alone can be told from
// one that was rescheduled.
const Platform::Date kUntouched = Platform::MakeDate(2001, 1, 1);

// The tests configure the first six through STConfig and the last two, reports and position track,
// through the settings store.
const char* const kQueueIds[] = {"STSPC", "STMD", "STWatches", "STWarnings", "STSA", "STOBS", "STReports", "STPosTrack"};

class StormDataReloadTest : public Testing::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    cache_ = folder_ / "Cache";
    std::filesystem::create_directories(cache_);
    for (const char* id : kQueueIds) {
      auto entry = std::make_shared<NBRMap::Map>();
      entry->ID = id;
      entry->LastUpdated = kUntouched;
      queue_->Add(entry, id);
    }
    // The events fill a set, which shows which feeds were loaded but not how often.
    storms_->OnOutlookUpdate.Connect([this](auto) { loaded_.insert("Outlooks"); });
    storms_->OnMDUpdate.Connect([this](auto) { loaded_.insert("MD"); });
    storms_->OnWatchUpdate.Connect([this](auto) { loaded_.insert("Watches"); });
    storms_->OnWarningUpdate.Connect([this](auto) { loaded_.insert("Warnings"); });
    storms_->OnStormAttributesUpdate.Connect([this](auto) { loaded_.insert("SA"); });
    storms_->OnMETARUpdate.Connect([this](auto) { loaded_.insert("Obs"); });
    storms_->OnReportUpdate.Connect([this](auto) { loaded_.insert("Reports"); });
    storms_->OnPositionUpdate.Connect([this](auto) { loaded_.insert("PosTrack"); });
  }

  // Copies a feed into the cache as `name`, last written `minutes` minutes before now.
  void Cache(const char* feed, const char* name, double minutes) {
    const auto file = cache_ / name;
    std::filesystem::copy_file(Testing::Data(feed), file, std::filesystem::copy_options::overwrite_existing);
    // The stamp must come after the copy, because writing the file sets its time. Negative minutes
    // give a time in the future.
    SetWritten(file, AddTo(DateUnit::Minute, -minutes, kNow));
  }
  // Sets access and modification time alike, cut to whole seconds.
  static void SetWritten(const std::filesystem::path& file, Platform::Date utc) {
    const double seconds = Platform::ToUnixSeconds(utc);
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  }
  Platform::Date Due(const char* id) const { return queue_->Item(id)->LastUpdated; }
  // The reload sets LastUpdated 5 seconds after the given age. Expected(3) is 22:27:05, so with an
  // interval of 3 minutes the download falls due at 22:30:05, five seconds after the start. For a
  // fresh file the age is that of the file, otherwise it is the interval.
  static Platform::Date Expected(double minutes) {
    return AddTo(DateUnit::Second, 5, AddTo(DateUnit::Minute, -minutes, kNow));
  }
  StormDataReload Reload() {
    return StormDataReload({settings_, clock_, cache_, configuration_, storms_, queue_, maps_,
                            [this](std::int32_t state) { legend_ = state; },
                            [this](bool showLatest) { updateChecks_.push_back(showLatest); }});
  }
  NBRConfig::STConfig& ST() { return *configuration_->STConfig; }

  // Must be declared before storms_, whose initialiser uses it.
  Platform::FixedClock clock_{kNow};
  std::filesystem::path cache_;
  Platform::MemorySettingsStore settings_;
  std::shared_ptr<NBRConfig::ConfigurationManager> configuration_ = std::make_shared<NBRConfig::ConfigurationManager>();
  std::shared_ptr<NBRSTManager::StormTrackingManager> storms_ =
      std::make_shared<NBRSTManager::StormTrackingManager>(clock_);
  std::shared_ptr<NBRDownload::QueueManager> queue_ = std::make_shared<NBRDownload::QueueManager>();
  std::shared_ptr<NBRMap::MapManager> maps_ = std::make_shared<NBRMap::MapManager>();
  std::set<std::string> loaded_;
  // No state has been reported yet; the callback overwrites it.
  std::int32_t legend_ = -1;
  // One entry for each update check asked for, holding its showLatest argument.
  std::vector<bool> updateChecks_;
};

}  // namespace

TEST_F(StormDataReloadTest, FreshFilesLoadStaleAndMissingOnesFallDue) {
  ST().OutlookConfig->Checked = true;
  // The file is 30 minutes old and the interval 5, so LastUpdated becomes 22:00:05 and the next
  // download was due at 22:05:05, already past.
  ST().OutlookConfig->DownloadInterval = 5;
  Cache("outlooks_spc.xml", "Outlooks.xml", 30);  // fresh (limit 180): loaded, due at once
  ST().MDConfig->Checked = true;
  ST().MDConfig->DownloadInterval = 20;
  Cache("md_spc.xml", "MD.xml", -10);  // from the future: loaded, due 10 minutes late
  ST().WatchConfig->Checked = false;
  Cache("watches_spc.xml", "Watches.xml", 1);  // switched off: untouched
  ST().WarningConfig->Checked = true;
  ST().WarningConfig->DownloadInterval = 3;
  Cache("warnings_fwd.xml", "Warnings.xml", 31);  // one minute past its limit of 30
  ST().StormAttributesConfig->Checked = true;
  // With nothing to load, the interval alone counts: LastUpdated becomes 22:28:05.
  ST().StormAttributesConfig->DownloadInterval = 2;  // no file
  ST().METARConfig->Checked = true;
  ST().METARConfig->DownloadInterval = 15;
  Cache("obs_collective.xml", "Obs.xml", 120);  // exactly at its limit: still fresh
  settings_.Set("Nimbrel 2.5", "StormTracking", "StormReportsChecked", "True");
  Cache("reports_lsr.xml", "Reports.xml", 181);  // stale; no interval stored: 10
  settings_.Set("Nimbrel 2.5", "StormTracking", "PosTrackChecked", "True");  // no file; 5

  Reload().RefreshStormData();

  // Warnings and reports are missing because each file is one minute over its limit, while the
  // observations sit exactly on theirs.
  EXPECT_EQ(loaded_, (std::set<std::string>{"Outlooks", "MD", "Obs"}));
  struct Row {
    const char* id;
    Platform::Date due;
  } const rows[] = {
      {"STSPC", Expected(30)},  {"STMD", Expected(-10)},    {"STWatches", kUntouched}, {"STWarnings", Expected(3)},
      {"STSA", Expected(2)},    {"STOBS", Expected(120)},  {"STReports", Expected(10)}, {"STPosTrack", Expected(5)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_NEAR(Due(row.id), row.due, 1e-9) << Platform::FromDate(Due(row.id));
  }
  // Searching for one joined text also checks the order of the three messages and that nothing
  // comes between them.
  EXPECT_NE(ConsoleText().find("\r\n   Loading Outlooks...\r\n   Loading Mesoscale Discussions...\r\n"
                               "   Loading Surface Observations...\r\n "),
            std::string::npos)
      << ConsoleText();
  EXPECT_EQ(ConsoleText().find("***"), std::string::npos) << ConsoleText();
}

TEST_F(StormDataReloadTest, ACorruptFileDoesNotStopTheReload) {
  ST().OutlookConfig->Checked = true;
  Cache("outlooks_spc.xml", "Outlooks.xml", 10);
  ST().MDConfig->Checked = true;
  ST().MDConfig->DownloadInterval = 20;
  Cache("md_spc.xml", "MD.xml", 10);
  { std::ofstream(cache_ / "MD.xml", std::ios::trunc) << "<md><truncated"; }
  // Rewriting the file gave it the real time, so it is stamped again. At 10 minutes it counts as
  // fresh, and the load fails on its content, not its age.
  SetWritten(cache_ / "MD.xml", AddTo(DateUnit::Minute, -10, kNow));
  ST().WatchConfig->Checked = true;
  Cache("watches_spc.xml", "Watches.xml", 10);
  settings_.Set("Nimbrel 2.5", "StormTracking", "PosTrackChecked", "True");
  settings_.Set("Nimbrel 2.5", "StormTracking", "PosTrackDownloadInterval", "soon");  // not a number

  Reload().RefreshStormData();

  // Watches come after the damaged discussions, so their presence shows that the reload went on.
  EXPECT_EQ(loaded_, (std::set<std::string>{"Outlooks", "Watches"}));
  // The file is 10 minutes old, but a failed load is scheduled by the interval of 20: LastUpdated
  // is 22:10:05 and the next try is due at 22:30:05.
  EXPECT_NEAR(Due("STMD"), Expected(20), 1e-9);  // fetched again soon
  EXPECT_NEAR(Due("STWatches"), Expected(10), 1e-9);
  // An interval that cannot be read leaves the entry as it was.
  EXPECT_EQ(Due("STPosTrack"), kUntouched);
  EXPECT_NE(ConsoleText().find(" *** MainForm:RefreshStormData error ["), std::string::npos);
  EXPECT_TRUE(ConsoleText().ends_with("\r\n ")) << ConsoleText();
}

TEST_F(StormDataReloadTest, ADeeplyNestedCachedFeedIsRefusedAndNotLoadedAgain) {
  settings_.Set("Nimbrel 2.5", "StormTracking", "StormReportsChecked", "True");
  {
    std::ofstream out(cache_ / "Reports.xml", std::ios::trunc);
    out << "<reports>";
    // Each opening tag gets its closing tag below, so the depth is the only reason to refuse the
    // document. A parser that recurses for each level could run out of stack on it.
    for (int i = 0; i < 100000; ++i) out << "<r>";
    for (int i = 0; i < 100000; ++i) out << "</r>";
    out << "</reports>";
  }
  SetWritten(cache_ / "Reports.xml", AddTo(DateUnit::Minute, -10, kNow));

  Reload().RefreshStormData();

  EXPECT_TRUE(loaded_.empty());
  EXPECT_NE(ConsoleText().find("nested deeper"), std::string::npos) << ConsoleText();
  EXPECT_NEAR(Due("STReports"), Expected(10), 1e-9);
  // The refused file is deleted, so the next start does not meet it again; the entry is still
  // scheduled for a new download.
  EXPECT_FALSE(std::filesystem::exists(cache_ / "Reports.xml")) << ConsoleText();
}

TEST_F(StormDataReloadTest, ScheduleIgnoresUnknownEntries) {
  auto reload = Reload();
  reload.ScheduleDownload("stspc", 7);  // the queue ignores case
  EXPECT_NEAR(Due("STSPC"), Expected(7), 1e-9);
  reload.ScheduleDownload("NoSuchMap", 7);
  EXPECT_EQ(ConsoleText().find("***"), std::string::npos);
}

TEST_F(StormDataReloadTest, FirstRunOpensNoMapAndChecksNoUpdate) {
  Testing::FakeMapWindowHost documents;
  MapFanOut fanOut({documents, settings_, configuration_, maps_, queue_, nullptr});
  // The event leads to the real fan-out with fake windows behind it. The fixture adds no map to
  // maps_, and the opening is expected to end in error 91 without a window.
  maps_->Events.OpenMap.Connect([&](const auto& m) { fanOut.MM_OpenMap(m); });
  Reload().LoadStartupDefaults();
  EXPECT_EQ(legend_, 1);
  const std::string& text = ConsoleText();
  const auto opening = text.find("\r\n Opening Last Map 29EB787E-E5B2-4194-B45F-35383A96447Z...");
  ASSERT_NE(opening, std::string::npos) << text;
  EXPECT_NE(text.find(" *** OpenMap error [91]: ", opening), std::string::npos) << text;
  EXPECT_EQ(documents.Count(), 0);
  // With no earlier check on record, the first run only stores the current time as a starting
  // point.
  EXPECT_EQ(settings_.Get("Nimbrel 2.5", "UserSettings", "LastVersionCheck"), Platform::FromDate(kNow));
  EXPECT_TRUE(updateChecks_.empty());
}

// The rule counts midnights passed, not hours. From 12 May 23:00 to 20 May 22:30 there are eight,
// though only 7 days and 23.5 hours have gone by. From 13 May 00:00 there are seven, which is not
// enough.
TEST_F(StormDataReloadTest, UpdateCheckAfterMoreThanSevenMidnights) {
  struct Case {
    Platform::Date lastCheck;
    bool checks;
  } const cases[] = {
      // Eight midnights but less than 8 x 24 hours.
      {Platform::MakeDate(2024, 5, 12, 23, 0), true},
      {Platform::MakeDate(2024, 5, 13, 0, 0), false},  // exactly seven midnights
      {Platform::MakeDate(2024, 5, 13, 23, 59), false},
      {Platform::MakeDate(2023, 5, 20, 22, 30), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Platform::FromDate(c.lastCheck));
    updateChecks_.clear();
    settings_.Set("Nimbrel 2.5", "UserSettings", "LastVersionCheck", Platform::FromDate(c.lastCheck));
    settings_.Set("Nimbrel 2.5", "UserSettings", "LastMap", "");
    Reload().LoadStartupDefaults();
    // A due check is asked for exactly once, with showLatest false.
    EXPECT_EQ(updateChecks_, c.checks ? std::vector<bool>{false} : std::vector<bool>{});
    // The stored time moves only when a check is made. If it moved at each start, a client started
    // daily would never reach the limit.
    EXPECT_EQ(settings_.Get("Nimbrel 2.5", "UserSettings", "LastVersionCheck"),
              Platform::FromDate(c.checks ? kNow : c.lastCheck));
  }
  EXPECT_EQ(ConsoleText().find("Opening Last Map"), std::string::npos);
}

TEST_F(StormDataReloadTest, BadLegendSettingSkipsTheRest) {
  settings_.Set("Nimbrel 2.5", "UserSettings", "ViewMapLegend", "yes please");
  // Such an old date would ask for an update check, so the empty list below shows that the step
  // was not reached after error 13.
  settings_.Set("Nimbrel 2.5", "UserSettings", "LastVersionCheck", Platform::FromDate(kNow - 30));
  Reload().LoadStartupDefaults();
  EXPECT_NE(ConsoleText().find(" *** LoadStartupDefaults: error [13]"), std::string::npos) << ConsoleText();
  EXPECT_EQ(ConsoleText().find("Opening Last Map"), std::string::npos);
  EXPECT_TRUE(updateChecks_.empty());
}
