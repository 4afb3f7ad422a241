/*
 * Loads storm report and position feeds, whose values sit in child elements and not in attributes.
 * Each element under the root becomes one record, numbered from ID0 in feed order, and a child
 * that is absent leaves its field at the default. A child that is present but cannot be converted
 * fails the whole load, which then sends no event and leaves both collections as they were.
 */
#include <gtest/gtest.h>

#include "StormTrackingManager.h"
#include "TestSupport.h"

using namespace NBRSTManager;
using namespace NBRSTManagerTest;

namespace {

TEST(ReportsTest, RealStormReports) {
  StormTrackingManager manager;
  manager.LoadReports(DataFile("reports_lsr.xml"));
  const auto reports = manager.ReportCollection();
  // The comment between reports is no record.
  ASSERT_EQ(reports->Count(), 5);
  // The expected date has no time of day, so it stands for midnight.
  EXPECT_DOUBLE_EQ(reports->LastUpdated, Platform::MakeDate(2013, 7, 23));
  const auto garner = reports->Item("ID2");
  EXPECT_EQ(garner->Location, "GARNER");
  EXPECT_EQ(garner->ReportType, "Hail");
  // The measure stays text, since feeds write it in different forms: "175" here and "3.20 INCH"
  // below.
  EXPECT_EQ(garner->Measure, "175");
  EXPECT_EQ(garner->ReportTime, "7/22/2013 3:50:00 PM");
  EXPECT_DOUBLE_EQ(garner->Latitude, 43.10);
  EXPECT_DOUBLE_EQ(garner->Longitude, -93.60);
  EXPECT_EQ(garner->ID, "");
  EXPECT_EQ(reports->Item("ID4")->Measure, "3.20 INCH");
  EXPECT_EQ(reports->Item("ID1")->Measure, "");
}

TEST(ReportsTest, RecordShapes) {
  StormTrackingManager manager;
  // Any element under the root is a record, whatever its name, so x takes ID2, while the
  // processing instruction takes no number. Child names are case sensitive: "Latitude" is ignored
  // and the field stays 0. Loose text between the children is passed over.
  manager.LoadReports(WriteFeed("r.xml", R"(<r updated="7/23/2013 GMT">
      <report/>
      <?note x?>
      <report><Latitude>40</Latitude><measure>1.75</measure>text<comments>a</comments><comments>b</comments></report>
      <x><latitude>41.5</latitude></x>
      <report><type>Tornado</type></report></r>)"));
  const auto reports = manager.ReportCollection();
  ASSERT_EQ(reports->Count(), 4);
  EXPECT_EQ(reports->Item("ID0")->ReportType, "");
  EXPECT_EQ(reports->Item("ID1")->Latitude, 0.0);  // names match exactly
  EXPECT_EQ(reports->Item("ID1")->Measure, "1.75");
  EXPECT_EQ(reports->Item("ID1")->Comment, "b");  // the later one
  EXPECT_DOUBLE_EQ(reports->Item("ID2")->Latitude, 41.5);
  EXPECT_EQ(reports->Item("ID3")->ReportType, "Tornado");
}

TEST(ReportsTest, Positions) {
  StormTrackingManager manager;
  // The first user fills each field once except the comment, where the later of two wins. The
  // second has only an id, so its latitude stays 0 and the load still succeeds.
  manager.LoadPositions(WriteFeed("p.xml", R"(<positions updated="5/20/2024 10:00:00 PM">
      <!-- user list -->
      <user><id>u1</id><callsign>KD5ABC</callsign><latitude>35.2</latitude><longitude>-97.4</longitude>
        <direction>270</direction><icon>-1</icon><iconurl>http://example.org/i.png</iconurl>
        <reportdate>5/20/2024 9:58:00 PM</reportdate><comment>first</comment><comment>second</comment>
        <groupcode>OKC</groupcode><email>a@b.c</email><msn_id>m</msn_id><websiteurl>w</websiteurl>
        <webcamurl>c</webcamurl><frequencies>146.520</frequencies></user>
      <user><id>u2</id></user></positions>)"));
  const auto positions = manager.PositionCollection();
  ASSERT_EQ(positions->Count(), 2);
  const auto p = positions->Item("ID0");
  EXPECT_EQ(p->Label, "KD5ABC");
  EXPECT_EQ(p->Icon, -1);
  EXPECT_EQ(p->Direction, 270);
  EXPECT_EQ(p->Comment, "second");
  EXPECT_DOUBLE_EQ(p->ReportDate, Platform::MakeDate(2024, 5, 20, 21, 58));
  EXPECT_EQ(p->Frequencies, "146.520");
  EXPECT_EQ(p->MSNChatID, "m");
  EXPECT_EQ(positions->Item("ID1")->Latitude, 0.0);
}

// An empty latitude or icon is error 13, though leaving the element out would be accepted. A
// direction of 99999 does not fit in 16 bits and gives error 6.
TEST(ReportsTest, Failures) {
  struct Case {
    bool positions;
    const char* record;
    int error;
  } cases[] = {
      {false, "<r><latitude></latitude></r>", 13},
      {false, "<r><longitude>W93</longitude></r>", 13},
      {true, "<p><icon></icon></p>", 13},
      {true, "<p><direction>99999</direction></p>", 6},
      {true, "<p><reportdate>yesterday</reportdate></p>", 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    StormTrackingManager manager;
    // One counter serves both events, so an update sent by the wrong loader would show as well.
    int updates = 0;
    manager.OnReportUpdate.Connect([&](std::shared_ptr<ReportCollection>) { ++updates; });
    manager.OnPositionUpdate.Connect([&](std::shared_ptr<PositionCollection>) { ++updates; });
    const auto beforeReports = manager.ReportCollection();
    const auto beforePositions = manager.PositionCollection();
    // The empty record in front is valid for both loaders, so the failure comes on the second
    // record, after one has been read.
    const std::string path = WriteFeed("bad.xml", std::string("<f updated=\"1/1/2024\"><ok/>") + c.record + "</f>");
    const auto e = ErrorOf([&] { c.positions ? manager.LoadPositions(path) : manager.LoadReports(path); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Number(), c.error) << e->Description();
    EXPECT_EQ(e->Source(), c.positions ? "NBRSTManager:LoadPositions" : "NBRSTManager:LoadReports");
    EXPECT_TRUE(StartsWith(e->Description(), c.positions ? "Error while loading Position Tracking: "
                                                         : "Error while loading Storm Reports: "));
    EXPECT_EQ(manager.ReportCollection(), beforeReports);
    EXPECT_EQ(manager.PositionCollection(), beforePositions);
    EXPECT_EQ(updates, 0);
  }
}

}  // namespace
