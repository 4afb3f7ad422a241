/*
 * Checks how SAPManager::ScanStormAttributes turns storm cells into alerts for a perimeter. Most
 * tests switch on checks in a perimeter from CellPerimeter and hand it with some cells to
 * ScanCells, which runs one scan on a new manager and returns the recorded alerts with that same
 * perimeter. The scan writes its distance and direction into the perimeter, so the tests can
 * compare these fields with the alert afterwards. The last test covers the number grouping used
 * for cell tops by itself.
 */
#include <gtest/gtest.h>

#include "Error.h"
#include "ScanTestSupport.h"
#include "SettingsStore.h"
#include "Utils.h"

using namespace NBRSAP;
using namespace NBRSAPTest;

namespace {

// A cell 20 statute miles north-east of Home that trips every check, moving south-west
// straight at the centre.
std::shared_ptr<NBRSTManager::StormAttribute> BusyCell() {
  // The figures below lie above the matching limits in CellPerimeter (65 over 60, 70 over 50, 1.75
  // over 1.5), so the switches alone decide which alert appears.
  auto cell = Cell(35.4, -97.2);
  cell->TVSCollection()->Add(std::make_shared<NBRSTManager::TVS>());
  cell->MesoCollection()->Add(std::make_shared<NBRSTManager::Meso>());
  cell->DBZ = 65;
  cell->POH = 70;
  cell->HailSize = 1.75;
  cell->VIL = 40;
  cell->CellTops = 45.5;
  cell->Direction = 219;
  cell->Speed = 30;
  cell->Latitude1 = 35.35;
  cell->Longitude1 = -97.25;
  return cell;
}

std::shared_ptr<Perimeter> CellPerimeter() {
  // Sets limits only; a test turns on the switches it needs. Cell tops are in thousands of feet:
  // 45.5 on the cell reads "45,500ft" in the message.
  auto p = Home();
  p->SADbzValue = 60;
  p->SAPOHValue = 50;
  p->SAHailSizeValue = 1.5;
  p->SAVILValue = 30;
  p->SACellTopsValue = 40;
  return p;
}

struct Scanned {
  std::vector<Alert> alerts;
  std::shared_ptr<Perimeter> perimeter;
};

// A new manager for each call keeps perimeters and alerts of one scan out of the next. Pass a
// settings store only where a user setting, such as the heading variance, matters.
Scanned ScanCells(const std::shared_ptr<Perimeter>& p, const std::vector<std::shared_ptr<NBRSTManager::StormAttribute>>& cells,
                  std::shared_ptr<Platform::SettingsStore> settings = std::make_shared<Platform::MemorySettingsStore>()) {
  SAPManager manager(settings);
  manager.PerimeterCollection()->Add(p);
  // The recorder must be attached before the scan to catch its alerts. Its list is copied into the
  // result because the recorder ends with this function.
  AlertRecorder recorder(manager);
  auto wc = std::make_shared<NBRSTManager::StormAttributeCollection>();
  for (const auto& c : cells) AddRecord(*wc, c);
  manager.ScanStormAttributes(wc);
  return {recorder.alerts, p};
}

}  // namespace

