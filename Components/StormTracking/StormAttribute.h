#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "DateTime.h"
#include "FeedCollection.h"
#include "Meso.h"
#include "TVS.h"

namespace NBRSTManager {

// One storm cell tracked by a radar station, with its forecast positions and detections.
// A forecast position left at 0, 0 means the feed gave none.
class StormAttribute {
 public:
  Platform::Date LastUpdated = 0;  // the radar station's update
  double CellHeight = 0;
  double CellTops = 0;  // thousands of feet
  std::int16_t VIL = 0;
  std::string Index;
  double Longitude4 = 0;
  double Longitude3 = 0;
  double Longitude2 = 0;
  double Longitude1 = 0;
  double Latitude = 0;
  double Latitude4 = 0;
  double Latitude1 = 0;
  double Latitude3 = 0;
  double Latitude2 = 0;
  double HailSize = 0;  // inches
  std::int16_t POSH = 0;
  std::int16_t POH = 0;
  std::int16_t DBZ = 0;
  double Longitude = 0;
  std::int16_t Direction = -1;  // degrees; -1 without motion
  std::int16_t Speed = -1;      // miles per hour; -1 without motion
  std::string Station;
  std::string ID;

  bool IsTargetable() const { return true; }
  bool HasBulletin() const { return false; }

  // The detections. A get after the collection was set to nothing makes a new empty one.
  std::shared_ptr<NBRSTManager::MesoCollection> MesoCollection();
  void MesoCollection(std::shared_ptr<NBRSTManager::MesoCollection> collection);
  std::shared_ptr<NBRSTManager::TVSCollection> TVSCollection();
  void TVSCollection(std::shared_ptr<NBRSTManager::TVSCollection> collection);

 private:
  // Made on the first get: most cells of a feed have no detections.
  std::shared_ptr<NBRSTManager::MesoCollection> meso_;
  std::shared_ptr<NBRSTManager::TVSCollection> tvs_;
};

}  // namespace NBRSTManager
