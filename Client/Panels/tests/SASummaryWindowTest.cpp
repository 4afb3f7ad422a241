// The storm cell table: padded columns, "NEW" cells, the feature columns and their icons.
#include <QLabel>

#include "PanelsFixture.h"
#include "SASummaryWindow.h"

namespace NBRClient {
namespace {

using NBRSTManager::Meso;
using NBRSTManager::StormAttribute;
using NBRSTManager::StormAttributeCollection;
using NBRSTManager::TVS;

class SASummaryWindowTest : public Testing::PanelsTest {
 protected:
  static std::shared_ptr<StormAttribute> Cell(const std::string& index) {
    auto cell = std::make_shared<StormAttribute>();
    cell->Index = index;
    cell->Station = "KTLX";
    cell->ID = "P0";
    cell->Latitude = 35.25;
    cell->Longitude = -97.5;
    return cell;
  }
  static void AddMeso(StormAttribute& cell, const char* feature) {
    auto m = std::make_shared<Meso>();
    m->Feature = feature;
    cell.MesoCollection()->Add(m);
  }
  static void AddTVS(StormAttribute& cell, const char* feature) {
    auto t = std::make_shared<TVS>();
    t->Feature = feature;
    cell.TVSCollection()->Add(t);
  }
  std::shared_ptr<StormAttributeCollection> Publish(std::vector<std::shared_ptr<StormAttribute>> cells) {
    auto wc = std::make_shared<StormAttributeCollection>();
    wc->LastUpdated = Platform::MakeDate(2024, 5, 20, 15, 5);
    for (auto& c : cells) wc->Add(c, c->Index);
    stm_->StormAttributeCollection(wc);
    return wc;
  }
};

TEST_F(SASummaryWindowTest, PaddedColumns) {
  struct Case {
    std::int16_t speed, posh, dbz, vil;
    double tops, hail;
    const char *speedText, *poshText, *dbzText, *vilText, *topsText, *hailText;
  };
  const Case cases[] = {
      {25, 5, 55, 7, 35, 0, " 25 MPH", "  5 %", " 55", "  7", " 35,000 ft", "0 in"},
      {100, 100, 100, 100, 0, -1.5, "100 MPH", "100 %", "100", "100", "          ", "< 1.5 in"},
      {0, 0, 0, 0, 52.5, 1.75, "", "  0 %", "  0", "  0", " 52,500 ft", "1.75 in"},
      {-1, 40, 62, 52, 38.5, 1, "", " 40 %", " 62", " 52", " 38,500 ft", "1 in"},
  };
  std::vector<std::shared_ptr<StormAttribute>> cells;
  for (const Case& c : cases) {
    auto cell = Cell("ID" + std::to_string(cells.size()));
    cell->Speed = c.speed;
    cell->POSH = c.posh;
    cell->POH = c.posh;
    cell->DBZ = c.dbz;
    cell->VIL = c.vil;
    cell->CellTops = c.tops;
    cell->HailSize = c.hail;
    cells.push_back(cell);
  }
  Testing::HostRecord host;
  SASummaryWindow pane(MakeHost(host));
  pane.STM_OnStormAttributesUpdate(Publish(cells));
  const SummaryModel& m = *pane.Model();
  for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
    const Case& c = cases[row];
    EXPECT_EQ(m.Text(row, 6).toStdString(), c.speedText) << row;
    EXPECT_EQ(m.Text(row, 10).toStdString(), c.poshText) << row;
    EXPECT_EQ(m.Text(row, 11).toStdString(), c.poshText) << row;
    EXPECT_EQ(m.Text(row, 7).toStdString(), c.dbzText) << row;
    EXPECT_EQ(m.Text(row, 13).toStdString(), c.vilText) << row;
    EXPECT_EQ(m.Text(row, 14).toStdString(), c.topsText) << row;
    EXPECT_EQ(m.Text(row, 12).toStdString(), c.hailText) << row;
  }
  EXPECT_EQ(m.Text(0, 1), "KTLX");
  EXPECT_EQ(m.Text(0, 2), "P0");
  EXPECT_EQ(m.Text(0, 3).toStdString(), "35\u00B0 15' 0\" N");
  EXPECT_EQ(m.Text(0, 16), "35.25");
  EXPECT_EQ(m.Text(0, 17), "-97.5");
  EXPECT_EQ(m.Text(0, 5), "");
  EXPECT_EQ(m.Row(0).Tag, "SA:ID0");
  EXPECT_EQ(m.Row(0).Icon, "Cell");
  EXPECT_EQ(host.caption, "Storm Attributes (3:05 PM, 4 Centroids)");
}

TEST_F(SASummaryWindowTest, ANewCellHasNoPositionAndNoDistance) {
  config_->GPSConfig->HomeLatitude = 35.25;
  config_->GPSConfig->HomeLongitude = -97.5;
  auto fresh = Cell("ID0");
  fresh->Latitude = 0;
  fresh->Longitude = 0;
  auto here = Cell("ID1");
  Testing::HostRecord host;
  SASummaryWindow pane(MakeHost(host));
  pane.STM_OnStormAttributesUpdate(Publish({fresh, here}));
  const SummaryModel& m = *pane.Model();
  EXPECT_EQ(m.Text(0, 3), "NEW");
  EXPECT_EQ(m.Text(0, 4), "NEW");
  EXPECT_EQ(m.Text(0, 16), "0");
  EXPECT_EQ(m.Text(0, 17), "0");
  EXPECT_EQ(m.Text(0, 15), "");
  EXPECT_EQ(m.Text(1, 15), "0 mi");
}

TEST_F(SASummaryWindowTest, FeatureColumnsAndIconPrecedence) {
  struct Case {
    std::vector<const char*> meso, tvs;
    const char *mesoText, *tvsText, *icon;
  };
  const Case cases[] = {
      {{"3D SHR", "MESO"}, {}, "3D SHR", "", "Meso"},
      {{"UNC SHR", "MESO", "3D SHR"}, {}, "MESO", "", "Meso"},
      {{"UNC SHR", "LOW"}, {}, "LOW", "", "Cell"},
      {{"MESO"}, {"TVS"}, "MESO", "TVS", "TVS"},
      {{}, {"ETVS", "TVS", "X"}, "", "TVS", "TVS"},
      {{}, {""}, "", "", "Cell"},
      {{}, {}, "", "", "Cell"},
  };
  std::vector<std::shared_ptr<StormAttribute>> cells;
  for (const Case& c : cases) {
    auto cell = Cell("ID" + std::to_string(cells.size()));
    for (const char* f : c.meso) AddMeso(*cell, f);
    for (const char* f : c.tvs) AddTVS(*cell, f);
    cells.push_back(cell);
  }
  Testing::HostRecord host;
  SASummaryWindow pane(MakeHost(host));
  pane.STM_OnStormAttributesUpdate(Publish(cells));
  for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
    EXPECT_EQ(pane.Model()->Text(row, 9).toStdString(), cases[row].mesoText) << row;
    EXPECT_EQ(pane.Model()->Text(row, 8).toStdString(), cases[row].tvsText) << row;
    EXPECT_EQ(pane.Model()->Row(row).Icon.toStdString(), cases[row].icon) << row;
  }
}

