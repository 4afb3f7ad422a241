#pragma once
// Radar storm cells in a map window's view: each cell's forecast track, its centroid or hail
// marker, forecast markers, vortex signatures and mesocyclone rings, thinned so that crowded
// cells do not pile up.
#include <functional>
#include <memory>
#include <string>

#include "FeedCollection.h"

namespace MapKit {
class Viewer;
}
namespace NBRConfig {
struct StormAttributesConfig;
}

namespace NBRClient::Overlays {

// Empties _SAPath and rebuilds _SA from the collection: only cells inside the visible extent,
// and of cells within 15 pixels of what earlier cells drew only the first, except the cell
// whose key is `selectedKey`, which always draws and then gets its path from `drawPath`.
// Without either layer nothing happens. Any other error ends the pass and is thrown to the
// caller; the shapes drawn until then stay.
void DrawStormCells(MapKit::Viewer& gis, const std::string& mapTitle, const NBRConfig::StormAttributesConfig& styles,
                    const NBRSTManager::StormAttributeCollection& WC, const std::string& selectedKey,
                    const std::function<void(const std::shared_ptr<NBRSTManager::StormAttribute>&)>& drawPath);

}  // namespace NBRClient::Overlays
