/*
 * Lists the tracked storm cells with their position, motion, radar values and distance from the
 * user. An update event rebuilds the list from the collection it brings, and a selection event
 * hands the cell's index to the base class. For each cell the two feature helpers reduce its
 * mesocyclone and TVS collections to one text apiece; those texts fill their columns and also
 * decide the row's icon.
 */
#include "SASummaryWindow.h"

#include "Convert.h"
#include "StormTrackingManager.h"
#include "Util.h"

namespace NBRClient {

// The order of the columns fixes the numbers passed to row.Set in STM_OnStormAttributesUpdate,
// from Icon at 0 to LongitudeDecimal at 17, so the two must be changed together. The last two
// columns have width 0 and carry the plain decimal coordinates.
const SummaryWindow::Kind& SASummaryWindow::KindOf() {
  static const Kind kind{"SASummaryWindow",
                         "SA",
                         "No Storms Cells currently being tracked",
                         700,
                         false,
                         false,
                         true,
                         {{"Icon", "", 300},
                          {"Station", "Station", 1200},
                          {"CellID", "CellID", 800},
                          {"Latitude", "Latitude", 1440},
                          {"Longitude", "Longitude", 1440},
                          {"Direction", "Direction", 1200},
                          {"Speed", "Speed", 1200},
                          {"DBZ", "dBZ", 800},
                          {"TVS", "TVS", 1200},
                          {"Meso", "Meso", 1200},
                          {"POSH", "POSH", 1200},
                          {"POH", "POH", 1200},
                          {"HailSize", "Hail Size", 1200},
                          {"VIL", "VIL", 800},
                          {"Tops", "Tops", 1200},
                          {"Range", "Distance", 1200},
                          {"", "LatitudeDecimal", 0},
                          {"", "LongitudeDecimal", 0}}};
  return kind;
}

SASummaryWindow::SASummaryWindow(Host host, QWidget* parent) : SummaryWindow(KindOf(), std::move(host), parent) {
  if (!host_.StormTracking) return;
  Listen(host_.StormTracking->OnStormAttributesUpdate,
         [this](std::shared_ptr<NBRSTManager::StormAttributeCollection> WC) { STM_OnStormAttributesUpdate(WC); });
  Listen(host_.StormTracking->OnStormAttributesSelected,
         [this](std::shared_ptr<NBRSTManager::StormAttribute> W) { STM_OnStormAttributesSelected(W); });
}

// Takes the first "MESO" or "3D SHR" in the collection. If neither occurs, the loop runs out and
// the last entry's feature remains; an empty collection gives an empty string.
std::string SASummaryWindow::MesoFeature(NBRSTManager::StormAttribute& cell) {
  std::string feature;
  for (const auto& meso : *cell.MesoCollection()) {
    feature = meso->Feature;
    if (feature == "MESO" || feature == "3D SHR") break;
  }
  return feature;
}

// Works like MesoFeature with "TVS" as the text that ends the search. Entries "ETVS", "TVS" give
// "TVS", while a lone "ETVS" is returned as it is.
std::string SASummaryWindow::TVSFeature(NBRSTManager::StormAttribute& cell) {
  std::string feature;
  for (const auto& tvs : *cell.TVSCollection()) {
    feature = tvs->Feature;
    if (feature == "TVS") break;
  }
  return feature;
}

void SASummaryWindow::STM_OnStormAttributesUpdate(const std::shared_ptr<NBRSTManager::StormAttributeCollection>& WC) {
  // A null collection becomes an empty one, so the rebuild runs with a count of zero.
  const auto collection = WC ? WC : std::make_shared<NBRSTManager::StormAttributeCollection>();
  const GPSFix user = UserPosition();
  Rebuild(
      collection->Count(),
      [&](std::vector<SummaryRow>& rows) {
        for (const auto& cell : *collection) {
          SummaryRow row = NewRow(cell->Index);
          row.Icon = "Cell";
          row.Set(1, cell->Station);
          row.Set(2, cell->ID);
          // A coordinate of exactly 0 stands for a position not yet known, and one such coordinate
          // is enough to leave out the distance. With latitude 35.2 and longitude 0 the row shows
          // the latitude, "NEW" for the longitude and no distance.
          const bool newCell = cell->Latitude == 0 || cell->Longitude == 0;
          if (cell->Latitude == 0)
            row.Set(3, QStringLiteral("NEW"));
          else
            row.Set(3, Util::FormatLatitude(cell->Latitude), cell->Latitude);
          if (cell->Longitude == 0)
            row.Set(4, QStringLiteral("NEW"));
          else
            row.Set(4, Util::FormatLongitude(cell->Longitude), cell->Longitude);
          // Direction 0 is a valid heading and is shown; a negative one leaves the cell empty.
          // Speed differs: zero also leaves its cell empty.
          if (cell->Direction >= 0) row.Set(5, Util::FormatDirection(cell->Direction), cell->Direction);
          if (cell->Speed > 0) row.Set(6, Pad(Util::FormatMph(cell->Speed), 7), cell->Speed);
          row.Set(7, Pad(std::to_string(cell->DBZ), 3), cell->DBZ);

          const std::string tvs = TVSFeature(*cell);
          const std::string meso = MesoFeature(*cell);
          row.Set(8, tvs);
          row.Set(9, meso);
          if (meso == "MESO" || meso == "3D SHR") row.Icon = "Meso";
          // The order matters: this runs last, so a TVS icon replaces "Meso", which replaces
          // "Cell". Any non-empty TVS text is enough here, whereas the line above accepts only two
          // mesocyclone features.
          if (!tvs.empty()) row.Icon = "TVS";

          row.Set(10, Pad(std::to_string(cell->POSH) + " %", 5), cell->POSH);
          row.Set(11, Pad(std::to_string(cell->POH) + " %", 5), cell->POH);
          row.Set(12, Util::FormatInches(cell->HailSize), cell->HailSize);
          row.Set(13, Pad(std::to_string(cell->VIL), 3), cell->VIL);
          row.Set(14, Pad(Util::FormatFeet(cell->CellTops), 10), cell->CellTops);
          // A cell without a position has no distance.
          if (!newCell) {
            const double miles = Util::GetRange(user.latitude, user.longitude, cell->Latitude, cell->Longitude);
            row.Set(15, Util::FormatMiles(miles), miles);
          }
          // Written for new cells as well, so an unknown coordinate appears here as the number 0
          // and not as "NEW".
          row.Set(16, Platform::FromDouble(cell->Latitude), cell->Latitude);
          row.Set(17, Platform::FromDouble(cell->Longitude), cell->Longitude);
          rows.push_back(std::move(row));
        }
      },
      [&] { return CountCaption("Storm Attributes", collection->LastUpdated, collection->Count(), "Centroids"); },
      "SASummary:StormAttributesUpdate");
}

// A null selection is ignored, leaving the list's current selection alone.
void SASummaryWindow::STM_OnStormAttributesSelected(const std::shared_ptr<NBRSTManager::StormAttribute>& W) {
  if (W) Selected(W->Index);
}

}  // namespace NBRClient
