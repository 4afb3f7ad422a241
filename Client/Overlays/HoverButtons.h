#pragma once
// The hover button of a storm element: where it sits relative to the element, its size,
// fill, caption and the element key its click selects.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "MapKit/Point.h"

namespace NBRSTManager {
class StormTrackingManager;
}

namespace NBRClient::Overlays {

struct HoverButton {
  MapKit::Point element;  // map point of the element
  int dx = 0, dy = 0;     // pixel correction of the button's centre
  int width = 0, height = 0;
  bool filled = false;
  std::string caption;
  std::string elementID;
};

// The button for a shape's Type and Index; none for types without a button and for an
// Index that the current collection no longer holds. `setting` reads a "StormTracking"
// value with its fallback.
std::optional<HoverButton> HoverButtonFor(const std::string& type, const std::string& index,
                                          NBRSTManager::StormTrackingManager& stm,
                                          const std::function<std::string(const char*, const char*)>& setting);

}  // namespace NBRClient::Overlays
