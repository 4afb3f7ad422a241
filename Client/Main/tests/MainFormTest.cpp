/*
 * Drives a whole main window, built on the fixture's settings and folder, through its commands,
 * docks, toolbars, map windows and status bar, and checks what the user would see and what is
 * stored. Cases mostly get the window from Form(), trigger a command by its key, then read widget
 * state, ConsoleText(), the settings or what the prompt recorded. Where the layout has to be
 * altered before start-up, the case constructs MainForm itself, changes its commands and only then
 * calls Initialize(). Work that Qt does in posted events, such as laying out and closing, needs a
 * processEvents() before the result is read. One case needs no window and checks the tiling
 * arithmetic alone.
 */
#include <gtest/gtest.h>
#include <utility>

#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QRegularExpression>
#include <QRegion>
#include <QTabBar>
#include <QTest>

#include "CatalogPane.h"
#include "DocumentTiling.h"
#include "Fixture.h"

namespace NBRClient::Testing {
namespace {

// The view commands whose ticks Hide All must clear and Show All must set. The APRS pane has no
// entry, because Show All leaves it as it is and the Show All test expects each command listed
// here to be ticked.
constexpr const char* kPaneCommands[] = {
    "ViewCatalog",       "ViewConsole",        "ViewDetail",          "ViewGPS",
    "ViewLayer",         "ViewQueue",          "ViewWarningSummary",  "ViewWatchSummary",
    "ViewSASummary",     "ViewMDSummary",      "ViewOutlookSummary",  "ViewObsSummary",
    "ViewReportSummary", "ViewPosTrackSummary"};

// One flag for each pane in the order of Panes(), so two results can be compared as whole vectors.
// isHidden() asks whether the pane itself was hidden; isVisible() would also depend on the main
// window being on screen.
std::vector<bool> Visibility(const MainForm& form) {
  std::vector<bool> shown;
  for (QDockWidget* pane : form.dsMain.Panes()) shown.push_back(!pane->isHidden());
  return shown;
}

TEST_F(MainFormTest, ShowsPanesToolbarsAndStatusBar) {
  MainForm& form = Form();
  form.wndConsoleWindow->raise();
  QApplication::processEvents();
  EXPECT_EQ(form.windowTitle(), "Nimbrel Test Edition 2.5");
  for (const char* bar : {"File", "GPS", "Map", "Misc", "Animation", "Position"})
    EXPECT_TRUE(form.dsMain.Bar(bar)->isVisible()) << bar;
  const char* panels[] = {"Mouse", "Latitude", "Longitude", "Zoom", "Status", "Time"};
  for (const char* panel : panels) EXPECT_NE(form.Panel(panel), nullptr) << panel;
  EXPECT_EQ(form.Panel("Mouse")->toolTip(), "Mouse Coordinates");
  EXPECT_EQ(form.Panel("Zoom")->toolTip(), "Zoom Factor");
  // Every pane key has its pane; the summaries carry their fixed captions.
  for (const std::string& key : MainForm::PaneKeys()) EXPECT_NE(form.dsMain.Pane(key)->widget(), nullptr) << key;
  const std::pair<const char*, const char*> captions[] = {
      {"CatalogWindow", "Download Catalog"}, {"ConsoleWindow", "Console"}, {"LayerWindow", "Layers"},
      {"GPSWindow", "GPS"}, {"QueueWindow", "Queue"}, {"DetailWindow", "Detail"},
      {"WarningSummaryWindow", "Warning Summary"}, {"ObsSummaryWindow", "Surface Observations"}};
  for (const auto& [key, caption] : captions) EXPECT_EQ(form.dsMain.Pane(key)->windowTitle(), caption) << key;
  // The console's newest line reaches the status bar once a turn, not at every line: the newest
  // the bar shows (an empty line it does not).
  WriteLine("An older line");
  // Of the three lines written in this turn the middle one must reach the panel: the first is
  // older and the last is empty.
  WriteLine("Hello status bar");
  WriteLine("");
  EXPECT_NE(form.Panel("Status")->text(), " Hello status bar") << "set for a line before the turn ended";
  QApplication::processEvents();
  // The panel puts a space before the text, which the written line does not have.
  EXPECT_EQ(form.Panel("Status")->text(), " Hello status bar");
  // An empty line alone in its turn must not blank the panel; the text of the earlier turn stays.
  WriteLine("");
  QApplication::processEvents();
  EXPECT_EQ(form.Panel("Status")->text(), " Hello status bar");
  EXPECT_TRUE(Grab(form).save(PicturePath("MainForm.png")));
}

// The Getting Started tutorial names each pane (in bold) by the caption its dock shows.
TEST_F(MainFormTest, TheTutorialNamesThePanesByTheirCaptions) {
  MainForm& form = Form();
  QStringList captions;
  for (QDockWidget* pane : form.dsMain.Panes()) captions << pane->windowTitle();
  // The leading colon makes this a Qt resource path, so the page comes from the resources linked
  // into the program and not from the disk.
  QFile page(":/help/quickstart.html");
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(page.readAll());
  // Capture 1 is the bare text up to the next angle bracket, so bold text with further markup
  // inside it does not match. HTML entities are compared as written, since the page is searched as
  // source and not as rendered text.
  const QRegularExpression bold("<b>([^<]+)</b>");
  int named = 0;
  for (auto match = bold.globalMatch(html); match.hasNext(); ++named) {
    // Every bold phrase the pattern finds is taken for a pane name, so the page cannot use plain
    // bold for anything else.
    const QString name = match.next().captured(1);
    EXPECT_TRUE(captions.contains(name)) << name.toStdString() << " is not a pane's caption";
  }
  // A floor on the count, because a page without bold text would give the loop nothing to check
  // and pass.
  EXPECT_GE(named, 4);
}

// The View menu names each pane as its dock does, so the menu, the tutorial and the console
// speak of one pane by one name.
TEST_F(MainFormTest, TheViewMenuNamesEachPaneByItsCaption) {
  MainForm& form = Form();
  const std::pair<const char*, const char*> commands[] = {
      {"ViewCatalog", "CatalogWindow"},
      {"ViewGPS", "GPSWindow"},
      {"ViewDetail", "DetailWindow"},
      {"ViewConsole", "ConsoleWindow"},
      {"ViewQueue", "QueueWindow"},
      {"ViewLayer", "LayerWindow"},
      {"ViewSASummary", "SASummaryWindow"},
      {"ViewObsSummary", "ObsSummaryWindow"},
      {"ViewOutlookSummary", "OutlookSummaryWindow"},
      {"ViewMDSummary", "MDSummaryWindow"},
      {"ViewReportSummary", "ReportSummaryWindow"},
      {"ViewPosTrackSummary", "PosTrackSummaryWindow"},
      {"ViewWarningSummary", "WarningSummaryWindow"},
      {"ViewWatchSummary", "WatchSummaryWindow"},
  };
  for (const auto& [command, pane] : commands) {
    QString text = form.dsMain.Command(command)->text();
    // An ampersand in a menu text marks the access key and is not part of the name the user reads;
    // dock captions are compared without one.
    text.remove('&');
    EXPECT_EQ(text, form.dsMain.Pane(pane)->windowTitle()) << command;
  }
}

TEST_F(MainFormTest, ClosingAPaneOrToolbarUnticksItsViewCommand) {
  MainForm& form = Form();
  ASSERT_TRUE(Command("ViewLayer")->isChecked());
  // The same pane is shown again two lines on, so closing it may only hide it and must not delete
  // it.
  form.wndLayerWindow->close();
  EXPECT_FALSE(Command("ViewLayer")->isChecked());
  form.wndLayerWindow->show();
  EXPECT_TRUE(Command("ViewLayer")->isChecked());

  form.dsMain.Bar("Map")->hide();
  EXPECT_FALSE(Command("ViewMapToolbar")->isChecked());

  // And the other way: the command shows and hides what it names.
  Command("ViewConsole")->trigger();
  EXPECT_TRUE(form.wndConsoleWindow->isHidden());
  Command("ViewConsole")->trigger();
  EXPECT_FALSE(form.wndConsoleWindow->isHidden());
  // The toolbar was hidden directly above and its command lost its tick, so this trigger shows it
  // again.
  Command("ViewMapToolbar")->trigger();
  EXPECT_FALSE(form.dsMain.Bar("Map")->isHidden());
  // A double click on a status bar panel does the same as the console command.
  QTest::mouseDClick(form.Panel("Time"), Qt::LeftButton);
  // The second trigger of ViewConsole had shown the console, so the double click hides it.
  EXPECT_TRUE(form.wndConsoleWindow->isHidden());
  EXPECT_FALSE(Command("ViewConsole")->isChecked());
}

TEST_F(MainFormTest, ShowAllLeavesTheAprsPaneAloneAndHideAllHidesEverything) {
  MainForm& form = Form();
  QDockWidget* aprs = form.dsMain.Pane("APRSSummaryWindow");
  Command("ViewHideAll")->trigger();
  for (QDockWidget* pane : form.dsMain.Panes()) EXPECT_TRUE(pane->isHidden()) << DockingControl::Key(pane);
  for (const char* key : kPaneCommands) EXPECT_FALSE(Command(key)->isChecked()) << key;
  // The toolbars stay.
  EXPECT_TRUE(form.dsMain.Bar("File")->isVisible());

  // Starts from everything hidden, so a pane that is showing afterwards was shown by this command
  // and not left over from start-up.
  Command("ViewShowAll")->trigger();
  for (QDockWidget* pane : form.dsMain.Panes()) {
    if (pane != aprs) {
      EXPECT_FALSE(pane->isHidden()) << DockingControl::Key(pane);
    }
  }
  EXPECT_TRUE(aprs->isHidden());
  for (const char* key : kPaneCommands) EXPECT_TRUE(Command(key)->isChecked()) << key;

  // Shown before, the APRS pane stays shown through Show All, and Hide All hides it.
  aprs->show();
  Command("ViewShowAll")->trigger();
  EXPECT_FALSE(aprs->isHidden());
  Command("ViewHideAll")->trigger();
  EXPECT_TRUE(aprs->isHidden());
}

TEST_F(MainFormTest, ADisabledSummaryGetsNoWindowButShowAllStillShowsItsPane) {
  // Form() is not used here: the command has to be disabled after the constructor has made it and
  // before Initialize(), where its enabled state decides whether the summary window is made.
  global->frmMain = std::make_unique<MainForm>(*global);
  MainForm& form = *global->frmMain;
  form.dsMain.Command("ViewMDSummary")->setEnabled(false);
  ASSERT_TRUE(form.Initialize());
  // The pointer stays null although the dock pane exists and can even be shown by Show All, so
  // code that uses wndMDSummaryWindow has to allow for null whatever the pane's state.
  EXPECT_EQ(form.wndMDSummaryWindow, nullptr);
  QDockWidget* pane = form.dsMain.Pane("MDSummaryWindow");
  EXPECT_TRUE(pane->isHidden());
  EXPECT_NE(form.wndObsSummaryWindow, nullptr);
  Command("ViewShowAll")->trigger();
  EXPECT_FALSE(pane->isHidden());
  EXPECT_TRUE(Command("ViewMDSummary")->isChecked());
}

TEST_F(MainFormTest, ALayoutWithoutACommandLeavesTheLaterOnesUnbound) {
  global->frmMain = std::make_unique<MainForm>(*global);
  MainForm& form = *global->frmMain;
  // Commands are bound in a fixed order and the first one not found ends the binding with error 5
  // on the console, yet Initialize() still returns true. ViewCatalog comes before ViewShowAll in
  // that order and ViewHideAll after it, so moving a command changes which ones survive such a
  // gap.
  form.dsMain.RemoveCommand("ViewShowAll");
  ASSERT_TRUE(form.Initialize());
  const std::string console = ConsoleText();
  EXPECT_NE(console.find(" *** LoadCommands error [5]"), std::string::npos) << console;
  // Bound before the gap: works. After it: does nothing.
  Command("ViewCatalog")->trigger();
  EXPECT_TRUE(form.wndCatalogWindow->isHidden());
  Command("ViewHideAll")->trigger();
  EXPECT_FALSE(form.wndConsoleWindow->isHidden());
}

TEST_F(MainFormTest, FullScreenRoundTripRestoresPanesAndRectangle) {
  MainForm& form = Form();
  // One pane is closed beforehand so that the remembered state is mixed; coming back with all
  // panes shown would then not match.
  form.wndQueueWindow->close();
  QApplication::processEvents();
  // Taken only after the event loop has run, so the reference is the settled rectangle and not one
  // from the middle of a layout change.
  const QRect before = form.geometry();
  const std::vector<bool> shown = Visibility(form);

  Command("ViewFullscreen")->trigger();
  EXPECT_TRUE(form.InFullScreen());
  EXPECT_TRUE(Command("ViewFullscreen")->isChecked());
  for (QDockWidget* pane : form.dsMain.Panes()) EXPECT_TRUE(pane->isHidden());
  EXPECT_TRUE(form.dsMain.Bar("File")->isVisible());
  EXPECT_TRUE(Grab(form).save(PicturePath("MainFormFullScreen.png")));

  Command("ViewFullscreen")->trigger();
  EXPECT_FALSE(form.InFullScreen());
  EXPECT_FALSE(Command("ViewFullscreen")->isChecked());
  EXPECT_EQ(Visibility(form), shown);
  EXPECT_EQ(form.geometry(), before);
}

TEST_F(MainFormTest, FullScreenFromMaximisedComesBackNormal) {
  MainForm& form = Form();
  // Taken before maximising, because this is the rectangle that leaving full screen goes back to;
  // the maximised state itself is not restored.
  const QRect normal = form.geometry();
  form.showMaximized();
  QApplication::processEvents();
  Command("ViewFullscreen")->trigger();
  Command("ViewFullscreen")->trigger();
  EXPECT_FALSE(form.isMaximized());
  EXPECT_EQ(form.geometry(), normal);
}

TEST_F(MainFormTest, NextMapStepsThroughTheMapsAndWrapsAround) {
  MainForm& form = Form();
  QMdiArea* area = form.dsMain.Documents();
  QMdiSubWindow* only = form.AddDocument(new FakeMap("A"), "A");
  area->setActiveSubWindow(only);
  // With a single map the step to the next one wraps straight back to it.
  Command("WindowNextMap")->trigger();
  EXPECT_EQ(area->activeSubWindow(), only);

  QMdiSubWindow* second = form.AddDocument(new FakeMap("B"), "B");
  QMdiSubWindow* third = form.AddDocument(new FakeMap("C"), "C");
  // Starts from the last of three, so the first step wraps to A and the second goes on to B.
  area->setActiveSubWindow(third);
  Command("WindowNextMap")->trigger();
  EXPECT_EQ(area->activeSubWindow(), only);
  Command("WindowNextMap")->trigger();
  EXPECT_EQ(area->activeSubWindow(), second);
  // The main window follows the active map.
  EXPECT_EQ(form.wndDocumentWindow, second);
  // Being active in the QMdiArea is not enough: each map carries its own bActive() flag, which has
  // to be set on the map entered and cleared on the one left.
  EXPECT_TRUE(qobject_cast<MapDocument*>(second->widget())->bActive());
  EXPECT_FALSE(qobject_cast<MapDocument*>(only->widget())->bActive());
  EXPECT_TRUE(Grab(form).save(PicturePath("MainFormThreeMaps.png")));

  // Refresh reloads the active map only; Close Map closes it; Close All the rest.
  Command("ViewRefresh")->trigger();
  // The static casts hold because the case itself added FakeMap widgets to these windows.
  EXPECT_EQ(static_cast<FakeMap*>(second->widget())->refreshed, 1);
  EXPECT_EQ(static_cast<FakeMap*>(third->widget())->refreshed, 0);
  Command("WindowCloseMap")->trigger();
  // The count is read after a turn of the event loop, so that work posted by the close is done. B
  // was active and goes; A and C remain.
  QApplication::processEvents();
  EXPECT_EQ(form.dsMain.DocumentWindows().size(), 2);
  Command("WindowCloseAll")->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(form.dsMain.DocumentWindows().isEmpty());
}

TEST_F(MainFormTest, TileArrangesTheFirstFourMapsTwoByTwo) {
  MainForm& form = Form();
  std::vector<QMdiSubWindow*> windows;
  for (const char* tag : {"A", "B", "C", "D", "E"}) windows.push_back(form.AddDocument(new FakeMap(tag), tag));
  Command("WindowTile")->trigger();
  QApplication::processEvents();
  const QSize area = form.dsMain.Documents()->viewport()->size();
  // Whole-number halves, with any odd pixel going to the right column and bottom row: in an area
  // 801 wide, w is 400, and the right column starts at 400 and is 401 wide. The corner check on
  // the fourth map covers this, bottomRight() being the last pixel inside a QRect.
  const int w = area.width() / 2, h = area.height() / 2;
  EXPECT_EQ(windows[0]->geometry().topLeft(), QPoint(0, 0));
  EXPECT_EQ(windows[1]->geometry().topLeft(), QPoint(w, 0));
  EXPECT_EQ(windows[2]->geometry().topLeft(), QPoint(0, h));
  EXPECT_EQ(windows[3]->geometry().topLeft(), QPoint(w, h));
  // There is no fifth cell, so E gets the same rectangle as A.
  EXPECT_EQ(windows[4]->geometry().topLeft(), QPoint(0, 0));
  EXPECT_EQ(windows[0]->geometry().size(), QSize(w, h));
  EXPECT_EQ(windows[3]->geometry().bottomRight(), QPoint(area.width() - 1, area.height() - 1));
  EXPECT_TRUE(Grab(form).save(PicturePath("MainFormTiled.png")));
}

// A first start on 1600 x 1000 and 1920 x 1080 screens (the window takes 97 % x 92 % of
// them): the side panes are wide enough for their values and the bottom dock shows about ten
// list rows; a saved layout keeps the user's sizes.
TEST_F(MainFormTest, FirstStartDocksShowTheirContentAndASavedLayoutWins) {
  for (const QSize screen : {QSize(1600, 1000), QSize(1920, 1080)}) {
    SCOPED_TRACE(screen.width());
    MakeGlobal({});
    auto& app = *global->g_ConfigurationManager->AppConfig;
    app.FormLeft = 0;
    app.FormTop = 15;
    // The configuration holds fifteen units to a pixel. The cast cuts the fraction before the
    // multiplication, so the value is a whole number of pixels: for 1920, 0.97 gives 1862.4, cut
    // to 1862, stored as 27930.
    app.FormWidth = static_cast<std::int32_t>(0.97 * screen.width()) * 15;
    app.FormHeight = static_cast<std::int32_t>(0.92 * screen.height()) * 15;
    global->frmMain = std::make_unique<MainForm>(*global);
    ASSERT_TRUE(global->frmMain->Initialize());
    MainForm& form = *global->frmMain;
    QApplication::processEvents();
    // The panes in view of each area (the others share their tabs).
    const auto shown = [&](Qt::DockWidgetArea area) -> QDockWidget* {
      // The first visible pane in the order of Panes() stands for its area; null means that the
      // area shows none.
      for (QDockWidget* pane : form.dsMain.Panes())
        if (form.dockWidgetArea(pane) == area && pane->isVisible()) return pane;
      return nullptr;
    };
    // An ASSERT and not an EXPECT, because the size checks below dereference these pointers.
    ASSERT_TRUE(shown(Qt::LeftDockWidgetArea) && shown(Qt::RightDockWidgetArea) && shown(Qt::BottomDockWidgetArea));
    EXPECT_GE(shown(Qt::LeftDockWidgetArea)->width(), 260);
    // The offscreen test platform leaves the right-hand area at its first width; on a real
    // screen (xcb) it takes the size like the left one.
    if (QGuiApplication::platformName() == "xcb") {
      EXPECT_GE(shown(Qt::RightDockWidgetArea)->width(), 260);
    }
    EXPECT_GE(shown(Qt::BottomDockWidgetArea)->height(), 240);
    // The maps keep most of the window.
    EXPECT_GE(form.dsMain.Documents()->width(), form.width() / 2);
    EXPECT_GE(form.dsMain.Documents()->height(), form.height() / 2);
    // The bottom tabs keep their whole captions and scroll.
    const auto tabBars = form.findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly);
    // QMainWindow keeps the tab bars of its tabbed docks as direct children, so the search does
    // not pick up tab bars deeper down, inside a pane or the document area. With an empty list the
    // loop below would check nothing.
    ASSERT_FALSE(tabBars.isEmpty());
    for (const QTabBar* tabs : tabBars) {
      EXPECT_EQ(tabs->elideMode(), Qt::ElideNone);
      EXPECT_TRUE(tabs->usesScrollButtons());
    }
    EXPECT_TRUE(Grab(form).save(PicturePath(("MainFormFirstStart" + std::to_string(screen.width()) + ".png").c_str())));
    // The order matters: the window closes while its globals still exist, then the globals go, and
    // the layout file is removed last, after anything that could write it. A file left over would
    // make the next size start from a saved layout.
    form.close();
    global.reset();
    std::filesystem::remove(folder / "client.dsl");  // each size is a first start
  }

