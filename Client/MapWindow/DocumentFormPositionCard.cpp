// The map window's reaction to a selected user position: the position card beside it when
// this is the active window and the position lies in view.
#include <QPoint>

#include "ClientContext.h"
#include "DocumentForm.h"
#include "MapKit/Viewer.h"
#include "Overlays/StormLayers.h"
#include "StormTrackingManager.h"

namespace NBRClient {

void DocumentForm::STM_OnPositionSelected(const std::shared_ptr<NBRSTManager::Position>& W) {
  if (!bActive() || !W) return;
  // Every failing step is skipped without a word.
  try {
    const MapKit::Point at{W->Longitude, W->Latitude};
    if (!mGISUtils.GisIsPointInsideExtent(at, GIS->VisibleExtent())) return;
    try {
      const QPoint pixel = GIS->MapToScreen(at);
      const auto place = Overlays::PlaceCard(GetWindowScreenOrigin(), pixel.x(), pixel.y(), GIS->y() * 15.0);
      if (host_.ShowPositionCard) host_.ShowPositionCard(W, place.Left, place.TopBeforeHeight);
    } catch (...) {
    }
    WriteLine("Selected \"" + W->Label + "\" Position.");
    WriteLine("");
  } catch (...) {
  }
}

}  // namespace NBRClient
