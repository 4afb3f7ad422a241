/*
 * Checks how the area scans turn warnings, watches, discussions and outlooks into alerts, and
 * which perimeters take part. A table pairs each record type with its perimeter switch and
 * message; ScanOne runs a single record of such a type through a new manager, and an AlertRecorder
 * collects what OnAlert raises. Perimeters are shared pointers, so a test can also read the
 * distance and compass name that a scan left on them. That is how the tests tell an area that was
 * tested without alerting from one that was never looked at. The last two tests cover the order of
 * matching and the errors raised.
 */
#include <gtest/gtest.h>

#include "Error.h"
#include "ScanTestSupport.h"

using namespace NBRSAP;
using namespace NBRSAPTest;
using NBRSTManager::MDStormType;
using NBRSTManager::OutlookStormType;
using NBRSTManager::StormType;

namespace {

// One record of an area kind, of the given type, scanned by `scan`.
template <typename Record, typename Type>
void ScanArea(SAPManager& manager, void (SAPManager::*scan)(const std::shared_ptr<NBRSTManager::FeedCollection<Record>>&),
              Type Record::*typeField, int type, double latitude, double longitude) {
  // The member pointers let one helper serve all four record kinds. The type arrives as a plain
  // int and is cast, which lets a test pass numbers that have no switch, such as 8 for a
  // discussion.
  auto wc = std::make_shared<NBRSTManager::FeedCollection<Record>>();
  auto record = Area<Record>(latitude, longitude);
  (*record).*typeField = static_cast<Type>(type);
  // The ids the tests expect follow the order of adding: ID0 for the first record, ID1 for the
  // second.
  AddRecord(*wc, record);
  (manager.*scan)(wc);
}

// One area of the given kind and type at a point, scanned against `perimeters`.
std::vector<Alert> ScanOne(const std::string& kind, int type, const std::vector<std::shared_ptr<Perimeter>>& perimeters,
                           double latitude = 35.5, double longitude = -97.1) {
  // A new manager for each call, so no perimeter or subscriber carries over from an earlier case.
  SAPManager manager;
  for (const auto& p : perimeters) manager.PerimeterCollection()->Add(p);
  // The recorder has to exist before the scan, since alerts are raised while the scan runs.
  AlertRecorder recorder(manager);
  if (kind == "Warning")
    ScanArea(manager, &SAPManager::ScanWarning, &NBRSTManager::Warning::WarningType, type, latitude, longitude);
  else if (kind == "Watch")
    ScanArea(manager, &SAPManager::ScanWatch, &NBRSTManager::Watch::WatchType, type, latitude, longitude);
  else if (kind == "MD")
    ScanArea(manager, &SAPManager::ScanMD, &NBRSTManager::MD::MDType, type, latitude, longitude);
  else
    ScanArea(manager, &SAPManager::ScanOutlook, &NBRSTManager::Outlook::OutlookType, type, latitude, longitude);
  // Returned as a copy, because the recorder and the manager both end with this function.
  return recorder.alerts;
}

// The type is an int because each kind has its own enumeration. The switch is a pointer to member,
// so one loop can set it on any perimeter.
struct AreaCase {
  const char* kind;
  int type;
  bool Perimeter::*on;
  const char* message;
};

// Holds only types that have a switch. A new switch needs a row here, or the check that other
// switches stay silent will not turn it on. Outlook numbers rise with the risk, from 1 for general
// to 4 for high.
const AreaCase kAreaCases[] = {
    {"Warning", 1, &Perimeter::WarningTornado, "Tornado Warning"},
    {"Warning", 2, &Perimeter::WarningSevere, "Severe Thunderstorm Warning"},
    {"Warning", 3, &Perimeter::WarningFlashFlood, "Flash Flood Warning"},
    {"Watch", 1, &Perimeter::WatchTornado, "Tornado Watch"},
    {"Watch", 2, &Perimeter::WatchSevere, "Severe Thunderstorm Watch"},
    {"Watch", 3, &Perimeter::WatchFlashFlood, "Flash Flood Watch"},
    {"MD", 1, &Perimeter::MDTornadoWatch, "Tornado Watch Discussion"},
    {"MD", 2, &Perimeter::MDSevereWatch, "Severe Thunderstorm Watch Discussion"},
    {"MD", 3, &Perimeter::MDSeverePotential, "Severe Thunderstorm Potential Discussion"},
    {"MD", 4, &Perimeter::MDHeavyRain, "Heavy Rain Discussion"},
    {"MD", 5, &Perimeter::MDHeavySnow, "Heavy Snow Discussion"},
    {"MD", 6, &Perimeter::MDFreezingRain, "Freezing Rain Discussion"},
    {"MD", 7, &Perimeter::MDMixedPrecip, "Mixed Precipitation Discussion"},
    {"Outlook", 4, &Perimeter::OutlookHigh, "High Risk Outlook"},
    {"Outlook", 3, &Perimeter::OutlookModerate, "Moderate Risk Outlook"},
    {"Outlook", 2, &Perimeter::OutlookSlight, "Slight Risk Outlook"},
    {"Outlook", 1, &Perimeter::OutlookGeneral, "General Risk Outlook"},
};

void AllSwitchesOf(const std::string& kind, Perimeter& p, bool value) {
  // The kind is a std::string, so this compares the text and not the pointers.
  for (const AreaCase& c : kAreaCases)
    if (kind == c.kind) p.*c.on = value;
}

}  // namespace