  // The user's own sizes come back from the saved layout.
  const auto right = [](MainForm& form) -> QDockWidget* {
    for (QDockWidget* pane : form.dsMain.Panes())
      if (form.dockWidgetArea(pane) == Qt::RightDockWidgetArea && pane->isVisible()) return pane;
    return nullptr;
  };
  MakeGlobal({});
  {
    MainForm& form = Form();
    QApplication::processEvents();
    ASSERT_TRUE(right(form));
    form.resizeDocks({right(form)}, {150}, Qt::Horizontal);
    QApplication::processEvents();
    // Closing is what saves the layout here; SaveLayout() is not called by hand as it is in
    // TheLayoutLastsFromRunToRun.
    form.close();
  }
  MakeGlobal({});
  MainForm& again = Form();
  QApplication::processEvents();
  ASSERT_TRUE(right(again));
  // The limit leaves some room above the 150 that was asked for, as the layout need not hit it
  // exactly, but stays well below the 260 wanted of a first start.
  EXPECT_LT(right(again)->width(), 190);
}

// The tiled maps cover the whole document area, each its share of it.
void ExpectTiledOver(const QMdiArea& area, const std::vector<QMdiSubWindow*>& windows) {
  const QSize size = area.viewport()->size();
  // The left map gets the whole-number half and the right one the rest: a width of 701 gives 350
  // and 351, with no column left bare.
  const int w = size.width() / 2;
  // Guards the two index accesses below. A failed ASSERT leaves only this helper, and the calling
  // test runs on.
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0]->geometry(), QRect(0, 0, w, size.height()));
  EXPECT_EQ(windows[1]->geometry(), QRect(w, 0, size.width() - w, size.height()));
}

