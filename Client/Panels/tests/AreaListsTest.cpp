// The warning, watch, discussion and outlook lists: their rows, captions and web links.
#include <fstream>

#include <QLabel>
#include <QMouseEvent>

#include "MDSummaryWindow.h"
#include "OutlookSummaryWindow.h"
#include "PanelsFixture.h"
#include "PanelIcons.h"
#include "WarningSummaryWindow.h"
#include "WatchSummaryWindow.h"

namespace NBRClient {
namespace {

using NBRSTManager::Coordinate;
using NBRSTManager::MD;
using NBRSTManager::MDCollection;
using NBRSTManager::MDStormType;
using NBRSTManager::Outlook;
using NBRSTManager::OutlookCollection;
using NBRSTManager::OutlookStormType;
using NBRSTManager::StormType;
using NBRSTManager::Warning;
using NBRSTManager::WarningCollection;

// Helpers shared by the tests of all four lists: they build and publish warnings and drive a pane
// as a user would, by selecting and double-clicking. Settings, clock, GPS fix and storm tracking
// come from the base fixture.
class AreaListsTest : public Testing::PanelsTest {
 protected:
  // Makes a tornado warning with the given points, each as latitude, longitude. All other fields
  // keep their defaults, so a test sets just what it checks; an empty list leaves the collection
  // present but without points.
  static std::shared_ptr<Warning> MakeWarning(const std::string& index, std::vector<std::pair<double, double>> points) {
    auto w = std::make_shared<Warning>();
    w->Index = index;
    w->WarningType = StormType::Tornado;
    for (const auto& [lat, lon] : points) {
      auto c = std::make_shared<Coordinate>();
      c->Latitude = lat;
      c->Longitude = lon;
      w->CoordinateCollection->Add(c);
    }
    return w;
  }
  // Stores the warnings in storm tracking under their own index, the key by which rows are
  // selected and looked up again. The fixed update time of 22:05 UTC is what the captions show.
  // The collection is returned so that the test can hand it to the pane itself.
  std::shared_ptr<WarningCollection> Publish(std::vector<std::shared_ptr<Warning>> warnings) {
    auto wc = std::make_shared<WarningCollection>();
    wc->LastUpdated = Platform::MakeDate(2024, 5, 20, 22, 5);
    for (auto& w : warnings) wc->Add(w, w->Index);
    stm_->WarningCollection(wc);
    return wc;
  }
  // Sends the event to the viewport, where an item view receives its mouse input. sendEvent
  // returns after the event is handled, so the opened links can be checked at once. The point is
  // the same each time, yet the link follows the selected row.
  static void DoubleClick(SummaryWindow& pane) {
    const QPoint at(5, 5);
    QMouseEvent event(QEvent::MouseButtonDblClick, at, pane.List()->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane.List()->viewport(), &event);
  }
  // Makes the first row current and selects it across all columns, dropping an earlier selection.
  // The pane must have a row by then.
  static void SelectFirst(SummaryWindow& pane) {
    pane.List()->selectionModel()->setCurrentIndex(pane.List()->model()->index(0, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
};

// One full and one bare warning check each cell. With the local offset at -5, 22:12 UTC reads 5:12
// PM. The home position equals the centre of the first warning, hence 0 mi; the second lies one
// degree of latitude north, about 69 miles.
TEST_F(AreaListsTest, WarningRowsShowTheRecordAndTheDistanceFromTheUser) {
  config_->AppConfig->LocalTime = -5;
  config_->GPSConfig->HomeLatitude = 35.0;
  config_->GPSConfig->HomeLongitude = -97.0;
  auto full = MakeWarning("ID0", {{34.5, -97.5}, {35.5, -96.5}});  // centre 35.0, -97.0
  full->Direction = 225;
  full->Speed = 30;
  full->Reason = "Radar indicated rotation.";
  full->Counties = "Grady, McClain";
  full->Station = "OUN";
  full->ID = "KOUN.TO.W.0031";
  full->TimeIssued = Platform::MakeDate(2024, 5, 20, 22, 12);
  full->TimeExpires = Platform::MakeDate(2024, 5, 20, 23, 0);
  auto bare = MakeWarning("ID1", {{36.0, -97.0}});
  // Replaces the tornado type that MakeWarning set. Direction and speed stay unset.
  bare->WarningType = StormType::Unknown;
  Testing::HostRecord host;
  WarningSummaryWindow pane(MakeHost(host));
  pane.STM_OnWarningUpdate(Publish({full, bare}));

  const SummaryModel& m = *pane.Model();
  ASSERT_EQ(m.rowCount(), 2);
  EXPECT_EQ(m.Row(0).Key, "ID0");
  EXPECT_EQ(m.Row(0).Tag, "Warning:ID0");
  EXPECT_EQ(m.Row(0).Icon, "TOR");
  EXPECT_EQ(m.Text(0, 0), "");
  EXPECT_EQ(m.Text(0, 1), "Tornado Warning");
  EXPECT_EQ(m.Text(0, 2).toStdString(), "SW - 225\u00BA");
  EXPECT_EQ(m.Text(0, 3), "30 MPH");
  EXPECT_EQ(m.Text(0, 4), "Radar indicated rotation.");
  EXPECT_EQ(m.Text(0, 5), "5:12 PM");
  EXPECT_EQ(m.Text(0, 6), "6:00 PM");
  EXPECT_EQ(m.Text(0, 7), "Grady, McClain");
  EXPECT_EQ(m.Text(0, 8), "0 mi");
  EXPECT_EQ(m.Text(0, 9), "OUN");
  EXPECT_EQ(m.Text(0, 10), "KOUN.TO.W.0031");
  // Not given: empty motion cells; an unknown type has its text and no icon.
  EXPECT_EQ(m.Text(1, 1), "Unknown Warning");
  EXPECT_EQ(m.Row(1).Icon, "");
  EXPECT_EQ(m.Text(1, 2), "");
  EXPECT_EQ(m.Text(1, 3), "");
  EXPECT_EQ(m.Text(1, 8), "69 mi");
  EXPECT_EQ(host.caption, "Warning Summary (5:05 PM, 2 Warnings)");

  // With the GPS active the distance is taken from the fix.
  gpsActive_ = true;
  // The fix is now at the second warning's point, so the two distances must change places.
  gps_ = {36.0, -97.0};
  // The warnings are the same as before; publishing them to the pane again is what measures the
  // distances anew.
  pane.STM_OnWarningUpdate(stm_->WarningCollection());
  EXPECT_EQ(pane.Model()->Text(0, 8), "69 mi");
  EXPECT_EQ(pane.Model()->Text(1, 8), "0 mi");
}

// The warning without points stands in the middle, so the row after it proves that the loop goes
// on. No offset is set here, and the caption shows 22:05 UTC unchanged as 10:05 PM.
TEST_F(AreaListsTest, AWarningWithoutPointsHasNoDistanceAndTheRestAreListed) {
  Testing::HostRecord host;
  WarningSummaryWindow pane(MakeHost(host));
  pane.STM_OnWarningUpdate(
      Publish({MakeWarning("ID0", {{35, -97}}), MakeWarning("ID1", {}), MakeWarning("ID2", {{35, -97}})}));
  ASSERT_EQ(pane.Model()->rowCount(), 3);
  EXPECT_EQ(pane.Model()->Text(1, 8), "");
  EXPECT_EQ(pane.Model()->Text(1, 1), "Tornado Warning");
  EXPECT_NE(pane.Model()->Text(2, 8), "");
  EXPECT_EQ(host.caption, "Warning Summary (10:05 PM, 3 Warnings)");
  // Missing points are an ordinary case and must not be reported as an error.
  EXPECT_EQ(ConsoleText().find("error"), std::string::npos);
}

TEST_F(AreaListsTest, TheBulletinLinkCarriesTheIssueTimeInUtcAndEscapesFeedValues) {
  config_->AppConfig->LocalTime = -5;
  // Opened on another day than the warning's: the day comes from the warning itself.
  clock_.Set(Platform::MakeDate(2024, 5, 20, 3, 0));
  auto w = MakeWarning("ID0", {{35, -97}});
  w->ID = "123";
  w->Station = "OAX";
  // The list shows this as 1:30 PM without a day, while the link must carry the 5th at 18:30 UTC.
  w->TimeIssued = Platform::MakeDate(2024, 5, 5, 18, 30);
  auto odd = MakeWarning("ID1", {{35, -97}});
  // The characters here and in the station would change the address if left bare: "&" and "="
  // shape the query, "#" ends it, and a space is not allowed.
  odd->ID = "1&admin=1";
  odd->Station = "O X#";
  Testing::HostRecord host;
  WarningSummaryWindow pane(MakeHost(host));
  pane.STM_OnWarningUpdate(Publish({w, odd}));
  EXPECT_EQ(pane.Model()->Text(0, 5), "1:30 PM");

  DoubleClick(pane);  // nothing selected
  EXPECT_TRUE(host.opened.empty());

  SelectFirst(pane);
  DoubleClick(pane);
  ASSERT_EQ(host.opened.size(), 1u);
  EXPECT_EQ(host.opened[0], "https://www.nimbrel.example/app/viewwarnings.asp?id=123&office=OAX&issued=051830");

  // Selects by tag, which is the kind and the key joined by a colon. The double click that follows
  // must open this row and not the first.
  stm_->SelectItem("Warning:ID1");
  DoubleClick(pane);
  ASSERT_EQ(host.opened.size(), 2u);
  // No issue time was set for this warning; its default date falls on a 30th at midnight, which
  // gives "300000".
  EXPECT_EQ(host.opened[1],
            "https://www.nimbrel.example/app/viewwarnings.asp?id=1%26admin%3D1&office=O%20X%23&issued=300000");
}

TEST_F(AreaListsTest, OnlyWebAddressesOpen) {
  Testing::HostRecord host;
  SummaryWindow::Host h = MakeHost(host);
  // The site is not a web address. A warning is listed and selected, so the scheme alone can be
  // what keeps the link from opening.
  h.WebSite = "file:///etc";
  WarningSummaryWindow pane(std::move(h));
  pane.STM_OnWarningUpdate(Publish({MakeWarning("ID0", {{35, -97}})}));
  SelectFirst(pane);
  DoubleClick(pane);
  EXPECT_TRUE(host.opened.empty());
}

TEST_F(AreaListsTest, WatchRowsAndTheirPages) {
  config_->AppConfig->LocalTime = -5;
  Testing::HostRecord host;
  WatchSummaryWindow pane(MakeHost(host));
  // Raised through the event rather than by a direct call, which also checks that the constructor
  // subscribed.
  stm_->OnWatchUpdate.Raise(std::make_shared<NBRSTManager::WatchCollection>());
  // The collection has no update time of its own; its default is midnight, and five hours earlier
  // is 7:00 PM.
  EXPECT_EQ(host.caption, "Watch Summary (7:00 PM, 0 Watches)");
  DoubleClick(pane);
  EXPECT_TRUE(host.opened.empty());

  stm_->LoadWatches(Testing::DemoFeed("Watches.xml"));
  const SummaryModel& m = *pane.Model();
  ASSERT_EQ(m.rowCount(), 3);
  EXPECT_EQ(m.Row(0).Tag, "Watch:ID0");
  EXPECT_EQ(m.Row(0).Icon, "TOR");
  EXPECT_EQ(m.Text(0, 1), "Tornado Watch");
  // Watch times carry the date as well, unlike the times in the warning list.
  EXPECT_EQ(m.Text(0, 2), "5/20 3:05 PM");
  EXPECT_EQ(m.Text(0, 3), "5/20 10:00 PM");
  EXPECT_EQ(m.Text(0, 4), "245");
  EXPECT_EQ(m.Row(1).Icon, "SVR");
  EXPECT_EQ(host.caption, "Watch Summary (5:15 PM, 3 Watches)");

  // The numbers cover padding, an exact fit, cutting and an empty value: "7" becomes "00007" and
  // then "0007", "12345" becomes "000012345" and then "2345", and "" leaves "0000".
  const struct {
    const char* number;
    const char* page;
  } cases[] = {{"7", "ww0007.html"}, {"1234", "ww1234.html"}, {"12345", "ww2345.html"}, {"", "ww0000.html"}};
  for (const auto& c : cases) {
    auto wc = std::make_shared<NBRSTManager::WatchCollection>();
    auto w = std::make_shared<NBRSTManager::Watch>();
    w->Index = "ID0";
    w->ID = c.number;
    wc->Add(w, "ID0");
    pane.STM_OnWatchUpdate(wc);
    // The update has rebuilt the list, so each round selects its row again before asking for the
    // page.
    SelectFirst(pane);
    EXPECT_EQ(pane.WatchURL().toString().toStdString(), std::string("https://www.spc.noaa.gov/products/watch/") + c.page);
  }
}

// Checks the text for each discussion type. Convective trends read "Other", and so must a number
// that the table gives no name, here 42.
TEST_F(AreaListsTest, DiscussionRowsUseTheListsOwnTypeTexts) {
  Testing::HostRecord host;
  MDSummaryWindow pane(MakeHost(host));
  const std::pair<MDStormType, const char*> types[] = {
      {MDStormType::Other, "Other"},
      {MDStormType::TornadoWatch, "Tornado Watch"},
      {MDStormType::SevereWatch, "Severe Thunderstorm Watch"},
      {MDStormType::SeverePotential, "Severe Thunderstorm Potential"},
      {MDStormType::HeavyRain, "Heavy Rain"},
      {MDStormType::HeavySnow, "Heavy Snow"},
      {MDStormType::FreezingRain, "Freezing Rain"},
      {MDStormType::MixedPrecip, "Mixed Precipitation"},
      {MDStormType::ConvectiveTrends, "Other"},
      {static_cast<MDStormType>(42), "Other"},
  };
  auto wc = std::make_shared<MDCollection>();
  wc->LastUpdated = Platform::MakeDate(2024, 5, 20, 21, 0);
  int i = 0;
  for (const auto& [type, text] : types) {
    auto md = std::make_shared<MD>();
    // The indexes count up in the order of the table, so row n can be compared with entry n below.
    md->Index = "ID" + std::to_string(i++);
    md->MDType = type;
    md->ID = "0812";
    md->TimeIssued = Platform::MakeDate(2024, 5, 20, 20, 47);
    wc->Add(md, md->Index);
  }
  pane.STM_OnMDUpdate(wc);
  for (int row = 0; row < pane.Model()->rowCount(); ++row) {
    EXPECT_EQ(pane.Model()->Text(row, 1).toStdString(), types[row].second) << row;
    EXPECT_EQ(pane.Model()->Row(row).Icon, "MD");
  }
  EXPECT_EQ(pane.Model()->Text(0, 2), "8:47 PM");
  EXPECT_EQ(host.caption, "Mesoscale Discussions (9:00 PM, 10 Discussions)");
  SelectFirst(pane);
  // The discussion number goes into the page name with its leading zero.
  EXPECT_EQ(pane.DiscussionURL().toString(), "https://www.spc.noaa.gov/products/md/md0812.html");
}

// This list opens its page without a row or a selection, where the warning and watch lists open
// nothing.
TEST_F(AreaListsTest, OutlookRowsAndTheDayOnePageEvenWhenEmpty) {
  Testing::HostRecord host;
  OutlookSummaryWindow pane(MakeHost(host));
  pane.STM_OnOutlookUpdate(std::make_shared<OutlookCollection>());
  DoubleClick(pane);
  ASSERT_EQ(host.opened.size(), 1u);
  EXPECT_EQ(host.opened[0], "https://www.spc.noaa.gov/products/outlook/day1otlk.html");

  const std::pair<OutlookStormType, const char*> types[] = {{OutlookStormType::Unknown, "Unknown"},
                                                             {OutlookStormType::General, "General Thunderstorms"},
                                                             {OutlookStormType::Slight, "Slight Risk"},
                                                             {OutlookStormType::Moderate, "Moderate Risk"},
                                                             {OutlookStormType::High, "High Risk"}};
  auto wc = std::make_shared<OutlookCollection>();
  int i = 0;
  for (const auto& [type, text] : types) {
    auto o = std::make_shared<Outlook>();
    o->Index = "ID" + std::to_string(i++);
    o->OutlookType = type;
    o->TimeIssued = Platform::MakeDate(2024, 5, 20, 16, 30);
    wc->Add(o, o->Index);
  }
  pane.STM_OnOutlookUpdate(wc);
  // Row n belongs to entry n of the table, as the outlooks were added in that order.
  for (int row = 0; row < 5; ++row) EXPECT_EQ(pane.Model()->Text(row, 1).toStdString(), types[row].second);
  EXPECT_EQ(pane.Model()->Text(0, 2), "5/20 4:30 PM");
  EXPECT_EQ(pane.Model()->Row(0).Tag, "Outlook:ID0");
  // No update time was set, so the caption shows the default date's midnight.
  EXPECT_EQ(host.caption, "Convective Outlooks (12:00 AM, 5 Outlooks)");
}

TEST_F(AreaListsTest, ARebuildErrorIsWrittenByThePaneAndTheCaptionStays) {
  Testing::HostRecord host;
  SummaryWindow::Host h = MakeHost(host);
  // The host refuses the caption, which makes the rebuild fail after its rows are made.
  h.SetCaption = [](const std::string&) { throw Platform::Error(5, "Test", "Caption refused"); };
  WatchSummaryWindow watches(std::move(h));
  // The load reaches the pane through its subscription. The exception must end inside the pane and
  // not reach the code that loaded the feed.
  EXPECT_NO_THROW(stm_->LoadWatches(Testing::DemoFeed("Watches.xml")));
  // The rows are in place although the caption failed.
  EXPECT_EQ(watches.Model()->rowCount(), 3);
  // The message starts with the name that the update passes to Rebuild, so the console tells which
  // list failed.
  EXPECT_NE(ConsoleText().find("WatchSummary:WatchUpdate error [5]: Caption refused"), std::string::npos);
}

// Runs the whole way from a feed document to a drawn pane, with the home position near the middle
// of Oklahoma.
TEST_F(AreaListsTest, TheWarningListFromTheDemoFeed) {
  config_->AppConfig->LocalTime = -5;
  config_->GPSConfig->HomeLatitude = 35.47;
  config_->GPSConfig->HomeLongitude = -97.52;
  Testing::HostRecord host;
  WarningSummaryWindow pane(MakeHost(host));
  stm_->LoadWarnings(Testing::DemoFeed("Warnings.xml"));
  ASSERT_EQ(pane.Model()->rowCount(), 4);
  EXPECT_EQ(host.caption, "Warning Summary (5:20 PM, 4 Warnings)");
  // The key alone is not enough: a picture must exist for it.
  EXPECT_TRUE(HasPanelIcon(pane.Model()->Row(2).Icon));
  stm_->SelectItem("Warning:ID1");
  pane.resize(1100, 180);
  pane.show();
  // Checks that the picture could be written, not what it shows; it is there to be looked at.
  EXPECT_TRUE(pane.grab().save(Testing::PicturePath("WarningSummaryWindow.png")));
}

}  // namespace
}  // namespace NBRClient