TEST(AreaScanTest, EachTypeAlertsOnlyThroughItsOwnSwitch) {
  for (const AreaCase& c : kAreaCases) {
    // Names the table row in a failure message, since all rows share the same assertions.
    SCOPED_TRACE(std::string(c.kind) + " " + c.message);
    auto p = Home("Norman", 75);
    (*p).*c.on = true;
    const auto alerts = ScanOne(c.kind, c.type, {p});
    // An assertion that ends the test, because the next line reads the first element.
    ASSERT_EQ(alerts.size(), 1u);
    const Alert& a = alerts[0];
    EXPECT_EQ(a.Message, c.message);
    EXPECT_EQ(a.StormID, std::string(c.kind) + ":ID0");
    EXPECT_EQ(a.SAType, "");
    // Discussions and outlooks report the 75 given to Home, while warnings and watches report the
    // distance left on the perimeter. The bound of 30 below keeps the two values from being
    // confused.
    const bool passesRange = std::string(c.kind) == "MD" || std::string(c.kind) == "Outlook";
    EXPECT_EQ(a.Distance, passesRange ? 75.0 : p->Distance);
    EXPECT_GT(p->Distance, 0);
    EXPECT_LT(p->Distance, 30);  // nautical miles to the first vertex inside
    EXPECT_EQ(a.Direction, p->Direction);
    EXPECT_EQ(p->DirectionDesc, "Northeast");
    EXPECT_EQ(a.PerimeterLabel, "Norman");
    EXPECT_EQ(a.StormDirection, 0);
    EXPECT_EQ(a.StormSpeed, 0);
    EXPECT_EQ(a.ETA, 0);

    // Every other switch of the kind on, this one off: the area is still tested, but no alert.
    auto others = Home();
    // All on first, then this one off; the other order would switch it back on.
    AllSwitchesOf(c.kind, *others, true);
    (*others).*c.on = false;
    EXPECT_TRUE(ScanOne(c.kind, c.type, {others}).empty());
    // The compass name is written only when a position is worked out, so it proves that the area
    // was tested and that the switch alone held the alert back.
    EXPECT_EQ(others->DirectionDesc, "Northeast");
  }
}