// Each case drops the first switch of the case before it, so the alerting check moves one step
// down the order. The cell would trip every switch still on, yet one alert is expected: the first
// match ends the scan.
TEST(CellScanTest, ChecksInTheirFixedOrder) {
  using P = Perimeter;
  struct Case {
    std::vector<bool P::*> on;
    const char* message;
    const char* type;
  };
  const Case cases[] = {
      {{&P::SATVS, &P::SAMeso, &P::SADbz, &P::SAPOH, &P::SAHailSize, &P::SAVIL, &P::SACellTops},
       "Tornado Vortex Signature Detected", "TVS"},
      {{&P::SAMeso, &P::SADbz, &P::SAPOH, &P::SAHailSize, &P::SAVIL, &P::SACellTops}, "Mesocyclone Detected", "Meso"},
      {{&P::SADbz, &P::SAPOH, &P::SAHailSize, &P::SAVIL, &P::SACellTops}, "65 DBZ Storm", "Centroid"},
      {{&P::SAPOH, &P::SAHailSize, &P::SAVIL, &P::SACellTops}, "70% Possibility of Hail", "Hail"},
      {{&P::SAHailSize, &P::SAVIL, &P::SACellTops}, "1.75-inch Hail Size Detected", "Hail"},
      {{&P::SAVIL, &P::SACellTops}, "40 VILs Detected", "Centroid"},
      {{&P::SACellTops}, "45,500ft Cell Tops Detected", "Centroid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto p = CellPerimeter();
    for (auto on : c.on) (*p).*on = true;
    const Scanned s = ScanCells(p, {BusyCell()});
    ASSERT_EQ(s.alerts.size(), 1u);
    EXPECT_EQ(s.alerts[0].Message, c.message);
    EXPECT_EQ(s.alerts[0].SAType, c.type);
    EXPECT_EQ(s.alerts[0].StormID, "SA:ID0");
    EXPECT_EQ(s.alerts[0].PerimeterLabel, "Home");
    // The alerting cell is the last one measured, so the perimeter still holds the figures the
    // alert was made from.
    EXPECT_EQ(s.alerts[0].Distance, p->Distance);
    EXPECT_EQ(s.alerts[0].Direction, p->Direction);
  }
}

// A value equal to its limit must stay silent and the next step up must alert. The steps also show
// the number formats: 1.5 + 0.5 prints as "2-inch" without decimals, and 40 + 1.2346 thousand feet
// is 41,234.6, rounded to "41,235ft".
TEST(CellScanTest, ThresholdsAreStrict) {
  using P = Perimeter;
  struct Case {
    bool P::*on;
    void (*set)(NBRSTManager::StormAttribute&, int step);  // step 0: equal, 1: above
    const char* above;
  };
  const Case cases[] = {
      {&P::SADbz, [](NBRSTManager::StormAttribute& c, int s) { c.DBZ = static_cast<std::int16_t>(60 + s); }, "61 DBZ Storm"},
      {&P::SAPOH, [](NBRSTManager::StormAttribute& c, int s) { c.POH = static_cast<std::int16_t>(50 + s); },
       "51% Possibility of Hail"},
      {&P::SAHailSize, [](NBRSTManager::StormAttribute& c, int s) { c.HailSize = 1.5 + s * 0.5; },
       "2-inch Hail Size Detected"},
      {&P::SAVIL, [](NBRSTManager::StormAttribute& c, int s) { c.VIL = static_cast<std::int16_t>(30 + s); },
       "31 VILs Detected"},
      {&P::SACellTops, [](NBRSTManager::StormAttribute& c, int s) { c.CellTops = 40 + s * 1.2346; },
       "41,235ft Cell Tops Detected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.above);
    for (int step : {0, 1}) {
      auto p = CellPerimeter();
      (*p).*c.on = true;
      auto cell = Cell(35.4, -97.2);
      c.set(*cell, step);
      const Scanned s = ScanCells(p, {cell});
      if (step == 0) {
        EXPECT_TRUE(s.alerts.empty());
      } else {
        ASSERT_EQ(s.alerts.size(), 1u);
        EXPECT_EQ(s.alerts[0].Message, c.above);
      }
    }
  }
}

TEST(CellScanTest, MissingValuesNeverAlert) {
  // Values the feed did not give stay 0; a negative threshold must not turn that into an alert.
  auto p = Home();
  // The cell carries none of these values. As 0 is greater than -5 and -1, a plain comparison with
  // the limit would alert.
  p->SADbz = p->SAHailSize = p->SAVIL = p->SACellTops = true;
  p->SADbzValue = -5;
  p->SAHailSizeValue = -1;
  p->SAVILValue = -5;
  p->SACellTopsValue = -1;
  EXPECT_TRUE(ScanCells(p, {Cell(35.4, -97.2)}).alerts.empty());
}

TEST(CellScanTest, MotionAndArrivalTimeTravelWithTheValueAlerts) {
  auto tvs = CellPerimeter();
  // With both switches on the TVS check comes first, and its alert leaves motion and arrival time
  // at 0 although the cell has them.
  tvs->SATVS = tvs->SADbz = true;
  const Scanned detection = ScanCells(tvs, {BusyCell()});
  ASSERT_EQ(detection.alerts.size(), 1u);
  EXPECT_EQ(detection.alerts[0].StormDirection, 0);
  EXPECT_EQ(detection.alerts[0].StormSpeed, 0);
  EXPECT_EQ(detection.alerts[0].ETA, 0);

  auto dbz = CellPerimeter();
  dbz->SADbz = true;
  const Scanned value = ScanCells(dbz, {BusyCell()});
  ASSERT_EQ(value.alerts.size(), 1u);
  const Alert& a = value.alerts[0];
  EXPECT_EQ(a.Direction, 39);  // the cell lies north-east of the centre ...
  EXPECT_EQ(a.StormDirection, 219);  // ... and moves south-west, straight at it
  EXPECT_EQ(a.StormSpeed, 30);
  // Distance is in nautical miles and speed in statute miles an hour, hence the factor. Distance
  // over speed gives hours, times 60 gives minutes: about 20 miles at 30 mph is about 40 minutes,
  // inside the bounds below.
  EXPECT_FLOAT_EQ(a.ETA, static_cast<float>(dbz->Distance * Utils::StatuteMilesPerNauticalMile / 30 * 60));
  EXPECT_GT(a.ETA, 30);
  EXPECT_LT(a.ETA, 50);

  // The user's variance of 0 admits only a dead-on heading, and 219 is 1 degree off.
  auto strict = std::make_shared<Platform::MemorySettingsStore>();
  strict->Set("Nimbrel 2", "UserSettings", "AllowedVariance", "0");
  auto q = CellPerimeter();
  q->SADbz = true;
  auto offCell = BusyCell();
  // The straight-in heading is 39 + 180 = 219, so 220 misses by one degree. The alert is still
  // raised, only without an arrival time.
  offCell->Direction = 220;
  EXPECT_EQ(ScanCells(q, {offCell}, strict).alerts.at(0).ETA, 0);

  auto still = BusyCell();
  // A direction and speed of -1 mean unknown. They pass through to the alert as they are, and no
  // arrival time is worked out from them.
  still->Direction = -1;
  still->Speed = -1;
  auto r = CellPerimeter();
  r->SADbz = true;
  const Scanned unknown = ScanCells(r, {still});
  ASSERT_EQ(unknown.alerts.size(), 1u);
  EXPECT_EQ(unknown.alerts[0].StormDirection, -1);
  EXPECT_EQ(unknown.alerts[0].StormSpeed, -1);
  EXPECT_EQ(unknown.alerts[0].ETA, 0);
}

TEST(CellScanTest, OnlyTheCellsOwnPointCounts) {
  auto p = CellPerimeter();
  p->SATVS = true;
  // The TVS and the cell's second point both sit on the centre, 35.2 and -97.4. Silence here shows
  // that neither is measured.
  auto outside = Cell(36.5, -97.4);  // 78 nm north
  auto tvs = std::make_shared<NBRSTManager::TVS>();
  tvs->Latitude = 35.2;
  tvs->Longitude = -97.4;
  outside->TVSCollection()->Add(tvs);
  outside->Latitude1 = 35.2;
  outside->Longitude1 = -97.4;
  EXPECT_TRUE(ScanCells(p, {outside}).alerts.empty());
}

TEST(CellScanTest, FirstMatchEndsTheScanWithoutAHandler) {
  auto first = CellPerimeter();
  auto second = CellPerimeter();
  first->SADbz = second->SADbz = true;
  // A marker: a scan that went on to the second perimeter would overwrite it.
  second->Distance = 123;
  SAPManager manager(std::make_shared<Platform::MemorySettingsStore>());
  manager.PerimeterCollection()->Add(first);
  manager.PerimeterCollection()->Add(second);
  auto wc = std::make_shared<NBRSTManager::StormAttributeCollection>();
  auto quiet = Cell(35.3, -97.3);  // inside, but trips nothing
  AddRecord(*wc, quiet);
  AddRecord(*wc, BusyCell());
  // This cell lies north-west of the centre, so reaching it would replace the direction of 39.
  AddRecord(*wc, Cell(35.21, -97.41));
  manager.ScanStormAttributes(wc);
  EXPECT_EQ(first->Direction, 39);  // left by the matching cell, not the one after it
  EXPECT_EQ(second->Distance, 123);

  // An empty collection changes no perimeter.
  first->Distance = 7;
  manager.ScanStormAttributes(std::make_shared<NBRSTManager::StormAttributeCollection>());
  EXPECT_EQ(first->Distance, 7);
}

TEST(CellScanTest, CellTopsPattern) {
  using PerimeterScan::GroupedWhole;
  EXPECT_EQ(GroupedWhole(45500), "45,500");
  EXPECT_EQ(GroupedWhole(999), "999");
  EXPECT_EQ(GroupedWhole(1000), "1,000");
  EXPECT_EQ(GroupedWhole(1234567.4), "1,234,567");
  EXPECT_EQ(GroupedWhole(2500.5), "2,500");  // a half to the even neighbour
  // Whatever rounds to zero gives an empty string, not "0".
  EXPECT_EQ(GroupedWhole(0.4), "");
  EXPECT_EQ(GroupedWhole(0), "");
}
