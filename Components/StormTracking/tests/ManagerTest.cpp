/*
 * Drives the storm tracking manager from feed files through to queries and events. Small XML feeds
 * are written to disk and loaded, and the fixture's handlers record each warning selected, each
 * centre asked for and each warning collection announced, so a test can compare what the manager
 * holds with what it sent out. Other tests put hand-made collections straight into the manager, or
 * set its clock. The recorded shared pointers keep their objects alive, so tests about lifetime
 * must empty those lists before they expect anything to be gone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "StormTrackingManager.h"
#include "TestSupport.h"

using namespace NBRSTManager;
using namespace NBRSTManagerTest;

namespace {

// Three warnings: a square, a triangle, and one without vertices.
const char* kThreeWarnings = R"(<w updated="5/20/2024 10:15:00 PM GMT">
  <warning type="TOR" id="A" nws="OUN" timeissued="202200" timeexpires="202245" reason="r"
           lat1="3000" lon1="9700" lat2="3100" lon2="9700" lat3="3100" lon3="9600" lat4="3000" lon4="9600"/>
  <warning type="SVR" id="B" nws="OUN" timeissued="202200" timeexpires="202245" reason="r"
           lat1="3000" lon1="9700" lat2="3100" lon2="9700" lat3="3100" lon3="9500"/>
  <warning type="FFW" id="C" nws="OUN" timeissued="202200" timeexpires="202245" reason="r"/>
</w>)";

class ManagerTest : public ::testing::Test {
 protected:
  // The body runs once every member exists, so the handlers can write to lists declared after the
  // manager. They are connected before a test loads anything, so no event is missed.
  ManagerTest() : clock(Platform::MakeDate(2024, 5, 20, 22, 30)), manager(clock) {
    manager.OnWarningSelected.Connect([this](std::shared_ptr<Warning> w) { selected.push_back(w); });
    manager.OnZoomAndCenter.Connect([this](double lat, double lon, std::int32_t zoom) {
      centres.push_back({lat, lon, zoom});
    });
    manager.OnWarningUpdate.Connect([this](std::shared_ptr<WarningCollection> c) { updates.push_back(c); });
  }
  // Each call writes the same file again and loads it, so a second call gives equal records in a
  // new collection.
  void LoadThree() { manager.LoadWarnings(WriteFeed("three.xml", kThreeWarnings)); }

  struct Centre {
    double lat, lon;
    std::int32_t zoom;
  };
  // Must stay declared before the manager: members are built in declaration order and the manager
  // is constructed from this clock. Tests that change the time later do it through this same
  // object.
  Platform::FixedClock clock;
  StormTrackingManager manager;
  std::vector<std::shared_ptr<Warning>> selected;
  std::vector<Centre> centres;
  // Holds a strong reference to every warning collection announced, so a replaced one lives on
  // until this list is cleared.
  std::vector<std::shared_ptr<WarningCollection>> updates;
};

TEST_F(ManagerTest, NewManagerHoldsEightEmptyCollections) {
  EXPECT_EQ(manager.WarningCollection()->Count(), 0);
  EXPECT_EQ(manager.WatchCollection()->Count(), 0);
  EXPECT_EQ(manager.MDCollection()->Count(), 0);
  EXPECT_EQ(manager.OutlookCollection()->Count(), 0);
  EXPECT_EQ(manager.StormAttributeCollection()->Count(), 0);
  EXPECT_EQ(manager.METARCollection()->Count(), 0);
  EXPECT_EQ(manager.ReportCollection()->Count(), 0);
  EXPECT_EQ(manager.PositionCollection()->LastUpdated, 0.0);
  EXPECT_EQ(manager.Version(), "2.7.0");

  // A known kind with no such key is an error and not an empty result, even when the collection
  // has no records at all.
  const auto e = ErrorOf([&] { manager.SelectItem("Warning:ID0"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Source(), "NBRSTManager:SelectingItem");
  EXPECT_TRUE(StartsWith(e->Description(), "Error while querying object \"Warning:ID0\": ")) << e->Description();
}

TEST_F(ManagerTest, SelectItemQueryTable) {
  // Separates the three outcomes of a query: a record found, an empty result for a kind word that
  // is not known, and error 5 for a known kind with a malformed or absent key. Kind words are case
  // sensitive while keys are not, so "Warning:id0" finds A but "warning:ID0" gives nothing.
  LoadThree();
  struct Case {
    const char* id;
    int error;           // 0: no error
    const char* found;   // ID of the warning found, or null for Empty
  } cases[] = {
      {"Warning:ID2", 0, "C"},       {"Warning:id0", 0, "A"},  // keys without regard to case
      {"warning:ID0", 0, nullptr},   {"WARNING:ID0", 0, nullptr},  // kind words exactly
      {"Storm:ID0", 0, nullptr},     {"Warning", 5, nullptr},
      {"Warning:0", 5, nullptr},     {"Warning:ID3", 5, nullptr},
      {"Watch:ID2", 5, nullptr},     {"Warning:ID0:x", 5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    selected.clear();
    // Made anew for each case, so after an error it still holds the empty alternative and the last
    // branch can check failed and empty queries alike.
    StormItem item;
    const auto e = ErrorOf([&] { item = manager.SelectItem(c.id); });
    EXPECT_EQ(e ? e->Number() : 0, c.error);
    if (e) {
      EXPECT_EQ(e->Source(), "NBRSTManager:SelectingItem");
      EXPECT_TRUE(StartsWith(e->Description(), std::string("Error while querying object \"") + c.id + "\": "));
    }
    if (c.found) {
      ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Warning>>(item));
      EXPECT_EQ(std::get<std::shared_ptr<Warning>>(item)->ID, c.found);
      // One query sends one event, carrying the same object that was returned and not a copy.
      ASSERT_EQ(selected.size(), 1u);
      EXPECT_EQ(selected[0], std::get<std::shared_ptr<Warning>>(item));
    } else {
      EXPECT_TRUE(std::holds_alternative<std::monostate>(item));
      EXPECT_TRUE(selected.empty());
    }
  }
}

// The feed gives hundredths of a degree with west longitudes unsigned, so "9700" becomes -97. The
// triangle has latitudes 30, 31, 31 and longitudes -97, -97, -95, which gives 92/3 = 30.6667 and
// -289/3 = -96.3333.
TEST_F(ManagerTest, ZoomAndCenterGivesTheVertexMean) {
  LoadThree();
  manager.ZoomAndCenter("Warning:ID0", 300);
  manager.ZoomAndCenter("Warning:ID1", 7);
  ASSERT_EQ(centres.size(), 2u);
  EXPECT_DOUBLE_EQ(centres[0].lat, 30.5);
  EXPECT_DOUBLE_EQ(centres[0].lon, -96.5);
  EXPECT_EQ(centres[0].zoom, 300);
  EXPECT_NEAR(centres[1].lat, 30.6667, 1e-4);  // not the box centre 30.5, -96
  EXPECT_NEAR(centres[1].lon, -96.3333, 1e-4);

  // An unknown kind word is passed over without an event or an error. A warning that exists but
  // has no vertices has no mean, so it raises error 6 and also sends no event.
  centres.clear();
  manager.ZoomAndCenter("warning:ID0", 1);
  manager.ZoomAndCenter("Nothing:ID0", 1);
  EXPECT_TRUE(centres.empty());
  const auto empty = ErrorOf([&] { manager.ZoomAndCenter("Warning:ID2", 1); });
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Number(), 6);
  EXPECT_EQ(empty->Source(), "NBRSTManager:ZoomAndCenter");
  EXPECT_TRUE(StartsWith(empty->Description(), "Error while querying object \"Warning:ID2\": "));
  EXPECT_TRUE(centres.empty());
}

TEST_F(ManagerTest, StormCellCentreIsMidwayToTheFarthestWholeForecast) {
  struct Case {
    double lat4, lon4, lat3, lon3, lat2, lon2, lat1, lon1;
    double lat, lon;
  } cases[] = {
      {0, 0, 0, 0, 35.2, -97.6, 35.1, -97.8, 35.1, -97.8},
      {35.4, 0, 0, 0, 35.2, -97.6, 0, 0, 35.1, -97.8},  // half a pair is no forecast
      {35.4, -97.2, 35.3, -97.4, 35.2, -97.6, 0, 0, 35.2, -97.6},
      {0, 0, 0, 0, 0, 0, 0, 0, 35, -98},
  };
  for (const Case& c : cases) {
    auto cells = std::make_shared<StormAttributeCollection>();
    auto cell = std::make_shared<StormAttribute>();
    cell->Index = "ID0";
    cell->Latitude = 35;
    cell->Longitude = -98;
    cell->Latitude4 = c.lat4, cell->Longitude4 = c.lon4, cell->Latitude3 = c.lat3, cell->Longitude3 = c.lon3;
    cell->Latitude2 = c.lat2, cell->Longitude2 = c.lon2, cell->Latitude1 = c.lat1, cell->Longitude1 = c.lon1;
    cells->Add(cell, cell->Index);
    // Puts the collection in place without a feed, so the coordinates reach the query exactly as
    // set above.
    manager.StormAttributeCollection(cells);
    centres.clear();
    manager.ZoomAndCenter("SA:ID0", 40);
    ASSERT_EQ(centres.size(), 1u);
    EXPECT_NEAR(centres[0].lat, c.lat, 1e-12);
    EXPECT_NEAR(centres[0].lon, c.lon, 1e-12);
  }
}

// An observation keeps its longitude as text, and the text is converted only when a query needs
// the number. "W97" can therefore sit in the collection beside a good station and raise error 13
// just for its own query.
TEST_F(ManagerTest, ObservationWithAWrongLongitudeFailsOnlyItsOwnQuery) {
  auto obs = std::make_shared<METARCollection>();
  for (const char* lon : {"-97.50", "W97"}) {
    auto m = std::make_shared<METAR>();
    // The count is read before the record is added, so the keys run ID0, ID1 as they do after a
    // load.
    m->Index = "ID" + std::to_string(obs->Count());
    m->Latitude = 35;
    m->Longitude = lon;
    obs->Add(m, m->Index);
  }
  manager.METARCollection(obs);
  manager.ZoomAndCenter("METAR:ID0", 5);
  ASSERT_EQ(centres.size(), 1u);
  EXPECT_DOUBLE_EQ(centres[0].lon, -97.5);
  const auto e = ErrorOf([&] { manager.ZoomAndCenter("METAR:ID1", 5); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Number(), 13);
  EXPECT_EQ(centres.size(), 1u);
}

// The query has to come before the getter. A query on a collection set to null raises error 91 and
// does not create one, whereas the getter makes an empty collection and keeps it, as the second
// call returning the same object shows.
TEST_F(ManagerTest, CollectionSetToNothing) {
  manager.WatchCollection(nullptr);
  const auto e = ErrorOf([&] { manager.SelectItem("Watch:ID0"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Number(), 91);
  const auto made = manager.WatchCollection();
  ASSERT_TRUE(made);
  EXPECT_EQ(manager.WatchCollection(), made);
}

TEST_F(ManagerTest, UpdateEventComesOnceWithTheCollectionAlreadyInPlace) {
  std::shared_ptr<WarningCollection> seenInHandler;
  // Reads the collection back from inside the event, so a manager that announced first and stored
  // afterwards would show the old one here.
  manager.OnWarningUpdate.Connect([&](std::shared_ptr<WarningCollection>) {
    seenInHandler = manager.WarningCollection();
  });
  LoadThree();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0], manager.WarningCollection());
  EXPECT_EQ(seenInHandler, updates[0]);
  EXPECT_EQ(updates[0]->Count(), 3);
  EXPECT_DOUBLE_EQ(updates[0]->LastUpdated, Platform::MakeDate(2024, 5, 20, 22, 15));
}

TEST_F(ManagerTest, HolderOfAnOldCollectionKeepsItAfterAReload) {
  LoadThree();
  // A load puts a new collection in place and does not refill the old one, so a window still
  // holding the old pointer sees its records unchanged. Item takes a position counted from 1 or a
  // key counted from ID0, so Item(1) is warning A.
  const auto old = manager.WarningCollection();
  const auto oldFirst = old->Item(1);
  manager.LoadWarnings(WriteFeed("one.xml", R"(<w updated="5/21/2024 1:00:00 AM">
    <warning id="Z" nws="OUN" timeissued="210100" timeexpires="210130" reason="new"/></w>)"));
  EXPECT_NE(manager.WarningCollection(), old);
  EXPECT_EQ(old->Count(), 3);
  EXPECT_EQ(old->Item(1), oldFirst);
  EXPECT_EQ(oldFirst->ID, "A");
  EXPECT_EQ(std::get<std::shared_ptr<Warning>>(manager.SelectItem("Warning:ID0"))->ID, "Z");
}

// A record kept on its own outlives its collection and later loads, vertices and all; once
// its last holder lets go, nothing of that load stays behind.
TEST_F(ManagerTest, RecordKeptAloneOutlivesItsLoadAndIsThenLetGo) {
  LoadThree();
  std::weak_ptr<WarningCollection> oldCollection = manager.WarningCollection();
  auto kept = manager.WarningCollection()->Item("ID1");
  std::weak_ptr<Warning> watched = kept;
  // Watches the vertices apart from the record, so a leak of either one would show.
  std::weak_ptr<CoordinateList> watchedVertices = kept->CoordinateCollection;
  for (int i = 0; i < 3; ++i) LoadThree();
  // The fixture's list still holds the first collection and the three later ones. Without this the
  // weak pointer could not expire, whatever the manager did.
  updates.clear();
  EXPECT_TRUE(oldCollection.expired());
  EXPECT_EQ(kept->ID, "B");
  EXPECT_EQ(kept->Index, "ID1");
  ASSERT_EQ(kept->CoordinateCollection->Count(), 3);
  EXPECT_DOUBLE_EQ(kept->CoordinateCollection->Item(3)->Longitude, -95);
  // The key is used again by each load, but it now leads to a different object.
  EXPECT_NE(manager.WarningCollection()->Item("id1"), kept);
  // Drops the last strong reference. Had the record and its vertices pointed strongly at each
  // other or back at the collection, the weak pointers would stay alive.
  kept.reset();
  EXPECT_TRUE(watched.expired());
  EXPECT_TRUE(watchedVertices.expired());
}

// The collection a load replaces is let go only after the handlers have the new one, and
// then nothing of it stays behind.
TEST_F(ManagerTest, ReplacedCollectionIsLetGoAfterTheEvent) {
  LoadThree();
  std::weak_ptr<WarningCollection> old = manager.WarningCollection();
  // Leaves the manager as the only owner of the old collection, so its lifetime during the next
  // load depends on the manager alone.
  updates.clear();
  bool oldAliveInHandler = false;
  // Captures the weak pointer by reference, so the check itself does not keep the old collection
  // alive.
  manager.OnWarningUpdate.Connect([&](std::shared_ptr<WarningCollection>) { oldAliveInHandler = !old.expired(); });
  LoadThree();
  EXPECT_TRUE(oldAliveInHandler);
  EXPECT_TRUE(old.expired());
}

// A failed load must not disturb what the windows show: the error carries the loader's
// source and prefix, no event goes out, and the previous collection stays in place.
TEST_F(ManagerTest, FailedLoadsKeepThePreviousCollection) {
  LoadThree();
  const auto before = manager.WarningCollection();
  updates.clear();
  const std::string full = kThreeWarnings;
  // Some of these fail before any record is read. In the record without a reason the first warning
  // is good and the second is not, so the case also shows that records already read are thrown
  // away with the failed load.
  struct Case {
    const char* name;
    std::string path;
    int error;
  } cases[] = {
      {"missing file", (TestDir() / "absent.xml").string(), 91},
      {"truncated file", WriteFeed("truncated.xml", full.substr(0, full.size() / 2)), 91},
      {"record without reason",
       WriteFeed("noreason.xml", R"(<w updated="5/20/2024 10:15:00 PM GMT">
         <warning id="A" nws="OUN" timeissued="202200" timeexpires="202245" reason="r"/>
         <warning id="B" nws="OUN" timeissued="202200" timeexpires="202245"/></w>)"),
       94},
      {"no feed time", WriteFeed("nostamp.xml", "<w><warning/></w>"), 94},
      {"comment among records", WriteFeed("comment.xml", R"(<w updated="5/20/2024"><!-- x --></w>)"), 13},
      {"bad time stamp", WriteFeed("badstamp.xml", R"(<w updated="yesterday"/>)"), 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto e = ErrorOf([&] { manager.LoadWarnings(c.path); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Number(), c.error) << e->Description();
    EXPECT_EQ(e->Source(), "NBRSTManager:LoadWarnings");
    EXPECT_TRUE(StartsWith(e->Description(), "Error while loading Warnings: ")) << e->Description();
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(manager.WarningCollection(), before);
    EXPECT_EQ(std::get<std::shared_ptr<Warning>>(manager.SelectItem("Warning:ID2"))->ID, "C");
  }
}

// Reading a FIFO that has no writer would block for ever, so a loader that opened one like a plain
// file would hang here instead of failing. Every loader must refuse it, and the deep feed too,
// with error 91.
TEST_F(ManagerTest, EveryFeedRefusesDeepNestingAndAFifo) {
  // A record 5,000 levels deep (within every feed's bound on elements): the whole feed is
  // refused before any record is read.
  std::string deep = R"(<w updated="5/20/2024"><r a="1">)";
  for (int i = 0; i < 5000; ++i) deep += "<x>";
  deep += "t";
  for (int i = 0; i < 5000; ++i) deep += "</x>";
  deep += "</r></w>";
  const std::string deepFile = WriteFeed("deep.xml", deep);
  const std::string fifo = (TestDir() / "fifo.xml").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  using Loader = void (StormTrackingManager::*)(const std::string&);
  // Pointers to members let one loop run the same two files through each loader. A new loader has
  // to be added here to be covered.
  const Loader loaders[] = {&StormTrackingManager::LoadWarnings,         &StormTrackingManager::LoadWatches,
                            &StormTrackingManager::LoadMD,               &StormTrackingManager::LoadOutlooks,
                            &StormTrackingManager::LoadStormAttributes, &StormTrackingManager::LoadMETAR,
                            &StormTrackingManager::LoadReports,          &StormTrackingManager::LoadPositions};
  for (const Loader load : loaders) {
    for (const std::string& file : {deepFile, fifo}) {
      const auto e = ErrorOf([&] { (manager.*load)(file); });
      ASSERT_TRUE(e) << file;
      EXPECT_EQ(e->Number(), 91) << e->Description();
    }
  }
  // Error 91 also stands for a missing or truncated file, so the text is checked to prove that the
  // depth was the reason.
  EXPECT_NE(ErrorOf([&] { manager.LoadReports(deepFile); })->Description().find("nested deeper"), std::string::npos);
  EXPECT_TRUE(updates.empty());
}

// The text is day, hour and minute without a month, and the clock supplies the rest. On 1 May at
// 00:05, "312355" cannot be in April. 31 March lies 30 days and 10 minutes back, while 31 May lies
// almost 31 days ahead, so March wins. On 30 June at 23:50, "010030" is 40 minutes ahead in July
// and not four weeks back.
TEST_F(ManagerTest, ParseTimeTakesTheNearestMonthThatHasTheDay) {
  struct Case {
    Platform::Date now;
    const char* text;
    Platform::Date expected;
  } cases[] = {
      {Platform::MakeDate(2024, 5, 20, 12, 0), "071430", Platform::MakeDate(2024, 5, 7, 14, 30)},
      // issued on the 31st, read just after the turn of a month
      {Platform::MakeDate(2024, 5, 1, 0, 5), "312355", Platform::MakeDate(2024, 3, 31, 23, 55)},
      {Platform::MakeDate(2024, 1, 1, 0, 10), "312350", Platform::MakeDate(2023, 12, 31, 23, 50)},
      {Platform::MakeDate(2024, 3, 1, 0, 10), "292350", Platform::MakeDate(2024, 2, 29, 23, 50)},
      // an expiry stamp just into the next month
      {Platform::MakeDate(2024, 6, 30, 23, 50), "010030", Platform::MakeDate(2024, 7, 1, 0, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    clock.Set(c.now);
    EXPECT_DOUBLE_EQ(manager.ParseTime(c.text), c.expected);
  }
  // Covers hour 25, letters, day 0, day 32, minute 60, a text too short, one too long and an empty
  // one. Each must raise error 13 and not roll over into a neighbouring hour or day.
  for (const char* bad : {"072530", "07ab30", "001430", "321430", "071460", "0714", "0714300", ""}) {
    SCOPED_TRACE(bad);
    const auto e = ErrorOf([&] { manager.ParseTime(bad); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Number(), 13);
  }
}

}  // namespace

namespace {

// Blank text alone inside an element is layout, not content: no loader trips over it.
TEST(BlankLayoutTest, ElementsHoldingOnlyBlanksAreEmpty) {
  StormTrackingManager manager;
  manager.LoadWarnings(WriteFeed("w.xml", "<w updated=\"1/1/2024\">\n  </w>"));
  EXPECT_EQ(manager.WarningCollection()->Count(), 0);
  manager.LoadWatches(WriteFeed("a.xml", "<f updated=\"1/1/2024\"><a id=\"1\" timeissued=\"1/1/2024\" "
                                         "timeexpires=\"1/1/2024\">\n  </a></f>"));
  EXPECT_EQ(manager.WatchCollection()->Item(1)->CoordinateCollection->Count(), 0);
  // Station K holds only a line break and adds no cell, so the single cell counted below comes
  // from L. Its two detection elements hold blanks and must read as empty collections.
  manager.LoadStormAttributes(WriteFeed("s.xml", "<f lastupdated=\"1/1/2024\"><s id=\"K\">\n</s>"
                                                 "<s id=\"L\"><c id=\"1\" posh=\"0\" poh=\"0\"><MesoCollection> </MesoCollection>"
                                                 "<TVSCollection>\n</TVSCollection></c></s></f>"));
  ASSERT_EQ(manager.StormAttributeCollection()->Count(), 1);
  EXPECT_EQ(manager.StormAttributeCollection()->Item(1)->TVSCollection()->Count(), 0);
  // The report element is itself a record even with nothing in it, so it counts, unlike the blanks
  // inside the other elements.
  manager.LoadReports(WriteFeed("r.xml", "<f updated=\"1/1/2024\"><r>\n</r></f>"));
  EXPECT_EQ(manager.ReportCollection()->Count(), 1);
  // Text that is not blank is still no record.
  const auto e = ErrorOf([&] { manager.LoadWarnings(WriteFeed("t.xml", "<w updated=\"1/1/2024\">text</w>")); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Number(), 13);
}

}  // namespace
