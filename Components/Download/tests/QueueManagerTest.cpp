#include "QueueManager.h"

#include <gtest/gtest.h>

#include <vector>

#include "Error.h"
#include "Peers.h"

using NBRDownload::QueueManager;

using NBRDownloadTest::ErrorOf;

namespace {

std::shared_ptr<NBRMap::Map> MapWithId(const std::string& id) {
  auto m = std::make_shared<NBRMap::Map>();
  m->ID = id;
  return m;
}

std::vector<std::string> Ids(const QueueManager& q) {
  std::vector<std::string> ids;
  for (const auto& m : q) ids.push_back(m->ID);
  return ids;
}

TEST(QueueManagerTest, NewQueueIsEmpty) {
  QueueManager q;
  EXPECT_EQ(q.Count(), 0);
  EXPECT_TRUE(Ids(q).empty());
  EXPECT_EQ(q.Item(1), nullptr);
  EXPECT_EQ(q.Version(), "2.6.5");
}

TEST(QueueManagerTest, KeyedEntriesAreTheSameObjectsFoundWithoutCase) {
  QueueManager q;
  int updates = 0;
  q.OnUpdated.Connect([&] { ++updates; });
  const auto sa = MapWithId("STSA");
  EXPECT_EQ(q.Add(sa, "STSA"), sa);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(q.Item("STSA"), sa);
  EXPECT_EQ(q.Item("stsa"), sa);
  EXPECT_EQ(q.Item("STOBS"), nullptr);
  EXPECT_EQ(q.Item(""), nullptr);
  EXPECT_EQ(q.Item(0), nullptr);
  EXPECT_EQ(q.Item(2), nullptr);
  q.Item("STSA")->URL = "http://changed/";
  EXPECT_EQ(sa->URL, "http://changed/");
}

TEST(QueueManagerTest, UnkeyedEntryIsReachedByPositionOnly) {
  QueueManager q;
  const auto m = MapWithId("m1");
  q.Add(m);
  EXPECT_EQ(q.Count(), 1);
  EXPECT_EQ(q.Item("m1"), nullptr);
  EXPECT_EQ(q.Item(1), m);
}

TEST(QueueManagerTest, FailedAddChangesNothing) {
  QueueManager q;
  q.Add(MapWithId("a"), "a");
  q.Add(MapWithId("b"), "b");
  int updates = 0;
  q.OnUpdated.Connect([&] { ++updates; });
  EXPECT_EQ(ErrorOf([&] { q.Add(MapWithId("A2"), "A"); }), Platform::KeyAlreadyExists);
  EXPECT_EQ(ErrorOf([&] { q.Add(nullptr, "c"); }), Platform::ObjectNotSet);
  EXPECT_EQ(q.Count(), 2);
  EXPECT_EQ(Ids(q), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(updates, 0);
}

TEST(QueueManagerTest, RemoveRaisesUpdatedThenRemoveWithWhatWasPassed) {
  QueueManager q;
  q.Add(MapWithId("one"), "one");
  q.Add(MapWithId("two"), "two");
  q.Add(MapWithId("three"), "three");
  std::vector<std::string> order;
  q.OnUpdated.Connect([&] {
    order.push_back("updated " + std::to_string(q.Count()));  // handlers see the queue changed
  });
  q.OnRemove.Connect([&](const QueueManager::IndexKey& key) {
    order.push_back(std::holds_alternative<std::string>(key) ? "remove " + std::get<std::string>(key)
                                                             : "remove #" + std::to_string(std::get<std::int32_t>(key)));
  });
  q.Remove("TWO");
  EXPECT_EQ(Ids(q), (std::vector<std::string>{"one", "three"}));
  q.Remove(2);
  EXPECT_EQ(Ids(q), (std::vector<std::string>{"one"}));
  EXPECT_EQ(order, (std::vector<std::string>{"updated 2", "remove TWO", "updated 1", "remove #2"}));
}

TEST(QueueManagerTest, RemovingWhatIsNotThereRaisesNothing) {
  QueueManager q;
  q.Add(MapWithId("one"), "one");
  int events = 0;
  q.OnUpdated.Connect([&] { ++events; });
  q.OnRemove.Connect([&](const QueueManager::IndexKey&) { ++events; });
  EXPECT_EQ(ErrorOf([&] { q.Remove("two"); }), Platform::InvalidArgument);
  EXPECT_EQ(ErrorOf([&] { q.Remove(5); }), Platform::SubscriptOutOfRange);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(q.Count(), 1);
}

// A whole catalog queued, or taken out, in one batch: one OnUpdated at its end (a pane that
// rebuilds its list of the whole queue does so once), OnRemove for each removal as it happens.
TEST(QueueManagerTest, ABatchRaisesUpdatedOnceAtItsEnd) {
  QueueManager q;
  std::vector<std::string> order;
  q.OnUpdated.Connect([&] { order.push_back("updated " + std::to_string(q.Count())); });
  q.OnRemove.Connect([&](const QueueManager::IndexKey& key) { order.push_back("remove " + std::get<std::string>(key)); });
  {
    const QueueManager::Batch batch(&q);
    q.Add(MapWithId("one"), "one");
    {
      const QueueManager::Batch inner(&q);
      q.Add(MapWithId("two"), "two");
    }
    q.Add(MapWithId("three"), "three");
    q.Remove("two");
    EXPECT_EQ(order, (std::vector<std::string>{"remove two"}));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"remove two", "updated 2"}));
  { const QueueManager::Batch unchanged(&q); }
  { const QueueManager::Batch ofNoQueue(nullptr); }
  q.Add(MapWithId("four"), "four");  // outside a batch, at once
  EXPECT_EQ(order, (std::vector<std::string>{"remove two", "updated 2", "updated 3"}));
}

}  // namespace
