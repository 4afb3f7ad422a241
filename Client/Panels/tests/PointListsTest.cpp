// The observation, storm report and position lists.
#include <QLabel>

#include <iterator>
#include <set>

#include "Convert.h"
#include "Error.h"
#include "ObsSummaryWindow.h"
#include "PanelIcons.h"
#include "PanelsFixture.h"
#include "PosTrackSummaryWindow.h"
#include "ProductIcons.h"
#include "ReportSummaryWindow.h"

namespace NBRClient {
namespace {

using NBRSTManager::METAR;
using NBRSTManager::METARCollection;
using NBRSTManager::Position;
using NBRSTManager::PositionCollection;
using NBRSTManager::Report;
using NBRSTManager::ReportCollection;

class PointListsTest : public Testing::PanelsTest {
 protected:
  // Latitude is a number but longitude is text, so a record can carry a longitude that does not
  // parse. The index is also the key under which Of files the record.
  static std::shared_ptr<METAR> Obs(const std::string& index) {
    auto obs = std::make_shared<METAR>();
    obs->Index = index;
    obs->Station = "KOKC";
    obs->Latitude = 35.39;
    obs->Longitude = "-97.60";
    return obs;
  }
  // Collection is named by the caller and Record is deduced from the argument, which is why an
  // empty list has to be passed with its full vector type. Records are keyed by their Index, so
  // each one in a list needs its own. The 22:00 stamp is the time that appears in the captions as
  // 10:00 PM, half an hour before the fixture's clock.
  template <typename Collection, typename Record>
  static std::shared_ptr<Collection> Of(std::vector<std::shared_ptr<Record>> records) {
    auto c = std::make_shared<Collection>();
    c->LastUpdated = Platform::MakeDate(2024, 5, 20, 22, 0);
    for (auto& r : records) c->Add(r, r->Index);
    return c;
  }
};

// Each row of the table becomes one observation, and the texts are read back from the pane's model
// by column, so the table's order is also the order of the rows.
TEST_F(PointListsTest, ObservationEdgeCases) {
  struct Case {
    std::int16_t speed, direction, temperature;
    double pressure, change;
    float visibility;
    double ceiling;
    const char *directionText, *speedText, *temperatureText, *pressureText, *changeText, *visibilityText,
        *ceilingText;
  };
  // The first row holds the values that stand for no reading: -1 for wind and pressure and 0 for
  // temperature give dashes, while 0 for visibility and ceiling gives the upper limits, 10 mi and
  // 10,000 ft. The second shows that speed 0 reads Calm although a direction of 200 is given, and
  // that a visibility of 15 is held at 10 mi. The third has wind but no direction. The fourth
  // shows that a ceiling of 12,000 ft is not held at 10,000. A pressure change of 0 is left blank.
  const Case cases[] = {
      {-1, -1, 0, -1, 0, 0, 0, "--", "     --", " --", "--", "", "10 mi", "10,000 ft"},
      {0, 200, 72, 1001.2, 1.2, 15, 3500, "Calm", "  0 KTS", " 72\u00BAF", "1001.2 MB", "+1.2 MB", "10 mi", "3,500 ft"},
      {12, -1, -5, 998, -1.2, 10, 500, "--", " 12 KTS", " -5\u00BAF", "998 MB", "-1.2 MB", "10 mi", "500 ft"},
      {25, 160, 101, 1013.25, 0, 2.5, 12000, "S - 160\u00BA", " 25 KTS", "101\u00BAF", "1013.25 MB", "", "2.5 mi",
       "12,000 ft"},
  };
  std::vector<std::shared_ptr<METAR>> records;
  for (const Case& c : cases) {
    // The size is taken before the record is added, so the indexes run ID0, ID1 and on, matching
    // the table's rows.
    auto obs = Obs("ID" + std::to_string(records.size()));
    obs->WindSpeed = c.speed;
    obs->WindDirection = c.direction;
    obs->Temperature = c.temperature;
    // The dewpoint gets the same value as the temperature, so columns 5 and 6 can be checked
    // against one expected text.
    obs->Dewpoint = c.temperature;
    obs->Pressure = c.pressure;
    obs->PressureChange = c.change;
    obs->Visibility = c.visibility;
    obs->Ceiling = c.ceiling;
    records.push_back(obs);
  }
  Testing::HostRecord host;
  ObsSummaryWindow pane(MakeHost(host));
  pane.STM_OnMETARUpdate(Of<METARCollection>(records));
  const SummaryModel& m = *pane.Model();
  for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
    const Case& c = cases[row];
    EXPECT_EQ(m.Text(row, 3).toStdString(), c.directionText) << row;
    EXPECT_EQ(m.Text(row, 4).toStdString(), c.speedText) << row;
    EXPECT_EQ(m.Text(row, 5).toStdString(), c.temperatureText) << row;
    EXPECT_EQ(m.Text(row, 6).toStdString(), c.temperatureText) << row;
    EXPECT_EQ(m.Text(row, 7).toStdString(), c.pressureText) << row;
    EXPECT_EQ(m.Text(row, 8).toStdString(), c.changeText) << row;
    EXPECT_EQ(m.Text(row, 9).toStdString(), c.visibilityText) << row;
    EXPECT_EQ(m.Text(row, 10).toStdString(), c.ceilingText) << row;
  }
  EXPECT_EQ(m.Text(0, 0), "KOKC");
  EXPECT_EQ(m.Text(0, 1), "KOKC");
  EXPECT_EQ(m.Row(0).Tag, "METAR:ID0");
  EXPECT_EQ(m.Row(0).Icon, "Obs");
  EXPECT_EQ(m.Text(0, 14), "35.39");
  EXPECT_EQ(m.Text(0, 15), "-97.60");
  EXPECT_EQ(host.caption, "Surface Observations (10:00 PM, 4 Observations)");