TEST_F(MainFormTest, TiledMapsFillTheAreaFollowItsSizeAndGoBackToTabs) {
  MainForm& form = Form();
  // Within the test screen (800 x 600), so that full screen makes the area larger.
  form.resize(720, 520);
  form.show();
  QMdiArea* area = form.dsMain.Documents();
  std::vector<QMdiSubWindow*> windows;
  for (const char* tag : {"A", "B"}) windows.push_back(form.AddDocument(new FakeMap(tag), tag));
  Command("WindowTile")->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(form.dsMain.DocumentsTiled());
  ExpectTiledOver(*area, windows);
  EXPECT_TRUE(Grab(form).save(PicturePath("MainFormTiledTwo.png")));

  // A larger window, then full screen (the panes hidden): the maps grow with the area.
  form.resize(760, 560);
  QApplication::processEvents();
  ExpectTiledOver(*area, windows);
  const QSize before = area->viewport()->size();
  Command("ViewFullscreen")->trigger();
  QApplication::processEvents();
  // With the panes hidden the document area gains their room, so this shows that the tiling below
  // is checked at a new size.
  EXPECT_GT(area->viewport()->width(), before.width());
  ExpectTiledOver(*area, windows);
  EXPECT_TRUE(Grab(form).save(PicturePath("MainFormTiledFullScreen.png")));
  Command("ViewFullscreen")->trigger();
  QApplication::processEvents();
  ExpectTiledOver(*area, windows);

  // Closing one map leaves the other over the whole area, as a tab again.
  windows[1]->close();
  QApplication::processEvents();
  // A second turn takes up events posted while the first was handled, as the return to tabs
  // follows from the close. The closed window may be deleted by now, so nothing below touches
  // windows[1].
  QApplication::processEvents();
  EXPECT_FALSE(form.dsMain.DocumentsTiled());
  EXPECT_EQ(area->viewMode(), QMdiArea::TabbedView);
  EXPECT_TRUE(windows[0]->isMaximized());
  EXPECT_TRUE(Grab(form).save(PicturePath("MainFormTiledThenOne.png")));
}

