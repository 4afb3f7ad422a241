// Moving about the map: modes, pan and zoom steps, the mouse, the follow-up after painting,
// zoom lock, the style switch, the wheel and the scale bar.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "GPSPosition.h"
#include "MapWindowHarness.h"
#include "Util.h"
#include "Viewer.h"

namespace NBRClient::Testing {
namespace {

class NavigationTest : public ::testing::Test {
 protected:
  // A window of the Plains map showing (-100, 30, -90, 40) at 40 pixels per degree.
  DocumentForm& Window(const std::string& id = "DemoPlains") {
    DocumentForm& w = h.Open(id, {400, 425});
    // Only the latest text of each panel is kept, under the panel's key.
    w.host().SetStatusPanel = [this](const std::string& key, const std::string& text) { panels[key] = text; };
    // The lock is read through the fixture's flag at each call, so a test can switch it while
    // windows are open.
    w.host().ZoomLock = [this] { return zoomLock; };
    w.GIS->SetVisibleExtent(MapKit::Extent::Of(-100, 30, -90, 40));
    // Clears what opening and placing the view left pending, so that a test sees only the
    // follow-up its own step asks for.
    w.mRepaintPending = false;
    w.RepaintTimer->stop();
    w.ActivateForm();
    return w;
  }
  static void ExpectExtent(const MapKit::Extent& a, const MapKit::Extent& b) {
    EXPECT_NEAR(a.XMin, b.XMin, 1e-9);
    EXPECT_NEAR(a.YMin, b.YMin, 1e-9);
    EXPECT_NEAR(a.XMax, b.XMax, 1e-9);
    EXPECT_NEAR(a.YMax, b.YMax, 1e-9);
  }

