// The own GPS position on the map: the arrow and ring of the layer "_GPS" follow the
// receiver's fix once a second, the view follows the position when auto-centring is on, and
// a trail of the positions passed grows while the receiver runs. The simulator that writes
// made-up fixes belongs to the main window; each window only shows what the receiver state
// holds.
#include <QAction>
#include <QTimer>

#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "DocumentForm.h"
#include "Error.h"
#include "GPSPosition.h"
#include "Math.h"
#include "VectorLayer.h"
#include "Viewer.h"
#include "WindowUtil.h"

namespace NBRClient {

// Connects the map tools, the two timers, the zoom change and the receiver's events to their
// handlers. Both timers end in UpdateGPS, which reads the fix, moves the arrow and ring shapes,
// recentres the view when the fix leaves a small box, and lengthens the trail. The handlers share
// state: GPS_OnActivate stores the trail's uid that UpdateGPS looks up, and RecalcGPSCenterBox
// keeps the box it tests against. LoadAllLayers has to run first, because it creates "_GPS" and
// the arrow and ring uids.
void DocumentForm::ConnectMapTools() {
  const auto on = [this](QAction* tool, void (DocumentForm::*handler)(), const char* source) {
    ConnectTool(tool, handler, source);
  };
  on(cmdGISCreateSAP, &DocumentForm::cmdGISCreateSAP_Click, "DocumentForm:GISCreateSAP");
  on(cmdMapMeasure, &DocumentForm::cmdMapMeasure_Click, "DocumentForm:cmdMapMeasure_Click");
  on(cmdGISMeasureDistance, &DocumentForm::cmdGISMeasureDistance_Click, "DocumentForm:cmdGISMeasureDistance_Click");
  on(cmdMapETA, &DocumentForm::cmdMapETA_Click, "DocumentForm:cmdMapETA_Click");
  on(cmdGPSTest, &DocumentForm::cmdGPSTest_Click, "DocumentForm:cmdGPSTest_Click");
  connect(GPSTimer, &QTimer::timeout, this, [this] { GPSTimer_Timer(); });
  connect(GPSTestTimer, &QTimer::timeout, this, [this] { GPSTestTimer_Timer(); });
  connect(GIS, &MapKit::Viewer::OnZoomChange, this, [this] { GIS_OnZoomChange(); });
  if (host_.GPS) {
    GPSPosition& gps = *host_.GPS;
    connections_.emplace_back(gps.OnActivate, gps.OnActivate.Connect([this] { GPS_OnActivate(); }));
    connections_.emplace_back(gps.OnDeactivate, gps.OnDeactivate.Connect([this] { GPS_OnDeactivate(); }));
  }
}

void DocumentForm::GPS_OnActivate() {
  try {
    if (const auto layer = GIS->GetVector("_GPS")) {
      // A second activation replaces the trail: one line at a time.
      if (mGPSTrailUid && layer->GetShape(mGPSTrailUid)) layer->Delete(mGPSTrailUid);
      auto trail = layer->CreateShape(MapKit::XgisShapeTypeArc);
      MapKit::LineParams& line = trail->Params().Line;
      line.Width = -2;
      line.Color = 65280;
      line.OutlineColor = 0;
      line.OutlineWidth = -1;
      trail->Lock(1);
      // Opens the empty part that UpdateGPS appends its points to.
      trail->AddPart();
      trail->Unlock();
      mGPSTrailUid = trail->Uid();
      layer->SetActive(true);
      GIS->InvalidateExtent(GIS->VisibleExtent());
    }
  } catch (...) {
    ReportCaught("DocumentForm:GPS_OnActivate");
  }
  // Outside the try, so the position is followed even when the trail could not be made.
  GPSTimer->start();
}

void DocumentForm::GPS_OnDeactivate() {
  try {
    // Stopped before the layer is looked up, so a missing layer cannot leave the timer running.
    // The trail stays in the hidden layer until the next activation replaces it.
    GPSTimer->stop();
    const auto layer = GIS->Get("_GPS");
    if (!layer) return;
    layer->SetActive(false);
    GIS->InvalidateExtent(GIS->VisibleExtent());
  } catch (...) {
    ReportCaught("DocumentForm:GPS_OnDeactivate");
  }
}

void DocumentForm::GPSTimer_Timer() { UpdateGPS(); }

void DocumentForm::GPSTestTimer_Timer() { UpdateGPS(); }

void DocumentForm::cmdGPSTest_Click() {
  // Every window follows the simulator; the main window runs the one simulator itself.
  if (cmdGPSTest && cmdGPSTest->isChecked()) {
    GPSTestTimer->start();
  } else {
    GPSTestTimer->stop();
    // A window opened while the simulator ran follows it with its GPS timer.
    if (!(GPS && GPS->Active())) GPSTimer->stop();
  }
}

void DocumentForm::UpdateGPS() {
  // Names the stage reached, for the report in the catch below.
  const char* step = "";
  try {
    if (!GPS) return;
    const double latitude = GPS->latitude();
    const double longitude = GPS->longitude();
    // Zero in either coordinate counts as no fix: latitude 0 with longitude -97.5 moves nothing.
    if (latitude == 0 || longitude == 0) return;
    // An unmoved position adds no trail point and causes no redraw; a change of direction alone is
    // not shown either.
    if (latitude == mLastGPSLatitude && longitude == mLastGPSLongitude) return;
    // Stored before the work below, so a fix that fails there is reported once and not tried again
    // at each tick.
    mLastGPSLatitude = latitude;
    mLastGPSLongitude = longitude;

    const auto layer = GIS->GetVector("_GPS");
    if (!layer) Platform::Raise(91, "UpdateGPS:", "Object variable or With block variable not set: no layer \"_GPS\"");
    const MapKit::Point point{longitude, latitude};

    step = "Updating Position";
    const double rotation = Math::DegToRad(GPS->Direction());
    for (const std::int32_t uid : {mGPSArrowUid, mGPSArrowShadowUid})
      if (const auto shape = layer->GetShape(uid)) {
        shape->SetPosition(point);
        shape->Params().Marker.SymbolRotate = rotation;
      }
    for (const std::int32_t uid : {mGPSRingUid, mGPSRingShadowUid})
      if (const auto shape = layer->GetShape(uid)) shape->SetPosition(point);

    step = "Centering Position";
    if (cmdGPSAutoCenter && cmdGPSAutoCenter->isChecked()) {
      const auto& box = mGPSCenterBox;
      // A missing corner counts as outside, so the view is centred and the box gets built. A fix
      // exactly on an edge is still inside.
      const bool outside = !box[0] || !box[1] || longitude < box[0]->Longitude || longitude > box[1]->Longitude ||
                           latitude < box[0]->Latitude || latitude > box[1]->Latitude;
      if (outside) {
        GIS->SetCenter(point);
        RecalcGPSCenterBox();
      }
    }

    step = "Adding Trail";
    const auto config = host_.Config ? host_.Config : ClientContext::Instance().configurationManager;
    if (config && config->GPSConfig->ShowTrail && mGPSTrailUid)
      if (const auto trail = layer->GetShape(mGPSTrailUid)) {
        if (trail->PointCount() >= kMaxTrailPoints) {
          // Keep the newest points: drop the oldest tenth at once, not one point a tick.
          const auto& parts = trail->Parts();
          // Copied out before Reset empties the shape. With a limit of 1000, points 0 to 99 would
          // go and 900 stay, so the trail is rebuilt only once in a hundred new points.
          std::vector<MapKit::Point> kept;
          if (!parts.empty()) kept.assign(parts.back().begin() + kMaxTrailPoints / 10, parts.back().end());
          trail->Lock(1);
          trail->Reset();
          trail->AddPart();
          for (const MapKit::Point& p : kept) trail->AddPoint(p);
          trail->Unlock();
        }
        trail->Lock(1);
        trail->AddPoint(point);
        trail->Unlock();
      }
    GIS->InvalidateExtent(GIS->VisibleExtent());
  } catch (...) {
    ReportCaught(std::string("UpdateGPS:") + step);
  }
}

void DocumentForm::RecalcGPSCenterBox() {
  for (auto& corner : mGPSCenterBox)
    if (!corner) corner = std::make_shared<NBRSTManager::Coordinate>();
  // Runs each piece on its own, so one that throws does not keep the later edges from being set.
  const auto step = [](const std::function<void()>& body) {
    try {
      body();
    } catch (...) {
    }
  };
  MapKit::Point center;
  MapKit::Extent view;
  step([&] {
    center = GIS->Center();
    view = GIS->VisibleExtent();
  });
  step([&] { mGPSCenterBox[0]->Latitude = center.Y - 0.1 * (view.YMax - view.YMin); });
  step([&] { mGPSCenterBox[0]->Longitude = center.X - 0.1 * (view.XMax - view.XMin); });
  step([&] { mGPSCenterBox[1]->Latitude = center.Y + 0.1 * (view.YMax - view.YMin); });
  step([&] { mGPSCenterBox[1]->Longitude = center.X + 0.1 * (view.XMax - view.XMin); });
}

// The box is a share of the visible extent, so a new zoom makes the old one too large or too
// small. Without a fix it is left alone.
void DocumentForm::GIS_OnZoomChange() {
  try {
    if (GPS && GPS->latitude() != 0 && GPS->longitude() != 0) RecalcGPSCenterBox();
  } catch (...) {
  }
}

}  // namespace NBRClient