TEST(DocumentTilingTest, CellsCoverTheAreaForEveryCount) {
  // Both sides are odd, so halving leaves a pixel over: 1001 / 2 is 500, and the other column has
  // to be 501 wide.
  const QSize size(1001, 701);
  for (int count = 2; count <= 6; ++count) {
    const QList<QRect> cells = DocumentTiling::Cells(count, size);
    ASSERT_EQ(cells.size(), count);
    // The first four (or fewer) cells cover the area exactly once.
    QRegion covered;
    int area = 0;
    for (int i = 0; i < std::min(count, 4); ++i) {
      covered += cells[i];
      area += cells[i].width() * cells[i].height();
    }
    // The region shows that there are no gaps but would hide an overlap; the sum of the areas,
    // 1001 x 701 = 701701, shows the overlap. Only both together prove that each pixel is covered
    // once.
    EXPECT_EQ(covered, QRegion(QRect(QPoint(0, 0), size))) << count;
    EXPECT_EQ(area, size.width() * size.height()) << count;
    // Further maps do not go round the cells in turn: the sixth gets the first cell just as the
    // fifth does.
    for (int i = 4; i < count; ++i) EXPECT_EQ(cells[i], cells[0]);
  }
  // A single map is not tiled, and the empty list says so; callers cannot count on one cell for
  // each map here.
  EXPECT_TRUE(DocumentTiling::Cells(1, size).isEmpty());
}