TEST(AreaScanTest, TypesWithoutASwitchNeverAlert) {
  const std::pair<const char*, int> cases[] = {{"Warning", 0}, {"Watch", 0}, {"MD", 0}, {"MD", 8}, {"Outlook", 0}};
  for (const auto& [kind, type] : cases) {
    auto p = Home();
    // With every listed switch of the kind on, silence can only come from the type number.
    AllSwitchesOf(kind, *p, true);
    EXPECT_TRUE(ScanOne(kind, type, {p}).empty()) << kind << " " << type;
  }
}

TEST(AreaScanTest, AreaCoveringThePerimeterAlerts) {
  // A range of 10 statute miles is about 8.7 nautical miles, while the rectangle below is 1.5
  // degrees of latitude tall, or 90 nautical miles. The match therefore has to come from the area
  // holding the centre, not from a vertex.
  auto p = Home("Covered", 10);
  p->WarningTornado = true;
  SAPManager manager;
  manager.PerimeterCollection()->Add(p);
  AlertRecorder recorder(manager);
  auto wc = std::make_shared<NBRSTManager::WarningCollection>();
  auto w = std::make_shared<NBRSTManager::Warning>();
  w->WarningType = StormType::Tornado;
  for (const auto& [lat, lon] : {std::pair{36.0, -98.5}, {36.0, -96.0}, {34.5, -96.0}, {34.5, -98.5}}) {
    auto c = std::make_shared<NBRSTManager::Coordinate>();
    c->Latitude = lat;
    c->Longitude = lon;
    w->CoordinateCollection->Add(c);
  }
  AddRecord(*wc, w);
  manager.ScanWarning(wc);
  ASSERT_EQ(recorder.alerts.size(), 1u);
  // Distance 0 with direction -1 is what PolygonInPerimeter leaves when the area holds the centre,
  // from where no bearing exists.
  EXPECT_EQ(recorder.alerts[0].Distance, 0);
  EXPECT_EQ(recorder.alerts[0].Direction, -1);
}

TEST(AreaScanTest, GateOffLeavesTheCollectionUntouched) {
  // Without a taking-part perimeter the collection is never looked at: even none is fine.
  auto inactive = Home();
  // Together with the next line this turns on a switch for each of the six scans, so only IsActive
  // keeps this perimeter out.
  inactive->WarningTornado = inactive->WatchTornado = inactive->MDTornadoWatch = inactive->OutlookHigh = true;
  inactive->SATVS = inactive->ObsSky = true;
  inactive->IsActive = false;
  auto switchless = Home();
  // Three ways of having nobody take part: no perimeters at all, one that is inactive, and one
  // with no switch on.
  for (const auto& perimeters : {std::vector<std::shared_ptr<Perimeter>>{},
                                 std::vector<std::shared_ptr<Perimeter>>{inactive, switchless}}) {
    SAPManager manager;
    for (const auto& p : perimeters) {
      // A marker value: testing any point would overwrite it, so finding 123 afterwards shows that
      // no geometry ran.
      p->Distance = 123;
      manager.PerimeterCollection()->Add(p);
    }
    AlertRecorder recorder(manager);
    // A null collection raises an error once a perimeter takes part, as the error test below
    // shows, so not throwing proves the scan stopped earlier.
    EXPECT_NO_THROW(manager.ScanWarning(nullptr));
    EXPECT_NO_THROW(manager.ScanWatch(nullptr));
    EXPECT_NO_THROW(manager.ScanMD(nullptr));
    EXPECT_NO_THROW(manager.ScanOutlook(nullptr));
    EXPECT_NO_THROW(manager.ScanStormAttributes(nullptr));
    EXPECT_NO_THROW(manager.ScanMETAR(nullptr));
    EXPECT_TRUE(recorder.alerts.empty());
    for (const auto& p : perimeters) EXPECT_EQ(p->Distance, 123);
  }
}

