/*
 * Checks how StormTrackingManager loads watches, mesoscale discussions and outlooks, going through
 * real files on disk. Each test makes its own manager, loads sample data or a small feed it has
 * just written, and reads the records back. Records are reached by position counted from 1 or by
 * key counted from 0, so Item(1) and "ID0" are the same one. Beyond plain field values, the tests
 * pin down how type words are matched, which vertices an outline keeps, and that a failed load
 * leaves the earlier collection in place.
 */
#include <gtest/gtest.h>

#include "StormTrackingManager.h"
#include "TestSupport.h"

using namespace NBRSTManager;
using namespace NBRSTManagerTest;

namespace {

// Copies an outline into latitude and longitude pairs, so that one comparison covers values, order
// and count instead of comparing pointers. Works for any record with a CoordinateCollection.
template <typename R>
std::vector<std::pair<double, double>> Vertices(const R& r) {
  std::vector<std::pair<double, double>> out;
  for (const auto& v : *r.CoordinateCollection) out.emplace_back(v->Latitude, v->Longitude);
  return out;
}

// Supplies the two time stamps a record needs, so a test spells out only the attributes and
// children it is about.
std::string Area(const std::string& attributes, const std::string& children = "") {
  return "<a " + attributes + " timeissued=\"7/29/2021 12:15:00 AM\" timeexpires=\"7/29/2021 7:00:00 AM\">" +
         children + "</a>";
}

TEST(AreasTest, RealWatches) {
  StormTrackingManager manager;
  int updates = 0;
  manager.OnWatchUpdate.Connect([&](std::shared_ptr<WatchCollection>) { ++updates; });
  manager.LoadWatches(DataFile("watches_spc.xml"));
  EXPECT_EQ(updates, 1);
  const auto watches = manager.WatchCollection();
  EXPECT_DOUBLE_EQ(watches->LastUpdated, Platform::MakeDate(2021, 7, 29, 0, 20));
  ASSERT_EQ(watches->Count(), 2);
  // The key is the kind word, a colon and the zero-based record key, so ID1 is the second watch.
  // std::get throws if the item found is of another kind.
  const auto ww399 = std::get<std::shared_ptr<Watch>>(manager.SelectItem("Watch:ID1"));
  EXPECT_EQ(ww399->ID, "399");
  EXPECT_EQ(ww399->WatchType, StormType::Severe);
  EXPECT_EQ(ww399->WatchTypeString(), "Severe Thunderstorm Watch");
  EXPECT_DOUBLE_EQ(ww399->TimeExpires, Platform::MakeDate(2021, 7, 29, 7, 0));
  // Closed by repeating its first corner: the repeat is left out.
  const std::vector<std::pair<double, double>> corners{{47.07, -92.49}, {44.27, -86.72}, {42.44, -87.93}, {45.25, -93.77}};
  EXPECT_EQ(Vertices(*ww399), corners);
  EXPECT_TRUE(ww399->IsTargetable() && ww399->HasBulletin());
}

TEST(AreasTest, RealDiscussionsAndOutlooks) {
  StormTrackingManager manager;
  manager.LoadMD(DataFile("md_spc.xml"));
  const auto md = manager.MDCollection()->Item("ID0");
  EXPECT_EQ(md->ID, "1525");
  EXPECT_EQ(md->MDType, MDStormType::SevereWatch);
  EXPECT_EQ(md->MDTypeString(), "Severe Thunderstorm Watch MD");
  EXPECT_EQ(md->CoordinateCollection->Count(), 7);
  EXPECT_EQ(manager.MDCollection()->Item("ID1")->MDType, MDStormType::SeverePotential);

  manager.LoadOutlooks(DataFile("outlooks_spc.xml"));
  const auto outlooks = manager.OutlookCollection();
  ASSERT_EQ(outlooks->Count(), 5);
  // Records whose kind comes out as Unknown are still kept, which is why the count above is five.
  const OutlookStormType kinds[] = {OutlookStormType::Unknown, OutlookStormType::Slight, OutlookStormType::Unknown,
                                    OutlookStormType::Unknown, OutlookStormType::General};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(outlooks->Item(i + 1)->OutlookType, kinds[i]);
    EXPECT_EQ(outlooks->Item(i + 1)->Day, 0);
  }
  EXPECT_EQ(outlooks->Item(2)->OutlookTypeString(), "Slight Risk");
  EXPECT_EQ(outlooks->Item(2)->CoordinateCollection->Count(), 23);  // 24 points, the last closing the ring
}

