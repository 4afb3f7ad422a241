// Tiled document windows as a user minimises, maximises and restores them.
#include "DocumentTiling.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>

#include <set>
#include <string>
#include <vector>

#include "QtApp.h"

namespace NBRClient {
namespace {

class DocumentTilingTest : public ::testing::Test {
 protected:
  // Three windows, A, B and C, tiled over an 800 x 600 area.
  void SetUp() override {
    area.resize(800, 600);
    for (const char* title : {"A", "B", "C"}) {
      QMdiSubWindow* window = area.addSubWindow(new QWidget);
      window->setWindowTitle(title);
      windows.push_back(window);
    }
    area.setViewMode(QMdiArea::TabbedView);
    area.show();
    Settle();
    tiling.Tile();
    Settle();
    ExpectAllTiled();
  }
  static void Settle() {
    QApplication::processEvents();
    QApplication::processEvents();
  }
  // Every window in its own cell of the whole area, as the tile command left them.
  void ExpectAllTiled() {
    EXPECT_TRUE(tiling.Tiled());
    const QList<QRect> cells = DocumentTiling::Cells(3, area.viewport()->size());
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(windows[i]->isMinimized()) << i;
      EXPECT_FALSE(windows[i]->isMaximized()) << i;
      EXPECT_EQ(windows[i]->geometry(), cells[i]) << i;
    }
  }

  // The application comes before any widget, also when a test runs alone.
  QApplication& app = Testing::App();
  QMdiArea area;
  DocumentTiling tiling{area};
  std::vector<QMdiSubWindow*> windows;
};

// A minimised window stays minimised in its row along the bottom; the others share the area
// above that row, and restoring it puts it back in its cell.
TEST_F(DocumentTilingTest, MinimisedWindowsLeaveTheirSpaceToTheOthersUntilRestored) {
  struct Case {
    const char* name;
    std::set<int> minimised;
    std::vector<QRect> tiles;  // the other windows' cells, above a 800 x `row` strip
  } cases[] = {
      {"B", {1}, {{0, 0, 400, 0}, {400, 0, 400, 0}}},
      {"A and C", {0, 2}, {{0, 0, 800, 0}}},
      {"all three", {0, 1, 2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i : c.minimised) windows[static_cast<std::size_t>(i)]->showMinimized();
    Settle();
    EXPECT_TRUE(tiling.Tiled());
    int row = 0;
    std::vector<QMdiSubWindow*> others;
    for (int i = 0; i < 3; ++i) {
      QMdiSubWindow* window = windows[static_cast<std::size_t>(i)];
      if (!c.minimised.count(i)) {
        others.push_back(window);
        continue;
      }
      EXPECT_TRUE(window->isMinimized()) << i;
      EXPECT_EQ(window->geometry().bottom() + 1, area.viewport()->height()) << i;
      row = window->height();
    }
    ASSERT_GT(row, 0);
    ASSERT_EQ(others.size(), c.tiles.size());
    for (std::size_t i = 0; i < others.size(); ++i) {
      QRect cell = c.tiles[i];
      cell.setHeight(area.viewport()->height() - row);
      EXPECT_EQ(others[i]->geometry(), cell) << i;
      for (int m : c.minimised)
        EXPECT_FALSE(others[i]->geometry().intersects(windows[static_cast<std::size_t>(m)]->geometry()));
    }
    const std::string picture = "TiledWithMinimised" + std::to_string(c.minimised.size()) + ".png";
    EXPECT_FALSE(Testing::Shot(area, picture.c_str()).isNull());

    for (int i : c.minimised) windows[static_cast<std::size_t>(i)]->showNormal();
    Settle();
    ExpectAllTiled();
  }
}

// The area resized with a window minimised: the others follow it and keep clear of the row.
TEST_F(DocumentTilingTest, TheTilesFollowTheAreaAboveTheMinimisedRow) {
  windows[1]->showMinimized();
  Settle();
  area.resize(700, 500);
  Settle();
  const int row = windows[1]->height();
  EXPECT_EQ(windows[1]->geometry().bottom() + 1, area.viewport()->height());
  EXPECT_EQ(windows[0]->geometry(), QRect(0, 0, 350, area.viewport()->height() - row));
  EXPECT_EQ(windows[2]->geometry(), QRect(350, 0, 350, area.viewport()->height() - row));
  windows[1]->showNormal();
  Settle();
  ExpectAllTiled();
}

// A maximised window covers the area until restored; the tile command puts every window back.
TEST_F(DocumentTilingTest, AMaximisedWindowCoversTheAreaUntilRestored) {
  windows[0]->showMaximized();
  Settle();
  EXPECT_TRUE(windows[0]->isMaximized());
  EXPECT_EQ(windows[0]->geometry(), QRect(QPoint(0, 0), area.viewport()->size()));
  EXPECT_TRUE(tiling.Tiled());
  windows[0]->showNormal();
  Settle();
  ExpectAllTiled();

  windows[0]->showMaximized();
  windows[1]->showMinimized();
  Settle();
  tiling.Tile();
  Settle();
  ExpectAllTiled();
}

}  // namespace
}  // namespace NBRClient
