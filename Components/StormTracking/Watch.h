/*
 * Carries one watch as plain fields and turns its kind into display text on request.
 */
#pragma once
#include <memory>
#include <string>

#include "Coordinate.h"
#include "DateTime.h"
#include "StormType.h"

namespace NBRSTManager {

// A tornado, severe thunderstorm or flash flood watch area.
struct Watch {
  std::string Index;
  // Starts as an empty list, not null; copying a watch shares this list instead of duplicating the
  // vertices.
  std::shared_ptr<CoordinateList> CoordinateCollection = std::make_shared<CoordinateList>();
  Platform::Date TimeExpires = 0;
  Platform::Date TimeIssued = 0;
  std::string ID;
  StormType WatchType = StormType::Unknown;

  std::string WatchTypeString() const;
  bool IsTargetable() const { return true; }
  bool HasBulletin() const { return true; }
};

}  // namespace NBRSTManager
