// The detail pane: the picture and the label and value rows of each kind of element.
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QTreeWidget>

#include "DetailWindow.h"
#include "MDSummaryWindow.h"
#include "ObsSummaryWindow.h"
#include "OutlookSummaryWindow.h"
#include "PanelIcons.h"
#include "PanelsFixture.h"
#include "PosTrackSummaryWindow.h"
#include "SASummaryWindow.h"
#include "WarningSummaryWindow.h"
#include "WatchSummaryWindow.h"

namespace NBRClient {
namespace {

using Lines = DetailWindow::Lines;

// Checks what the detail pane shows for a selected element, as label and value rows and as the key
// of one picture. The earlier tests build an element by hand, pass it to the pane's own STM_On...
// handler and read the result back through Rows() and PictureKey(). The later ones select by tag
// through the manager, so they also cover the path from SelectItem to the pane. The host callbacks
// read the fixture's GPS fix and switch at the time of the call, so a test may change them after
// the pane is built and then select again.
class DetailWindowTest : public Testing::PanelsTest {
 protected:
  // The lambdas capture the fixture, not copies of its fields, so an assignment to gps_ or
  // gpsChecked_ is seen by a pane that already exists. The shift state of a key is dropped, as the
  // tests compare key codes only.
  DetailWindow::Host MakeDetailHost() {
    DetailWindow::Host host;
    host.StormTracking = stm_;
    host.Window_KeyDown = [this](int key, int) { keys_.push_back(key); };
    host.GPS = [this] { return gps_; };
    host.GPSActivateChecked = [this] { return gpsChecked_; };
    return host;
  }
  // Returns the value of the first row with this label. A missing row gives nullopt, which differs
  // from a row that is present with an empty value, so comparing with "" also proves that the row
  // exists.
  static std::optional<std::string> Value(const DetailWindow& pane, const std::string& label) {
    for (const auto& [l, v] : pane.Rows())
      if (l == label) return v;
    return std::nullopt;
  }
  // Fixes the size before grabbing, so that pictures from different runs can be compared. A
  // picture that cannot be written fails the test.
  void Save(DetailWindow& pane, const char* file) {
    pane.resize(200, 300);
    pane.show();
    EXPECT_TRUE(pane.grab().save(Testing::PicturePath(file)));
  }
  std::vector<int> keys_;
  // Off by default, so a storm cell gets no Range row unless the test switches it on.
  bool gpsChecked_ = false;
};

// The two overloads take different input. The text form is cut into lines, and each line at its
// first colon, so "Time Issued:5:42 PM" keeps the colon of its time. A line without a colon
// becomes a label with an empty value, and a blank line gives no row.
TEST_F(DetailWindowTest, SplitsEachLineAtItsFirstColonOnly) {
  DetailWindow pane(MakeDetailHost());
  pane.FillDetailList("Name:Warning\r\nTime Issued:5:42 PM\r\nNo colon here\r\n\r\nEmpty:\r\n");
  EXPECT_EQ(pane.Rows(), (Lines{{"Name", "Warning"}, {"Time Issued", "5:42 PM"}, {"No colon here", ""}, {"Empty", ""}}));
  EXPECT_TRUE(pane.List()->topLevelItem(0)->font(0).bold());
  EXPECT_FALSE(pane.List()->topLevelItem(0)->font(1).bold());

  // Pairs keep multi-line values whole, on one line.
  pane.FillDetailList(Lines{{"Comments", "HAIL\r\nAND WIND\nDAMAGE"}, {"Next", "1"}});
  // Each line break becomes a single space, whether it is "\r\n" or a bare "\n".
  EXPECT_EQ(pane.Rows(), (Lines{{"Comments", "HAIL AND WIND DAMAGE"}, {"Next", "1"}}));
}

TEST_F(DetailWindowTest, AWarningAndItsPicture) {
  // The times are shown in local time, at this many hours from the stored ones: 22:42 less five
  // hours is 5:42 PM. The expiry is not set here, and its 7:00 PM is midnight less the same five
  // hours.
  config_->AppConfig->LocalTime = -5;
  DetailWindow pane(MakeDetailHost());
  auto w = std::make_shared<NBRSTManager::Warning>();
  w->WarningType = NBRSTManager::StormType::Tornado;
  w->Station = "OUN";
  w->TimeIssued = Platform::MakeDate(2024, 5, 20, 22, 42);
  pane.STM_OnWarningSelected(w);
  EXPECT_EQ(pane.Rows(), (Lines{{"Name", "Warning"},
                                {"Type", "Tornado Warning"},
                                {"Station", "OUN"},
                                {"Time Issued", "5:42 PM"},
                                {"Time Expires", "7:00 PM"},
                                {"Direction", ""},
                                {"Speed", ""}}));
  EXPECT_EQ(pane.PictureKey(), "TORWarning");
  Save(pane, "DetailWarning.png");

  // A type without a picture keeps the previous one.
  w->WarningType = NBRSTManager::StormType::Unknown;
  pane.STM_OnWarningSelected(w);
  EXPECT_EQ(Value(pane, "Type"), "Unknown Warning");
  EXPECT_EQ(pane.PictureKey(), "TORWarning");
}

TEST_F(DetailWindowTest, AStormCellHasARangeOnlyWhileTheGPSIsSwitchedOn) {
  DetailWindow pane(MakeDetailHost());
  // POSH is shown as a percentage. CellTops counts thousands of feet, so 52.5 is shown as 52,500
  // ft.
  auto cell = std::make_shared<NBRSTManager::StormAttribute>();
  cell->Station = "KTLX";
  cell->ID = "A4";
  cell->Latitude = 35.22;
  cell->Longitude = -97.52;
  cell->POSH = 80;
  cell->CellTops = 52.5;
  auto meso = std::make_shared<NBRSTManager::Meso>();
  meso->Feature = "UNC SHR";
  cell->MesoCollection()->Add(meso);
  pane.STM_OnStormAttributesSelected(cell);
  // A meso of feature "UNC SHR" fills the MESO row but leaves the cell its plain SA picture.
  EXPECT_EQ(Value(pane, "MESO"), "UNC SHR");
  EXPECT_EQ(Value(pane, "POSH"), "80 %");
  EXPECT_EQ(Value(pane, "Tops"), "52,500 ft");
  // With the GPS switched off there is no Range row at all, not an empty one, so Tops is the last.
  EXPECT_EQ(pane.Rows().back().first, "Tops");
  EXPECT_EQ(pane.PictureKey(), "SA");

  // Added beside the first meso, "3D SHR" takes over the row and also changes the picture to Meso.
  auto shear = std::make_shared<NBRSTManager::Meso>();
  shear->Feature = "3D SHR";
  cell->MesoCollection()->Add(shear);
  gpsChecked_ = true;
  // The fix is the cell's own position, so the distance is exactly 0 mi and needs no tolerance.
  gps_ = {35.22, -97.52};
  pane.STM_OnStormAttributesSelected(cell);
  EXPECT_EQ(Value(pane, "MESO"), "3D SHR");
  EXPECT_EQ(pane.PictureKey(), "Meso");
  EXPECT_EQ(pane.Rows().back(), std::make_pair(std::string("Range"), std::string("0 mi")));

  // The cell still holds both mesos, so this shows that a TVS takes precedence over them for the
  // picture.
  auto tvs = std::make_shared<NBRSTManager::TVS>();
  tvs->Feature = "TVS";
  cell->TVSCollection()->Add(tvs);
  pane.STM_OnStormAttributesSelected(cell);
  EXPECT_EQ(Value(pane, "TVS"), "TVS");
  EXPECT_EQ(pane.PictureKey(), "TVS");
  Save(pane, "DetailCell.png");
}

// Pressure is left unset at first. The row must stay, with an empty value, and not show a zero
// reading.
TEST_F(DetailWindowTest, AStationWithoutPressureShowsItEmpty) {
  DetailWindow pane(MakeDetailHost());
  auto obs = std::make_shared<NBRSTManager::METAR>();
  obs->Station = "KOKC";
  obs->WindDirection = 160;
  obs->WindSpeed = 22;
  obs->Temperature = 79;
  pane.STM_OnMETARSelected(obs);
  EXPECT_EQ(Value(pane, "Pres"), "");
  EXPECT_EQ(Value(pane, "Wind Speed"), "22 KTS");
  EXPECT_EQ(Value(pane, "Temp"), "79\u00BAF");
  EXPECT_EQ(pane.PictureKey(), "METAR");
  obs->Pressure = 1001.2;
  pane.STM_OnMETARSelected(obs);
  EXPECT_EQ(Value(pane, "Pres"), "1001.2mb");
  Save(pane, "DetailStation.png");
}

TEST_F(DetailWindowTest, ReportsAndTheirScale) {
  DetailWindow pane(MakeDetailHost());
  auto r = std::make_shared<NBRSTManager::Report>();
  r->ReportType = "Hail";
  // Hail is measured in hundredths of an inch, so "175" is shown as 1.75 in. A measure that is not
  // a number, such as "UNK" below, is shown as it stands.
  r->Measure = "175";
  r->ReportTime = "5/20/2024 10:09:00 PM";
  r->County = "CLEVELAND";
  r->State = "OK";
  r->Comment = "QUARTER\r\nTO GOLF BALL";
  pane.STM_OnReportSelected(r);
  EXPECT_EQ(Value(pane, "Scale"), "1.75 in");
  EXPECT_EQ(Value(pane, "Time"), "10:09 PM");
  EXPECT_EQ(Value(pane, "County"), "CLEVELAND, OK");
  EXPECT_EQ(Value(pane, "Comments"), "QUARTER TO GOLF BALL");
  r->Measure = "UNK";
  pane.STM_OnReportSelected(r);
  EXPECT_EQ(Value(pane, "Scale"), "UNK");
  // The measure is still "UNK" here, so the empty Scale comes from the report type and not from a
  // missing measure.
  r->ReportType = "Funnel";
  pane.STM_OnReportSelected(r);
  EXPECT_EQ(Value(pane, "Scale"), "");
  EXPECT_EQ(pane.PictureKey(), "Report");
}

TEST_F(DetailWindowTest, PositionsAndTheIconFallback) {
  DetailWindow pane(MakeDetailHost());
  auto p = std::make_shared<NBRSTManager::Position>();
  // Markup in a callsign has to come through as literal characters in the row.
  p->Label = "<b>KD5DEMO</b>";
  p->Direction = 45;
  p->Icon = 3;
  p->Latitude = 35.14;
  // The fraction becomes minutes, 0.4 x 60 = 24, and the negative sign becomes W.
  p->Longitude = -97.4;
  // The age is counted from this time, so "13 minutes ago" holds only while the current time is
  // taken as 22:30.
  p->ReportDate = Platform::MakeDate(2024, 5, 20, 22, 17);
  pane.STM_OnPositionSelected(p);
  EXPECT_EQ(Value(pane, "Callsign"), "<b>KD5DEMO</b>");
  EXPECT_EQ(Value(pane, "Location"), "Mobile");
  EXPECT_EQ(Value(pane, "Last Report"), "13 minutes ago");
  EXPECT_EQ(Value(pane, "Longitue"), "97\u00B0 24' 0\" W");
  EXPECT_EQ(Value(pane, "Direction"), "NE -  45\u00BA");
  EXPECT_EQ(pane.PictureKey(), "Icon3");
  Save(pane, "DetailPosition.png");

  // Both sides of each limit: 24 has its own picture and 25 falls back to Icon0, while -1 means
  // Custom and -2 falls back too.
  const std::pair<std::int16_t, const char*> icons[] = {{25, "Icon0"}, {-2, "Icon0"}, {-1, "Custom"}, {24, "Icon24"}};
  for (const auto& [icon, key] : icons) {
    p->Icon = icon;
    // A direction of -1 stands for none: the location turns from Mobile to Home and the Direction
    // value is empty.
    p->Direction = -1;
    pane.STM_OnPositionSelected(p);
    EXPECT_EQ(pane.PictureKey().toStdString(), key) << icon;
    EXPECT_EQ(Value(pane, "Location"), "Home");
    EXPECT_EQ(Value(pane, "Direction"), "");
  }
}

TEST_F(DetailWindowTest, FollowsTheSelectionAndForwardsKeys) {
  // The pane has to exist before SelectItem, because no handler is called directly here and the
  // selection reaches it through the manager.
  DetailWindow pane(MakeDetailHost());
  auto wc = std::make_shared<NBRSTManager::WatchCollection>();
  auto w = std::make_shared<NBRSTManager::Watch>();
  w->Index = "ID0";
  w->ID = "245";
  w->WatchType = NBRSTManager::StormType::Severe;
  // The key in the collection matches the part of the tag after "Watch:", by which SelectItem
  // finds the element.
  wc->Add(w, "ID0");
  stm_->WatchCollection(wc);
  stm_->SelectItem("Watch:ID0");
  EXPECT_EQ(Value(pane, "ID"), "245");
  EXPECT_EQ(pane.PictureKey(), "SVRWatch");

  // The key goes to the list inside the pane, not to the pane, since the list must pass its keys
  // on to the host as well.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(pane.List(), &key);
  EXPECT_EQ(keys_, std::vector<int>{Qt::Key_Left});
}

// At the narrowest width a first start gives the side panes, every label of every kind is
// shown whole: the label column is at least as wide as its longest label and its margins.
TEST_F(DetailWindowTest, TheLabelColumnFitsItsLongestLabel) {
  config_->AppConfig->LocalTime = -5;
  stm_->LoadWatches(Testing::DemoFeed("Watches.xml"));
  stm_->LoadStormAttributes(Testing::DemoFeed("SA.xml"));
  stm_->LoadMETAR(Testing::DemoFeed("Obs.xml"));
  stm_->LoadReports(Testing::DemoFeed("Reports.xml"));
  stm_->LoadPositions(Testing::DemoFeed("PosTrack.xml"));
  // Gives the storm cell its Range row, so that this label is measured too.
  gpsChecked_ = true;
  DetailWindow pane(MakeDetailHost());
  pane.resize(200, 420);
  pane.show();
  QTreeWidget& list = *pane.List();
  // The space Qt leaves on both sides of an item's text: the style's focus margin plus one pixel,
  // twice. A metric of 2 gives 2 x (2 + 1) = 6 pixels.
  const int margins = 2 * (list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1);
  for (const char* element : {"Watch:ID0", "SA:ID0", "METAR:ID0", "Report:ID0", "Position:ID0"}) {
    SCOPED_TRACE(element);
    stm_->SelectItem(element);
    ASSERT_GT(list.topLevelItemCount(), 0);
    // Lets pending layout work finish before the column widths are read.
    QApplication::processEvents();
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
      const QTreeWidgetItem& item = *list.topLevelItem(row);
      // Measured in the item's own font, because labels are bold and so wider than the list's
      // normal text.
      const int needed = QFontMetrics(item.font(0)).horizontalAdvance(item.text(0)) + margins;
      EXPECT_GE(list.header()->sectionSize(0), needed) << item.text(0).toStdString();
    }
    // The value column keeps the rest of the pane.
    EXPECT_GE(list.header()->sectionSize(0) + list.header()->sectionSize(1), list.viewport()->width());
    EXPECT_GT(list.header()->sectionSize(1), list.header()->sectionSize(0) / 2);
  }
  stm_->SelectItem("SA:ID0");
  EXPECT_TRUE(pane.grab().save(Testing::PicturePath("DetailLabels.png")));
}

// Each kind of element shows one picture: the row of its summary list and the detail pane
// show the same one. A storm report's list row shows its report type, and the detail pane the
// report product, so reports are not among them.
TEST_F(DetailWindowTest, EachKindShowsTheSamePictureInItsListAndHere) {
  Testing::HostRecord host;
  DetailWindow pane(MakeDetailHost());
  // The list windows are built before the feeds are loaded and the test never fills them itself,
  // so their rows have to come from the manager's loads.
  WarningSummaryWindow warnings(MakeHost(host));
  WatchSummaryWindow watches(MakeHost(host));
  MDSummaryWindow discussions(MakeHost(host));
  OutlookSummaryWindow outlooks(MakeHost(host));
  SASummaryWindow cells(MakeHost(host));
  ObsSummaryWindow stations(MakeHost(host));
  PosTrackSummaryWindow positions(MakeHost(host));
  stm_->LoadWarnings(Testing::DemoFeed("Warnings.xml"));
  stm_->LoadWatches(Testing::DemoFeed("Watches.xml"));
  stm_->LoadMD(Testing::DemoFeed("MD.xml"));
  stm_->LoadOutlooks(Testing::DemoFeed("Outlooks.xml"));
  stm_->LoadStormAttributes(Testing::DemoFeed("SA.xml"));
  stm_->LoadMETAR(Testing::DemoFeed("Obs.xml"));
  stm_->LoadPositions(Testing::DemoFeed("PosTrack.xml"));

  // QIcon has no comparison of its own, so both icons are drawn at 16 by 16 and compared by their
  // pixels.
  const auto image = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
  // Collects the cell pictures that were really compared, so that the rows skipped below cannot
  // leave one of the three kinds untested unnoticed.
  std::set<QString> cellPictures;
  for (const SummaryWindow* list :
       std::initializer_list<const SummaryWindow*>{&warnings, &watches, &discussions, &outlooks, &cells, &stations, &positions}) {
    const SummaryModel& rows = *list->Model();
    ASSERT_GT(rows.rowCount(), 0) << list->objectName().toStdString();
    for (int row = 0; row < rows.rowCount(); ++row) {
      if (rows.Row(row).Icon.isEmpty()) continue;  // a type without a picture
      // A cell whose vortex is only an elevated one is marked as a vortex in the list, while
      // the detail pane's TVS row (and picture) counts a TVS detection only.
      if (list == &cells && !rows.Text(row, 8).isEmpty() && rows.Text(row, 8) != "TVS") continue;
      SCOPED_TRACE(rows.Row(row).Tag + " " + rows.Row(row).Icon.toStdString());
      // A row's tag has the form SelectItem takes, such as "Watch:ID0", so the pane shows the same
      // element as the row.
      stm_->SelectItem(rows.Row(row).Tag);
      const QIcon shown = rows.data(rows.index(row, 0), Qt::DecorationRole).value<QIcon>();
      // Without this check, two missing icons would both draw as empty images and count as equal.
      ASSERT_FALSE(shown.isNull());
      EXPECT_TRUE(image(shown) == image(PanelIcon(pane.PictureKey())))
          << "the list shows " << rows.PictureKey(row).toStdString() << ", the detail pane "
          << pane.PictureKey().toStdString();
      if (list == &cells) cellPictures.insert(pane.PictureKey());
    }
  }
  // The demo has plain cells, cells with a meso and cells with a vortex.
  EXPECT_EQ(cellPictures, (std::set<QString>{"SA", "Meso", "TVS"}));
}

}  // namespace
}  // namespace NBRClient
