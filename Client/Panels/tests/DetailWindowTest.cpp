// The detail pane: the picture and the label and value rows of each kind of element.
#include <QKeyEvent>
#include <QTreeWidget>

#include "DetailWindow.h"
#include "PanelsFixture.h"

namespace NBRClient {
namespace {

using Lines = DetailWindow::Lines;

class DetailWindowTest : public Testing::PanelsTest {
 protected:
  DetailWindow::Host MakeDetailHost() {
    DetailWindow::Host host;
    host.StormTracking = stm_;
    host.Window_KeyDown = [this](int key, int) { keys_.push_back(key); };
    host.GPS = [this] { return gps_; };
    host.GPSActivateChecked = [this] { return gpsChecked_; };
    return host;
  }
  static std::optional<std::string> Value(const DetailWindow& pane, const std::string& label) {
    for (const auto& [l, v] : pane.Rows())
      if (l == label) return v;
    return std::nullopt;
  }
  void Save(DetailWindow& pane, const char* file) {
    pane.resize(200, 300);
    pane.show();
    EXPECT_TRUE(pane.grab().save(Testing::PicturePath(file)));
  }
  std::vector<int> keys_;
  bool gpsChecked_ = false;
};

TEST_F(DetailWindowTest, SplitsEachLineAtItsFirstColonOnly) {
  DetailWindow pane(MakeDetailHost());
  pane.FillDetailList("Name:Warning\r\nTime Issued:5:42 PM\r\nNo colon here\r\n\r\nEmpty:\r\n");
  EXPECT_EQ(pane.Rows(), (Lines{{"Name", "Warning"}, {"Time Issued", "5:42 PM"}, {"No colon here", ""}, {"Empty", ""}}));
  EXPECT_TRUE(pane.List()->topLevelItem(0)->font(0).bold());
  EXPECT_FALSE(pane.List()->topLevelItem(0)->font(1).bold());

  // Pairs keep multi-line values whole, on one line.
  pane.FillDetailList(Lines{{"Comments", "HAIL\r\nAND WIND\nDAMAGE"}, {"Next", "1"}});
  EXPECT_EQ(pane.Rows(), (Lines{{"Comments", "HAIL AND WIND DAMAGE"}, {"Next", "1"}}));
}

TEST_F(DetailWindowTest, AWarningAndItsPicture) {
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
  EXPECT_EQ(Value(pane, "MESO"), "UNC SHR");
  EXPECT_EQ(Value(pane, "POSH"), "80 %");
  EXPECT_EQ(Value(pane, "Tops"), "52,500 ft");
  EXPECT_EQ(pane.Rows().back().first, "Tops");
  EXPECT_EQ(pane.PictureKey(), "SA");

  auto shear = std::make_shared<NBRSTManager::Meso>();
  shear->Feature = "3D SHR";
  cell->MesoCollection()->Add(shear);
  gpsChecked_ = true;
  gps_ = {35.22, -97.52};
  pane.STM_OnStormAttributesSelected(cell);
  EXPECT_EQ(Value(pane, "MESO"), "3D SHR");
  EXPECT_EQ(pane.PictureKey(), "Meso");
  EXPECT_EQ(pane.Rows().back(), std::make_pair(std::string("Range"), std::string("0 mi")));

  auto tvs = std::make_shared<NBRSTManager::TVS>();
  tvs->Feature = "TVS";
  cell->TVSCollection()->Add(tvs);
  pane.STM_OnStormAttributesSelected(cell);
  EXPECT_EQ(Value(pane, "TVS"), "TVS");
  EXPECT_EQ(pane.PictureKey(), "TVS");
  Save(pane, "DetailCell.png");
}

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
  r->ReportType = "Funnel";
  pane.STM_OnReportSelected(r);
  EXPECT_EQ(Value(pane, "Scale"), "");
  EXPECT_EQ(pane.PictureKey(), "Report");
}

TEST_F(DetailWindowTest, PositionsAndTheIconFallback) {
  DetailWindow pane(MakeDetailHost());
  auto p = std::make_shared<NBRSTManager::Position>();
  p->Label = "<b>KD5DEMO</b>";
  p->Direction = 45;
  p->Icon = 3;
  p->Latitude = 35.14;
  p->Longitude = -97.4;
  p->ReportDate = Platform::MakeDate(2024, 5, 20, 22, 17);
  pane.STM_OnPositionSelected(p);
  EXPECT_EQ(Value(pane, "Callsign"), "<b>KD5DEMO</b>");
  EXPECT_EQ(Value(pane, "Location"), "Mobile");
  EXPECT_EQ(Value(pane, "Last Report"), "13 minutes ago");
  EXPECT_EQ(Value(pane, "Longitue"), "97\u00B0 24' 0\" W");
  EXPECT_EQ(Value(pane, "Direction"), "NE -  45\u00BA");
  EXPECT_EQ(pane.PictureKey(), "Icon3");
  Save(pane, "DetailPosition.png");

  const std::pair<std::int16_t, const char*> icons[] = {{25, "Icon0"}, {-2, "Icon0"}, {-1, "Custom"}, {24, "Icon24"}};
  for (const auto& [icon, key] : icons) {
    p->Icon = icon;
    p->Direction = -1;
    pane.STM_OnPositionSelected(p);
    EXPECT_EQ(pane.PictureKey().toStdString(), key) << icon;
    EXPECT_EQ(Value(pane, "Location"), "Home");
    EXPECT_EQ(Value(pane, "Direction"), "");
  }
}

TEST_F(DetailWindowTest, FollowsTheSelectionAndForwardsKeys) {
  DetailWindow pane(MakeDetailHost());
  auto wc = std::make_shared<NBRSTManager::WatchCollection>();
  auto w = std::make_shared<NBRSTManager::Watch>();
  w->Index = "ID0";
  w->ID = "245";
  w->WatchType = NBRSTManager::StormType::Severe;
  wc->Add(w, "ID0");
  stm_->WatchCollection(wc);
  stm_->SelectItem("Watch:ID0");
  EXPECT_EQ(Value(pane, "ID"), "245");
  EXPECT_EQ(pane.PictureKey(), "SVRWatch");

  QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(pane.List(), &key);
  EXPECT_EQ(keys_, std::vector<int>{Qt::Key_Left});
}

}  // namespace
}  // namespace NBRClient
