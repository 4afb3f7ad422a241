#pragma once
// Mesoscale discussion and convective outlook areas: each record's ring grown outward into
// a buffered area, drawn as a black casing under the styled area in its type's layer.
#include <string>

#include "FeedCollection.h"

namespace MapKit {
class Viewer;
}
namespace NBRConfig {
struct MDConfig;
struct OutlookConfig;
}  // namespace NBRConfig

namespace NBRClient::Overlays {

// Each empties its kind's layers and draws the collection into them. Outlooks of an unknown
// type (0) have no layer or style and are skipped. Any other error ends the pass and is
// thrown to the caller, which reports it; the closing repaint then does not happen.
void DrawDiscussions(MapKit::Viewer& gis, const std::string& mapTitle, const NBRConfig::MDConfig& styles,
                     const NBRSTManager::MDCollection& WC);
void DrawOutlooks(MapKit::Viewer& gis, const std::string& mapTitle, const NBRConfig::OutlookConfig& styles,
                  const NBRSTManager::OutlookCollection& WC);

}  // namespace NBRClient::Overlays
