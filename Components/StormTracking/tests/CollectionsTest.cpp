/*
 * Exercises the containers that hold storm records, built in memory without a feed or a manager.
 * The feed collections share records by pointer and find them by key or by position from 1, while
 * the vertex list stores its own copies and is read by position alone. A cell sits between them,
 * making a detection collection when asked for one it lacks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Coordinate.h"
#include "FeedCollection.h"
#include "StormAttribute.h"
#include "Warning.h"

using namespace NBRSTManager;

namespace {

// True when reading LastUpdated from a C compiles; a type without the member gives false instead
// of a build error, which lets its absence be asserted too.
template <typename C>
concept HasStamp = requires(C c) { c.LastUpdated; };

static_assert(HasStamp<WarningCollection> && HasStamp<PositionCollection>);
static_assert(!HasStamp<MesoCollection> && !HasStamp<TVSCollection>);

TEST(CollectionsTest, NewFeedCollectionIsEmptyAndUnstamped) {
  WarningCollection c;
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(c.LastUpdated, 0.0);
  EXPECT_EQ(c.begin(), c.end());
}

TEST(CollectionsTest, KeyedAndUnkeyedRecordsAreSharedNotCopied) {
  WarningCollection a, b;
  auto first = std::make_shared<Warning>();
  auto second = std::make_shared<Warning>();
  EXPECT_EQ(a.Add(first, "ID0"), first);
  a.Add(second);  // no key: reached by position only
  b.Add(first, "other");
  // The key was added as "ID0", so lookup ignores case. Both collections point at one Warning,
  // which is why the change shows through b.
  a.Item("id0")->Reason = "changed through a";
  EXPECT_EQ(b.Item(1)->Reason, "changed through a");
  EXPECT_EQ(a.Item(2), second);
  // A text of digits is a key, never a position.
  EXPECT_THROW(a.Item("1"), Platform::Error);
  // "Id0" differs from "ID0" in case alone and counts as a duplicate; the refused Add must leave
  // the count at 2.
  EXPECT_THROW(a.Add(std::make_shared<Warning>(), "Id0"), Platform::Error);
  EXPECT_EQ(a.Count(), 2);
}

TEST(CollectionsTest, CellRemakesADetectionCollectionSetToNothing) {
  StormAttribute cell;
  // After null is set, the getter makes an empty collection and keeps it, so a second call returns
  // the same pointer.
  cell.MesoCollection(nullptr);
  const auto made = cell.MesoCollection();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->Count(), 0);
  EXPECT_EQ(cell.MesoCollection(), made);
  auto mine = std::make_shared<TVSCollection>();
  cell.TVSCollection(mine);
  EXPECT_EQ(cell.TVSCollection(), mine);
}

// Vertices are held by value but read as before: by position, in order, through "->".
TEST(CollectionsTest, VertexListReadsLikeAListOfSharedVertices) {
  CoordinateList outline;
  auto made = std::make_shared<Coordinate>(Coordinate{-97.5, 35.25});
  outline.Add(made);
  outline.Add(Coordinate{-96.5, 35.75});
  made->Latitude = 0;  // the list holds its own copy
  EXPECT_EQ(outline.Count(), 2);
  EXPECT_EQ(outline.Item(1)->Latitude, 35.25);
  const auto& second = outline.Item(2);
  EXPECT_EQ(second->Longitude, -96.5);
  std::vector<double> latitudes;
  for (const auto& v : outline) latitudes.push_back(v->Latitude);
  EXPECT_EQ(latitudes, (std::vector<double>{35.25, 35.75}));
  struct Case {
    std::function<void()> call;
    // Positions start at 1, so with two vertices 0 and 3 are the nearest misses on either side. A
    // null pointer has no vertex to copy and gets a different error number.
    int error;
  } const cases[] = {{[&] { outline.Item(0); }, 9}, {[&] { outline.Item(3); }, 9},
                     {[&] { outline.Add(std::shared_ptr<Coordinate>()); }, 91}};
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const Platform::Error& e) {
      EXPECT_EQ(e.Number(), c.error);
    }
  }
  // Later vertices move down one place: 35.75 goes from position 2 to 1.
  outline.Remove(1);
  EXPECT_EQ(outline.Item(1)->Latitude, 35.75);
}

// A list past the twelve vertices it holds inside itself, copied, moved and shortened.
TEST(CollectionsTest, VertexListGrowsCopiesAndMovesWholly) {
  const auto latitudes = [](const CoordinateList& list) {
    std::vector<double> out;
    for (const auto& v : list) out.push_back(v->Latitude);
    return out;
  };
  std::vector<double> expected;
  CoordinateList list;
  for (int i = 0; i < 30; ++i) {
    list.Add(Coordinate{-97.0 - i, 30.0 + i});
    expected.push_back(30.0 + i);
  }
  ASSERT_EQ(latitudes(list), expected);

  // Copied before the move and compared after list is refilled, so storage shared between them
  // would show up here.
  CoordinateList copy = list;
  CoordinateList small;
  small.Add(Coordinate{1, 2});
  CoordinateList smallCopy;
  smallCopy = small;
  CoordinateList moved = std::move(list);
  EXPECT_EQ(list.Count(), 0);  // NOLINT(bugprone-use-after-move): a moved list is empty and usable
  list.Add(Coordinate{5, 6});
  EXPECT_EQ(latitudes(list), (std::vector<double>{6}));
  EXPECT_EQ(latitudes(copy), expected);
  EXPECT_EQ(latitudes(moved), expected);
  EXPECT_EQ(latitudes(smallCopy), (std::vector<double>{2}));

  // The last goes first: after Remove(1) there would be 29 vertices and no position 30.
  copy.Remove(30);
  copy.Remove(1);
  expected.pop_back();
  expected.erase(expected.begin());
  EXPECT_EQ(latitudes(copy), expected);
  // The target already holds one vertex; 30 rather than 31 shows that assignment replaces the
  // contents.
  small = std::move(moved);
  EXPECT_EQ(small.Count(), 30);
  small.Clear();
  EXPECT_TRUE(small.Empty());
}

}  // namespace