TEST(AreasTest, KindWordsAreUpperCasedAndComparedExactly) {
  struct Case {
    const char* type;
    // The enum values expected when the same word goes through each of the three loaders. A
    // leading space is not trimmed, so " TOR" matches nothing, and "SLGT" without "RISK" is no
    // outlook kind.
    int watch, md, outlook;
  } cases[] = {
      {"tor", 1, 0, 0},       {" TOR", 0, 0, 0},      {"FFW", 3, 0, 0},        {"svrw", 0, 2, 0},
      {"SVRP", 0, 3, 0},      {"conv", 0, 8, 0},      {"MPRE", 0, 7, 0},       {"slgt risk", 0, 0, 2},
      {"SLGT", 0, 0, 0},      {"HIGH RISK", 0, 0, 4}, {"GEN TSTMS", 0, 0, 1},  {"", 0, 0, 0},
  };
  StormTrackingManager manager;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The root carries both stamp names because outlooks read "lastupdated" and the other two read
    // "updated"; one file then serves all three loads.
    const std::string feed = "<f updated=\"1/1/2024\" lastupdated=\"1/1/2024\">" +
                             Area(std::string("id=\"1\" type=\"") + c.type + "\"") + "</f>";
    const std::string path = WriteFeed("kind.xml", feed);
    // Each load replaces the collection of the previous case, so Item(1) below belongs to the
    // current word.
    manager.LoadWatches(path);
    manager.LoadMD(path);
    manager.LoadOutlooks(path);
    EXPECT_EQ(static_cast<int>(manager.WatchCollection()->Item(1)->WatchType), c.watch);
    EXPECT_EQ(static_cast<int>(manager.MDCollection()->Item(1)->MDType), c.md);
    EXPECT_EQ(static_cast<int>(manager.OutlookCollection()->Item(1)->OutlookType), c.outlook);
  }
  Watch w;
  EXPECT_EQ(w.WatchTypeString(), "Unknown Watch");
  MD m;
  m.MDType = MDStormType::ConvectiveTrends;
  EXPECT_EQ(m.MDTypeString(), "Convective Trends");
  // A number that matches no kind gives an empty text, unlike the Unknown kind, which has a text
  // of its own.
  m.MDType = static_cast<MDStormType>(9);
  EXPECT_EQ(m.MDTypeString(), "");
  Outlook o;
  EXPECT_EQ(o.OutlookTypeString(), "Unknown");
}

TEST(AreasTest, OutlineVerticesAndRecords) {
  const std::string a = R"(<coordinate latitude="1" longitude="-1"/>)", b = R"(<coordinate latitude="2" longitude="-2"/>)",
                    c = R"(<coordinate latitude="3" longitude="-3"/>)";
  // The first outline repeats its start at the end and the second in the middle (a, b, a, c); both
  // must come out as a, b, c. The third shows that child names count, including their case:
  // neither "Coordinate" nor "vertex" adds a vertex.
  const std::string feed = "<f updated=\"1/1/2024\">" + Area("id=\"9\"", a + b + c + a) + Area("id=\"9\"", a + b + a + c) +
                           Area("id=\"x\"", R"(<Coordinate latitude="1" longitude="1"/><vertex latitude="1" longitude="1"/>)") +
                           "<other id=\"y\" timeissued=\"1/1/2024\" timeexpires=\"1/1/2024\"/></f>";
  StormTrackingManager manager;
  manager.LoadWatches(WriteFeed("outline.xml", feed));
  const auto watches = manager.WatchCollection();
  ASSERT_EQ(watches->Count(), 4);  // same "id" twice, and an element of another name
  const std::vector<std::pair<double, double>> abc{{1, -1}, {2, -2}, {3, -3}};
  EXPECT_EQ(Vertices(*watches->Item("ID0")), abc);
  EXPECT_EQ(Vertices(*watches->Item("ID1")), abc);
  EXPECT_EQ(watches->Item("ID2")->CoordinateCollection->Count(), 0);
  EXPECT_EQ(watches->Item("ID3")->ID, "y");
}

