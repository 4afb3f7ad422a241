// Opening maps into windows and fanning settings changes out to every open map window,
// against fake map windows.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "Convert.h"
#include "FakeMapWindows.h"
#include "MapFanOut.h"
#include "TestSupport.h"

using namespace NBRClient;
using Testing::FakeMapWindowHost;
using Strings = std::vector<std::string>;

namespace {

// Opening a map through the manager raises OpenMap, which leads to the fan-out under test; the
// results are read from the fake host's log, the recorded questions and the queue.
class MapFanOutTest : public Testing::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    maps_->Events.OpenMap.Connect([this](const auto& m) { fanOut_.MM_OpenMap(m); });
  }
  // The returned map is the same object that the catalog holds, and its time of 18:05 appears in
  // captions as "(6:05 PM)".
  std::shared_ptr<NBRMap::Map> CatalogMap(const std::string& id, const std::string& title) {
    auto map = std::make_shared<NBRMap::Map>();
    map->ID = id;
    map->Title = title;
    map->LastUpdated = Platform::MakeDate(2024, 5, 20, 18, 5);
    maps_->MapCollection()->Add(map, id);
    return map;
  }
  void Queue(const std::string& id) {
    // The queue gets a copy, so a change to the catalog entry does not show in the queue by
    // itself. The map must be in the catalog first, because the looked-up pointer is dereferenced.
    auto entry = std::make_shared<NBRMap::Map>(*maps_->MapCollection()->Item(id));
    queue_->Add(entry, id);
  }

  Platform::MemorySettingsStore settings_;
  std::shared_ptr<NBRConfig::ConfigurationManager> configuration_ = std::make_shared<NBRConfig::ConfigurationManager>();
  std::shared_ptr<NBRMap::MapManager> maps_ = std::make_shared<NBRMap::MapManager>();
  std::shared_ptr<NBRDownload::QueueManager> queue_ = std::make_shared<NBRDownload::QueueManager>();
  FakeMapWindowHost documents_;
  Strings questions_;
  bool answer_ = false;
  // Runs while a question is on screen, as the event loop of a modal question would.
  std::function<void()> whileAsking_;
  // Declared last, since it is built from the members above.
  MapFanOut fanOut_{{documents_, settings_, configuration_, maps_, queue_,
                     [this](const std::string& title, const std::string& text) {
                       questions_.push_back(title + ": " + text);
                       // The answer is fixed before the callback runs, because the callback may
                       // change answer_ for a nested question.
                       const bool answer = answer_;
                       // Clears the callback before calling it, so a nested question cannot start
                       // it again and recurse without end.
                       if (whileAsking_) std::exchange(whileAsking_, nullptr)();
                       return answer;
                     }}};
};

}  // namespace

// Covers each way through opening: below the limit, already open, refused and accepted.
TEST_F(MapFanOutTest, OpeningMapsAsksBeforeTheFourth) {
  for (const char* id : {"Radar", "Sat", "Temps", "Wind", "Dew"}) {
    CatalogMap(id, std::string(id) + " map");
    Queue(id);
  }
  maps_->OpenMap("Radar");
  maps_->OpenMap("Sat");
  maps_->OpenMap("Temps");  // the third opens without a question
  EXPECT_TRUE(questions_.empty());
  EXPECT_EQ(documents_.log, (Strings{"Radar: added Radar map (6:05 PM)", "Radar: LoadMap Radar",
                                     "Sat: added Sat map (6:05 PM)", "Sat: LoadMap Sat",
                                     "Temps: added Temps map (6:05 PM)", "Temps: LoadMap Temps"}));
  documents_.log.clear();

  // An open map is updated and captioned again, whatever the count, without a question.
  maps_->MapCollection()->Item("Sat")->LastUpdated = Platform::MakeDate(2024, 5, 20, 0, 45);
  maps_->OpenMap("Sat");
  EXPECT_EQ(documents_.log, (Strings{"Sat: UpdateMap Sat", "Sat: caption Sat map (12:45 AM)"}));
  documents_.log.clear();

  maps_->OpenMap("Wind");  // No: dropped from the queue, no window
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0],
            "Open Map: Opening more than 3 maps can cause a decrease in performance. Do you want to continue?");
  EXPECT_TRUE(documents_.log.empty());
  // A key that is not queued reads as null.
  EXPECT_FALSE(queue_->Item("Wind"));
  EXPECT_EQ(documents_.Count(), 3);

  answer_ = true;
  // Wind asks again because No is not remembered. Yes is stored in the settings, so Dew opens as
  // the fifth map and the total stays at two questions.
  maps_->OpenMap("Wind");  // Yes: opens, and no later map asks again
  maps_->OpenMap("Dew");
  EXPECT_EQ(questions_.size(), 2u);
  EXPECT_EQ(documents_.Count(), 5);
  EXPECT_EQ(settings_.Get("Nimbrel 2.5", "UserSettings", "ShowManyMapsPrompt"), "False");
  // Errors inside the OpenMap handler go to the console marked with *** instead of reaching the
  // caller, so only this check would reveal one.
  EXPECT_EQ(ConsoleText().find("***"), std::string::npos) << ConsoleText();
}

