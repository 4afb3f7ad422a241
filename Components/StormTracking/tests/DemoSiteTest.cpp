/*
 * Loads the demo site's eight feeds from the source tree into one manager, then checks across
 * products that they agree: the cell keyed "ID0" has one TVS and lies within the bounds of the
 * single warning, and the first watch is for a tornado.
 */
#include <gtest/gtest.h>

#include "StormTrackingManager.h"
#include "TestSupport.h"

using namespace NBRSTManager;
using namespace NBRSTManagerTest;

namespace {

std::string Site(const char* name) { return std::string(NBR_SOURCE_DIR) + "/demo/site/" + name; }

// The demo data site's feeds all load, and tell one story: the tornadic cell heads into
// the warning, inside the watch.
TEST(DemoSiteTest, EveryFeedLoads) {
  StormTrackingManager manager;
  manager.LoadWarnings(Site("Warnings.xml"));
  manager.LoadWatches(Site("Watches.xml"));
  manager.LoadMD(Site("MD.xml"));
  manager.LoadOutlooks(Site("Outlooks.xml"));
  manager.LoadStormAttributes(Site("SA.xml"));
  manager.LoadMETAR(Site("Obs.xml"));
  manager.LoadReports(Site("Reports.xml"));
  manager.LoadPositions(Site("PosTrack.xml"));
  EXPECT_EQ(manager.WarningCollection()->Count(), 1);
  EXPECT_GT(manager.WatchCollection()->Count(), 0);
  EXPECT_GT(manager.MDCollection()->Count(), 0);
  EXPECT_GT(manager.OutlookCollection()->Count(), 0);
  EXPECT_GT(manager.METARCollection()->Count(), 5);
  EXPECT_GT(manager.ReportCollection()->Count(), 0);
  EXPECT_GT(manager.PositionCollection()->Count(), 0);

  const auto cell = manager.StormAttributeCollection()->Item("ID0");
  EXPECT_EQ(cell->TVSCollection()->Count(), 1);
  // Each bound starts at the opposite extreme, so the first vertex sets both: a latitude of 35
  // gives min 35 and max 35. With no vertices min stays above max and the check below fails.
  double minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
  for (const auto& v : *manager.WarningCollection()->Item(1)->CoordinateCollection) {
    minLat = std::min(minLat, v->Latitude), maxLat = std::max(maxLat, v->Latitude);
    minLon = std::min(minLon, v->Longitude), maxLon = std::max(maxLon, v->Longitude);
  }
  // Compares with the box around the warning's outline, edges included, not with the outline
  // itself.
  EXPECT_TRUE(cell->Latitude1 >= minLat && cell->Latitude1 <= maxLat && cell->Longitude1 >= minLon && cell->Longitude1 <= maxLon);
  const auto watch = manager.WatchCollection()->Item(1);
  EXPECT_EQ(watch->WatchType, StormType::Tornado);
}

}  // namespace
