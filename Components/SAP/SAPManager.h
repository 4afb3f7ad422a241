#pragma once
// The alert perimeter library's top-level object: the user's perimeters, the two alert
// options, the perimeter file, and the scans that raise OnAlert for a storm element inside
// an active perimeter.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Event.h"
#include "KnownFile.h"
#include "FeedCollection.h"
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

  // Writes the perimeter file atomically, only over the file as the last load or save left it
  // (Platform::KnownFile); raises "NBRSAPManager:Save" on failure. False when the file was left
  // as it is: this session's version is then kept beside it as <name>.unsaved, and told.
  [[nodiscard]] bool Save(const std::string& File);
  // Appends the file's perimeters; raises "NBRSAPManager:Load" on failure, keeping what was
  // read before the failing element.
  void Load(const std::string& File);
  // The last load met a file that was there but did not load whole, and no save has written
  // it since: the perimeters from the failing one on are not in the collection. They are in
  // the copy of the file as it was (KeptAside); with no copy the file is not written in this
  // session.
  bool LoadedInPart() const { return loadedInPart_; }
  const std::optional<std::filesystem::path>& KeptAside() const { return file_.KeptAside(); }

  const std::shared_ptr<NBRSAP::PerimeterCollection>& PerimeterCollection() const { return perimeters_; }
  void PerimeterCollection(std::shared_ptr<NBRSAP::PerimeterCollection> collection) {
    perimeters_ = std::move(collection);
  }

  // Each scan raises OnAlert at most once, for the first record inside an active perimeter
  // that meets one of its conditions, and raises errors with the scan's own source.
  void ScanMD(const std::shared_ptr<NBRSTManager::MDCollection>& WC);
  void ScanOutlook(const std::shared_ptr<NBRSTManager::OutlookCollection>& WC);
  void ScanStormAttributes(const std::shared_ptr<NBRSTManager::StormAttributeCollection>& WC);
  void ScanMETAR(const std::shared_ptr<NBRSTManager::METARCollection>& WC);
  void ScanWarning(const std::shared_ptr<NBRSTManager::WarningCollection>& WC);
  void ScanWatch(const std::shared_ptr<NBRSTManager::WatchCollection>& WC);

  AlertEvent OnAlert;

 private:
  // The perimeter file's text.
  std::string Text() const;
  template <typename Find>
  void Scan(const char* source, Find find);

  // The held collection; error 91 when a caller has set none.
  NBRSAP::PerimeterCollection& Perimeters() const;
  Platform::SettingsStore& Settings() const;

  std::shared_ptr<NBRSAP::PerimeterCollection> perimeters_;
  std::shared_ptr<Platform::SettingsStore> settings_;
  bool zoomCenter_ = false;
  bool soundAlarm_ = false;
  bool loadedInPart_ = false;
  // The perimeter file as last read or written: nothing else is written over.
  mutable Platform::KnownFile file_;
};

}  // namespace NBRSAP
