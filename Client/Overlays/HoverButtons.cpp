/*
 * Finds the storm element that a type and index name and returns the button to show over it.
 * HoverButtonFor picks the manager's collection by type, and Find answers null for an index that
 * is empty or gone, which ends in no button. Sizes are fixed except for surface observations,
 * whose button follows the symbol size in the settings. Only the filled buttons, those of warnings
 * and storm tracks, carry an element key.
 */
#include "HoverButtons.h"

#include <cmath>

#include "METAR.h"
#include "ObsSettings.h"
#include "Position.h"
#include "Report.h"
#include "StormAttribute.h"
#include "StormTrackingManager.h"
#include "Util.h"
#include "Warning.h"

namespace NBRClient::Overlays {
namespace {

// A stored number as the settings keep it; the fallback when it does not convert.
double Number(const std::string& text, double fallback) {
  // The whole text has to convert: "46" gives 46, but "46px" uses only two of its four characters
  // and gives the fallback, as does empty text, on which stod throws.
  try {
    std::size_t used = 0;
    const double v = std::stod(text, &used);
    return used == text.size() ? v : fallback;
  } catch (...) {
    return fallback;
  }
}

// Returns a plain pointer that the collection's own entry keeps alive, so it is for immediate use
// and not for storing.
template <typename Collection>
auto Find(const Collection& c, const std::string& index) -> decltype(c.Item(index).get()) {
  if (index.empty() || !c.Contains(index)) return nullptr;
  return c.Item(index).get();
}

}  // namespace

std::optional<HoverButton> HoverButtonFor(const std::string& type, const std::string& index,
                                          NBRSTManager::StormTrackingManager& stm,
                                          const std::function<std::string(const char*, const char*)>& setting) {
  HoverButton b;
  if (type == "Warning") {
    const auto* w = Find(*stm.WarningCollection(), index);
    if (!w) return std::nullopt;
    // A warning is an area without a single point of its own, so the button sits at the average of
    // its vertices.
    const auto p = Util::CalculateAverage(*w->CoordinateCollection);
    b = {MapKit::Point{p.X, p.Y}, 0, 0, 10, 10, true, "Storm Warning", "Warning:" + index};
  } else if (type == "Report") {
    const auto* r = Find(*stm.ReportCollection(), index);
    if (!r) return std::nullopt;
    b = {MapKit::Point{r->Longitude, r->Latitude}, -3, 0, 30, 30, false, "Storm Report", ""};
  } else if (type == "Position") {
    const auto* p = Find(*stm.PositionCollection(), index);
    if (!p) return std::nullopt;
    b = {MapKit::Point{p->Longitude, p->Latitude}, -2, 1, 25, 25, false, "User Position", ""};
  } else if (type == "METAR") {
    const auto* m = Find(*stm.METARCollection(), index);
    if (!m) return std::nullopt;
    const MapKit::Point at{m->NumericLongitude().value_or(0), m->Latitude};
    if (Number(setting("STObsStyle", ObsSettings::kStyle), 0) == 2) {
      // Graphic style: the button is a little larger than the picture, 56 by 52 pixels for a size
      // of 46.
      const auto s = static_cast<std::int16_t>(std::nearbyint(Number(setting("STObsSymbolSize", "46"), 46)));
      b = {at, -2, 1, s + 10, s + 6, false, "Surface Observation", ""};
    } else {
      // The other styles take half the symbol size plus 2, and the fallback is halved as well. A
      // size of 30 gives 17 by 17. A half rounds to the even number under the default rounding
      // mode, so 25 gives 12 and then 14.
      const double fallback = std::stod(ObsSettings::kSymbolSize);
      const auto s =
          static_cast<int>(std::nearbyint(Number(setting("STObsSymbolSize", ObsSettings::kSymbolSize), fallback) / 2));
      b = {at, -1, 1, s + 2, s + 2, false, "Surface Observation", ""};
    }
  } else if (type == "SA") {
    const auto* a = Find(*stm.StormAttributeCollection(), index);
    if (!a) return std::nullopt;
    b = {MapKit::Point{a->Longitude, a->Latitude}, -2, 1, 10, 10, true, "Storm Track", "SA:" + index};
  } else {
    return std::nullopt;
  }
  return b;
}

}  // namespace NBRClient::Overlays
