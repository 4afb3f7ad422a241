// The storm overlays' hooks in the map window: which handler answers which event of the
// storm manager, the family refresh, locating an element, and hover and click selection.
// The drawing itself lives with each product family in Overlays.
#include <cmath>

#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "DocumentForm.h"
#include "MD.h"
#include "MapKit/Shape.h"
#include "MapKit/VectorLayer.h"
#include "MapKit/Viewer.h"
#include "Outlook.h"
#include "Overlays/DiscussionOutlookAreas.h"
#include "Overlays/HoverButtons.h"
#include "Overlays/StormLayers.h"
#include "Overlays/WarningWatchAreas.h"
#include "Quietly.h"
#include "Util.h"
#include "StormTrackingManager.h"
#include "Warning.h"
#include "Watch.h"

namespace NBRClient {
namespace {

// Routes storm manager events to this window's drawing and selection handlers, and turns hovering
// and clicking on the map into lookups of storm elements. ConnectStormEvents needs STM to be set;
// after it, updates reach the Overlays drawing functions with the map title and styles, while
// selections locate the element or show its card and write to the console. A click hands a type
// and index key to the manager, whereas hovering fills the status panel and may offer a detail
// button. The last hovered point and name are kept between calls, so repeated mouse moves over one
// element do no further work.
constexpr double kTwips = 15;

}  // namespace

// Looks to the host's configuration first, then the shared one, and otherwise builds a default
// set, so that a window without configuration can still draw. The caller shares ownership of the
// result.
std::shared_ptr<NBRConfig::STConfig> DocumentForm::StormStyles() const {
  if (host_.Config) return host_.Config->STConfig;
  if (const auto& config = ClientContext::Instance().configurationManager) return config->STConfig;
  return std::make_shared<NBRConfig::STConfig>();
}

// Does nothing without a manager. Each call appends its subscriptions to connections_ without
// clearing earlier ones, so a second call on the same manager would have updates handled twice.
void DocumentForm::ConnectStormEvents() {
  if (!STM) return;
  auto& m = *STM;
  // Updates redraw in every window; selections check bActive in their handlers.
  const auto add = [this](auto& event, auto handler) {
    // The lambda captures this, so the connection must not outlive the window; connections_ keeps
    // it together with its event. The handler pointer is captured by value because add's parameter
    // is gone once add returns.
    connections_.emplace_back(event, event.Connect([this, handler](const auto& arg) { (this->*handler)(arg); }));
  };
  add(m.OnWarningUpdate, &DocumentForm::STM_OnWarningUpdate);
  add(m.OnWatchUpdate, &DocumentForm::STM_OnWatchUpdate);
  add(m.OnMDUpdate, &DocumentForm::STM_OnMDUpdate);
  add(m.OnOutlookUpdate, &DocumentForm::STM_OnOutlookUpdate);
  add(m.OnStormAttributesUpdate, &DocumentForm::STM_OnStormAttributesUpdate);
  add(m.OnMETARUpdate, &DocumentForm::STM_OnMETARUpdate);
  add(m.OnReportUpdate, &DocumentForm::STM_OnReportUpdate);
  add(m.OnPositionUpdate, &DocumentForm::STM_OnPositionUpdate);
  add(m.OnWarningSelected, &DocumentForm::STM_OnWarningSelected);
  add(m.OnWatchSelected, &DocumentForm::STM_OnWatchSelected);
  add(m.OnMDSelected, &DocumentForm::STM_OnMDSelected);
  add(m.OnOutlookSelected, &DocumentForm::STM_OnOutlookSelected);
  add(m.OnStormAttributesSelected, &DocumentForm::STM_OnStormAttributesSelected);
  add(m.OnReportSelected, &DocumentForm::STM_OnReportSelected);
  add(m.OnMETARSelected, &DocumentForm::STM_OnMETARSelected);
  add(m.OnPositionSelected, &DocumentForm::STM_OnPositionSelected);
  // Connected by hand because this event carries three values, while the lambda in add takes one.
  connections_.emplace_back(m.OnZoomAndCenter,
                            m.OnZoomAndCenter.Connect([this](double lat, double lon, std::int32_t zoom) {
                              STM_OnZoomAndCenter(lat, lon, zoom);
                            }));
}

// Replays the manager's current collections through the update handlers, for the families checked
// in MapLayers only. An unchecked family is skipped, not cleared. The drawing inside a handler has
// its own trap, but the Checked lookup and the collection getter run outside it.
void DocumentForm::RefreshStormTracking() {
  // No trap: a missing family key stops the refresh and reaches the caller.
  if (!MapLayers || !STM) return;
  if (MapLayers->Checked("_METAR")) STM_OnMETARUpdate(STM->METARCollection());
  if (MapLayers->Checked("_SA")) STM_OnStormAttributesUpdate(STM->StormAttributeCollection());
  if (MapLayers->Checked("_MD")) STM_OnMDUpdate(STM->MDCollection());
  if (MapLayers->Checked("_Outlook")) STM_OnOutlookUpdate(STM->OutlookCollection());
  if (MapLayers->Checked("_PosTrack")) STM_OnPositionUpdate(STM->PositionCollection());
  if (MapLayers->Checked("_Report")) STM_OnReportUpdate(STM->ReportCollection());
  if (MapLayers->Checked("_Warning")) STM_OnWarningUpdate(STM->WarningCollection());
  if (MapLayers->Checked("_Watch")) STM_OnWatchUpdate(STM->WatchCollection());
}

void DocumentForm::PrepareStormLayer(const std::string& LayerName) {
  Quietly([&] { Overlays::PrepareStormLayer(*GIS, LayerName); });
}

void DocumentForm::LocateShape(const MapKit::Point& Point) {
  try {
    // This extent is from before any move and serves only the test below; the repaint reads the
    // extent again because SetCenter may have changed it.
    const MapKit::Extent view = GIS->VisibleExtent();
    if (!bActive()) return;
    // The comparisons are strict, so a point exactly on the edge counts as out of view. Such a
    // point is neither centred nor repainted: locating never brings an off-screen element into
    // view.
    if (!(view.XMin < Point.X && Point.X < view.XMax && view.YMin < Point.Y && Point.Y < view.YMax)) return;
    // Centring happens only when the host supplies ZoomCenter and it answers true; otherwise the
    // view stays put and is just repainted.
    if (host_.ZoomCenter && host_.ZoomCenter()) GIS->SetCenter(Point);
    GIS->InvalidateExtent(GIS->VisibleExtent());
  } catch (...) {
    ReportCaught("DocumentForm:LocateShape");
  }
}

// ---- Area products ----

void DocumentForm::STM_OnWarningUpdate(const std::shared_ptr<NBRSTManager::WarningCollection>& WC) {
  try {
    // The pointer returned by StormStyles() is a temporary that lives to the end of this
    // statement, so the style reference holds for the whole drawing call. WC must not be null, as
    // it is dereferenced directly; the same goes for the three handlers below.
    Overlays::DrawWarnings(*GIS, mMap ? mMap->Title : std::string(), *StormStyles()->WarningConfig, *WC);
  } catch (...) {
    ReportCaught("DocumentForm:OnWarningUpdate");
  }
}

void DocumentForm::STM_OnWatchUpdate(const std::shared_ptr<NBRSTManager::WatchCollection>& WC) {
  try {
    Overlays::DrawWatches(*GIS, mMap ? mMap->Title : std::string(), *StormStyles()->WatchConfig, *WC);
  } catch (...) {
    ReportCaught("DocumentForm:OnWatchUpdate");
  }
}

void DocumentForm::STM_OnMDUpdate(const std::shared_ptr<NBRSTManager::MDCollection>& WC) {
  try {
    Overlays::DrawDiscussions(*GIS, mMap ? mMap->Title : std::string(), *StormStyles()->MDConfig, *WC);
  } catch (...) {
    ReportCaught("DocumentForm:OnMDUpdate");
  }
}

void DocumentForm::STM_OnOutlookUpdate(const std::shared_ptr<NBRSTManager::OutlookCollection>& WC) {
  try {
    Overlays::DrawOutlooks(*GIS, mMap ? mMap->Title : std::string(), *StormStyles()->OutlookConfig, *WC);
  } catch (...) {
    ReportCaught("DocumentForm:OnOutlookUpdate");
  }
}

void DocumentForm::STM_OnWarningSelected(const std::shared_ptr<NBRSTManager::Warning>& W) {
  if (!bActive() || !W) return;
  // Each step that fails is skipped; only a point known to lie outside the view stops.
  MapKit::Point at;
  Quietly([&] {
    // The card is anchored at the average of the warning's coordinates, not at its first vertex as
    // for the products below.
    const auto mean = Util::CalculateAverage(*W->CoordinateCollection);
    at = {mean.X, mean.Y};
  });
  // Starts false so that a failing extent test lets the card and console steps go on, the opposite
  // of the observation handler, where a failed test means no card.
  bool outside = false;
  Quietly([&] { outside = !mGISUtils.GisIsPointInsideExtent(at, GIS->VisibleExtent()); });
  if (outside) return;
  Quietly([&] {
    const auto place = CardPlaceAt(at);
    if (host_.ShowWarningCard) host_.ShowWarningCard(W, place.Left, place.TopBeforeHeight);
  });
  WriteLine("Selected \"" + W->WarningTypeString() + "\".");
  WriteLine("");
}

namespace {
// Returns the vertex at Item(1) as X = longitude, Y = latitude. If the collection or the vertex
// cannot be read, the exception is swallowed and the default-constructed point comes back, so
// callers cannot tell this from a real vertex.
template <typename Record>
MapKit::Point FirstVertex(const Record& r) {
  MapKit::Point p;
  try {
    const auto& c = r.CoordinateCollection->Item(1);
    p = {c->Longitude, c->Latitude};
  } catch (...) {
  }
  return p;
}
}  // namespace

void DocumentForm::STM_OnWatchSelected(const std::shared_ptr<NBRSTManager::Watch>& W) {
  if (!bActive() || !W) return;
  // A watch without vertices has no point to locate.
  if (W->CoordinateCollection && W->CoordinateCollection->Count() > 0) Quietly([&] { LocateShape(FirstVertex(*W)); });
  WriteLine("Selected \"" + W->WatchTypeString() + "\".");
  WriteLine("");
}

void DocumentForm::STM_OnMDSelected(const std::shared_ptr<NBRSTManager::MD>& W) {
  if (!bActive() || !W) return;
  Quietly([&] { LocateShape(FirstVertex(*W)); });
  WriteLine("Selected \"" + W->MDTypeString() + "\".");
  WriteLine("");
}

void DocumentForm::STM_OnOutlookSelected(const std::shared_ptr<NBRSTManager::Outlook>& W) {
  if (!bActive() || !W) return;
  Quietly([&] { LocateShape(FirstVertex(*W)); });
  WriteLine("Selected \"" + W->OutlookTypeString() + "\".");
  WriteLine("");
}

// ---- Hover and click ----

void DocumentForm::HoverStormElement(const MapKit::Point& point) {
  // A failing step is skipped; nothing reaches the console.
  if (point.Y == mHoverLatitude && point.X == mHoverLongitude) return;
  mHoverLatitude = point.Y;
  mHoverLongitude = point.X;
  std::shared_ptr<MapKit::Shape> shape;
  // The tolerance is divided by the zoom so that it shrinks in map units as the map is enlarged:
  // at zoom 50 it is 5 / 50 = 0.1, at zoom 100 it is 0.05.
  Quietly([&] { shape = GIS->Locate(point, 5 / GIS->Zoom()); });
  if (!shape) return;
  const std::string name = shape->GetField("Name");
  // Moving within one element changes the point but not the name, so the panel and button are left
  // alone. This method does not reset the name over empty map, so coming back to the same element
  // also stops here.
  if (name == mHoverName) return;
  mHoverName = name;
  Quietly([&] {
    const std::string layer = shape->GetLayer() ? shape->GetLayer()->Name() : std::string();
    StatusPanel("Status", layer + " : " + name);
  });
  // The status text is already set by now; only the button needs the manager and the host's
  // callback.
  if (!STM || !host_.ShowDetailButton) return;
  Quietly([&] {
    const auto button = Overlays::HoverButtonFor(
        shape->GetField("Type"), shape->GetField("Index"), *STM,
        [this](const char* key, const char* fallback) { return Setting("StormTracking", key, fallback); });
    if (!button) return;  // no button for this kind, or the element left the collection
    const QPointF pixel = GIS->MapToScreenF(button->element);
    const MapKit::Point origin = GetWindowScreenOrigin();
    // Pixels become twips at 15 each, while the window origin is added unscaled and so must
    // already be in twips. With pixel x 100, dx 8 and origin 3000 the result is 15 * 108 + 3000 =
    // 4620. The vertical value also adds the map control's own offset, GIS->y(), which is in
    // pixels and therefore scaled.
    const auto centerX = static_cast<std::int32_t>(std::nearbyint(kTwips * (pixel.x() + button->dx) + origin.X));
    const auto centerY =
        static_cast<std::int32_t>(std::nearbyint(kTwips * (pixel.y() + button->dy) + origin.Y + GIS->y() * kTwips));
    host_.ShowDetailButton(centerX, centerY, static_cast<std::int16_t>(button->width),
                           static_cast<std::int16_t>(button->height), button->filled, button->caption, button->elementID);
  });
}

void DocumentForm::SelectStormElementAt(const MapKit::Point& point) {
  // Failures reach GIS_OnMouseDown, which reports them.
  const auto shape = GIS->Locate(point, 20 / GIS->Zoom());
  if (!shape) {
    WriteLine("No object selected.");
    WriteLine("");
    return;
  }
  const std::string type = shape->GetField("Type");
  const std::string index = shape->GetField("Index");
  // Both fields are needed to build the key; type "T" with index "3" gives "T:3". A shape lacking
  // either is treated as an ordinary map object: its layer is named and the selected cell's path
  // is cleared.
  if (!type.empty() && !index.empty()) {
    WriteLine("Selecting object...");
    if (STM) STM->SelectItem(type + ":" + index);
    return;
  }
  const std::string layer = shape->GetLayer() ? shape->GetLayer()->Name() : std::string();
  WriteLine("Selected Object on Layer \"" + layer + "\".");
  WriteLine("");
  ClearSelectedCellPath();
}

// The drawn path and the remembered key are cleared together so that they keep agreeing. Without
// the "_SAPath" layer the method returns early and leaves the key as it was.
void DocumentForm::ClearSelectedCellPath() {
  const auto layer = GIS->GetVector("_SAPath");
  if (!layer) return;
  layer->RevertAll();
  mSelectedCellKey.clear();
  GIS->InvalidateExtent(GIS->VisibleExtent());
}

// ---- Zoom and centre ----

void DocumentForm::STM_OnZoomAndCenter(double CenterLat, double CenterLon, std::int32_t ZoomLevel) {
  try {
    UserNavigated();  // asked for from a storm list
    // The zoom first: the centre is kept at the new scale.
    GIS->SetZoom(static_cast<double>(ZoomLevel));
    // The event passes latitude first, but a map point takes X first, so the two swap places here.
    GIS->SetCenter({CenterLon, CenterLat});
    // Of the storm families only these two are redrawn after the zoom, and only if checked; the
    // others are just repainted by Invalidate.
    if (MapLayers && STM) {
      if (MapLayers->Checked("_METAR")) STM_OnMETARUpdate(STM->METARCollection());
      if (MapLayers->Checked("_SA")) STM_OnStormAttributesUpdate(STM->StormAttributeCollection());
    }
    GIS->Invalidate();
  } catch (...) {
    ReportCaught("DocumentForm:STM_OnZoomAndCenter");
  }
}

}  // namespace NBRClient