TEST(AreaScanTest, FirstPerimeterAndFirstRecordWinAndEveryScanAlertsAgain) {
  auto far = Home("Far away");
  // The northernmost warning below is at 38, which is 7 degrees or 420 nautical miles away. A
  // perimeter without a match must not end the search.
  far->Latitude = 45;  // takes part, but nothing lies inside it
  auto first = Home("First");
  auto second = Home("Second");
  for (const auto& p : {far, first, second}) p->WarningTornado = true;
  SAPManager manager;
  for (const auto& p : {far, first, second}) manager.PerimeterCollection()->Add(p);
  // The same marker as above: if the scan went on after the first match, this value would change.
  second->Distance = 123;
  AlertRecorder recorder(manager);

  auto wc = std::make_shared<NBRSTManager::WarningCollection>();
  // The first record is far from every perimeter, so the match is ID1. The third lies only about
  // 0.05 degrees from the second and would be a rival if the scan did not stop at the first match.
  for (const auto& [lat, lon] : {std::pair{38.0, -90.0}, {35.3, -97.3}, {35.25, -97.35}}) {
    auto w = Area<NBRSTManager::Warning>(lat, lon);
    w->WarningType = StormType::Tornado;
    AddRecord(*wc, w);
  }
  manager.ScanWarning(wc);
  // Scanning the same records again must alert again; nothing is remembered between scans.
  manager.ScanWarning(wc);
  ASSERT_EQ(recorder.alerts.size(), 2u);
  for (const Alert& a : recorder.alerts) {
    EXPECT_EQ(a.PerimeterLabel, "First");
    EXPECT_EQ(a.StormID, "Warning:ID1");
    EXPECT_EQ(a.Message, "Tornado Warning");  // what the handler wrote back is not read
  }
  EXPECT_EQ(second->Distance, 123);  // never reached
}

TEST(AreaScanTest, ErrorsCarryTheScansSourceAndNoAlert) {
  auto p = Home();
  // One switch for each of the six scans, so that each gets past its gate and reaches the null
  // collection.
  p->WarningTornado = p->WatchTornado = p->MDTornadoWatch = p->OutlookHigh = p->SATVS = p->ObsSky = true;
  SAPManager manager;
  manager.PerimeterCollection()->Add(p);
  AlertRecorder recorder(manager);
  const std::pair<const char*, std::function<void()>> scans[] = {
      {"NBRSAPManager:ScanWarning", [&] { manager.ScanWarning(nullptr); }},
      {"NBRSAPManager:ScanWatch", [&] { manager.ScanWatch(nullptr); }},
      {"NBRSAPManager:ScanMD", [&] { manager.ScanMD(nullptr); }},
      {"NBRSAPManager:ScanOutlook", [&] { manager.ScanOutlook(nullptr); }},
      {"NBRSAPManager:ScanSA", [&] { manager.ScanStormAttributes(nullptr); }},
      {"NBRSAPManager:ScanMETAR", [&] { manager.ScanMETAR(nullptr); }},
  };
  for (const auto& [source, scan] : scans) {
    try {
      scan();
      // Records the failure without leaving the loop, so the remaining scans are still checked.
      ADD_FAILURE() << source << ": no error";
    } catch (const Platform::Error& e) {
      EXPECT_EQ(e.Number(), Platform::ObjectNotSet);
      // The source is the scan's own name, except that ScanStormAttributes reports itself as
      // ScanSA.
      EXPECT_EQ(e.Source(), source);
      // A search from position 0 that finds 0 is a prefix test; the text after the prefix is left
      // open.
      EXPECT_EQ(e.Description().rfind("Error while scanning perimeter: ", 0), 0u) << e.Description();
    }
  }
  // An area record without its vertex list.
  auto wc = std::make_shared<NBRSTManager::WarningCollection>();
  auto w = std::make_shared<NBRSTManager::Warning>();
  w->CoordinateCollection = nullptr;
  AddRecord(*wc, w);
  EXPECT_THROW(manager.ScanWarning(wc), Platform::Error);
  // One recorder listens throughout, so this covers the six null collections and the record
  // without vertices.
  EXPECT_TRUE(recorder.alerts.empty());
}
