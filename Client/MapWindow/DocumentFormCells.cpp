// Storm cells with the selected cell's projected path, and storm reports with their card: the
// map window's handlers. The drawing lives in Overlays.
#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "DocumentForm.h"
#include "MapKit/Viewer.h"
#include "Overlays/CellPath.h"
#include "Overlays/StormCells.h"
#include "Overlays/StormLayers.h"
#include "Overlays/StormReports.h"
#include "Quietly.h"
#include "Report.h"
#include "StormAttribute.h"

namespace NBRClient {


void DocumentForm::STM_OnStormAttributesUpdate(const std::shared_ptr<NBRSTManager::StormAttributeCollection>& WC) {
  try {
    Overlays::DrawStormCells(*GIS, mMap ? mMap->Title : std::string(), *StormStyles()->StormAttributesConfig, *WC,
                             mSelectedCellKey, [this](const auto& cell) { DrawSAPath(cell); });
  } catch (...) {
    ReportCaught("DocumentForm:OnStormAttributesUpdate");
  }
}

void DocumentForm::STM_OnStormAttributesSelected(const std::shared_ptr<NBRSTManager::StormAttribute>& W) {
  if (!bActive() || !W) return;
  // The path needs a close view; further out the earlier path and key stay.
  try {
    if (GIS->Zoom() > 40) DrawSAPath(W);
  } catch (...) {
  }
  WriteLine("Selected \"Storm Attribute " + W->ID + "\".");
  WriteLine("");
}

void DocumentForm::DrawSAPath(const std::shared_ptr<NBRSTManager::StormAttribute>& W) {
  if (!W) return;
  const auto labels = Overlays::PathLabels::Read(
      [this](const char* key, const char* fallback) { return Setting("StormTracking", key, fallback); });
  Overlays::DrawCellPath(*GIS, mDBZColors, labels, *W, mSelectedCellKey);
}

void DocumentForm::STM_OnReportUpdate(const std::shared_ptr<NBRSTManager::ReportCollection>& WC) {
  try {
    Overlays::DrawStormReports(*GIS, mMap ? mMap->Title : std::string(), host_.ProgramFolder / "Symbols", *WC);
  } catch (...) {
    ReportCaught("DocumentForm:OnReportUpdate");
  }
}

void DocumentForm::STM_OnReportSelected(const std::shared_ptr<NBRSTManager::Report>& W) {
  if (!bActive() || !W) return;
  // A report scrolled out of view gets no card and no console line.
  const MapKit::Point at{W->Longitude, W->Latitude};
  try {
    if (!mGISUtils.GisIsPointInsideExtent(at, GIS->VisibleExtent())) return;
  } catch (...) {
  }
  Quietly([&] {
    const auto place = CardPlaceAt(at);
    if (host_.ShowReportCard) host_.ShowReportCard(W, place.Left, place.TopBeforeHeight);
  });
  WriteLine("Selected \"" + W->ReportType + " Storm Report\".");
  WriteLine("");
}

}  // namespace NBRClient