// The map's download comes in while its question is open: it asks nothing more, and the one
// answer decides whether the map is shown and queued.
TEST_F(MapFanOutTest, ADownloadWhileTheQuestionIsOpenAsksNothingMore) {
  // Three open windows bring the count to the limit, so the next new map has to ask.
  for (const char* id : {"Radar", "Sat", "Temps"}) {
    CatalogMap(id, id);
    maps_->OpenMap(id);
  }
  // The No case comes first and opens nothing, so the Yes case also starts from three windows.
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    const std::string id = yes ? "Wind" : "Dew";
    CatalogMap(id, id);
    Queue(id);
    // Yes switches the question off in the settings, so each round switches it on explicitly.
    settings_.Set("Nimbrel 2.5", "UserSettings", "ShowManyMapsPrompt", "True");
    questions_.clear();
    documents_.log.clear();
    answer_ = yes;
    // A second question would be answered the other way.
    whileAsking_ = [&] {
      // If the nested call did ask, it would get the opposite answer, and the window and queue
      // checks below could expose it.
      answer_ = !yes;
      maps_->OpenMap(id);
    };
    maps_->OpenMap(id);
    EXPECT_EQ(questions_.size(), 1u);
    const Strings opened{id + ": added " + id + " (6:05 PM)", id + ": LoadMap " + id};
    // OpenMap ran twice for this map, yet Yes must give exactly one window and one load.
    EXPECT_EQ(documents_.log, yes ? opened : Strings{});
    // No removes the queue entry and Yes keeps it.
    EXPECT_EQ(queue_->Item(id) != nullptr, yes);
  }
  EXPECT_EQ(ConsoleText().find("***"), std::string::npos) << ConsoleText();
}

TEST_F(MapFanOutTest, DocumentsWithoutAMapCountTowardsTheQuestion) {
  CatalogMap("Radar", "Radar");
  documents_.Add("Sat");
  // One map window and two empty documents make three, so Radar would be the fourth. The default
  // answer is No, which leaves the count at 3.
  documents_.emptyDocuments = 2;
  maps_->OpenMap("Radar");  // not queued: nothing to remove, and no error
  EXPECT_EQ(questions_.size(), 1u);
  EXPECT_EQ(documents_.Count(), 3);
  EXPECT_EQ(ConsoleText().find("***"), std::string::npos) << ConsoleText();
}

// The broken window stands between two working ones, so the entries of C show that the loop went
// on after the failure.
TEST_F(MapFanOutTest, OneFailingWindowDoesNotStopTheOthers) {
  auto& first = documents_.Add("A");
  auto& broken = documents_.Add("B");
  documents_.Add("C");
  broken.broken = true;
  fanOut_.RefreshPerimeter();
  fanOut_.RefreshCustomLayers();
  fanOut_.DeleteCustomLayer("Counties");
  EXPECT_EQ(documents_.log, (Strings{"A: RefreshPerimeter", "C: RefreshPerimeter", "A: RefreshCustomLayers",
                                     "C: RefreshCustomLayers", "A: DeleteLayer Counties", "C: DeleteLayer Counties"}));
  // Each failure is reported under the name of the request that met it.
  for (const char* source : {"RefreshPerimeter", "RefreshCustomLayers", "DeleteCustomLayer"})
    EXPECT_NE(ConsoleText().find(std::string(" *** ") + source + " error ["), std::string::npos) << source;

  // A map that the window cannot show is reported under OpenMap.
  CatalogMap("B", "Broken");
  // A window tagged B already exists, so this takes the update path and asks nothing, and it is
  // UpdateMap that fails.
  maps_->OpenMap("B");
  // A standard exception carries no error number of its own and is reported as 5.
  EXPECT_NE(ConsoleText().find(" *** OpenMap error [5]: the map view is gone"), std::string::npos) << ConsoleText();
  (void)first;
}

