#pragma once
// The rules of the six perimeter scans: which perimeters take part, which records match,
// and the alert of the first match. SAPManager wraps them with its error handling and
// raises the alert.
#include <cstdint>
#include <optional>
#include <string>

#include "FeedCollection.h"
#include "PerimeterCollection.h"

namespace Platform {
class SettingsStore;
}

namespace NBRSAP::PerimeterScan {

// The nine values of one alert, in the order OnAlert passes them.
struct Alert {
  std::string Message;
  std::string StormID;
  std::string SAType;
  double Distance = 0;
  std::int16_t Direction = 0;
  std::string PerimeterLabel;
  std::int16_t StormDirection = 0;
  std::int16_t StormSpeed = 0;
  float ETA = 0;
};

// Each returns the first match, perimeter by perimeter and record by record, or nothing.
// A missing collection is an error only when some perimeter takes part.
std::optional<Alert> Warnings(const PerimeterCollection& perimeters, const NBRSTManager::WarningCollection* WC);
std::optional<Alert> Watches(const PerimeterCollection& perimeters, const NBRSTManager::WatchCollection* WC);
std::optional<Alert> Discussions(const PerimeterCollection& perimeters, const NBRSTManager::MDCollection* WC);
std::optional<Alert> Outlooks(const PerimeterCollection& perimeters, const NBRSTManager::OutlookCollection* WC);
// `settings` gives the allowed heading variance of the arrival time.
std::optional<Alert> StormCells(const PerimeterCollection& perimeters,
                                const NBRSTManager::StormAttributeCollection* WC,
                                const Platform::SettingsStore& settings);
std::optional<Alert> Observations(const PerimeterCollection& perimeters, const NBRSTManager::METARCollection* WC);

// The value written with the pattern "#,###": whole, grouped by threes, nothing for zero.
std::string GroupedWhole(double value);

}  // namespace NBRSAP::PerimeterScan