  MapWindowHarness h;
  std::map<std::string, std::string> panels;
  bool zoomLock = false;
};

TEST_F(NavigationTest, PanStepsAreAFifthOfTheView) {
  DocumentForm& w = Window();
  ASSERT_NEAR(w.GIS->Zoom(), 40, 1e-9);
  // The view is 10 degrees wide and high, and a fifth of that is 2.
  EXPECT_EQ(w.GetScrollOffset(), "2,2");
  struct Case {
    const char* tool;
    MapKit::Extent after;
  } cases[] = {
      {"PanUp", MapKit::Extent::Of(-100, 32, -90, 42)},
      {"PanDown", MapKit::Extent::Of(-100, 30, -90, 40)},
      {"PanLeft", MapKit::Extent::Of(-102, 30, -92, 40)},
      {"PanRight", MapKit::Extent::Of(-100, 30, -90, 40)},
  };
  // The cases build on one another: up and then down, left and then right, each pair ending at the
  // starting view.
  for (const Case& c : cases) {
    h.Tool(c.tool)->trigger();
    ExpectExtent(w.GIS->VisibleExtent(), c.after);
    EXPECT_NEAR(w.GIS->Zoom(), 40, 1e-9);
    EXPECT_TRUE(w.mRepaintPending);
  }
}

TEST_F(NavigationTest, ZoomStepsAndTheirPanelTexts) {
  DocumentForm& w = Window();
  struct Case {
    const char* tool;
    double zoom;
    const char* panel;
  } cases[] = {
      {"PanZoomIn", 15, "Zoom: 15"},
      {"PanZoomOut", 10 / 1.5, "Zoom: 6"},
      {"PanZoomWayIn", 40, "Zoom:40"},
      {"PanZoomWayOut", 2.5, "Zoom: 2"},
  };
  for (const Case& c : cases) {
    // Back to 10 for each case, so the factors stand alone: 1.5 for a step and 4 for a long one.
    // The panel drops the fraction, so 6.67 shows as 6.
    w.GIS->SetZoom(10);
    h.Tool(c.tool)->trigger();
    EXPECT_NEAR(w.GIS->Zoom(), c.zoom, 1e-9) << c.tool;
    EXPECT_EQ(panels["Zoom"], c.panel) << c.tool;
  }
  // An inactive window does not follow the shared tools.
  DocumentForm& other = Window("DemoUSStates");
  other.GIS->SetZoom(10);
  // Opening the second window made it the active one; activation goes back to the first before the
  // tool is used.
  w.ActivateForm();
  h.Tool("PanZoomIn")->trigger();
  EXPECT_NEAR(other.GIS->Zoom(), 10, 1e-9);
}

TEST_F(NavigationTest, TheZoomDragThreshold) {
  DocumentForm& w = Window();
  w.GIS->SetMode(MapKit::XgisZoom);
  // A rectangle begins once the pointer is more than 5 pixels right of or below the press: 106
  // counts, 105 does not. Moves up or left never begin one here, however long.
  struct Case {
    QPoint release;
    bool drag;
  } cases[] = {
      {{106, 100}, true},  {{105, 100}, false}, {{100, 106}, true},
      {{100, 105}, false}, {{40, 40}, false},   {{100, 20}, false},
  };
  for (const Case& c : cases) {
    w.GIS_OnMouseDown(MapKit::XmbLeft, 0, 100, 100);
    w.GIS_OnMouseMove(0, c.release.x(), c.release.y());
    EXPECT_EQ(w.mZoomDrag, c.drag) << c.release.x() << "," << c.release.y();
    // Restores zoom 40 between the move and the release, so the zoom checked afterwards shows only
    // what the release did: 40 * 1.5 = 60 for a click, 40 for a rectangle.
    w.GIS->SetVisibleExtent(MapKit::Extent::Of(-100, 30, -90, 40));
    w.GIS_OnMouseUp(MapKit::XmbLeft, 0, c.release.x(), c.release.y());
    // A click zooms by 1.5 about the release point; a rectangle leaves it to the canvas.
    EXPECT_NEAR(w.GIS->Zoom(), c.drag ? 40 : 60, 1e-9);
    EXPECT_FALSE(w.mZoomDrag);
    EXPECT_FALSE(w.mMouseDown);
  }
}

TEST_F(NavigationTest, ClickZoomButtons) {
  DocumentForm& w = Window();
  w.GIS->SetMode(MapKit::XgisZoom);
  struct Case {
    int button;
    // Left multiplies the zoom by 1.5, right divides it (26.67, shown as 26), and middle keeps it.
    // All three centre the map on the clicked point.
    double zoom;
  } cases[] = {{MapKit::XmbLeft, 60}, {MapKit::XmbRight, 40 / 1.5}, {MapKit::XmbMiddle, 40}};
  for (const Case& c : cases) {
    w.GIS->SetVisibleExtent(MapKit::Extent::Of(-100, 30, -90, 40));
    // Taken before the click, because the click moves the view and the same pixel then stands for
    // another place.
    const MapKit::Point at = w.GIS->ScreenToMap(QPoint(300, 100));
    w.GIS_OnMouseDown(c.button, 0, 300, 100);
    w.GIS_OnMouseUp(c.button, 0, 300, 100);
    EXPECT_NEAR(w.GIS->Zoom(), c.zoom, 1e-9);
    EXPECT_NEAR(w.GIS->Center().X, at.X, 1e-9);
    EXPECT_NEAR(w.GIS->Center().Y, at.Y, 1e-9);
    EXPECT_EQ(panels["Zoom"], "Zoom: " + std::to_string(static_cast<int>(c.zoom)));
  }
}

TEST_F(NavigationTest, SelectModeRightClickRemembersTheMenuPoint) {
  DocumentForm& w = Window();
  w.GIS->SetMode(MapKit::XgisSelect);
  w.GIS_OnMouseDown(MapKit::XmbRight, 0, 200, 150);
  w.GIS_OnMouseUp(MapKit::XmbRight, 0, 200, 150);
  EXPECT_EQ(w.mMenuPointX, 200);
  EXPECT_EQ(w.mMenuPointY, 150);
  EXPECT_TRUE(w.mnuGISOptions->isVisible());
  w.mnuGISOptions->hide();
  // The mouse's panels.
  w.GIS_OnMouseMove(0, 200, 200);
  EXPECT_EQ(panels["Mouse"], "200, 200");
  // Pixel 200 at 40 pixels per degree is 5 degrees from the corner at (-100, 40), which gives 35
  // north, 95 west.
  EXPECT_EQ(panels["Latitude"], Util::FormatLatitude(35));
  EXPECT_EQ(panels["Longitude"], Util::FormatLongitude(-95));
  EXPECT_EQ(panels["Zoom"], "Zoom: 40");
}

TEST_F(NavigationTest, ThreePansGiveOneFollowUp) {
  DocumentForm& w = Window();
  int scaleRefreshes = 0;
  QObject::connect(w.Scale10, &QLabel::objectNameChanged, [] {});
  for (int i = 0; i < 3; ++i) {
    h.Tool("PanRight")->trigger();
    w.GIS_OnAfterPaint();  // as the viewer does after each paint
    EXPECT_TRUE(w.RepaintTimer->isActive());
  }
  // The placeholder shows whether the follow-up rewrote the scale: only RefreshScale's text can
  // replace it.
  w.Scale10->setText("?");
  w.RepaintTimer_Timer();
  if (w.Scale10->text() != "?") ++scaleRefreshes;
  EXPECT_FALSE(w.mRepaintPending);
  EXPECT_FALSE(w.RepaintTimer->isActive());
  // Later paints start nothing.
  w.GIS_OnAfterPaint();
  EXPECT_FALSE(w.RepaintTimer->isActive());
  EXPECT_EQ(scaleRefreshes, 1);
}

// A zoom shows the last frame scaled at once and the worker's frame when it arrives: the
// follow-up comes once, after that last paint, and what it redraws restarts nothing.
TEST_F(NavigationTest, AZoomsFollowUpComesAfterTheWorkersFrameAndOnce) {
  DocumentForm& w = Window();
  // Lets the first frame finish, so that the zoom below has a completed frame to show scaled.
  w.GIS->grab();
  w.GIS->WaitForBackgroundFrame();
  w.GIS_OnMouseMove(0, 100, 300);
  w.MouseWheel(0, 120, 100, 300);
  w.GIS->grab();
  ASSERT_TRUE(w.GIS->LastPaintStoodIn());
  EXPECT_TRUE(w.RepaintTimer->isActive());
  // Stopped by hand, so that an active timer further down can only come from the paint of the
  // worker's frame.
  w.RepaintTimer->stop();
  w.GIS->WaitForBackgroundFrame();
  w.GIS->grab();
  EXPECT_FALSE(w.GIS->LastPaintStoodIn());
  EXPECT_FALSE(w.GIS->Settling());
  EXPECT_TRUE(w.RepaintTimer->isActive()) << "restarted by the worker's frame, the burst's last paint";
  w.RepaintTimer_Timer();
  EXPECT_FALSE(w.RepaintTimer->isActive());
  // The follow-up's own redraw and its worker's frame start no second follow-up.
  for (int i = 0; i < 2; ++i) {
    w.GIS->grab();
    w.GIS->WaitForBackgroundFrame();
    QApplication::processEvents();
  }
  EXPECT_FALSE(w.RepaintTimer->isActive());
  EXPECT_FALSE(w.GIS->Settling());
}

TEST_F(NavigationTest, ZoomLockCopiesTheViewToTheOtherWindows) {
  DocumentForm& follower = Window("DemoUSStates");
  DocumentForm& leader = Window();
  follower.STM.reset();  // its plots are not redrawn
  zoomLock = true;
  h.Tool("PanLeft")->trigger();
  // The copy to the other windows is made in the follow-up and not by the pan itself, so the
  // handler is run here.
  leader.RepaintTimer_Timer();
  ExpectExtent(follower.GIS->VisibleExtent(), leader.GIS->VisibleExtent());
  // Taking over the leader's view leaves no follow-up pending in the follower.
  EXPECT_FALSE(follower.mRepaintPending);
  // Under zoom lock the mode tools act in every window.
  h.Tool("MapDrag")->trigger();
  EXPECT_EQ(follower.GIS->Mode(), MapKit::XgisDrag);
  EXPECT_EQ(leader.GIS->Mode(), MapKit::XgisDrag);
  zoomLock = false;
  h.Tool("MapZoom")->trigger();
  // Without the lock only the active window changes mode; the follower keeps the drag mode it got
  // before.
  EXPECT_EQ(follower.GIS->Mode(), MapKit::XgisDrag);
  EXPECT_EQ(leader.GIS->Mode(), MapKit::XgisZoom);
}

TEST_F(NavigationTest, TheStyleSwitchRestylesEveryWindowAndKeepsItsView) {
  // The second style is a copy of the first under another name, so both windows can load it and
  // the name alone tells them apart.
  std::filesystem::copy_file(h.Folder() / "data" / "usa.ttkgp", h.Folder() / "data" / "Outline.ttkgp");
  DocumentForm& a = Window("DemoPlains");
  DocumentForm& b = Window("DemoUSStates");
  const MapKit::Extent viewA = a.GIS->VisibleExtent(), viewB = b.GIS->VisibleExtent();
  h.StyleSelector().addItem("Outline.ttkgp", QString::fromStdString((h.Folder() / "data" / "Outline.ttkgp").string()));
  h.StyleSelector().setCurrentIndex(1);
  // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the signal is
  // sent by hand.
  emit h.StyleSelector().activated(1);
  EXPECT_EQ(h.Settings().Get("Nimbrel 2.5", "UserSettings", "MapStyle"), "Outline.ttkgp");
  for (DocumentForm* w : {&a, &b}) {
    EXPECT_TRUE(w->GIS->Get("Image1"));
    EXPECT_TRUE(w->GIS->Get("_GPS"));
  }
  ExpectExtent(a.GIS->VisibleExtent(), viewA);
  ExpectExtent(b.GIS->VisibleExtent(), viewB);
  EXPECT_NE(h.ConsoleText().find("Rendering Map Style \"Outline.ttkgp\" for \"Plains\"..."), std::string::npos);
}

// A map opened in a small window shows its whole map once the window has grown, whatever
// the program did to the view meanwhile (the GPS following its fix, a zoom lock copying the
// active window's view); once the user moved or zoomed it, the view stays theirs.
TEST_F(NavigationTest, TheOpeningViewHoldsUntilTheUserMovesTheMap) {
  // With auto-centre on, UpdateGPS moves the view to the fix; without it the GPS case would change
  // nothing.
  h.Tool("GPSAutoCenter")->setChecked(true);
  DocumentForm& leader = Window("DemoUSStates");
  // A drag is handled by the canvas itself, so real mouse events go to the widget instead of calls
  // to the window's handlers.
  const auto drag = [](DocumentForm& w) {
    w.GIS->SetMode(MapKit::XgisDrag);
    const auto send = [&w](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
      QMouseEvent event(type, QPointF(at), w.GIS->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
      QApplication::sendEvent(w.GIS, &event);
    };
    send(QEvent::MouseButtonPress, {60, 40}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {57, 38}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {57, 38}, Qt::LeftButton, Qt::NoButton);
  };
  struct Case {
    const char* change;
    std::function<void(DocumentForm&)> make;
    // True where the opening view must survive the change, so that growing the window still fits
    // the whole map.
    bool held;
  } cases[] = {
      {"a GPS fix followed", [this](DocumentForm& w) {
         h.GPS().latitude(36.5);
         h.GPS().longitude(-93.2);
         w.UpdateGPS();
       }, true},
      {"the zoom lock's copy", [&](DocumentForm&) {
         leader.ActivateForm();
         zoomLock = true;
         leader.RepaintTimer_Timer();
         // Unlocked again at once, so the later cases do not touch the leader's view.
         zoomLock = false;
       }, true},
      {"the zoom-in tool", [this](DocumentForm&) { h.Tool("PanZoomIn")->trigger(); }, false},
      {"the pan tool", [this](DocumentForm&) { h.Tool("PanLeft")->trigger(); }, false},
      {"the wheel", [](DocumentForm& w) {
         const int x = w.GIS->width() / 2, y = w.GIS->height() / 2;
         w.GIS_OnMouseMove(0, x, y);
         w.MouseWheel(0, 120, x, y);
       }, false},
      {"a drag", drag, false},
  };
  for (const Case& c : cases) {
    DocumentForm& w = h.Open("DemoPlains", {160, 120});
    w.ActivateForm();
    const MapKit::Extent whole = w.GIS->Get("Image1")->Extent();
    const MapKit::Point openedCenter = w.GIS->Center();
    const double openedZoom = w.GIS->Zoom();
    c.make(w);
    const MapKit::Point center = w.GIS->Center();
    const double zoom = w.GIS->Zoom();
    // The step must really have moved the view, or a fitted map after the resize would prove
    // nothing.
    ASSERT_TRUE(center != openedCenter || zoom != openedZoom) << c.change << ": the view did not change";
    w.resize(900, 640);
    QApplication::processEvents();
    if (c.held) {
      // The smaller of the two scales is the largest zoom at which both the width and the height
      // of the map fit.
      const double fit = std::min(w.GIS->width() / whole.Width(), w.GIS->height() / whole.Height());
      EXPECT_NEAR(w.GIS->Zoom(), fit, fit * 1e-9) << c.change;
      EXPECT_NEAR(w.GIS->Center().X, whole.Center().X, 1e-9) << c.change;
      EXPECT_NEAR(w.GIS->Center().Y, whole.Center().Y, 1e-9) << c.change;
    } else {
      // Compared exactly: a view the user has chosen must come through the resize untouched, not
      // merely close.
      EXPECT_EQ(w.GIS->Zoom(), zoom) << c.change;
      EXPECT_EQ(w.GIS->Center(), center) << c.change;
    }
    w.close();
  }
}

TEST_F(NavigationTest, WheelUpZoomsInAboutThePointer) {
  DocumentForm& w = Window();
  w.GIS_OnMouseMove(0, 100, 300);
  const MapKit::Point under = w.GIS->ScreenToMap(QPoint(100, 300));
  struct Case {
    int delta;
    // The factor is 1.2 to the power delta / 120: half a notch gives the square root of 1.2, two
    // notches give 1.44, and a delta of 0 gives 1.
    double factor;
  } cases[] = {{120, 1.2}, {-120, 1 / 1.2}, {60, std::sqrt(1.2)}, {240, 1.44}, {0, 1}};
  for (const Case& c : cases) {
    // Zoom carries over from case to case, so each step is compared with the value just before it.
    // The point under the pointer was taken once and must hold through all of them.
    const double before = w.GIS->Zoom();
    // Erased so that a text left by the previous step cannot pass for this one's.
    panels.erase("Zoom");
    w.mRepaintPending = false;
    w.MouseWheel(0, c.delta, 100, 300);
    EXPECT_NEAR(w.GIS->Zoom(), before * c.factor, 1e-9) << c.delta;
    // Every step, one of no length too, shows the zoom and asks for the follow-up.
    EXPECT_EQ(panels["Zoom"], "Zoom: " + std::to_string(static_cast<long>(std::floor(w.GIS->Zoom())))) << c.delta;
    EXPECT_TRUE(w.mRepaintPending) << c.delta;
    const MapKit::Point still = w.GIS->ScreenToMap(QPoint(100, 300));
    EXPECT_NEAR(still.X, under.X, 1e-9);
    EXPECT_NEAR(still.Y, under.Y, 1e-9);
  }
}

// However far the user zooms, out or in, by tool, wheel or click, each step goes on until the
// view would be one the window cannot show or the settings cannot keep; there it stops, with
// no console error, and the map opened again shows that very view.
TEST_F(NavigationTest, ZoomStopsOnlyWhereTheViewCouldNotComeBack) {
  const auto tool = [this](const char* key) { return [this, key](DocumentForm&) { h.Tool(key)->trigger(); }; };
  const auto wheel = [](int delta) { return [delta](DocumentForm& w) { w.MouseWheel(0, delta, 0, 0); }; };
  const auto click = [](int button) {
    return [button](DocumentForm& w) {
      w.GIS_OnMouseDown(button, 0, 150, 100);
      w.GIS_OnMouseUp(button, 0, 150, 100);
    };
  };
  struct Case {
    const char* name;
    std::function<void(DocumentForm&)> step;
    // Enough steps to go past the limit. Outward, 600 steps of 4 make about 1e361 and 1900 steps
    // of 1.5 about 1e334, both beyond a double's 1.8e308. Inward, 40 steps of 4 make about 1e24,
    // and a 10-degree view divided by that is finer than doubles can tell apart near 100.
    int steps;
  } cases[] = {
      {"way out", tool("PanZoomWayOut"), 600},   {"out", tool("PanZoomOut"), 1900},
      {"way in", tool("PanZoomWayIn"), 40},      {"wheel out, pointer in a corner", wheel(-2400), 250},
      {"wheel in, pointer in a corner", wheel(2400), 20}, {"zoom mode, right clicks", click(MapKit::XmbRight), 1900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentForm& w = Window();
    w.GIS->SetMode(MapKit::XgisZoom);
    w.GIS_OnMouseMove(0, 0, 0);
    for (int i = 0; i < c.steps; ++i) c.step(w);
    const MapKit::Extent last = w.GIS->VisibleExtent();
    ASSERT_TRUE(std::isfinite(last.Width()) && std::isfinite(last.Height()) && last.Width() > 0 && last.Height() > 0)
        << DocumentForm::ExtentToText(last);
    // One more step must leave the view exactly as it was, which shows that zooming had stopped
    // and was not just slowing down.
    c.step(w);
    EXPECT_EQ(w.GIS->VisibleExtent(), last) << DocumentForm::ExtentToText(w.GIS->VisibleExtent());
    w.close();

    // Closing keeps the view and opening the same map restores it, so the limit also has to be a
    // view that survives being stored.
    DocumentForm& again = h.Open("DemoPlains", {400, 425});
    const MapKit::Extent view = again.GIS->VisibleExtent();
    // The tolerance follows the size of the view, since the cases end in views from minute to
    // enormous.
    const double near = 1e-9 * std::max(last.Width(), last.Height());
    EXPECT_NEAR(view.XMin, last.XMin, near) << DocumentForm::ExtentToText(view);
    EXPECT_NEAR(view.XMax, last.XMax, near) << DocumentForm::ExtentToText(view);
    EXPECT_NEAR(view.YMin, last.YMin, near) << DocumentForm::ExtentToText(view);
    EXPECT_NEAR(view.YMax, last.YMax, near) << DocumentForm::ExtentToText(view);
    again.close();
    EXPECT_EQ(h.ConsoleText().find("***"), std::string::npos) << h.ConsoleText();
  }
}

TEST_F(NavigationTest, TheScaleIsMeasuredOnTheGreatCircle) {
  DocumentForm& w = Window();
  // 66 pixels at 40 N spanning half a degree of longitude.
  w.GIS->SetZoom(132);
  // Lowering the centre by half the window's height in degrees puts the top edge at 40 north, the
  // latitude used for the expected miles.
  w.GIS->SetCenter({-95, 40 - (w.GIS->height() / 2.0) / 132});
  w.RefreshScale();
  const double miles = Util::GetRange(40, w.GIS->ScreenToMap(QPoint(0, 0)).X, 40, w.GIS->ScreenToMap(QPoint(66, 0)).X);
  EXPECT_NEAR(miles, 26.5, 0.1);  // 0.5 x 69.17 x cos 40
  EXPECT_EQ(w.Scale10->text(), "26");
  // The second and third marks are multiples of the first one's whole number: 2 * 26 = 52 and 3 *
  // 26 = 78, where 26.5 would have given 53 and 79.
  EXPECT_EQ(w.Scale20->text(), "52");
  EXPECT_EQ(w.Scale30->text(), "78");
  // Far out the planar figure would overflow 16 bits; the miles stay sane.
  w.GIS->SetZoom(0.001);
  w.RefreshScale();
  EXPECT_GT(w.Scale10->text().toInt(), 0);
  EXPECT_EQ(w.Scale30->text().toInt(), 3 * w.Scale10->text().toInt());
}

TEST_F(NavigationTest, AViewThatLeftTheMapComesBack) {
  DocumentForm& w = Window();
  w.GIS->SetCenter({10, 10});  // far off every layer
  // The check for a lost view runs after a paint, so moving the centre alone changes nothing yet.
  w.GIS_OnAfterPaint();
  EXPECT_NEAR(w.GIS->Center().X, -97.5, 1e-9);
  EXPECT_NEAR(w.GIS->Center().Y, 41, 1e-9);
  EXPECT_NE(h.ConsoleText().find("Repositioned outside of image boundaries. Repositioning..."), std::string::npos);
  // Off the image but on the style's states: left alone.
  w.GIS->SetCenter({-80, 35});
  w.GIS_OnAfterPaint();
  EXPECT_NEAR(w.GIS->Center().X, -80, 1e-9);
}

TEST_F(NavigationTest, AFailingFollowUpIsReportedOnce) {
  DocumentForm& w = Window();
  struct Broken : LayerList {
    void DownloadingMap(const std::string&) override {}
    void TickItem(const std::string&) override {}
    // Throws as soon as the follow-up asks for a layer's state, which makes it fail partway.
    bool Checked(const std::string& key) const override { throw std::runtime_error("no row " + key); }
    void SetChecked(const std::string&, bool) override {}
    void UncheckAll() override {}
  } broken;
  // The window only borrows the list, and it outlives this local object, so the pointer is set
  // back to null before the test ends.
  w.MapLayers = &broken;
  const auto reports = [this] {
    std::size_t n = 0;
    const std::string console = h.ConsoleText();
    for (auto at = console.find("DocumentForm:RepaintTimer_Timer"); at != std::string::npos;
         at = console.find("DocumentForm:RepaintTimer_Timer", at + 1))
      ++n;
    return n;
  };
  w.mRepaintPending = true;
  w.RepaintTimer_Timer();
  const std::size_t once = reports();
  // One failure may name the handler more than once, so its count is noted here and later compared
  // instead of being expected to be 1.
  EXPECT_GT(once, 0u);
  for (int i = 0; i < 3; ++i) w.RepaintTimer_Timer();
  // The failed follow-up stays pending and can be tried again; further failures add nothing to the
  // console.
  EXPECT_TRUE(w.mRepaintPending);
  EXPECT_EQ(reports(), once);
  w.MapLayers = nullptr;
  // Without the failing list the same follow-up goes through and clears the flag.
  w.RepaintTimer_Timer();
  EXPECT_FALSE(w.mRepaintPending);
}

TEST_F(NavigationTest, TheScreenOriginIsWhereTheToolkitPutsTheWindow) {
  DocumentForm& w = Window();
  const QPoint global = w.mapToGlobal(QPoint(0, 0));
  const MapKit::Point origin = w.GetWindowScreenOrigin();
  // The origin is the toolkit's global pixel position times 15 on both axes: a window at (10, 20)
  // gives (150, 300).
  EXPECT_EQ(origin.X, global.x() * 15);
  EXPECT_EQ(origin.Y, global.y() * 15);
}

}  // namespace
}  // namespace NBRClient::Testing
