/*
 * Checks Collection, an ordered list of shared pointers whose elements are reached by a position
 * counted from 1 or by an optional key that ignores case. The fixture fills in three elements, the
 * middle one without a key, and its tests read, add and remove from there. Calls that must fail
 * run inside ErrorOf, which turns the thrown Platform::Error into its number; a count taken
 * afterwards shows that nothing changed. The tests outside the fixture build their own
 * collections, one of them with thousands of keys.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Collection.h"
#include "ErrorOf.h"

using namespace Platform;

namespace {
struct Record {
  std::string name;
};

class CollectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    first = items.Add(std::make_shared<Record>(Record{"first"}), "Alpha");
    // Has no key, so the tests reach it by position; it sits between two keyed elements to show
    // that positions count both kinds.
    second = items.Add(std::make_shared<Record>(Record{"second"}));
    third = items.Add(std::make_shared<Record>(Record{"third"}), "Gamma");
  }
  Collection<Record> items;
  std::shared_ptr<Record> first, second, third;
};

TEST(CollectionEmpty, HasNothing) {
  Collection<Record> empty;
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_EQ(empty.begin(), empty.end());
  EXPECT_EQ(ErrorOf([&] { empty.Item(1); }), SubscriptOutOfRange);
}

TEST_F(CollectionTest, PositionsKeysAndOrder) {
  EXPECT_EQ(items.Count(), 3);
  EXPECT_EQ(items.Item(2), second);
  EXPECT_EQ(items.Item("Gamma"), third);
  EXPECT_EQ(items.Item("aLPHA"), first);
  std::vector<std::string> names;
  for (const auto& r : items) names.push_back(r->name);
  EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(CollectionTest, MissingPositionsAndKeysAreErrors) {
  struct Case { std::function<void()> call; int error; };
  const Case cases[] = {
      {[&] { items.Item(0); }, SubscriptOutOfRange},
      {[&] { items.Item(4); }, SubscriptOutOfRange},
      {[&] { items.Item("1"); }, InvalidArgument},  // "1" is a key, not a position
      {[&] { items.Item(""); }, InvalidArgument},
      {[&] { items.Remove("nobody"); }, InvalidArgument},
      {[&] { items.Remove(9); }, SubscriptOutOfRange},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.call), c.error);
  // A refused Remove must not have taken anything out.
  EXPECT_EQ(items.Count(), 3);
}

TEST_F(CollectionTest, DuplicateKeyAddsNothing) {
  // GAMMA differs from the fixture's Gamma in case only, so it is the same key. The refused Add
  // must leave no trace: the count stays 3 and the key still leads to the third record.
  EXPECT_EQ(ErrorOf([&] { items.Add(std::make_shared<Record>(), "GAMMA"); }), KeyAlreadyExists);
  EXPECT_EQ(items.Count(), 3);
  EXPECT_EQ(items.Item("gamma"), third);
}

TEST_F(CollectionTest, RemoveClosesTheGapAndKeepsKeys) {
  items.Remove(1);
  // The second and third elements now stand at 1 and 2, so a lookup of Gamma must not use the
  // position it had before the removal.
  EXPECT_EQ(items.Item(1), second);
  EXPECT_EQ(items.Item("Gamma"), third);
  EXPECT_FALSE(items.Contains("Alpha"));
  items.Add(std::make_shared<Record>(), "alpha");  // its key is free again
  items.Remove("GAMMA");
  EXPECT_EQ(items.Count(), 2);
  // What remains is the second element, then the new one. KeyAt gives the key as spelled in the
  // latest Add, not as the removed Alpha.
  EXPECT_EQ(items.KeyAt(2), "alpha");
}

// Thousands of keys through the table's growth, looked up in any case, then removed from
// the middle: every later element keeps its key and moves down one place.
TEST(CollectionKeys, ManyKeysSurviveGrowthAndRemoval) {
  Collection<Record> items;
  constexpr int kCount = 5000;
  for (int i = 0; i < kCount; ++i) {
    if (i % 7 == 3) items.Add(std::make_shared<Record>(Record{"unkeyed"}));
    items.Append(std::make_shared<Record>(Record{std::to_string(i)}), "Key" + std::to_string(i));
  }
  // An unkeyed element goes in before keys 3, 10, 17 and so on up to 4994. In whole numbers (5000
  // + 3) / 7 is 714, so the collection holds 5714 elements.
  const int unkeyed = (kCount + 3) / 7;
  ASSERT_EQ(items.Count(), kCount + unkeyed);
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(items.Item("KEY" + std::to_string(i))->name, std::to_string(i));
  EXPECT_EQ(ErrorOf([&] { items.Add(std::make_shared<Record>(), "kEy4999"); }), KeyAlreadyExists);
  EXPECT_FALSE(items.Contains("Key5000"));

  items.Remove("key100");
  // Position 1 is still Key0 here, because key100 stood behind it and its removal moved only later
  // elements.
  items.Remove(1);  // "Key0"
  items.Remove(std::string("KEY2500"));
  EXPECT_EQ(items.Count(), kCount + unkeyed - 3);
  for (const char* gone : {"Key0", "Key100", "Key2500"}) {
    EXPECT_FALSE(items.Contains(gone)) << gone;
    EXPECT_EQ(ErrorOf([&] { items.Item(gone); }), InvalidArgument) << gone;
  }
  for (int i = 1; i < kCount; ++i) {
    if (i != 100 && i != 2500) {
      ASSERT_EQ(items.Item("key" + std::to_string(i))->name, std::to_string(i));
    }
  }
  for (int position = 1; position <= items.Count(); ++position) {
    const std::string& key = items.KeyAt(position);
    // Unkeyed elements report an empty key and are skipped. For the others, key and position must
    // lead to the same record, which fails if a removal moved one and not the other.
    if (!key.empty()) {
      ASSERT_EQ(items.Item(key), items.Item(position)) << key;
    }
  }
  items.Add(std::make_shared<Record>(Record{"again"}), "KEY100");  // a removed key is free again
  EXPECT_EQ(items.Item("key100")->name, "again");
}

TEST(CollectionKeys, CopiesAndClearedCollectionsKeepTheirOwnKeys) {
  Collection<Record> items;
  items.Reserve(3);
  items.Add(std::make_shared<Record>(Record{"a"}), "A");
  // The copy gets its own list and keys but shares the records: B added to it stays unknown to
  // items, while both return the same pointer for A.
  Collection<Record> copy = items;
  copy.Add(std::make_shared<Record>(Record{"b"}), "B");
  EXPECT_FALSE(items.Contains("b"));
  EXPECT_EQ(copy.Item("a"), items.Item("A"));
  items.Clear();
  EXPECT_FALSE(items.Contains("A"));
  EXPECT_EQ(items.Count(), 0);
  // Succeeds only if Clear dropped the keys along with the elements; otherwise it would be refused
  // as a duplicate of A.
  items.Add(std::make_shared<Record>(Record{"new"}), "a");
  EXPECT_EQ(items.Item("A")->name, "new");
  EXPECT_EQ(copy.Item("A")->name, "a");
}

TEST_F(CollectionTest, RecordsAreSharedNotCopied) {
  Collection<Record> other;
  EXPECT_EQ(other.Add(first, "x"), first);
  other.Item("x")->name = "changed";
  EXPECT_EQ(items.Item("Alpha")->name, "changed");
}
}  // namespace
