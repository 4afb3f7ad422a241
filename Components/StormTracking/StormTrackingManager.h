#pragma once
// The storm data model of a running client: the current collection of each of the eight
// product kinds, the loaders that replace them from cached feed files, look-up of a record
// by its element identifier, and the events that tell the windows about all of it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "DateTime.h"
#include "Event.h"
#include "FeedCollection.h"
#include "MD.h"
#include "METAR.h"
#include "Outlook.h"
#include "Position.h"
#include "Report.h"
#include "StormAttribute.h"
#include "Warning.h"
#include "Watch.h"

namespace NBRSTManager {

// What SelectItem finds: nothing, or one record of the eight kinds.
using StormItem = std::variant<std::monostate, std::shared_ptr<Warning>, std::shared_ptr<Watch>,
                               std::shared_ptr<MD>, std::shared_ptr<Outlook>,
                               std::shared_ptr<StormAttribute>, std::shared_ptr<METAR>,
                               std::shared_ptr<Report>, std::shared_ptr<Position>>;

class StormTrackingManager {
 public:
  // `clock` gives the current month to day-hour-minute stamps; it must outlive the manager.
  explicit StormTrackingManager(const Platform::Clock& clock = Platform::SystemClock::Instance());

  // The current collections. A get while the manager holds none makes a new empty one.
  // A set puts the given collection (or nothing) in place, without an event.
  std::shared_ptr<NBRSTManager::PositionCollection> PositionCollection();
  void PositionCollection(std::shared_ptr<NBRSTManager::PositionCollection> collection);
  std::shared_ptr<NBRSTManager::ReportCollection> ReportCollection();
  void ReportCollection(std::shared_ptr<NBRSTManager::ReportCollection> collection);
  std::shared_ptr<NBRSTManager::WatchCollection> WatchCollection();
  void WatchCollection(std::shared_ptr<NBRSTManager::WatchCollection> collection);
  std::shared_ptr<NBRSTManager::OutlookCollection> OutlookCollection();
  void OutlookCollection(std::shared_ptr<NBRSTManager::OutlookCollection> collection);
  std::shared_ptr<NBRSTManager::WarningCollection> WarningCollection();
  void WarningCollection(std::shared_ptr<NBRSTManager::WarningCollection> collection);
  std::shared_ptr<NBRSTManager::METARCollection> METARCollection();
  void METARCollection(std::shared_ptr<NBRSTManager::METARCollection> collection);
  std::shared_ptr<NBRSTManager::MDCollection> MDCollection();
  void MDCollection(std::shared_ptr<NBRSTManager::MDCollection> collection);
  std::shared_ptr<NBRSTManager::StormAttributeCollection> StormAttributeCollection();
  void StormAttributeCollection(std::shared_ptr<NBRSTManager::StormAttributeCollection> collection);

  // `s` is an element identifier: kind word, ":" and the record's Index.
  StormItem SelectItem(const std::string& s);
  void ZoomAndCenter(const std::string& s, std::int32_t ZoomLevel);

  std::string Version() const;

  // Each loader reads the whole file into a new collection and only then puts it in place
  // and raises the kind's update event; a failed load keeps the previous collection.
  void LoadWarnings(const std::string& File);
  void LoadWatches(const std::string& File);
  void LoadMD(const std::string& File);
  void LoadOutlooks(const std::string& File);
  void LoadStormAttributes(const std::string& File);
  void LoadMETAR(const std::string& File);
  void LoadReports(const std::string& File);
  void LoadPositions(const std::string& File);

  // Day, hour and minute ("DDHHMM", UTC) to a date in the month nearest to now that has
  // that day.
  Platform::Date ParseTime(const std::string& strDateTime) const;

  Platform::Event<std::shared_ptr<NBRSTManager::WarningCollection>> OnWarningUpdate;
  Platform::Event<std::shared_ptr<NBRSTManager::WatchCollection>> OnWatchUpdate;
  Platform::Event<std::shared_ptr<NBRSTManager::MDCollection>> OnMDUpdate;
  Platform::Event<std::shared_ptr<NBRSTManager::OutlookCollection>> OnOutlookUpdate;
  Platform::Event<std::shared_ptr<NBRSTManager::StormAttributeCollection>> OnStormAttributesUpdate;
  Platform::Event<std::shared_ptr<NBRSTManager::METARCollection>> OnMETARUpdate;
  Platform::Event<std::shared_ptr<NBRSTManager::ReportCollection>> OnReportUpdate;
  Platform::Event<std::shared_ptr<NBRSTManager::PositionCollection>> OnPositionUpdate;
  Platform::Event<std::shared_ptr<Warning>> OnWarningSelected;
  Platform::Event<std::shared_ptr<Watch>> OnWatchSelected;
  Platform::Event<std::shared_ptr<MD>> OnMDSelected;
  Platform::Event<std::shared_ptr<Outlook>> OnOutlookSelected;
  Platform::Event<std::shared_ptr<StormAttribute>> OnStormAttributesSelected;
  Platform::Event<std::shared_ptr<METAR>> OnMETARSelected;
  Platform::Event<std::shared_ptr<Report>> OnReportSelected;
  Platform::Event<std::shared_ptr<Position>> OnPositionSelected;
  // CenterLat, CenterLon, ZoomLevel.
  Platform::Event<double, double, std::int32_t> OnZoomAndCenter;

 private:
  // ParseTime against a moment read once for a whole feed.
  Platform::Date ParseTime(std::string_view text, Platform::Date now, const Platform::CivilTime& today) const;

  const Platform::Clock& clock_;
  std::shared_ptr<NBRSTManager::WarningCollection> warnings_;
  std::shared_ptr<NBRSTManager::WatchCollection> watches_;
  std::shared_ptr<NBRSTManager::MDCollection> mds_;
  std::shared_ptr<NBRSTManager::OutlookCollection> outlooks_;
  std::shared_ptr<NBRSTManager::StormAttributeCollection> cells_;
  std::shared_ptr<NBRSTManager::METARCollection> observations_;
  std::shared_ptr<NBRSTManager::ReportCollection> reports_;
  std::shared_ptr<NBRSTManager::PositionCollection> positions_;
};

}  // namespace NBRSTManager
