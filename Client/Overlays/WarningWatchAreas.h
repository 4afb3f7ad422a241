#pragma once
// Warning and watch polygons: one layer per threat type, a black casing under the styled
// area, labels from the family's switches.
#include <memory>
#include <string>

#include "FeedCollection.h"

namespace MapKit {
class Viewer;
}
namespace NBRConfig {
struct WarningConfig;
struct WatchConfig;
}  // namespace NBRConfig

namespace NBRClient::Overlays {

// Each replaces the family's three layers' shapes by the collection and repaints the visible
// extent once. Records of an unknown type (0) have no layer and are skipped. Any other error
// ends the pass and is thrown to the caller, which reports it.
void DrawWarnings(MapKit::Viewer& gis, const std::string& mapTitle, const NBRConfig::WarningConfig& styles,
                  const NBRSTManager::WarningCollection& WC);
void DrawWatches(MapKit::Viewer& gis, const std::string& mapTitle, const NBRConfig::WatchConfig& styles,
                 const NBRSTManager::WatchCollection& WC);

}  // namespace NBRClient::Overlays
