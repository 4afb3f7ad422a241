#pragma once
// Records, perimeters and an alert recorder for the scan tests.
#include <memory>
#include <string>
#include <vector>

#include "MD.h"
#include "METAR.h"
#include "Outlook.h"
#include "PerimeterScan.h"
#include "SAPManager.h"
#include "StormAttribute.h"
#include "Warning.h"
#include "Watch.h"

namespace NBRSAPTest {

using NBRSAP::Perimeter;
using NBRSAP::PerimeterScan::Alert;

// The perimeter every test starts from: Norman, Oklahoma, 50 statute miles, active.
inline std::shared_ptr<Perimeter> Home(const std::string& label = "Home", std::int16_t range = 50) {
  auto p = std::make_shared<Perimeter>();
  p->Label = label;
  p->IsActive = true;
  p->Latitude = 35.2;
  p->Longitude = -97.4;
  p->Range = range;
  return p;
}

// Adds records under the keys a loader gives them ("ID0", "ID1" ...).
template <typename Collection, typename Record>
void AddRecord(Collection& collection, const std::shared_ptr<Record>& record) {
  record->Index = "ID" + std::to_string(collection.Count());
  collection.Add(record, record->Index);
}

// A small square area around a point, 0.1 degree on a side.
template <typename Record>
std::shared_ptr<Record> Area(double latitude, double longitude) {
  auto record = std::make_shared<Record>();
  for (const auto& [dlat, dlon] : {std::pair{0.05, -0.05}, {0.05, 0.05}, {-0.05, 0.05}, {-0.05, -0.05}}) {
    auto c = std::make_shared<NBRSTManager::Coordinate>();
    c->Latitude = latitude + dlat;
    c->Longitude = longitude + dlon;
    record->CoordinateCollection->Add(c);
  }
  return record;
}

inline std::shared_ptr<NBRSTManager::StormAttribute> Cell(double latitude, double longitude) {
  auto cell = std::make_shared<NBRSTManager::StormAttribute>();
  cell->Latitude = latitude;
  cell->Longitude = longitude;
  return cell;
}

inline std::shared_ptr<NBRSTManager::METAR> Station(double latitude, const std::string& longitude) {
  auto obs = std::make_shared<NBRSTManager::METAR>();
  obs->Latitude = latitude;
  obs->Longitude = longitude;
  return obs;
}

// Collects every OnAlert of a manager.
class AlertRecorder {
 public:
  explicit AlertRecorder(NBRSAP::SAPManager& manager) {
    manager.OnAlert.Connect([this](std::string& message, std::string& id, std::string& type, double& distance,
                                   std::int16_t& direction, std::string& label, std::int16_t& stormDirection,
                                   std::int16_t& stormSpeed, float& eta) {
      alerts.push_back(Alert{message, id, type, distance, direction, label, stormDirection, stormSpeed, eta});
      message = "changed by the handler";
    });
  }
  std::vector<Alert> alerts;
};

}  // namespace NBRSAPTest