TEST_F(MainFormTest, MapStylesMatchTheSavedStyleWithoutRegardToCase) {
  // Two of the four files may be listed: catalog.ttkgp is left out by its name despite the right
  // ending, and the last one because it ends in .bak.
  for (const char* style : {"Color Relief.ttkgp", "catalog.ttkgp", "Plain.ttkgp", "Catalog.TTKGP.bak"})
    WriteText(folder / "data" / style, "<project/>");
  settings->Set("Nimbrel 2.5", "UserSettings", "MapStyle", "COLOR relief.TTKGP");
  MainForm& form = Form();
  QComboBox* styles = form.MapStyleSelector();
  ASSERT_EQ(styles->count(), 2);
  EXPECT_EQ(styles->itemText(0), "Color Relief.ttkgp");
  EXPECT_EQ(styles->itemText(1), "Plain.ttkgp");
  // The entry shows the bare file name and carries the full path as its data.
  EXPECT_EQ(styles->itemData(1).toString().toStdString(), (folder / "data" / "Plain.ttkgp").string());
  EXPECT_EQ(styles->currentIndex(), 0);

  settings->Set("Nimbrel 2.5", "UserSettings", "MapStyle", "Satellite.ttkgp");
  // Loading again replaces the entries, so the count stays at two. A saved style that matches no
  // file leaves the selector without a selection, -1, and does not fall back to the first entry.
  form.LoadMapStyles();
  EXPECT_EQ(styles->count(), 2);
  EXPECT_EQ(styles->currentIndex(), -1);
}