  // Inches of mercury: the change's magnitude is converted, then signed.
  settings_->Set("Nimbrel 2.5", "StormTracking", "STObsPresUnit", "1");
  pane.STM_OnMETARUpdate(Of<METARCollection>(records));
  // 1.2 millibars is about 0.035 inches of mercury, which rounds to 0.04. Rows 1 and 2 hold the
  // same change with opposite signs, so they must differ in the sign alone. The same pane picks
  // the new unit up on its next update.
  EXPECT_EQ(pane.Model()->Text(2, 8).toStdString(), "-0.04\"");
  EXPECT_EQ(pane.Model()->Text(1, 8).toStdString(), "+0.04\"");
}

TEST_F(PointListsTest, ObservationDistanceNeedsANumericLongitude) {
  // Home is put exactly on the station, so the readable longitude gives a distance of 0 mi, which
  // can be told apart from the blank of a distance that could not be worked out.
  config_->GPSConfig->HomeLatitude = 35.39;
  config_->GPSConfig->HomeLongitude = -97.6;
  auto good = Obs("ID0");
  auto bad = Obs("ID1");
  // This text is no number, so the distance stays blank, yet the longitude column still shows it
  // as it came.
  bad->Longitude = "W97";
  Testing::HostRecord host;
  ObsSummaryWindow pane(MakeHost(host));
  pane.STM_OnMETARUpdate(Of<METARCollection>(std::vector{good, bad}));
  EXPECT_EQ(pane.Model()->Text(0, 13), "0 mi");
  EXPECT_EQ(pane.Model()->Text(1, 13), "");
  EXPECT_EQ(pane.Model()->Text(1, 15), "W97");

  pane.resize(900, 150);
  // isVisible is true only when the parents are shown as well, so the pane has to be on screen
  // before the notice for an empty list can be checked.
  pane.show();
  pane.STM_OnMETARUpdate(Of<METARCollection>(std::vector<std::shared_ptr<METAR>>{}));
  EXPECT_TRUE(pane.NoDataTextBox()->isVisible());
  EXPECT_EQ(pane.NoDataTextBox()->text(), "Surface Observations currently unavailable");
  EXPECT_EQ(host.caption, "Surface Observations (10:00 PM, 0 Observations)");
}

TEST_F(PointListsTest, ReportScalesAndBadRowsThatDoNotHideTheRest) {
  struct Case {
    const char *type, *measure, *time, *scale, *timeText, *icon;
  };
  // Hail is measured in hundredths of an inch, so 175 becomes 1.75 in and 88 becomes 0.88 in,
  // while wind is taken as whole miles per hour. A measure that is no number is shown unchanged.
  // The tornado row carries the same 175 as the first hail row to show that the division belongs
  // to hail. A type the list does not know keeps its row and its time but has neither scale nor
  // icon.
  const Case cases[] = {
      {"Hail", "175", "5/20/2024 10:09:00 PM", "1.75 in", "10:09 PM", "Hail"},
      {"Hail", "88", "5/20/2024 10:10:00 PM", "0.88 in", "10:10 PM", "Hail"},
      {"Hail", "UNK", "5/20/2024 10:11:00 PM", "UNK", "10:11 PM", "Hail"},
      {"Wind", "65", "5/20/2024 10:12:00 PM", "65 mph", "10:12 PM", "Wind"},
      {"Wind", "UNK", "not a time", "UNK", "", "Wind"},
      {"Tornado", "175", "5/20/2024 10:14:00 PM", "175", "10:14 PM", "Tornado"},
      {"Funnel", "1", "5/20/2024 10:15:00 PM", "", "10:15 PM", ""},
  };
  std::vector<std::shared_ptr<Report>> records;
  for (const Case& c : cases) {
    auto r = std::make_shared<Report>();
    r->Index = "ID" + std::to_string(records.size());
    r->ReportType = c.type;
    r->Measure = c.measure;
    r->ReportTime = c.time;
    r->Latitude = 35.19;
    r->Longitude = -97.48;
    records.push_back(r);
  }
  Testing::HostRecord host;
  ReportSummaryWindow pane(MakeHost(host));
  pane.STM_OnReportUpdate(Of<ReportCollection>(records));
  // The row count is asserted, not just expected, because the loop below reads rows by number.
  ASSERT_EQ(pane.Model()->rowCount(), static_cast<int>(std::size(cases)));
  for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
    EXPECT_EQ(pane.Model()->Text(row, 3).toStdString(), cases[row].scale) << row;
    EXPECT_EQ(pane.Model()->Text(row, 2).toStdString(), cases[row].timeText) << row;
    EXPECT_EQ(pane.Model()->Row(row).Icon.toStdString(), cases[row].icon) << row;
  }
  EXPECT_EQ(pane.Model()->Row(0).Tag, "Report:ID0");
  EXPECT_EQ(host.caption, "Storm Reports (10:00 PM, 7 Reports)");
  // The fifth report's time does not parse. It costs that row its time text and writes an error to
  // the console, but the two reports after it are still listed.
  const std::string console = ConsoleText();
  EXPECT_NE(console.find("ReportSummaryWindow:STM_OnReportUpdate error"), std::string::npos) << console;

