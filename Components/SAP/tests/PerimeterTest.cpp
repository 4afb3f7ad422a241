/*
 * Checks the starting state of perimeters and managers and the behaviour of the perimeter
 * collection: positions count from 1, keys are unique, and entries are shared pointers rather than
 * copies. Each test builds its own objects, so the order in which the tests run does not matter.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Error.h"
#include "SAPManager.h"

using namespace NBRSAP;

TEST(PerimeterTest, NewPerimeterIsAllZeroAndEmpty) {
  const Perimeter p;
  EXPECT_EQ(p.Label, "");
  EXPECT_EQ(p.DirectionDesc, "");
  EXPECT_EQ(p.Range, 0);
  EXPECT_EQ(p.Latitude, 0);
  EXPECT_EQ(p.Longitude, 0);
  EXPECT_EQ(p.Distance, 0);
  EXPECT_EQ(p.Direction, 0);
  EXPECT_FALSE(p.IsActive || p.WarningTornado || p.SATVS || p.ObsWeather || p.OutlookGeneral);
  EXPECT_EQ(p.SACellTopsValue, 0);
  EXPECT_EQ(p.ObsPressureValue, 0);
}

TEST(PerimeterTest, NewManagerHasNoPerimetersAndBothOptionsOff) {
  const SAPManager manager;
  EXPECT_FALSE(manager.SoundAlarm());
  EXPECT_FALSE(manager.ZoomCenter());
  // Stops the test on a null pointer, because the next check dereferences it.
  ASSERT_TRUE(manager.PerimeterCollection());
  EXPECT_EQ(manager.PerimeterCollection()->Count(), 0);
  EXPECT_EQ(SAPManager::Version(), "2.7.0");
}

TEST(PerimeterTest, CollectionHoldsTheObjectsThemselves) {
  PerimeterCollection perimeters;
  auto p = std::make_shared<Perimeter>();
  EXPECT_EQ(perimeters.Add(p, ""), p);
  perimeters.Add(p);
  ASSERT_EQ(perimeters.Count(), 2);
  // Both positions hold one pointer, so the same object may be added twice.
  EXPECT_EQ(perimeters.Item(1), perimeters.Item(2));
  perimeters.Item(1)->Label = "Home";
  EXPECT_EQ(perimeters.Item(2)->Label, "Home");
}

TEST(PerimeterTest, DuplicateKeyFailsAndAddsNothing) {
  PerimeterCollection perimeters;
  perimeters.Add(std::make_shared<Perimeter>(), "home");
  // Keys collide regardless of case, and the failed call must leave the count at 1.
  EXPECT_THROW(perimeters.Add(std::make_shared<Perimeter>(), "HOME"), Platform::Error);
  EXPECT_EQ(perimeters.Count(), 1);
}

TEST(PerimeterTest, RemoveClosesTheGapAndIterationKeepsOrder) {
  PerimeterCollection perimeters;
  for (const char* label : {"a", "b", "c"}) {
    auto p = std::make_shared<Perimeter>();
    p->Label = label;
    perimeters.Add(p);
  }
  perimeters.Remove(1);
  EXPECT_EQ(perimeters.Count(), 2);
  EXPECT_EQ(perimeters.Item(1)->Label, "b");
  std::vector<std::string> seen;
  for (const auto& p : perimeters) seen.push_back(p->Label);
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "c"}));
  // Two entries remain after the removal, so position 3 is one past the end.
  EXPECT_THROW(perimeters.Item(3), Platform::Error);
}

TEST(PerimeterTest, ManagerHoldsTheCollectionItIsGiven) {
  SAPManager manager;
  auto mine = std::make_shared<PerimeterCollection>();
  manager.PerimeterCollection(mine);
  EXPECT_EQ(manager.PerimeterCollection(), mine);
}