TEST_F(MainFormTest, SaveAfterACancelledSaveAsWritesNothing) {
  MainForm& form = Form();
  ASSERT_TRUE(form.CatalogPath().empty());
  // No file name is queued in the prompt, so the dialog that Save turns to when it has no path
  // comes back cancelled.
  Command("FileSave")->trigger();
  const std::string console = ConsoleText();
  EXPECT_NE(console.find(" *** FileSaveAs error [32755]: Cancel was selected."), std::string::npos) << console;
  // The cancel is reported once, under FileSaveAs; Save, which led there, must not add an error of
  // its own.
  EXPECT_EQ(console.find("FileSave error"), std::string::npos) << console;
  EXPECT_TRUE(form.CatalogPath().empty());
}

TEST_F(MainFormTest, SaveWithoutAPathAsksOnceAndWritesThere) {
  WriteText(folder / "catalogs" / "start.nbr", ReadText(std::filesystem::path(NBR_TEST_DATA) / "demo.nbr"));
  global->g_MapManager->Load((folder / "catalogs" / "start.nbr").string());
  MainForm& form = Form();
  const std::filesystem::path target = folder / "catalogs" / "saved.nbr";
  // One answer is queued for the whole case, so a second question would find none and be
  // cancelled.
  prompt->files.push_back(QString::fromStdString(target.string()));
  Command("FileSave")->trigger();
  EXPECT_EQ(form.CatalogPath(), target.string());
  EXPECT_TRUE(std::filesystem::exists(target));
  // Errors reach the console behind this marker, so its absence means that no command reported
  // one.
  EXPECT_EQ(ConsoleText().find(" *** "), std::string::npos) << ConsoleText();
  // With a path, Save writes without asking.
  std::filesystem::remove(target);
  // The file was just removed, so finding it again proves a new write. Had Save asked, the used-up
  // queue would have cancelled it and no file would appear.
  Command("FileSave")->trigger();
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_TRUE(prompt->files.empty());
}