TEST_F(SASummaryWindowTest, AnEmptyCollectionShowsTheNoDataTextAndCountsZero) {
  Testing::HostRecord host;
  SASummaryWindow pane(MakeHost(host));
  pane.resize(800, 150);
  pane.show();
  pane.STM_OnStormAttributesUpdate(Publish({}));
  EXPECT_TRUE(pane.NoDataTextBox()->isVisible());
  EXPECT_EQ(pane.NoDataTextBox()->text(), "No Storms Cells currently being tracked");
  EXPECT_EQ(host.caption, "Storm Attributes (3:05 PM, 0 Centroids)");
}

TEST_F(SASummaryWindowTest, TheCellListFromTheDemoFeed) {
  config_->AppConfig->LocalTime = -5;
  config_->GPSConfig->HomeLatitude = 35.47;
  config_->GPSConfig->HomeLongitude = -97.52;
  Testing::HostRecord host;
  SASummaryWindow pane(MakeHost(host));
  stm_->LoadStormAttributes(Testing::DemoFeed("SA.xml"));
  ASSERT_GT(pane.Model()->rowCount(), 3);
  EXPECT_NE(host.caption.find(" Centroids)"), std::string::npos);
  pane.ColumnClick(15);
  pane.resize(1300, 260);
  pane.show();
  EXPECT_TRUE(pane.grab().save(Testing::PicturePath("SASummaryWindow.png")));
}

}  // namespace
}  // namespace NBRClient
