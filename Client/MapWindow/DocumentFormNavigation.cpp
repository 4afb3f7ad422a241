// Moving about the map: the mode tools, the default view, pan and zoom steps, the style
// switch, the mouse over the viewer with the status panels, the context menu, the check that
// keeps the view on the map, the repaint follow-up with the zoom-lock copy and the scale bar,
// and the wheel.
#include <QAction>
#include <QPainter>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include <cmath>
#include <functional>
#include <limits>

#include "AppName.h"
#include "ClientContext.h"
#include "Convert.h"
#include "DocumentForm.h"
#include "Error.h"
#include "LaunchTrace.h"
#include "MapKit/Error.h"
#include "Overlays/StormLayers.h"
#include "SettingsStore.h"
#include "StormTrackingManager.h"
#include "Twips.h"
#include "Util.h"
#include "VectorLayer.h"
#include "Viewer.h"
#include "WindowUtil.h"

namespace NBRClient {

namespace {

// A zoom-mode press counts as a rectangle once the mouse went this far right or down.
constexpr int kZoomDragPixels = 5;
// The scale bar's steps, in pixels of the viewer.
constexpr int kScaleStepPixels = 66;

}  // namespace

void DocumentForm::ConnectTool(QAction* tool, void (DocumentForm::*handler)(), const char* source) {
  if (!tool) return;
  connect(tool, &QAction::triggered, this, [this, handler, source] {
    try {
      (this->*handler)();
    } catch (...) {
      ReportCaught(source);
    }
  });
}

void DocumentForm::ConnectEvents() {
  const auto on = [this](QAction* tool, void (DocumentForm::*handler)(), const char* source) {
    ConnectTool(tool, handler, source);
  };
  on(cmdMapSelect, &DocumentForm::cmdMapSelect_Click, "DocumentForm:cmdMapSelect_Click");
  on(cmdMapDrag, &DocumentForm::cmdMapDrag_Click, "DocumentForm:cmdMapDrag_Click");
  on(cmdMapZoom, &DocumentForm::cmdMapZoom_Click, "DocumentForm:cmdMapZoom_Click");
  on(cmdMapZoomDefault, &DocumentForm::cmdMapZoomDefault_Click, "DocumentForm:cmdMapZoomDefault_Click");
  on(cmdPanUp, &DocumentForm::cmdPanUp_Click, "DocumentForm:cmdPanUp_Click");
  on(cmdPanDown, &DocumentForm::cmdPanDown_Click, "DocumentForm:cmdPanDown_Click");
  on(cmdPanLeft, &DocumentForm::cmdPanLeft_Click, "DocumentForm:cmdPanLeft_Click");
  on(cmdPanRight, &DocumentForm::cmdPanRight_Click, "DocumentForm:cmdPanRight_Click");
  on(cmdPanZoomIn, &DocumentForm::cmdPanZoomIn_Click, "DocumentForm:cmdPanZoomIn_Click");
  on(cmdPanZoomOut, &DocumentForm::cmdPanZoomOut_Click, "DocumentForm:cmdPanZoomOut_Click");
  on(cmdPanZoomWayIn, &DocumentForm::cmdPanZoomWayIn_Click, "DocumentForm:cmdPanZoomWayIn_Click");
  on(cmdPanZoomWayOut, &DocumentForm::cmdPanZoomWayOut_Click, "DocumentForm:cmdPanZoomWayOut_Click");
  if (cmdPanStyleSelect)
    connect(cmdPanStyleSelect, qOverload<int>(&QComboBox::activated), this, [this](int) { cmdPanStyleSelect_Click(); });

  connect(GIS, &MapKit::Viewer::OnMouseDown, this,
          [this](int button, int shift, int x, int y) { GIS_OnMouseDown(button, shift, x, y); });
  connect(GIS, &MapKit::Viewer::OnMouseMove, this, [this](int shift, int x, int y) { GIS_OnMouseMove(shift, x, y); });
  connect(GIS, &MapKit::Viewer::OnMouseUp, this,
          [this](int button, int shift, int x, int y) { GIS_OnMouseUp(button, shift, x, y); });
  connect(GIS, &MapKit::Viewer::OnAfterPaint, this, [this] { GIS_OnAfterPaint(); });
  if (LaunchTrace::Enabled())
    connect(GIS, &MapKit::Viewer::OnBeforePaint, this, [](QPainter*) { LaunchTrace::Mark("map paint begins"); });
  connect(GIS, &MapKit::Viewer::OnMouseWheel, this, [this](int delta, int x, int y) {
    try {
      MouseWheel(0, delta, x, y);
    } catch (...) {
      ReportCaught("DocumentForm:MouseWheel");
    }
  });
  connect(RepaintTimer, &QTimer::timeout, this, [this] { RepaintTimer_Timer(); });
}

void DocumentForm::StatusPanel(const std::string& key, const std::string& text) const {
  if (host_.SetStatusPanel) host_.SetStatusPanel(key, text);
}

std::string DocumentForm::ZoomText(const char* prefix) const {
  return prefix + Platform::FromInteger(static_cast<std::int64_t>(std::floor(GIS->Zoom())));
}

// ---- Modes ----

namespace {
void SetTools(QAction* drag, bool d, QAction* select, bool s, QAction* zoom, bool z) {
  if (drag) drag->setChecked(d);
  if (select) select->setChecked(s);
  if (zoom) zoom->setChecked(z);
}
}  // namespace

void DocumentForm::cmdMapSelect_Click() {
  if (!(host_.ZoomLock && host_.ZoomLock()) && !bActive()) return;
  SetTools(cmdMapDrag, false, cmdMapSelect, true, cmdMapZoom, false);
  GIS->SetMode(MapKit::XgisSelect);
}

void DocumentForm::cmdMapDrag_Click() {
  if (!(host_.ZoomLock && host_.ZoomLock()) && !bActive()) return;
  SetTools(cmdMapDrag, true, cmdMapSelect, false, cmdMapZoom, false);
  GIS->SetMode(MapKit::XgisDrag);
}

void DocumentForm::cmdMapZoom_Click() {
  if (!(host_.ZoomLock && host_.ZoomLock()) && !bActive()) return;
  SetTools(cmdMapDrag, false, cmdMapSelect, false, cmdMapZoom, true);
  GIS->SetMode(MapKit::XgisZoom);
}

// ---- Default view, pan and zoom steps (active window only) ----

void DocumentForm::cmdMapZoomDefault_Click() {
  if (!bActive()) return;
  UserNavigated();
  WriteLine("Repositioning map...");
  if (const auto image = GIS->Get("Image1")) {
    ShowExtent(image->Extent());
    GIS->InvalidateExtent(GIS->VisibleExtent());
  }
  mRepaintPending = true;
  WriteLine("Reposition complete.");
  WriteLine("");
}

std::string DocumentForm::GetScrollOffset() const {
  const MapKit::Extent e = GIS->VisibleExtent();
  return Platform::FromDouble(0.2 * (e.XMax - e.XMin)) + "," + Platform::FromDouble(0.2 * (e.YMax - e.YMin));
}

// A step is kept only when it leaves a view the window can show as the settings keep it, so
// that the next start restores it: zoom out stops before the width runs past what a number
// holds, zoom in where the corners run out of digits. Wider than the world is the user's choice.
void DocumentForm::MoveView(const std::function<void()>& step) {
  const MapKit::Point centre = GIS->Center();
  const double zoom = GIS->Zoom();
  try {
    step();
    if (ShowableView(GIS->VisibleExtent())) return;
  } catch (const MapKit::Error&) {
    // A corner past what a number holds: the canvas refuses it, the step is not taken.
  }
  GIS->SetZoom(zoom);
  GIS->SetCenter(centre);
}

void DocumentForm::Pan(int xSign, int ySign) {
  if (!bActive()) return;
  UserNavigated();
  WriteLine("Repositioning map...");
  const std::string step = GetScrollOffset();
  const auto comma = step.find(',');
  const double dx = Platform::ToDouble(step.substr(0, comma));
  const double dy = Platform::ToDouble(step.substr(comma + 1));
  const MapKit::Extent e = GIS->VisibleExtent();
  MoveView([&] {
    GIS->SetVisibleExtent(mGISUtils.GisExtent(e.XMin + xSign * dx, e.YMin + ySign * dy, e.XMax + xSign * dx,
                                              e.YMax + ySign * dy));
  });
  GIS->Reposition();
  mRepaintPending = true;
  WriteLine("Reposition complete.");
  WriteLine("");
}

void DocumentForm::cmdPanUp_Click() { Pan(0, 1); }
void DocumentForm::cmdPanDown_Click() { Pan(0, -1); }
void DocumentForm::cmdPanLeft_Click() { Pan(-1, 0); }
void DocumentForm::cmdPanRight_Click() { Pan(1, 0); }

void DocumentForm::ZoomBy(double factor, const char* panelPrefix) {
  if (!bActive()) return;
  UserNavigated();
  WriteLine("Repositioning map...");
  MoveView([&] { GIS->SetZoom(GIS->Zoom() * factor); });
  StatusPanel("Zoom", ZoomText(panelPrefix));
  mRepaintPending = true;
  WriteLine("Reposition complete.");
  WriteLine("");
}

void DocumentForm::cmdPanZoomIn_Click() { ZoomBy(1.5, "Zoom: "); }
void DocumentForm::cmdPanZoomOut_Click() { ZoomBy(1 / 1.5, "Zoom: "); }
void DocumentForm::cmdPanZoomWayIn_Click() { ZoomBy(4, "Zoom:"); }
void DocumentForm::cmdPanZoomWayOut_Click() { ZoomBy(0.25, "Zoom: "); }

// ---- Map style (every window) ----

void DocumentForm::cmdPanStyleSelect_Click() {
  if (!cmdPanStyleSelect) return;
  const auto step = [](const std::function<void()>& body) {
    try {
      body();
    } catch (...) {
    }
  };
  const std::string text = cmdPanStyleSelect->currentText().toStdString();
  MapKit::Extent view;
  // The map is loaded again over the new style at the view it had: a view still held stays
  // held, one the user chose stays theirs.
  const auto held = mStartView;
  step([&] { Platform::DefaultSettingsStore().Set(kApp, "UserSettings", "MapStyle", text); });
  step([&] { view = GIS->VisibleExtent(); });
  step([&] { WriteLine("Rendering Map Style \"" + text + "\" for \"" + (mMap ? mMap->Title : std::string()) + "\"..."); });
  step([&] { GIS->Open(cmdPanStyleSelect->currentData().toString().toStdString()); });
  step([&] {
    if (mMap) LoadMap(mMap);
  });
  step([&] { GIS->SetVisibleExtent(view); });
  mStartView = held;
}

// ---- Mouse ----

void DocumentForm::GIS_OnMouseDown(int Button, int, std::int32_t X, std::int32_t Y) {
  try {
    mMouseDown = true;
    mMouseDownX = X;
    mMouseDownY = Y;
    switch (GIS->Mode()) {
      case MapKit::XgisDrag:
      case MapKit::XgisZoom:
        UserNavigated();  // the canvas moves the map with the mouse from here
        WriteLine("Repositioning map...");
        break;
      case MapKit::XgisSelect: {
        const MapKit::Point point = GIS->ScreenToMap(QPoint(X, Y));
        if (Button != MapKit::XmbLeft) break;
        if (mMeasuring)
          MeasureDistance(point);
        else
          SelectStormElementAt(point);
        break;
      }
      default: break;
    }
  } catch (...) {
    ReportCaught("DocumentForm:GIS_OnMouseDown:");
  }
}

void DocumentForm::GIS_OnMouseMove(int, std::int32_t X, std::int32_t Y) {
  const auto step = [](const std::function<void()>& body) {
    try {
      body();
    } catch (...) {
    }
  };
  step([&] {
    if (GIS->Mode() == MapKit::XgisZoom && mMouseDown &&
        (X - mMouseDownX > kZoomDragPixels || Y - mMouseDownY > kZoomDragPixels))
      mZoomDrag = true;
  });
  MapKit::Point point;
  step([&] { point = GIS->ScreenToMap(QPoint(X, Y)); });
  step([&] { StatusPanel("Mouse", std::to_string(X) + ", " + std::to_string(Y)); });
  mLastMouseX = X;
  mLastMouseY = Y;
  step([&] {
    StatusPanel("Latitude", Util::FormatLatitude(point.Y));
    StatusPanel("Longitude", Util::FormatLongitude(point.X));
  });
  step([&] { StatusPanel("Zoom", ZoomText()); });
  step([&] {
    if (GIS->Mode() == MapKit::XgisSelect) HoverStormElement(point);
  });
}

void DocumentForm::GIS_OnMouseUp(int Button, int, std::int32_t X, std::int32_t Y) {
  try {
    const int mode = GIS->Mode();
    if (mode == MapKit::XgisZoom) {
      if (!mZoomDrag) {
        const MapKit::Point point = GIS->ScreenToMap(QPoint(X, Y));
        const bool ctrl = Util::IsControlKeyDown();
        MoveView([&] {
          if (Button == MapKit::XmbLeft) {
            GIS->SetCenter(point);
            GIS->SetZoom(GIS->Zoom() * (ctrl ? 4 : 1.5));
          } else if (Button == MapKit::XmbRight) {
            GIS->SetCenter(point);
            GIS->SetZoom(GIS->Zoom() / (ctrl ? 4 : 1.5));
          } else if (Button == MapKit::XmbMiddle) {
            GIS->SetCenter(point);
          }
        });
      }
      mRepaintPending = true;
      StatusPanel("Zoom", ZoomText());
      WriteLine("Reposition complete.");
      WriteLine("");
    } else if (mode == MapKit::XgisDrag) {
      mRepaintPending = true;
      if (Button == MapKit::XmbRight)
        GIS->SetCenter(GIS->ScreenToMap(QPoint(X, Y)));
      else
        GIS_OnAfterPaint();
      WriteLine("Reposition complete.");
      WriteLine("");
    } else if (mode == MapKit::XgisSelect && Button == MapKit::XmbRight) {
      mMenuPointX = X;
      mMenuPointY = Y;
      if (mnuGISOptions) mnuGISOptions->popup(QCursor::pos());
    }
    mZoomDrag = false;
    mMouseDown = false;
  } catch (...) {
    ReportCaught("DocumentForm:GIS_OnMouseUp");
  }
}

void DocumentForm::MouseWheel(std::int32_t, std::int32_t delta, std::int32_t, std::int32_t) {
  // A wheel step of no length leaves the view but still shows the zoom and asks for the follow-up.
  if (delta != 0) {
    UserNavigated();
    // The map point under the mouse stays under it.
    const QPoint mouse(mLastMouseX, mLastMouseY);
    const MapKit::Point anchor = GIS->ScreenToMap(mouse);
    MoveView([&] {
      GIS->SetZoom(GIS->Zoom() * std::pow(1.2, delta / 120.0));
      const MapKit::Point moved = GIS->ScreenToMap(mouse);
      const MapKit::Point center = GIS->Center();
      GIS->SetCenter({center.X + anchor.X - moved.X, center.Y + anchor.Y - moved.Y});
    });
  }
  StatusPanel("Zoom", ZoomText());
  mRepaintPending = true;
}

// ---- Follow-up after painting ----

// The layers that hold something, each time that set changes: the launch benchmark reads
// from it when the map and each overlay were first drawn.
void DocumentForm::TracePaintedLayers() {
  std::string names;
  for (const auto& layer : GIS->Layers().All()) {
    const auto* vector = dynamic_cast<const MapKit::VectorLayer*>(layer.get());
    if (vector && vector->ShapeCount() == 0) continue;
    names += (names.empty() ? "" : ",") + layer->Name();
  }
  if (names == mTracedLayers) return;
  mTracedLayers = names;
  LaunchTrace::Mark("map painted " + mMapID + " " + names);
}

void DocumentForm::GIS_OnAfterPaint() {
  try {
    // A frame standing in for the present one does not show the layers yet.
    if (LaunchTrace::Enabled() && !GIS->LastPaintStoodIn()) TracePaintedLayers();
    if (mRepaintPending) {
      RepaintTimer->stop();
      RepaintTimer->start();
    }
    const auto image = GIS->Get("Image1");
    if (!image) return;
    if (mGISUtils.GisIsPointInsideExtent(GIS->Center(), GIS->Extent())) return;
    WriteLine("Repositioned outside of image boundaries. Repositioning...");
    const MapKit::Extent e = image->Extent();
    GIS->SetVisibleExtent(e);
    GIS->SetCenter(mGISUtils.GisCenterPoint(e));
    GIS->Invalidate();
  } catch (...) {
    ReportCaught("DocumentForm:GIS_OnAfterPaint");
  }
}

void DocumentForm::RepaintTimer_Timer() {
  LaunchTrace::Mark("follow-up tick");
  try {
    const auto ticked = [this](const char* key) {
      if (!MapLayers) return false;
      return MapLayers->Checked(key);
    };
    if (ticked("_METAR")) {
      if (STM) STM_OnMETARUpdate(STM->METARCollection());
      if (const auto layer = GIS->Get("_METAR")) layer->SetActive(true);
    }
    if (ticked("_SA") && STM) STM_OnStormAttributesUpdate(STM->StormAttributeCollection());
    if (host_.ZoomLock && host_.ZoomLock()) SyncZoomLockedExtent(GIS->VisibleExtent());
    if (Platform::ToBoolean(Platform::DefaultSettingsStore().Get(kApp, "UserSettings", "ViewMapLegend", "1")))
      RefreshScale();
    mRepaintPending = false;
    RepaintTimer->stop();
    repaintFailureReported_ = false;
    LaunchTrace::Mark("follow-up done");
  } catch (...) {
    // Tried again on the next tick; one report until a run succeeds.
    if (!repaintFailureReported_) ReportCaught("DocumentForm:RepaintTimer_Timer");
    repaintFailureReported_ = true;
    if (!RepaintTimer->isActive()) RepaintTimer->start();
  }
}

void DocumentForm::SyncZoomLockedExtent(const MapKit::Extent& extent) {
  if (!host_.MapWindows) return;
  for (DocumentForm* window : host_.MapWindows()) {
    if (!window || window == this || window->bActive()) continue;
    try {
      window->GIS->SetVisibleExtent(extent);
    } catch (...) {
      ReportCaught("DocumentForm:SyncZoomLockedExtent");
    }
  }
}

void DocumentForm::RefreshScale() {
  try {
    const MapKit::Point a = GIS->ScreenToMap(QPoint(0, 0));
    const MapKit::Point b = GIS->ScreenToMap(QPoint(kScaleStepPixels, 0));
    // Miles on the ground along the top row of the view.
    const double miles = Util::GetRange(a.Y, a.X, b.Y, b.X);
    const double n = Platform::RoundHalfEven(miles);
    if (!(n * 3 <= std::numeric_limits<std::int32_t>::max()))
      Platform::Raise(6, "DocumentForm:RefreshScale", "Overflow");
    const auto whole = static_cast<std::int32_t>(n);
    Scale10->setText(QString::number(whole));
    Scale20->setText(QString::number(2 * whole));
    Scale30->setText(QString::number(3 * whole));
    for (QLabel* label : {Scale10, Scale20, Scale30}) label->adjustSize();
  } catch (...) {
    ReportCaught("DocumentForm:RefreshScale");
  }
}

MapKit::Point DocumentForm::GetWindowScreenOrigin() const {
  // The toolkit knows where the window is; the viewer's top is added by the callers.
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  return {static_cast<double>(origin.x()) * kTwipsPerPixel, static_cast<double>(origin.y()) * kTwipsPerPixel};
}

Overlays::CardPosition DocumentForm::CardPlaceAt(const MapKit::Point& at) const {
  const QPoint pixel = GIS->MapToScreen(at);
  return Overlays::PlaceCard(GetWindowScreenOrigin(), pixel.x(), pixel.y(), GIS->y() * kTwipsPerPixel);
}

}  // namespace NBRClient