TEST_F(MainFormTest, OpenCancelledChangesNothing) {
  MainForm& form = Form();
  // The path is only stored, so it need not exist. With a path and an open map in place, the case
  // shows that Open asks for the file before it closes or changes anything.
  form.CatalogPath("/somewhere/else.nbr");
  form.AddDocument(new FakeMap("A"), "A");
  Command("FileOpen")->trigger();
  EXPECT_EQ(form.CatalogPath(), "/somewhere/else.nbr");
  EXPECT_EQ(form.dsMain.DocumentWindows().size(), 1);
  EXPECT_NE(ConsoleText().find(" *** FileOpen error [32755]"), std::string::npos);
}

TEST_F(MainFormTest, CatalogEditorGetsTheProgramFolderAndThePathAsOneArgument) {
  MainForm& form = Form();
  // The spaces and the semicolon would split the path if it went through a shell; as one element
  // of an argument list it has to arrive unchanged.
  form.CatalogPath("/data/my catalogs/storm; rm -rf.nbr");
  Command("FileCatalogEditor")->trigger();
  ASSERT_EQ(prompt->programs.size(), 1u);
  EXPECT_TRUE(prompt->programs[0].first.endsWith("/NBRCatalogEditor"));
  EXPECT_EQ(prompt->programs[0].second,
            (QStringList{"--home", QString::fromStdString(form.global().ProgramFolder().string()),
                         "/data/my catalogs/storm; rm -rf.nbr"}));
  const std::string console = ConsoleText();
  EXPECT_LT(console.find("Launching Catalog Editor..."), console.find("Ready."));
}

