#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "Coordinate.h"
#include "DateTime.h"

namespace NBRSTManager {

// Risk category of a convective outlook area.
enum class OutlookStormType : std::int32_t {
  Unknown = 0,
  General = 1,
  Slight = 2,
  Moderate = 3,
  High = 4,
};

// One risk area of a convective outlook. It has no identifier of its own.
struct Outlook {
  std::string Index;
  std::int16_t Day = 0;
  std::shared_ptr<CoordinateList> CoordinateCollection = std::make_shared<CoordinateList>();
  Platform::Date TimeExpires = 0;
  Platform::Date TimeIssued = 0;
  OutlookStormType OutlookType = OutlookStormType::Unknown;

  std::string OutlookTypeString() const;
  bool IsTargetable() const { return true; }
  bool HasBulletin() const { return true; }
};

}  // namespace NBRSTManager