  // The page of the last three hours, only with a selected row.
  host.paneSelected = true;
  pane.ShowPopup({10, 10});
  popup_.hide();
  details_.trigger();
  EXPECT_TRUE(host.opened.empty());
  // SelectItem takes the same text a row carries as its Tag, the kind and the index joined by a
  // colon, so the manager is first given the reports that ID3 belongs to.
  stm_->ReportCollection(Of<ReportCollection>(records));
  stm_->SelectItem("Report:ID3");
  details_.trigger();
  ASSERT_EQ(host.opened.size(), 1u);
  EXPECT_EQ(host.opened[0], "https://www.spc.noaa.gov/climo/reports/last3hours.html");
}

// A feed whose times are written in a form the client cannot read: every report is listed, and
// each rebuild tells in one console line how many times could not be read and the first.
TEST_F(PointListsTest, UnreadableReportTimesAreToldInOneLineARebuild) {
  // Entries 1, 3 and 4 cannot be read, which makes the 3 of 5 and the first report ID1 in the
  // expected line.
  const char* times[] = {"5/20/2024 10:09:00 PM", "20 May 2024 22:09 UTC", "5/20/2024 10:10:00 PM", "tomorrow",
                         "20 May 2024 22:11 UTC"};
  std::vector<std::shared_ptr<Report>> records;
  for (const char* time : times) {
    auto r = std::make_shared<Report>();
    r->Index = "ID" + std::to_string(records.size());
    r->ReportType = "Hail";
    r->ReportTime = time;
    records.push_back(r);
  }
  std::string firstError;
  try {
    // The expected number and description are taken from the error that ToDate itself raises for
    // the first unreadable time, so the test follows any change in that wording. The error has to
    // be turned into a value inside the handler, since current_exception is null outside it.
    Platform::ToDate(times[1]);
  } catch (...) {
    const Platform::Error error = Platform::AsError(std::current_exception());
    firstError = " *** ReportSummaryWindow:STM_OnReportUpdate error [" + std::to_string(error.Number()) +
                 "]: 3 of 5 reports' times could not be read; the first, report ID1: " + error.Description() + " (";
  }
  // The string is still empty if ToDate accepted the text, and then the rest of the test would
  // prove nothing.
  ASSERT_FALSE(firstError.empty());
  Testing::HostRecord host;
  ReportSummaryWindow pane(MakeHost(host));
  // The console keeps its text from one update to the next, so after the first rebuild it must
  // hold one error line and after the second two. One line for each unreadable report would give
  // three at once.
  for (std::size_t rebuild = 1; rebuild <= 2; ++rebuild) {
    pane.STM_OnReportUpdate(Of<ReportCollection>(records));
    ASSERT_EQ(pane.Model()->rowCount(), 5);
    const char* shown[] = {"10:09 PM", "", "10:10 PM", "", ""};
    for (int row = 0; row < 5; ++row) EXPECT_EQ(pane.Model()->Text(row, 2).toStdString(), shown[row]) << row;
    const std::string console = ConsoleText();
    std::size_t lines = 0;
    for (std::size_t at = console.find("error ["); at != std::string::npos; at = console.find("error [", at + 1)) ++lines;
    EXPECT_EQ(lines, rebuild) << console;
    EXPECT_NE(console.rfind(firstError), std::string::npos) << console;
  }
  EXPECT_EQ(host.caption, "Storm Reports (10:00 PM, 5 Reports)");
}