TEST_F(MainFormTest, WebPagesOpenOnTheMakersSiteOnly) {
  WriteText(folder / "stormtracking.config", "<products><website>http://127.0.0.1:8/</website></products>");
  Form();
  Command("HelpDoc")->trigger();
  Command("FileDownloadCatalogs")->trigger();
  // The configured site ends in a slash and the page paths are joined to it with exactly one.
  ASSERT_EQ(prompt->urls.size(), 2u);
  EXPECT_EQ(prompt->urls[0], "http://127.0.0.1:8/app/documentation.asp");
  EXPECT_EQ(prompt->urls[1], "http://127.0.0.1:8/download_catalogs.aspx");
  // A site address that is no web address is not taken.
  WriteText(folder / "stormtracking.config", "<products><website>file:///etc</website></products>");
  Command("HelpSupport")->trigger();
  // The configuration was rewritten while the window was open and this command already goes by it,
  // so the site is read when a page is opened and not once at start-up.
  ASSERT_EQ(prompt->urls.size(), 3u);
  EXPECT_TRUE(prompt->urls[2].startsWith("https://")) << prompt->urls[2].toStdString();
}

TEST_F(MainFormTest, ZoomLockAndDownloadAllKeepTheirSettings) {
  MainForm& form = Form();
  EXPECT_FALSE(form.ZoomLock);
  Command("PanZoomLock")->trigger();
  EXPECT_TRUE(form.ZoomLock);
  Command("PanZoomLock")->trigger();
  EXPECT_FALSE(form.ZoomLock);
  Command("DownloadAll")->trigger();
  EXPECT_EQ(settings->Get("Nimbrel 2.5", "UserSettings", "DownloadAtStartup"), "False");
  // The GPS commands start unticked.
  for (const char* key : {"GPSActivate", "GPSAutoCenter", "GPSTest"}) EXPECT_FALSE(Command(key)->isChecked()) << key;
  // Both are the same QAction and not two with equal state, so a tick set through one shows
  // through the other.
  EXPECT_EQ(form.cmdGPSActivate, Command("GPSActivate"));
}

TEST_F(MainFormTest, MapLegendCommandStoresItsStateAndTellsEveryMap) {
  MainForm& form = Form();
  // The document windows hold these maps, so the case keeps plain pointers and does not delete
  // them; they are good only while their windows stay open.
  auto* a = new FakeMap("A");
  auto* b = new FakeMap("B");
  form.AddDocument(a, "A");
  form.AddDocument(b, "B");
  Command("ViewMapLegend")->trigger();
  // This state is stored as 0, while DownloadAtStartup is stored as the word False, so the two
  // settings cannot be read in the same way.
  EXPECT_EQ(settings->Get("Nimbrel 2.5", "UserSettings", "ViewMapLegend"), "0");
  EXPECT_EQ(a->legends, 1);
  EXPECT_EQ(b->legends, 1);
}

TEST_F(MainFormTest, TheLayoutLastsFromRunToRun) {
  {
    MainForm& form = Form();
    form.wndGPSWindow->close();
    form.dsMain.Bar("Animation")->hide();
    Command("PanZoomLock")->trigger();
    // Start-up looks for the layout under this name in the test folder; it is the same file that
    // the first-start case removes to get the default sizes.
    EXPECT_TRUE(form.dsMain.SaveLayout(folder / "client.dsl"));
    // The first window is gone before Form() builds the next, so what the second one shows comes
    // from stored state and not from live widgets.
    global->frmMain.reset();
  }
  MainForm& again = Form();
  EXPECT_TRUE(again.wndGPSWindow->isHidden());
  EXPECT_FALSE(Command("ViewGPS")->isChecked());
  EXPECT_TRUE(again.dsMain.Bar("Animation")->isHidden());
  EXPECT_TRUE(again.ZoomLock);
  // A pane that was left alone must still be showing, so the restore brings back each pane's own
  // state and does not hide them all.
  EXPECT_FALSE(again.wndCatalogWindow->isHidden());
}

}  // namespace
}  // namespace NBRClient::Testing
