/*
 * Checks the objects held in memory by MapManager: their empty starting state, the map
 * collection's lookup and removal, and the events that requests raise. Maps are found by a key
 * given to Add or by a position counted from 1, and a lookup that finds nothing gives a null
 * pointer where a removal throws. The requests build on that lookup, passing its result, null
 * included, to the handlers before they return.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Error.h"
#include "ErrorOf.h"
#include "MapManager.h"

using namespace NBRMap;

namespace {
// Sets the ID on the map alone; the collection's key is a separate argument of Add, so a test can
// leave it out.
std::shared_ptr<Map> NewMap(const std::string& id, const std::string& title = {}) {
  auto map = std::make_shared<Map>();
  map->ID = id;
  map->Title = title;
  return map;
}
}  // namespace

TEST(MapModelTest, NewObjectsStartEmpty) {
  const Map a, b;
  EXPECT_EQ(a.LastUpdated, 0.0);
  EXPECT_FALSE(a.Checked);
  EXPECT_EQ(a.DownloadInterval, 0);
  EXPECT_TRUE(a.ID.empty() && a.URL.empty() && a.Headers.empty());
  // Asserted first, because the next check dereferences the pointer.
  ASSERT_TRUE(a.Georeference && b.Georeference);
  EXPECT_EQ(*a.Georeference, Georeference{});
  EXPECT_NE(a.Georeference, b.Georeference) << "two new maps must not share their bounds";

  MapManager manager;
  EXPECT_EQ(manager.Version(), "2.6.5");
  EXPECT_EQ(manager.MapCollection()->Count(), 0);
  EXPECT_EQ(manager.LayerCollection()->Count(), 0);
  EXPECT_TRUE(manager.Title().empty() && manager.ToXML().empty() && manager.AppPath().empty());
  EXPECT_EQ(manager.LastUpdated(), 0.0);
  EXPECT_FALSE(manager.Checked());
}

TEST(MapModelTest, CollectionsSetToNothing) {
  MapManager manager;
  // The two collections differ here: the map collection stays null, so callers must check for it,
  // while the layer getter makes a new empty one on its next call.
  manager.MapCollection(nullptr);
  EXPECT_EQ(manager.MapCollection(), nullptr);

  const auto first = manager.LayerCollection();
  manager.LayerCollection(nullptr);
  const auto fresh = manager.LayerCollection();
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, first);
  EXPECT_EQ(fresh->Count(), 0);
  EXPECT_EQ(manager.LayerCollection(), fresh) << "the new collection is kept";
}

TEST(MapModelTest, LookUpIgnoresCaseAndFindsNothingWithoutError) {
  MapCollection maps;
  const auto warnings = maps.Add(NewMap("STWarnings"), "STWarnings");
  maps.Add(NewMap("STWatches"), "STWatches");
  EXPECT_EQ(maps.Item("stwarnings"), warnings);
  EXPECT_EQ(maps.Item(std::string("STWARNINGS")), warnings);
  EXPECT_EQ(maps.Item(1), warnings);

  // Keys that differ only in case are the same key, and the refused map is not added.
  EXPECT_EQ(NumberOf([&] { maps.Add(NewMap("x"), "stwarnings"); }), Platform::KeyAlreadyExists);
  EXPECT_EQ(maps.Count(), 2);

  EXPECT_EQ(maps.Item("STRadar"), nullptr);
  EXPECT_EQ(maps.Item(""), nullptr);
  // A position outside 1 to the count gives null, as an unknown key does; the layer collection
  // throws for it instead.
  EXPECT_EQ(maps.Item(0), nullptr);
  EXPECT_EQ(maps.Item(3), nullptr);
  EXPECT_EQ(maps.Item(-1), nullptr);
  EXPECT_EQ(maps.Item("1"), nullptr) << "a digit text is a key, not a position";
}

TEST(MapModelTest, RemoveFailsForWhatIsNotThere) {
  MapCollection maps;
  maps.Add(NewMap("a"), "a");
  maps.Add(NewMap("b"), "b");
  maps.Add(NewMap("c"), "c");
  EXPECT_EQ(NumberOf([&] { maps.Remove("zzz"); }), Platform::InvalidArgument);
  EXPECT_EQ(NumberOf([&] { maps.Remove(0); }), Platform::SubscriptOutOfRange);
  EXPECT_EQ(NumberOf([&] { maps.Remove(4); }), Platform::SubscriptOutOfRange);
  EXPECT_EQ(maps.Count(), 3);

  maps.Remove("B");
  // With "B" gone, position 1 is still "a", so "c" is the one left and moves from position 3 to 1.
  maps.Remove(1);
  ASSERT_EQ(maps.Count(), 1);
  EXPECT_EQ(maps.Item(1)->ID, "c");
  EXPECT_EQ(maps.Item("b"), nullptr);
}

TEST(MapModelTest, MapWithoutKeyIsCountedAndEnumeratedOnly) {
  MapCollection maps;
  maps.Add(NewMap("first"), "first");
  // Without a key argument the map's own ID is not used in its place, so looking up "loose" finds
  // nothing.
  const auto loose = maps.Add(NewMap("loose"));
  maps.Add(NewMap("last"), "last");
  EXPECT_EQ(maps.Count(), 3);
  EXPECT_EQ(maps.Item("loose"), nullptr);
  std::vector<std::string> order;
  for (const auto& map : maps) order.push_back(map->ID);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "loose", "last"}));
  // A position still reaches it, since positions count maps with and without a key.
  EXPECT_EQ(maps.Item(2), loose);
}

TEST(MapModelTest, EachRequestRaisesItsOwnEventWithTheMapOrNothing) {
  using Request = void (MapManager::*)(std::string_view);
  // Pairs a request with the event it should raise, both as member pointers, so one loop can run
  // the three pairs on a new manager each.
  struct Case {
    const char* name;
    Request request;
    Platform::Event<const std::shared_ptr<Map>&> MapManagerEvents::*event;
  };
  const Case cases[] = {
      {"OpenMap", &MapManager::OpenMap, &MapManagerEvents::OpenMap},
      {"SelectMap", &MapManager::SelectMap, &MapManagerEvents::SelectMap},
      {"UpdateSettings", &MapManager::UpdateSettings, &MapManagerEvents::UpdateSettings},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapManager manager;
    const auto radar = manager.MapCollection()->Add(NewMap("Radar"), "Radar");
    std::vector<std::shared_ptr<Map>> seen;
    int others = 0;
    // Handlers go on all three events, so a request that raised the wrong one, or a second one,
    // would show up in the count.
    for (const Case& other : cases) {
      if (other.event == c.event)
        (manager.Events.*other.event).Connect([&](const std::shared_ptr<Map>& m) { seen.push_back(m); });
      else
        (manager.Events.*other.event).Connect([&](const std::shared_ptr<Map>&) { ++others; });
    }
    (manager.*c.request)("RADAR");
    (manager.*c.request)("Satellite");
    // With no collection at all, a request must still raise its event with null instead of
    // failing.
    manager.MapCollection(nullptr);
    (manager.*c.request)("Radar");
    ASSERT_EQ(seen.size(), 3u) << "raised once per call, the handlers done when the call returns";
    // "RADAR" finds the map despite its case, "Satellite" is unknown, and the last call has no
    // collection to search.
    EXPECT_EQ(seen[0], radar);
    EXPECT_EQ(seen[1], nullptr);
    EXPECT_EQ(seen[2], nullptr);
    EXPECT_EQ(others, 0);
  }
}

TEST(MapModelTest, ActivateMapAndApplyTemplateDoNothing) {
  MapManager manager;
  manager.MapCollection()->Add(NewMap("Radar"), "Radar");
  int raised = 0;
  const auto count = [&](const std::shared_ptr<Map>&) { ++raised; };
  manager.Events.OpenMap.Connect(count);
  manager.Events.SelectMap.Connect(count);
  manager.Events.UpdateSettings.Connect(count);
  manager.ActivateMap("Radar");
  // An existing map is passed, so the silence is not due to a failed lookup.
  manager.ApplyTemplate(manager.MapCollection()->Item("Radar"), "Radar");
  EXPECT_EQ(raised, 0);
  EXPECT_EQ(manager.MapCollection()->Count(), 1);
}
