// The frame every summary list shares, shown with the warning, watch and storm cell lists.
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include "PanelsFixture.h"
#include "SASummaryWindow.h"
#include "WarningSummaryWindow.h"
#include "WatchSummaryWindow.h"

namespace NBRClient {
namespace {

using NBRSTManager::Coordinate;
using NBRSTManager::StormType;
using NBRSTManager::Warning;
using NBRSTManager::WarningCollection;
using NBRSTManager::Watch;
using NBRSTManager::WatchCollection;

// One degree of latitude in statute miles, as the range computation has it.
constexpr double kMilesPerDegree = 60 * 1.15077945;

class SummaryWindowTest : public Testing::PanelsTest {
 protected:
  // Warnings centred due north of the home position at the given distances in miles.
  std::shared_ptr<WarningCollection> WarningsAt(const std::vector<double>& miles) {
    auto wc = std::make_shared<WarningCollection>();
    for (size_t i = 0; i < miles.size(); ++i) {
      auto w = std::make_shared<Warning>();
      w->Index = "ID" + std::to_string(i);
      w->WarningType = StormType::Severe;
      w->ID = std::to_string(100 + i);
      auto point = std::make_shared<Coordinate>();
      point->Latitude = 35.0 + miles[i] / kMilesPerDegree;
      point->Longitude = -97.0;
      w->CoordinateCollection->Add(point);
      wc->Add(w, w->Index);
    }
    stm_->WarningCollection(wc);
    return wc;
  }
  std::shared_ptr<WatchCollection> Watches(const std::vector<std::string>& numbers) {
    auto wc = std::make_shared<WatchCollection>();
    for (size_t i = 0; i < numbers.size(); ++i) {
      auto w = std::make_shared<Watch>();
      w->Index = "ID" + std::to_string(i);
      w->ID = numbers[i];
      w->WatchType = StormType::Tornado;
      auto point = std::make_shared<Coordinate>();
      point->Latitude = 36;
      point->Longitude = -98;
      w->CoordinateCollection->Add(point);
      wc->Add(w, w->Index);
    }
    stm_->WatchCollection(wc);
    return wc;
  }
  void SetUp() override {
    PanelsTest::SetUp();
    config_->GPSConfig->HomeLatitude = 35.0;
    config_->GPSConfig->HomeLongitude = -97.0;
  }
  static void SelectShownRow(SummaryWindow& pane, int row) {
    pane.List()->selectionModel()->setCurrentIndex(pane.List()->model()->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  static void Release(SummaryWindow& pane, Qt::MouseButton button, QPoint at = {5, 5}) {
    QMouseEvent press(QEvent::MouseButtonPress, at, pane.List()->viewport()->mapToGlobal(at), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(pane.List()->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, pane.List()->viewport()->mapToGlobal(at), button,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pane.List()->viewport(), &release);
  }
};

TEST_F(SummaryWindowTest, CenterActsOnlyInTheLastActivatedPaneWithASelection) {
  Testing::HostRecord warningHost, watchHost;
  WarningSummaryWindow warnings(MakeHost(warningHost));
  WatchSummaryWindow watches(MakeHost(watchHost));
  warnings.STM_OnWarningUpdate(WarningsAt({5, 20}));
  watches.STM_OnWatchUpdate(Watches({"245"}));

  std::vector<std::int32_t> zooms;
  std::vector<std::string> selected;
  stm_->OnZoomAndCenter.Connect([&](double, double, std::int32_t zoom) { zooms.push_back(zoom); });
  stm_->OnWarningSelected.Connect([&](std::shared_ptr<Warning> w) { selected.push_back("Warning:" + w->Index); });
  stm_->OnWatchSelected.Connect([&](std::shared_ptr<Watch> w) { selected.push_back("Watch:" + w->Index); });

  // No pane activated yet: nobody acts.
  SelectShownRow(warnings, 1);
  SelectShownRow(watches, 0);
  center_.trigger();
  EXPECT_TRUE(zooms.empty());

  watches.Form_Activate();
  warnings.Form_Activate();
  EXPECT_TRUE(warnings.bActive);
  EXPECT_FALSE(watches.bActive);
  center_.trigger();
  EXPECT_EQ(zooms, std::vector<std::int32_t>{300});
  EXPECT_EQ(selected, std::vector<std::string>{"Warning:ID1"});

  // The active pane without a selected row does nothing either.
  warnings.List()->selectionModel()->clear();
  center_.trigger();
  EXPECT_EQ(zooms.size(), 1u);

  watches.Form_Activate();
  center_.trigger();
  EXPECT_EQ(zooms.back(), 90);
  EXPECT_EQ(selected.back(), "Watch:ID0");
}

TEST_F(SummaryWindowTest, DetailsActsInThePaneThatOpenedThePopupWhileItsDockIsSelected) {
  Testing::HostRecord warningHost, watchHost, cellHost;
  WarningSummaryWindow warnings(MakeHost(warningHost));
  WatchSummaryWindow watches(MakeHost(watchHost));
  SASummaryWindow cells(MakeHost(cellHost));
  warnings.STM_OnWarningUpdate(WarningsAt({5}));
  watches.STM_OnWatchUpdate(Watches({"7"}));
  SelectShownRow(warnings, 0);
  SelectShownRow(watches, 0);
  warningHost.paneSelected = watchHost.paneSelected = true;

  // The storm cell list has no page: its popup shows Details disabled; the others enabled.
  cells.ShowPopup({100, 100});
  EXPECT_TRUE(popup_.isVisible());
  EXPECT_FALSE(details_.isEnabled());
  popup_.hide();
  Release(watches, Qt::RightButton);
  EXPECT_TRUE(popup_.isVisible());
  EXPECT_TRUE(details_.isEnabled());
  popup_.hide();

  details_.trigger();
  EXPECT_TRUE(warningHost.opened.empty());
  ASSERT_EQ(watchHost.opened.size(), 1u);
  EXPECT_EQ(watchHost.opened[0], "https://www.spc.noaa.gov/products/watch/ww0007.html");

  // Its docking tab not the selected one: nothing opens.
  watchHost.paneSelected = false;
  details_.trigger();
  EXPECT_EQ(watchHost.opened.size(), 1u);
  EXPECT_TRUE(warningHost.opened.empty());
}

TEST_F(SummaryWindowTest, SortsNumericColumnsByNumberAscendingThenDescending) {
  Testing::HostRecord host;
  WarningSummaryWindow pane(MakeHost(host));
  pane.STM_OnWarningUpdate(WarningsAt({10, 9, 100}));
  EXPECT_FALSE(pane.Sorted());
  EXPECT_EQ(pane.ShownText(0, 8), "10 mi");

  const auto distances = [&] {
    std::vector<QString> shown;
    for (int row = 0; row < pane.ShownRowCount(); ++row) shown.push_back(pane.ShownText(row, 8));
    return shown;
  };
  emit pane.List()->header()->sectionClicked(8);
  EXPECT_EQ(distances(), (std::vector<QString>{"9 mi", "10 mi", "100 mi"}));
  emit pane.List()->header()->sectionClicked(8);
  EXPECT_EQ(pane.SortOrder(), Qt::DescendingOrder);
  EXPECT_EQ(distances(), (std::vector<QString>{"100 mi", "10 mi", "9 mi"}));

  // Another column starts ascending; a rebuild keeps the sort.
  pane.ColumnClick(10);
  EXPECT_EQ(pane.SortKey(), 10);
  EXPECT_EQ(pane.SortOrder(), Qt::AscendingOrder);
  pane.ColumnClick(8);
  pane.STM_OnWarningUpdate(WarningsAt({30, 2}));
  EXPECT_TRUE(pane.Sorted());
  EXPECT_EQ(distances(), (std::vector<QString>{"2 mi", "30 mi"}));
}

TEST_F(SummaryWindowTest, KeysGoToTheMapAndLeaveTheSelection) {
  Testing::HostRecord host;
  WarningSummaryWindow pane(MakeHost(host));
  pane.STM_OnWarningUpdate(WarningsAt({5, 6, 7}));
  SelectShownRow(pane, 0);
  for (int key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Plus}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::ShiftModifier);
    QApplication::sendEvent(pane.List(), &press);
  }
  ASSERT_EQ(host.keys.size(), 3u);
  EXPECT_EQ(host.keys[0], std::make_pair(static_cast<int>(Qt::Key_Down), static_cast<int>(Qt::ShiftModifier)));
  EXPECT_EQ(host.keys[2].first, Qt::Key_Plus);
  EXPECT_EQ(pane.SelectedRow(), 0);
}

TEST_F(SummaryWindowTest, TheSelectionEventHighlightsTheRowAndSelectsTheDock) {
  Testing::HostRecord host;
  WarningSummaryWindow pane(MakeHost(host));
  pane.resize(600, 60);
  std::vector<double> many(40);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<double>(i);
  pane.STM_OnWarningUpdate(WarningsAt(many));
  pane.show();

  stm_->SelectItem("Warning:ID37");
  EXPECT_EQ(pane.SelectedTag(), "Warning:ID37");
  EXPECT_EQ(host.paneSelections, 1);
  const QRect row = pane.List()->visualRect(pane.List()->currentIndex());
  EXPECT_TRUE(pane.List()->viewport()->rect().intersects(row));
}

TEST_F(SummaryWindowTest, LeftReleaseOrRowClickSelectsTheElementEverywhere) {
  Testing::HostRecord warningHost, watchHost;
  WarningSummaryWindow warnings(MakeHost(warningHost));
  WatchSummaryWindow watches(MakeHost(watchHost));
  warnings.resize(600, 200);
  watches.resize(600, 200);
  warnings.show();
  watches.show();
  warnings.STM_OnWarningUpdate(WarningsAt({5, 6}));
  watches.STM_OnWatchUpdate(Watches({"1", "2"}));
  std::vector<std::string> selected;
  stm_->OnWarningSelected.Connect([&](std::shared_ptr<Warning> w) { selected.push_back(w->Index); });
  stm_->OnWatchSelected.Connect([&](std::shared_ptr<Watch> w) { selected.push_back(w->Index); });

  const QPoint second = warnings.List()->visualRect(warnings.List()->model()->index(1, 1)).center();
  Release(warnings, Qt::LeftButton, second);
  EXPECT_EQ(selected, std::vector<std::string>{"ID1"});
  EXPECT_TRUE(warnings.bActive);

  // A release off the rows still selects the warning list's selected row.
  Release(warnings, Qt::LeftButton, {300, 190});
  EXPECT_EQ(selected.size(), 2u);

  Release(watches, Qt::LeftButton, watches.List()->visualRect(watches.List()->model()->index(0, 1)).center());
  EXPECT_EQ(selected.back(), "ID0");
  EXPECT_TRUE(watches.bActive);
  EXPECT_FALSE(warnings.bActive);
  // The right button opens the popup and selects nothing.
  Release(watches, Qt::RightButton, watches.List()->visualRect(watches.List()->model()->index(1, 1)).center());
  EXPECT_EQ(selected.size(), 3u);
  popup_.hide();
}

TEST_F(SummaryWindowTest, AnEmptyUpdateCentresTheNoDataText) {
  Testing::HostRecord host;
  WarningSummaryWindow pane(MakeHost(host));
  pane.resize(700, 200);
  pane.show();
  EXPECT_FALSE(pane.NoDataTextBox()->isVisible());
  pane.STM_OnWarningUpdate(WarningsAt({5}));
  EXPECT_FALSE(pane.NoDataTextBox()->isVisible());
  auto empty = std::make_shared<WarningCollection>();
  empty->LastUpdated = Platform::MakeDate(2024, 5, 20, 22, 5);
  pane.STM_OnWarningUpdate(empty);
  EXPECT_EQ(pane.ShownRowCount(), 0);
  EXPECT_TRUE(pane.NoDataTextBox()->isVisible());
  EXPECT_EQ(pane.NoDataTextBox()->text(), "No Warnings currently in effect");
  EXPECT_EQ(pane.NoDataTextBox()->x(), (700 - pane.NoDataTextBox()->width()) / 2);
  EXPECT_EQ(host.caption, "Warning Summary (10:05 PM, 0 Warnings)");
  EXPECT_TRUE(pane.grab().save(Testing::PicturePath("WarningSummaryEmpty.png")));
}

// The host is the one Qt reads: an address that names one site before an "@" and opens
// another is not opened, nor is anything but a web address.
TEST(SummaryWindowLinks, OpensOnlyWebAddressesWhoseTextNamesTheirHost) {
  const struct {
    const char* url;
    const char* opened;  // nullptr: not opened
  } table[] = {
      {"https://good.com/app/x.asp?id=1", "https://good.com/app/x.asp?id=1"},
      {"http://good.com:8080/", "http://good.com:8080/"},
      {"https://good.com\\@evil.com", nullptr},
      {"https://good.com\\@evil.com/app/viewwarnings.asp", nullptr},
      {"https://good.com@evil.com/", nullptr},
      {"https://user:secret@good.com/", nullptr},
      {"ftp://good.com/x", nullptr},
      {"file:///etc/passwd", nullptr},
      {"https:///nohost", nullptr},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.url);
    std::vector<std::string> opened;
    SummaryWindow::OpenLink(QUrl(QString::fromLatin1(row.url)), [&opened](const std::string& url) { opened.push_back(url); });
    if (row.opened) {
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0], row.opened);
      EXPECT_EQ(QUrl(QString::fromStdString(opened[0])).host(), "good.com");
    } else {
      EXPECT_TRUE(opened.empty()) << opened[0];
    }
  }
}

}  // namespace
}  // namespace NBRClient