TEST_F(PointListsTest, PositionRowsTheirCounterAndCaption) {
  struct Case {
    std::int16_t icon, direction;
    const char* group;
    const char *iconKey, *location, *directionText;
  };
  // The list has built-in icons for 0 to 24, and both 25 and -1 show as Custom. A direction of
  // exactly -1 means a home position; another negative such as -5 is still mobile but has no
  // direction text. A direction of 0 is a real heading, north, and is padded to three places.
  const Case cases[] = {
      {0, -1, "0", "Icon0", "Home", ""},
      {24, 0, "", "Icon24", "Mobile", "N -   0\u00BA"},
      {25, -5, "OKSPOT", "Custom", "Mobile", ""},
      {-1, 90, "0", "Custom", "Mobile", "E -  90\u00BA"},
  };
  std::vector<std::shared_ptr<Position>> records;
  for (const Case& c : cases) {
    auto p = std::make_shared<Position>();
    p->Index = "ID" + std::to_string(records.size());
    p->Icon = c.icon;
    p->Direction = c.direction;
    p->GroupCode = c.group;
    p->Label = "KD5|DEMO";
    // The list cuts comments at 50 characters, so 80 are given here.
    p->Comment = std::string(80, 'x');
    p->ReportDate = Platform::MakeDate(2024, 5, 20, 22, 25);
    records.push_back(p);
  }
  // A report ten minutes in the future is shown as 0 minutes old, never as a negative age.
  records[3]->ReportDate = Platform::MakeDate(2024, 5, 20, 22, 40);  // ahead of the clock
  // At 90 minutes old this one is past the span shown in minutes, so the list gives its time of
  // day, 9:00 PM.
  records[2]->ReportDate = Platform::MakeDate(2024, 5, 20, 21, 0);
  Testing::HostRecord host;
  PosTrackSummaryWindow pane(MakeHost(host));
  pane.STM_OnPositionUpdate(Of<PositionCollection>(records));
  const SummaryModel& m = *pane.Model();
  for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
    EXPECT_EQ(m.Row(row).Icon.toStdString(), cases[row].iconKey) << row;
    EXPECT_EQ(m.Text(row, 2).toStdString(), cases[row].location) << row;
    EXPECT_EQ(m.Text(row, 8).toStdString(), cases[row].directionText) << row;
  }
  EXPECT_EQ(m.Text(0, 1), "KD5|DEMO");
  EXPECT_EQ(m.Text(0, 3).size(), 50);
  EXPECT_EQ(m.Text(0, 4), "5 minutes ago");
  EXPECT_EQ(m.Text(3, 4), "0 minutes ago");
  EXPECT_EQ(m.Text(2, 4), "9:00 PM");
  // A group code of 0 and an empty one both mean no group and are shown blank.
  EXPECT_EQ(m.Text(0, 9), "");
  EXPECT_EQ(m.Text(1, 9), "");
  EXPECT_EQ(m.Text(2, 9), "OKSPOT");
  EXPECT_EQ(m.Text(0, 5), "0 mi");
  // Rows 1 to 3 are the mobile ones; the home position counts among the positions but not among
  // the mobile.
  EXPECT_EQ(host.caption, "Position Tracking (10:00 PM, 4 Positions, 3 Mobile)");

  // An empty collection says so in the caption too.
  pane.STM_OnPositionUpdate(Of<PositionCollection>(std::vector<std::shared_ptr<Position>>{}));
  EXPECT_EQ(host.caption, "Position Tracking (10:00 PM, 0 Positions, 0 Mobile)");

  // A selection whose row is missing is written once and changes nothing.
  pane.STM_OnPositionSelected(records[0]);
  EXPECT_NE(ConsoleText().find("PosTrackSummaryWindow:STM_OnPositionSelected error"), std::string::npos);
}

