/*
 * Describes one mesoscale discussion as a plain record of its area, times and type, with a label
 * worked out from the type on request.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "Coordinate.h"
#include "DateTime.h"

namespace NBRSTManager {

// What a mesoscale discussion is about.
enum class MDStormType : std::int32_t {
  Other = 0,
  TornadoWatch = 1,
  SevereWatch = 2,
  SeverePotential = 3,
  HeavyRain = 4,
  HeavySnow = 5,
  FreezingRain = 6,
  MixedPrecip = 7,
  ConvectiveTrends = 8,
};

// A mesoscale discussion area.
struct MD {
  std::string Index;
  // Starts as an empty list, not null. Copying an MD copies the pointer, so both copies then share
  // one list.
  std::shared_ptr<CoordinateList> CoordinateCollection = std::make_shared<CoordinateList>();
  Platform::Date TimeExpires = 0;
  Platform::Date TimeIssued = 0;
  MDStormType MDType = MDStormType::Other;
  std::string ID;

  std::string MDTypeString() const;
  bool IsTargetable() const { return true; }
  bool HasBulletin() const { return true; }
};

}  // namespace NBRSTManager
