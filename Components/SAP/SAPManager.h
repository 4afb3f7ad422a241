#pragma once
// The alert perimeter library's top-level object: the user's perimeters, the two alert
// options, the perimeter file, and the scans that raise OnAlert for a storm element inside
// an active perimeter.
#include <cstdint>
#include <memory>
#include <string>

#include "Event.h"
#include "PerimeterCollection.h"

namespace Platform {
class SettingsStore;
}

namespace NBRSAP {

class SAPManager {
 public:
  // Message, StormID, SAType, Distance, Direction, PerimeterLabel, StormDirection,
  // StormSpeed, ETA; by reference, as subscribers expect, though the scan reads none back.
  using AlertEvent = Platform::Event<std::string&, std::string&, std::string&, double&, std::int16_t&,
                                     std::string&, std::int16_t&, std::int16_t&, float&>;

  // `settings` holds the user's AllowedVariance; the process-wide store when none is given.
  explicit SAPManager(std::shared_ptr<Platform::SettingsStore> settings = nullptr);

  static std::string Version();

  bool ZoomCenter() const { return zoomCenter_; }
  void ZoomCenter(bool value) { zoomCenter_ = value; }
  bool SoundAlarm() const { return soundAlarm_; }
  void SoundAlarm(bool value) { soundAlarm_ = value; }

  // Writes the perimeter file atomically; raises "NBRSAPManager:Save" on failure.
  void Save(const std::string& File) const;
  // Appends the file's perimeters; raises "NBRSAPManager:Load" on failure, keeping what was
  // read before the failing element.
  void Load(const std::string& File);

  const std::shared_ptr<NBRSAP::PerimeterCollection>& PerimeterCollection() const { return perimeters_; }
  void PerimeterCollection(std::shared_ptr<NBRSAP::PerimeterCollection> collection) {
    perimeters_ = std::move(collection);
  }

  AlertEvent OnAlert;

 private:
  // The held collection; error 91 when a caller has set none.
  NBRSAP::PerimeterCollection& Perimeters() const;
  Platform::SettingsStore& Settings() const;

  std::shared_ptr<NBRSAP::PerimeterCollection> perimeters_;
  std::shared_ptr<Platform::SettingsStore> settings_;
  bool zoomCenter_ = false;
  bool soundAlarm_ = false;
};

}  // namespace NBRSAP
