#pragma once
// The projected path of the selected storm cell: reflectivity-coloured bands fanning out from
// the cell towards its forecast positions, the arrival times and a label of its attributes.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "MapKit/Point.h"

namespace MapKit {
class Viewer;
}
namespace NBRSTManager {
class StormAttribute;
}

namespace NBRClient::Overlays {

// Reflectivity colours, one per 5 dBZ from 0 dBZ up (colour numbers).
using DBZColorTable = std::array<std::int32_t, 17>;

// The colour index of the band reaching forecast position `position` (1 to 4) of a cell of
// `dbz`: one table step per 5 dBZ, one step lower per position further out. Held within the
// table, so a cell of 85 dBZ or more, or below 0, still draws its path.
int BandColorIndex(int dbz, int position);

// "<Station>:<ID>", the key by which a window remembers its selected cell.
std::string CellKey(const NBRSTManager::StormAttribute& cell);

// Forecast positions 1 to 4; a position is given when both its latitude and its longitude
// are non-zero.
std::array<std::optional<MapKit::Point>, 4> ForecastPositions(const NBRSTManager::StormAttribute& cell);

// Which labels the path shows. A stored value that reads as a number other than 0 (or
// "True") switches its item on; text that is no number keeps the item's default.
struct PathLabels {
  bool Times = true;
  bool Dbz = true;
  bool Speed = true;
  bool Tops = false;
  bool VILs = false;
  // `setting` reads a "StormTracking" value with its fallback.
  static PathLabels Read(const std::function<std::string(const char*, const char*)>& setting);
};

// The attribute label: its lines separated by carriage returns, none at the end.
std::string PathAttributeText(const NBRSTManager::StormAttribute& cell, const PathLabels& labels);

// Rebuilds the window's layer _SAPath for the cell; `selectedKey` takes the cell's key before
// anything is drawn. Without the layer nothing changes. An error ends the drawing and is
// written to the console with the step under way; the shapes made until then stay.
void DrawCellPath(MapKit::Viewer& gis, const DBZColorTable& colors, const PathLabels& labels,
                  const NBRSTManager::StormAttribute& cell, std::string& selectedKey);

}  // namespace NBRClient::Overlays
