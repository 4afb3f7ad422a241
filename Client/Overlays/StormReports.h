#pragma once
// Storm reports on a map window: one symbol per report on the map, labelled with its local
// time and measure; reports on exactly the same spot are moved apart and tied back to it.
#include <filesystem>
#include <string>

#include "FeedCollection.h"

namespace MapKit {
class Viewer;
}

namespace NBRClient::Overlays {

// The measure as a report's label shows it: wind speeds in mph, hail in inches from the
// feed's hundredths; "UNK" and the measures of other report types are empty.
std::string ReportMeasureText(const std::string& reportType, const std::string& measure);

// The label colour of a report type; -1 for a type without a symbol of its own.
int ReportLabelColor(const std::string& reportType);

// Rebuilds _Report from the collection: every report inside the map's whole extent (not
// only the view). An error in one report is written to the console and the next report
// draws; without the layer nothing happens. `symbols` is the program's symbol folder.
void DrawStormReports(MapKit::Viewer& gis, const std::string& mapTitle, const std::filesystem::path& symbols,
                      const NBRSTManager::ReportCollection& WC);

}  // namespace NBRClient::Overlays
