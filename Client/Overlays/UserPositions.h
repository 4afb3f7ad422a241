#pragma once
// Other users' positions: a home or mobile symbol over a white halo, the call sign, a webcam
// mark and a mark for fresh and for stale reports.
#include <filesystem>
#include <string>

#include "DateTime.h"
#include "FeedCollection.h"

namespace MapKit {
class Viewer;
}

namespace NBRClient::Overlays {

// The call sign as shown: at most 17 characters (not bytes), then "...", with "|" as "/".
std::string PositionLabel(const std::string& label);

enum class PositionAge { Fresh, Plain, Stale };
// Whole minutes crossed from the report (UTC) to now (UTC): under 15 fresh, over 60 stale; a
// report from the future counts as fresh.
PositionAge PositionAgeOf(Platform::Date reportDateUtc, Platform::Date utcNow);

// Rebuilds the layer "_PosTrack" from the collection, every position inside the map's whole
// extent, and repaints the visible extent. A window without the layer is left alone. An
// error ends the drawing and reaches the caller (the positions drawn so far stay, no repaint).
void DrawPositions(MapKit::Viewer& gis, const std::string& mapTitle, const std::filesystem::path& programFolder,
                   Platform::Date utcNow, const NBRSTManager::PositionCollection& WC);

}  // namespace NBRClient::Overlays
