/*
 * Keeps the current collection of each product kind and answers queries about single records. A
 * query splits its identifier at the colon, chooses the collection by the kind word and looks the
 * record up by index. SelectItem returns the record and announces it, while ZoomAndCenter raises a
 * centre computed by the Centre overload for the record's type. Errors on the way are raised again
 * with the identifier in the message, and events go out only after that guarded part. Separately,
 * ParseTime completes day-hour-minute stamps with the month and year nearest to the clock's
 * present.
 */
#include "StormTrackingManager.h"

#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#include "Error.h"
#include "Text.h"


namespace NBRSTManager {

namespace {

// Get of a collection property: a new empty one when the manager holds none.
template <typename C>
std::shared_ptr<C> Held(std::shared_ptr<C>& slot) {
  // The new collection is stored in the slot, so what a caller adds to it is seen by later gets
  // and queries.
  if (!slot) slot = std::make_shared<C>();
  return slot;
}

std::pair<std::string, std::string> SplitElementID(const std::string& s) {
  // Only the first colon separates: "Report:A:1" gives the kind "Report" and the index "A:1".
  const size_t colon = s.find(':');
  if (colon == std::string::npos)
    Platform::Raise(Platform::InvalidArgument, "NBRSTManager",
                    "Invalid procedure call or argument: an element identifier needs a \":\"");
  return {s.substr(0, colon), s.substr(colon + 1)};
}

// The queries read the held collection itself: one a caller set to nothing is an error.
template <typename C>
auto Find(const std::shared_ptr<C>& collection, const std::string& index) {
  if (!collection)
    Platform::Raise(Platform::ObjectNotSet, "NBRSTManager",
                    "Object variable not set: the collection of this kind is nothing");
  return collection->Item(index);
}

// The plain average of the vertices, not the centroid of the area, so closely spaced vertices pull
// it towards them. Vertices (30, -90), (32, -90) and (34, -96) give (32, -92).
template <typename R>
std::pair<double, double> VertexMean(const R& area) {
  if (!area.CoordinateCollection)
    Platform::Raise(Platform::ObjectNotSet, "NBRSTManager", "Object variable not set: the record has no outline");
  const CoordinateList& vertices = *area.CoordinateCollection;
  // Dividing the zero sums by a zero count would quietly give NaN as the map centre.
  if (vertices.Count() == 0)
    Platform::Raise(Platform::Overflow, "NBRSTManager", "Overflow: the outline has no vertices");
  double lat = 0, lon = 0;
  for (const auto& v : vertices) {
    lat += v->Latitude;
    lon += v->Longitude;
  }
  return {lat / vertices.Count(), lon / vertices.Count()};
}

// Midway between the cell and its farthest forecast position that has both coordinates.
std::pair<double, double> CellCentre(const StormAttribute& cell) {
  // Farthest first, because the loop returns at the first usable entry.
  const std::pair<double, double> forecasts[] = {{cell.Latitude4, cell.Longitude4},
                                                 {cell.Latitude3, cell.Longitude3},
                                                 {cell.Latitude2, cell.Longitude2},
                                                 {cell.Latitude1, cell.Longitude1}};
  for (const auto& [lat, lon] : forecasts) {
    // A 0 in either coordinate counts as no forecast. For a cell at (35, -97) with slot 4 empty
    // and slot 3 at (36, -95), the result is (35.5, -96).
    if (lat != 0 && lon != 0) return {(cell.Latitude + lat) / 2, (cell.Longitude + lon) / 2};
  }
  return {cell.Latitude, cell.Longitude};
}

// One overload for each record type lets the generic lambda in ZoomAndCenter call Centre without
// knowing the kind.
std::pair<double, double> Centre(const Warning& r) { return VertexMean(r); }
std::pair<double, double> Centre(const Watch& r) { return VertexMean(r); }
std::pair<double, double> Centre(const MD& r) { return VertexMean(r); }
std::pair<double, double> Centre(const Outlook& r) { return VertexMean(r); }
std::pair<double, double> Centre(const StormAttribute& r) { return CellCentre(r); }
std::pair<double, double> Centre(const METAR& r) {
  // An observation keeps its longitude as the feed's text, so it becomes a number only here and
  // can fail here.
  const auto lon = r.NumericLongitude();
  if (!lon) Platform::Raise(Platform::TypeMismatch, "NBRSTManager", "Type mismatch: the longitude is no number");
  return {r.Latitude, *lon};
}
std::pair<double, double> Centre(const Report& r) { return {r.Latitude, r.Longitude}; }
std::pair<double, double> Centre(const Position& r) { return {r.Latitude, r.Longitude}; }

// The month must already be within 1 to 12, as it indexes the table. February has 29 days in 2000
// and 2024 but 28 in 1900.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Reads two characters without a length check, so the caller must make sure they exist. Signs and
// blanks are refused, and `out` is untouched on failure.
bool TwoDigits(const std::string& text, size_t at, int& out) {
  const char a = text[at], b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return false;
  out = (a - '0') * 10 + (b - '0');
  return true;
}

}  // namespace

// Every collection starts empty rather than null, so a query before the first load does not fail
// for want of a collection.
StormTrackingManager::StormTrackingManager(const Platform::Clock& clock)
    : clock_(clock),
      warnings_(std::make_shared<NBRSTManager::WarningCollection>()),
      watches_(std::make_shared<NBRSTManager::WatchCollection>()),
      mds_(std::make_shared<NBRSTManager::MDCollection>()),
      outlooks_(std::make_shared<NBRSTManager::OutlookCollection>()),
      cells_(std::make_shared<NBRSTManager::StormAttributeCollection>()),
      observations_(std::make_shared<NBRSTManager::METARCollection>()),
      reports_(std::make_shared<NBRSTManager::ReportCollection>()),
      positions_(std::make_shared<NBRSTManager::PositionCollection>()) {}

// Inside the class the accessor's name hides the collection type of the same name, which is why
// the parameter types below carry the namespace.
std::shared_ptr<PositionCollection> StormTrackingManager::PositionCollection() { return Held(positions_); }
void StormTrackingManager::PositionCollection(std::shared_ptr<NBRSTManager::PositionCollection> c) { positions_ = std::move(c); }
std::shared_ptr<ReportCollection> StormTrackingManager::ReportCollection() { return Held(reports_); }
void StormTrackingManager::ReportCollection(std::shared_ptr<NBRSTManager::ReportCollection> c) { reports_ = std::move(c); }
std::shared_ptr<WatchCollection> StormTrackingManager::WatchCollection() { return Held(watches_); }
void StormTrackingManager::WatchCollection(std::shared_ptr<NBRSTManager::WatchCollection> c) { watches_ = std::move(c); }
std::shared_ptr<OutlookCollection> StormTrackingManager::OutlookCollection() { return Held(outlooks_); }
void StormTrackingManager::OutlookCollection(std::shared_ptr<NBRSTManager::OutlookCollection> c) { outlooks_ = std::move(c); }
std::shared_ptr<WarningCollection> StormTrackingManager::WarningCollection() { return Held(warnings_); }
void StormTrackingManager::WarningCollection(std::shared_ptr<NBRSTManager::WarningCollection> c) { warnings_ = std::move(c); }
std::shared_ptr<METARCollection> StormTrackingManager::METARCollection() { return Held(observations_); }
void StormTrackingManager::METARCollection(std::shared_ptr<NBRSTManager::METARCollection> c) { observations_ = std::move(c); }
std::shared_ptr<MDCollection> StormTrackingManager::MDCollection() { return Held(mds_); }
void StormTrackingManager::MDCollection(std::shared_ptr<NBRSTManager::MDCollection> c) { mds_ = std::move(c); }
std::shared_ptr<StormAttributeCollection> StormTrackingManager::StormAttributeCollection() { return Held(cells_); }
void StormTrackingManager::StormAttributeCollection(std::shared_ptr<NBRSTManager::StormAttributeCollection> c) { cells_ = std::move(c); }

StormItem StormTrackingManager::SelectItem(const std::string& s) {
  StormItem result;
  // Filled by pick and run after the try block, so an exception from an event handler is not
  // reported as a failed query.
  std::function<void()> announce;
  // Looks the record up; the event goes out only after the look-up has succeeded.
  auto pick = [&](const auto& collection, const std::string& index, auto& event) {
    auto record = Find(collection, index);
    // Without a record the result stays empty and no event is raised.
    if (!record) return;
    result = record;
    // The event is a member of the manager, so a reference to it is enough; the record is captured
    // by value and stays alive even if a handler replaces the collection.
    announce = [&event, record] { event.Raise(record); };
  };
  try {
    const auto [kind, index] = SplitElementID(s);
    // Kind words are compared exactly. An unknown one matches no branch and gives an empty result,
    // not an error.
    if (kind == "Warning") pick(warnings_, index, OnWarningSelected);
    else if (kind == "Watch") pick(watches_, index, OnWatchSelected);
    else if (kind == "SA") pick(cells_, index, OnStormAttributesSelected);
    else if (kind == "MD") pick(mds_, index, OnMDSelected);
    else if (kind == "Outlook") pick(outlooks_, index, OnOutlookSelected);
    else if (kind == "METAR") pick(observations_, index, OnMETARSelected);
    else if (kind == "Report") pick(reports_, index, OnReportSelected);
    else if (kind == "Position") pick(positions_, index, OnPositionSelected);
  } catch (...) {
    Platform::RaiseAgain("NBRSTManager:SelectingItem", "Error while querying object \"" + s + "\": ");
  }
  if (announce) announce();
  return result;
}

void StormTrackingManager::ZoomAndCenter(const std::string& s, std::int32_t ZoomLevel) {
  std::optional<std::pair<double, double>> centre;
  auto locate = [&](const auto& collection, const std::string& index) {
    const auto record = Find(collection, index);
    // Centre is called within the try block, so a missing outline or a longitude that is no number
    // is also reported with the identifier.
    if (record) centre = Centre(*record);
  };
  try {
    const auto [kind, index] = SplitElementID(s);
    if (kind == "Warning") locate(warnings_, index);
    else if (kind == "Watch") locate(watches_, index);
    else if (kind == "SA") locate(cells_, index);
    else if (kind == "MD") locate(mds_, index);
    else if (kind == "Outlook") locate(outlooks_, index);
    else if (kind == "METAR") locate(observations_, index);
    else if (kind == "Report") locate(reports_, index);
    else if (kind == "Position") locate(positions_, index);
  } catch (...) {
    Platform::RaiseAgain("NBRSTManager:ZoomAndCenter", "Error while querying object \"" + s + "\": ");
  }
  if (centre) OnZoomAndCenter.Raise(centre->first, centre->second, ZoomLevel);
}

// The library's own version, not the program's.
std::string StormTrackingManager::Version() const {
  constexpr int kMajor = 2, kMinor = 7, kRevision = 0;
  return std::to_string(kMajor) + "." + std::to_string(kMinor) + "." + std::to_string(kRevision);
}

Platform::Date StormTrackingManager::ParseTime(const std::string& strDateTime) const {
  // The clock is read once, so the moment and its calendar parts cannot fall on different sides of
  // midnight.
  const Platform::Date now = clock_.UtcNow();
  return ParseTime(strDateTime, now, Platform::Split(now));
}

Platform::Date StormTrackingManager::ParseTime(std::string_view strDateTime, Platform::Date now,
                                               const Platform::CivilTime& today) const {
  const std::string text = Platform::Trim(strDateTime);
  int day = 0, hour = 0, minute = 0;
  // The length test must come first: it guarantees the six characters that TwoDigits reads. The
  // day is checked only roughly here, and against each month below.
  if (text.size() != 6 || !TwoDigits(text, 0, day) || !TwoDigits(text, 2, hour) || !TwoDigits(text, 4, minute) ||
      day < 1 || day > 31 || hour > 23 || minute > 59)
    Platform::Raise(Platform::TypeMismatch, "NBRSTManager",
                    "Type mismatch: \"" + text.substr(0, 40) + "\" is no day-hour-minute time");

  // The stamp carries no month: take the month nearest to now that has the day, so a
  // stamp from the 31st read just after the turn of the month stays in the old month.
  Platform::Date best = 0;
  double bestDistance = std::numeric_limits<double>::infinity();
  // One month either side would not do. For "312350" read on 1 March 2023 at 00:10, February has
  // no 31st; 31 January is about 28 days away and 31 March almost 31, so January, two months back,
  // wins.
  for (int offset = -2; offset <= 2; ++offset) {
    // The offset may leave the year: January with -2 gives month -1, which becomes 11 of the year
    // before.
    int month = today.month + offset, year = today.year;
    while (month < 1) month += 12, --year;
    while (month > 12) month -= 12, ++year;
    if (day > DaysInMonth(year, month)) continue;
    const Platform::Date candidate = Platform::MakeDate(year, month, day, hour, minute);
    const double distance = std::fabs(candidate - now);
    // Strictly less, so on a tie the earlier month stays.
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  // Always a real candidate, since any five months in a row include one with 31 days.
  return best;
}

}  // namespace NBRSTManager