TEST_F(PointListsTest, TheObservationListFromTheDemoFeed) {
  config_->AppConfig->LocalTime = -5;
  config_->GPSConfig->HomeLatitude = 35.47;
  config_->GPSConfig->HomeLongitude = -97.52;
  Testing::HostRecord host;
  // The pane is made before the feed is loaded, because here the test does not call the update
  // method itself: the rows arrive through the manager's own notice to the pane.
  ObsSummaryWindow obs(MakeHost(host));
  stm_->LoadMETAR(Testing::DemoFeed("Obs.xml"));
  // Only a lower bound is checked, so the demo feed can gain rows without a change to this test.
  ASSERT_GT(obs.Model()->rowCount(), 3);
  obs.resize(1400, 220);
  obs.show();
  // The check is that the picture could be written; how it looks is left to whoever opens it.
  EXPECT_TRUE(obs.grab().save(Testing::PicturePath("ObsSummaryWindow.png")));

  Testing::HostRecord reportHost, positionHost;
  ReportSummaryWindow reports(MakeHost(reportHost));
  PosTrackSummaryWindow positions(MakeHost(positionHost));
  stm_->LoadReports(Testing::DemoFeed("Reports.xml"));
  stm_->LoadPositions(Testing::DemoFeed("PosTrack.xml"));
  EXPECT_GT(reports.Model()->rowCount(), 3);
  EXPECT_GT(positions.Model()->rowCount(), 1);
  reports.resize(1300, 200);
  reports.show();
  positions.resize(1200, 150);
  positions.show();
  EXPECT_TRUE(reports.grab().save(Testing::PicturePath("ReportSummaryWindow.png")));
  EXPECT_TRUE(positions.grab().save(Testing::PicturePath("PosTrackSummaryWindow.png")));
}

// One letter, one product: every pane that shows a whole product shows its one tile, and a
// station is not drawn with a sky-cover symbol it may not have.
TEST(ProductIconsTest, EachProductHasOneTileAndLetterInEveryPane) {
  // This is a plain test without the fixture, so it has to make the application itself before any
  // icon is drawn.
  Testing::App();
  const char* products[] = {"Warning", "Watch", "SA", "MD", "Outlook", "Obs", "Reports", "PosTrack"};
  std::set<QString> letters;
  for (const char* key : products) {
    SCOPED_TRACE(key);
    EXPECT_EQ(ProductLetter(key).size(), 1);
    // The set drops duplicates, so a letter used twice leaves it smaller than the list of
    // products.
    letters.insert(ProductLetter(key));
    EXPECT_FALSE(ProductIcon(key).isNull());
  }
  EXPECT_EQ(letters.size(), std::size(products)) << "a letter stands for two products";
  // Initials alone would not do: Obs and Outlook begin alike, and so do Warning and Watch. These
  // three are pinned because two of them are not the product's first letter.
  EXPECT_EQ(ProductLetter("Obs"), "O");
  EXPECT_EQ(ProductLetter("Outlook"), "C");
  EXPECT_EQ(ProductLetter("Watch"), "A");
  // QIcon has no comparison of its own, so both icons are drawn at 16 by 16 and their pixels
  // compared.
  const auto image = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
  const struct {
    const char* panel;
    const char* product;
  } same[] = {{"Obs", "Obs"}, {"METAR", "Obs"}, {"MD", "MD"}, {"Outlook", "Outlook"}, {"SA", "SA"}, {"Report", "Reports"}};
  // The panel's names differ from the product's in places: METAR and Obs share one tile, and the
  // panel's Report is the product Reports.
  for (const auto& s : same) {
    EXPECT_TRUE(HasPanelIcon(s.panel)) << s.panel;
    EXPECT_EQ(image(PanelIcon(s.panel)), image(ProductIcon(s.product))) << s.panel;
  }
}

}  // namespace
}  // namespace NBRClient
