/*
 * Runs both managers together: StormTrackingManager loads feed files and raises an update event
 * for each kind of feed, and the connected handlers pass the collection to the matching SAPManager
 * scan. One recorder collects the alerts of all scans, which are then compared with a table row by
 * row. Perimeters, recorder and handlers therefore have to be in place before the first load.
 */
#include <gtest/gtest.h>

#include "DateTime.h"
#include "ScanTestSupport.h"
#include "SettingsStore.h"
#include "StormTrackingManager.h"

using namespace NBRSAP;
using namespace NBRSAPTest;

namespace {
std::string Data(const std::string& name) { return std::string(NBR_TEST_DATA) + "/" + name; }
}  // namespace

// Real feeds loaded through the storm data manager, each load scanned as the client's queue
// pane does, against a perimeter file.
TEST(EndToEndTest, FeedsLoadedAndScannedGiveTheExpectedAlerts) {
  // Pins the time the storm manager sees, so the result does not depend on the day the test runs.
  const Platform::FixedClock clock(Platform::MakeDate(2024, 5, 20, 22, 30));
  NBRSTManager::StormTrackingManager storms(clock);
  SAPManager perimeters(std::make_shared<Platform::MemorySettingsStore>());
  perimeters.Load(Data("perimeters.xml"));
  ASSERT_EQ(perimeters.PerimeterCollection()->Count(), 7);
  EXPECT_TRUE(perimeters.SoundAlarm());
  AlertRecorder recorder(perimeters);

  // The handlers hold perimeters by reference, so it has to outlive the loads below.
  storms.OnWarningUpdate.Connect([&](auto wc) { perimeters.ScanWarning(wc); });
  storms.OnWatchUpdate.Connect([&](auto wc) { perimeters.ScanWatch(wc); });
  storms.OnMDUpdate.Connect([&](auto wc) { perimeters.ScanMD(wc); });
  storms.OnOutlookUpdate.Connect([&](auto wc) { perimeters.ScanOutlook(wc); });
  storms.OnStormAttributesUpdate.Connect([&](auto wc) { perimeters.ScanStormAttributes(wc); });
  storms.OnMETARUpdate.Connect([&](auto wc) { perimeters.ScanMETAR(wc); });

  // The order of the loads sets the order of the alerts, and so of the rows in the table.
  storms.LoadWarnings(Data("warnings_fwd.xml"));
  storms.LoadWatches(Data("watches_spc.xml"));
  storms.LoadMD(Data("md_spc.xml"));
  storms.LoadOutlooks(Data("outlooks_spc.xml"));
  storms.LoadStormAttributes(Data("cells.xml"));
  storms.LoadMETAR(Data("obs_collective.xml"));

  struct Expected {
    const char* message;
    const char* id;
    const char* type;
    const char* label;
    double distance;  // -1: a vertex's or point's distance, checked apart
    // Compared exactly from -1 up; -2 accepts any bearing of 0 or more.
    std::int16_t direction;
  };
  const Expected expected[] = {
      {"Tornado Warning", "Warning:ID0", "", "Sulphur Springs", -1, -2},
      // Every corner of the watch lies far outside this perimeter, which the watch covers.
      {"Severe Thunderstorm Watch", "Watch:ID0", "", "Valentine", 0, -1},
      {"Severe Thunderstorm Potential Discussion", "MD:ID1", "", "Baton Rouge", 40, -2},
      {"Slight Risk Outlook", "Outlook:ID1", "", "Hays", 25, -1},
      {"Tornado Vortex Signature Detected", "SA:ID0", "TVS", "Norman", -1, -2},
      {"Thunderstorm with Hail Weather Observed", "METAR:ID0", "", "Wichita Falls", -1, -2},
  };
  // A wrong count must stop the test, since the loop uses one index for both lists.
  ASSERT_EQ(recorder.alerts.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    const Alert& a = recorder.alerts[i];
    SCOPED_TRACE(e.message);
    EXPECT_EQ(a.Message, e.message);
    EXPECT_EQ(a.StormID, e.id);
    EXPECT_EQ(a.SAType, e.type);
    EXPECT_EQ(a.PerimeterLabel, e.label);
    if (e.distance >= 0) EXPECT_EQ(a.Distance, e.distance);
    else EXPECT_GT(a.Distance, 0);
    if (e.direction >= -1) EXPECT_EQ(a.Direction, e.direction);
    else EXPECT_GE(a.Direction, 0);
    // Zero holds for the cell alert too, as a TVS detection carries no motion.
    EXPECT_EQ(a.StormDirection, 0);
    EXPECT_EQ(a.StormSpeed, 0);
    EXPECT_EQ(a.ETA, 0);
  }

  // The alerted element is what the storm data manager selects by its identifier.
  const auto item = storms.SelectItem(recorder.alerts[4].StormID);
  const auto* cell = std::get_if<std::shared_ptr<NBRSTManager::StormAttribute>>(&item);
  ASSERT_TRUE(cell);
  EXPECT_EQ((*cell)->ID, "A4");
}
