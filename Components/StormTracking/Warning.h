#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "Coordinate.h"
#include "DateTime.h"
#include "StormType.h"

namespace NBRSTManager {

// The warning area of one storm threat: a polygon of up to twelve vertices.
struct Warning {
  Warning() = default;
  // A warning whose vertex list is held elsewhere (nothing: set it before use).
  explicit Warning(std::shared_ptr<CoordinateList> vertices) : CoordinateCollection(std::move(vertices)) {}

  std::string Counties;
  std::string ID;
  std::string Index;
  std::shared_ptr<CoordinateList> CoordinateCollection = std::make_shared<CoordinateList>();
  std::string Station;
  Platform::Date TimeExpires = 0;
  Platform::Date TimeIssued = 0;
  std::string Reason;
  std::int16_t Speed = -1;
  std::int16_t Direction = -1;
  StormType WarningType = StormType::Unknown;

  std::string WarningTypeString() const;
  bool IsTargetable() const { return true; }
  bool HasBulletin() const { return true; }
};

}  // namespace NBRSTManager
