#include <gtest/gtest.h>

#include "Collection.h"

using namespace Platform;

namespace {
struct Record {
  std::string name;
};

int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.Number();
  }
  return 0;
}

class CollectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    first = items.Add(std::make_shared<Record>(Record{"first"}), "Alpha");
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
  EXPECT_EQ(items.Count(), 3);
}

TEST_F(CollectionTest, DuplicateKeyAddsNothing) {
  EXPECT_EQ(ErrorOf([&] { items.Add(std::make_shared<Record>(), "GAMMA"); }), KeyAlreadyExists);
  EXPECT_EQ(items.Count(), 3);
  EXPECT_EQ(items.Item("gamma"), third);
}

TEST_F(CollectionTest, RemoveClosesTheGapAndKeepsKeys) {
  items.Remove(1);
  EXPECT_EQ(items.Item(1), second);
  EXPECT_EQ(items.Item("Gamma"), third);
  EXPECT_FALSE(items.Contains("Alpha"));
  items.Add(std::make_shared<Record>(), "alpha");  // its key is free again
  items.Remove("GAMMA");
  EXPECT_EQ(items.Count(), 2);
  EXPECT_EQ(items.KeyAt(2), "alpha");
}

TEST_F(CollectionTest, RecordsAreSharedNotCopied) {
  Collection<Record> other;
  EXPECT_EQ(other.Add(first, "x"), first);
  other.Item("x")->name = "changed";
  EXPECT_EQ(items.Item("Alpha")->name, "changed");
}
}  // namespace