TEST(AreasTest, FailuresKeepThePreviousCollection) {
  StormTrackingManager manager;
  manager.LoadWatches(DataFile("watches_spc.xml"));
  const auto before = manager.WatchCollection();
  int updates = 0;
  // Connected after the good load, so the count stays at zero unless a failing load raises the
  // event.
  manager.OnWatchUpdate.Connect([&](std::shared_ptr<WatchCollection>) { ++updates; });
  struct Case {
    std::string record;
    // A missing attribute gives 94. An attribute that is present but empty where a number or date
    // is needed gives 13, and so does a comment among the coordinates.
    int error;
  } cases[] = {
      {"<a id=\"1\" timeissued=\"1/1/2024\"/>", 94},
      {"<a timeissued=\"1/1/2024\" timeexpires=\"1/1/2024\"/>", 94},
      {Area("id=\"1\"", "<coordinate latitude=\"1\"/>"), 94},
      {Area("id=\"1\"", "<coordinate latitude=\"\" longitude=\"1\"/>"), 13},
      {"<a id=\"1\" timeissued=\"\" timeexpires=\"1/1/2024\"/>", 13},
      {Area("id=\"1\"", "<!-- note -->"), 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    const auto e = ErrorOf([&] {
      // The bad record comes third, after two good ones, so the failure strikes when part of the
      // feed has already been read.
      manager.LoadWatches(WriteFeed("bad.xml", "<f updated=\"1/1/2024\">" + Area("id=\"0\"") + Area("id=\"1\"") + c.record + "</f>"));
    });
    // Stops the test when no error came, since the lines below dereference it.
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Number(), c.error) << e->Description();
    EXPECT_EQ(e->Source(), "NBRSTManager:LoadWatches");
    EXPECT_TRUE(StartsWith(e->Description(), "Error while loading Watches: "));
    // Compares the shared pointers: the manager must still hold the very same collection, not an
    // equal one.
    EXPECT_EQ(manager.WatchCollection(), before);
  }
  EXPECT_EQ(updates, 0);

  const auto md = ErrorOf([&] { manager.LoadMD(WriteFeed("md.xml", "<f/>")); });
  ASSERT_TRUE(md);
  EXPECT_EQ(md->Source(), "NBRSTManager:LoadMD");
  EXPECT_TRUE(StartsWith(md->Description(), "Error while loading Mesoscale Discussions: "));
  const auto outlook = ErrorOf([&] { manager.LoadOutlooks(WriteFeed("o.xml", "<f updated=\"1/1/2024\"/>")); });
  ASSERT_TRUE(outlook);
  EXPECT_EQ(outlook->Number(), 94);  // outlooks carry "lastupdated"
  EXPECT_EQ(outlook->Source(), "NBRSTManager:LoadOutlooks");
  EXPECT_TRUE(StartsWith(outlook->Description(), "Error while loading Convective Outlooks: "));
}

}  // namespace

namespace {

// Long outlines go through the hashed search: repeats anywhere are still left out, in order.
TEST(AreasTest, LongOutlineDropsEveryRepeat) {
  // The second round repeats all 300 vertices of the first. Longitudes cycle through seven values,
  // so many vertices share one and only the pair tells them apart.
  std::string vertices;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 300; ++i)
      vertices += "<coordinate latitude=\"" + std::to_string(30 + i * 0.01) + "\" longitude=\"" +
                  std::to_string(-90 - (i % 7)) + "\"/>";
  // These two differ only in the signs of their zeros, so just one is kept: 602 vertices go in and
  // 300 + 1 come out.
  vertices += R"(<coordinate latitude="0" longitude="-0"/><coordinate latitude="-0" longitude="0"/>)";
  StormTrackingManager manager;
  manager.LoadOutlooks(WriteFeed("long.xml", "<f lastupdated=\"1/1/2024\">" + Area("", vertices) + "</f>"));
  const auto outline = manager.OutlookCollection()->Item(1)->CoordinateCollection;
  ASSERT_EQ(outline->Count(), 301);  // 0 and -0 are equal
  // Checks that the first round survives in its original order. Latitudes went through six-decimal
  // text, so they are compared with a small tolerance; longitudes are whole numbers and must match
  // exactly.
  for (int i = 0; i < 300; ++i) {
    EXPECT_DOUBLE_EQ(outline->Item(i + 1)->Latitude, 30 + i * 0.01);
    EXPECT_EQ(outline->Item(i + 1)->Longitude, -90 - (i % 7));
  }
}

}  // namespace