TEST_F(MapFanOutTest, ActiveWindowAndPaneRequests) {
  auto& a = documents_.Add("A");
  auto& b = documents_.Add("B");
  Testing::FakeLayerList layers;

  fanOut_.Window_KeyDown(107, 0);  // no active document: ignored
  fanOut_.ResetActiveMapPosition();
  fanOut_.MapLayers_SimulateItemCheck(layers, "_Warning");  // ticks the list only
  EXPECT_TRUE(documents_.log.empty());
  EXPECT_EQ(layers.log, (Strings{"Tick _Warning"}));

  // The window's own flag and the host's index are separate in the fakes, so both are set.
  b.active = true;
  documents_.activeIndex = 1;
  fanOut_.Window_KeyDown(107, 1);
  fanOut_.ResetActiveMapPosition();
  fanOut_.DocumentActivated();
  fanOut_.MapLayers_SimulateItemCheck(layers, "_SAP");
  fanOut_.DownloadingMap(&layers, "Radar");
  // Only B is logged: these requests go to the active window and are not fanned out to A.
  EXPECT_EQ(documents_.log, (Strings{"B: KeyDown 107,1", "B: ResetLastMapPosition", "B: ActivateForm", "B: ItemCheck _SAP"}));
  EXPECT_EQ(layers.log.back(), "Downloading Radar");
  // An unknown layer's error is passed on to the caller, not turned into a console line.
  EXPECT_THROW(fanOut_.MapLayers_SimulateItemCheck(layers, "_Missing"), std::out_of_range);
  (void)a;
}

// Warning and observation values come from the configuration, the report URL from the settings;
// the intervals 10 and 5 are the defaults for reports and position tracking when none is stored.
TEST_F(MapFanOutTest, RefreshStormTrackingWritesTheCatalog) {
  auto& st = *configuration_->STConfig;
  st.WarningConfig->URL = "http://127.0.0.1/warnings.xml";
  st.WarningConfig->DownloadInterval = 3;
  st.METARConfig->URL = "ftp://127.0.0.1/obs.xml";
  st.METARConfig->DownloadInterval = 15;
  settings_.Set("Nimbrel 2.5", "StormTracking", "StormReportsURL", "http://127.0.0.1/lsr.xml");
  for (const char* id : {"STWarnings", "STOBS", "STReports", "STPosTrack", "Radar"}) CatalogMap(id, id);
  // Radar is no storm product and must keep its URL.
  maps_->MapCollection()->Item("Radar")->URL = "http://radar";
  Queue("STWarnings");
  // Differs from the configured 3 to show that the refresh updates the URL of a queued entry but
  // leaves its interval alone.
  queue_->Item("STWarnings")->DownloadInterval = 99;
  documents_.Add("A");

  fanOut_.RefreshStormTracking();

  const auto& catalog = *maps_->MapCollection();
  EXPECT_EQ(catalog.Item("STWarnings")->URL, "http://127.0.0.1/warnings.xml");
  EXPECT_EQ(catalog.Item("STWarnings")->DownloadInterval, 3);
  EXPECT_EQ(catalog.Item("STOBS")->URL, "ftp://127.0.0.1/obs.xml");
  EXPECT_EQ(catalog.Item("STReports")->URL, "http://127.0.0.1/lsr.xml");
  EXPECT_EQ(catalog.Item("STReports")->DownloadInterval, 10);
  EXPECT_EQ(catalog.Item("STPosTrack")->DownloadInterval, 5);
  EXPECT_EQ(catalog.Item("Radar")->URL, "http://radar");
  EXPECT_EQ(queue_->Item("STWarnings")->URL, "http://127.0.0.1/warnings.xml");
  EXPECT_EQ(queue_->Item("STWarnings")->DownloadInterval, 99);
  EXPECT_EQ(documents_.log, (Strings{"A: RefreshStormTracking"}));

  // A stored interval that is not a number raises an error; it does not fall back to the default
  // of 5.
  settings_.Set("Nimbrel 2.5", "StormTracking", "PosTrackDownloadInterval", "often");
  EXPECT_THROW(fanOut_.RefreshStormTracking(), Platform::Error);  // the settings dialog reports it
}

// Console text arrives with a line break and a space in front. Line breaks are removed and the
// space is kept, so "\r\n a\r\nb" gives " ab"; the two three-character inputs give no status text.
TEST(StatusTextTest, NewestConsoleLine) {
  EXPECT_EQ(MapFanOut::StatusText("\r\n "), std::nullopt);
  EXPECT_EQ(MapFanOut::StatusText("abc"), std::nullopt);
  EXPECT_EQ(MapFanOut::StatusText("\r\n System ready."), " System ready.");
  EXPECT_EQ(MapFanOut::StatusText("\r\n a\r\nb"), " ab");
}
