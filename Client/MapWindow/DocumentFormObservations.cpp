// The map window's observation plots and other users' positions: the update handlers hand
// the drawing to the overlays with this window's settings and clock; the selection handlers
// place the card beside the element in the active window.
#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "DocumentForm.h"
#include "METAR.h"
#include "MapKit/Viewer.h"
#include "Overlays/ObservationPlots.h"
#include "Overlays/StormLayers.h"
#include "Overlays/UserPositions.h"
#include "Components/StormTracking/Position.h"
#include "Quietly.h"
#include "Util.h"

namespace NBRClient {

// Redraws observation plots and user positions on update events, and answers the selection of one
// with a card and console lines. The two update handlers pass the map title, program folder and
// time to the overlay functions, turning a null collection into an empty one; what they throw goes
// to ReportCaught. The two selection handlers act only in the active window and on a non-null
// record, and test its point against the visible extent before placing a card.
void DocumentForm::STM_OnMETARUpdate(const std::shared_ptr<NBRSTManager::METARCollection>& WC) {
  try {
    // The host's configuration wins over the shared one; with neither, a default-constructed
    // METARConfig supplies the styles.
    auto config = host_.Config ? host_.Config : ClientContext::Instance().configurationManager;
    const auto metar = config ? config->STConfig->METARConfig : std::make_shared<NBRConfig::METARConfig>();
    const Overlays::ObservationPass pass{
        *GIS, mMap ? mMap->Title : std::string(), *metar, host_.ProgramFolder,
        [this](const char* key, const char* fallback) { return Setting("StormTracking", key, fallback); }, Now()};
    Overlays::DrawObservations(pass, WC ? *WC : NBRSTManager::METARCollection());
  } catch (...) {
    ReportCaught("DocumentForm:OnMETARUpdate");
  }
}

void DocumentForm::STM_OnPositionUpdate(const std::shared_ptr<NBRSTManager::PositionCollection>& WC) {
  try {
    Overlays::DrawPositions(*GIS, mMap ? mMap->Title : std::string(), host_.ProgramFolder, Util::ToUTC(Now()),
                            WC ? *WC : NBRSTManager::PositionCollection());
  } catch (...) {
    ReportCaught("DocumentForm:OnPositionUpdate");
  }
}

void DocumentForm::STM_OnMETARSelected(const std::shared_ptr<NBRSTManager::METAR>& W) {
  if (!bActive() || !W) return;
  bool inView = false;
  MapKit::Point at;
  // If reading the longitude or testing the extent throws, inView stays false and no card is
  // shown.
  Quietly([&] {
    at = {W->NumericLongitude().value(), W->Latitude};
    inView = mGISUtils.GisIsPointInsideExtent(at, GIS->VisibleExtent());
  });
  if (inView) {
    // Trapped separately, so a card that fails to open does not keep the console lines from being
    // written.
    Quietly([&] {
      const auto place = CardPlaceAt(at);
      if (host_.ShowObsCard) host_.ShowObsCard(W, place.Left, place.TopBeforeHeight);
    });
    WriteLine("Selected \"" + W->Station + "\" Surface Obseration.");
    WriteLine("");
  }
  WriteLine("Selected \"" + W->Station + " Surface Observation\".");
  WriteLine("");
}

void DocumentForm::STM_OnPositionSelected(const std::shared_ptr<NBRSTManager::Position>& W) {
  if (!bActive() || !W) return;
  bool inView = false;
  const MapKit::Point at{W->Longitude, W->Latitude};
  Quietly([&] { inView = mGISUtils.GisIsPointInsideExtent(at, GIS->VisibleExtent()); });
  // A position out of view, or one whose test failed, ends here with neither card nor console
  // line.
  if (!inView) return;
  Quietly([&] {
    const auto place = CardPlaceAt(at);
    if (host_.ShowPositionCard) host_.ShowPositionCard(W, place.Left, place.TopBeforeHeight);
  });
  WriteLine("Selected \"" + W->Label + "\" Position.");
  WriteLine("");
}

}  // namespace NBRClient
