// The region filter tree: filled from the filter file, ticked from a filter, read back.
#include "FilterTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "DialogsTest.h"
#include "Error.h"
#include "Filter.h"
#include "TestSupport.h"

namespace NBRClient::Testing {
namespace {

// Holds eight nodes, whose codes and levels the tests below rely on.
const std::filesystem::path kFixture = std::filesystem::path(NBR_TEST_DATA) / "filter.xml";

// The tests follow a filter both ways: LoadFilterTree builds nodes from a file, ticks on them
// become a filter through BuildFilter, and MarkFilter turns a stored filter back into ticks. Nodes
// are found by their code.
class FilterTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs an application object before any widget is made, so this comes before the tree.
    App();
    folder = NewTempFolder();
    owned = std::make_unique<FilterTree>();
    // A plain pointer for short access; `owned` keeps the tree alive and deletes it.
    tree = owned.get();
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // Every call overwrites the same file. The stream closes at the end of its statement, so the
  // text is complete on disk before the path is handed to the loader.
  std::string Write(const std::string& body) {
    const auto file = folder / "regions.xml";
    std::ofstream(file) << body;
    return file.string();
  }
  void Tick(std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
      // Leaves only this helper, not the calling test, but keeps a missing code from being used as
      // a null node.
      ASSERT_NE(tree->Node(key), nullptr) << key;
      tree->Node(key)->setCheckState(0, Qt::Checked);
    }
  }

  std::filesystem::path folder;
  std::unique_ptr<FilterTree> owned;
  FilterTree* tree = nullptr;
};

// Nodes are listed depth first, as the elements open in the file: "KTLX" comes after "ok" and
// before "ks". Both lists are filled in one pass, so equal positions describe the same node.
TEST_F(FilterTreeTest, FillsTheTreeInFileOrderFullyExpanded) {
  tree->LoadFilterTree(kFixture.string());
  std::vector<std::string> keys, tags;
  for (const QTreeWidgetItem* node : tree->Nodes()) {
    keys.push_back(FilterTree::Key(node));
    tags.push_back(FilterTree::Tag(node));
    // A node without children has nothing to expand, so its flag is not checked.
    EXPECT_TRUE(node->isExpanded() || node->childCount() == 0) << keys.back();
    EXPECT_EQ(node->checkState(0), Qt::Unchecked);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"us", "southcentral", "ok", "KTLX", "ks", "northeast", "ny", "pa"}));
  EXPECT_EQ(tags, (std::vector<std::string>{"country", "region", "state", "station", "state", "region", "state",
                                            "state"}));
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* top = tree->topLevelItem(0);
  EXPECT_EQ(top->text(0), "United States");
  EXPECT_EQ(top->childCount(), 2);
  EXPECT_EQ(top->child(1)->child(1)->text(0), "Pennsylvania");
  // A second filling replaces the first.
  tree->LoadFilterTree(kFixture.string());
  EXPECT_EQ(tree->Nodes().size(), 8u);
  EXPECT_EQ(tree->topLevelItemCount(), 1);
}

// A ticked country stands for everything: "us" with "ok" and "ny" gives the country alone, in
// whichever order they were ticked. Without it each tick lands in the list of its own level, so
// "KTLX" and "ok" are both kept.
TEST_F(FilterTreeTest, BuildsTheFilterFromTheTickedNodes) {
  struct Case {
    std::initializer_list<const char*> ticked;
    std::string country;
    std::vector<std::string> regions, states, stations;
  };
  const Case cases[] = {
      {{"us", "ok", "ny"}, "us", {}, {}, {}},
      {{"ok", "ny", "us"}, "us", {}, {}, {}},
      {{"southcentral", "ny"}, "", {"southcentral"}, {"ny"}, {}},
      {{"KTLX", "ok"}, "", {}, {"ok"}, {"KTLX"}},
      {{}, "", {}, {}, {}},
  };
  for (const Case& c : cases) {
    // Filling anew clears the ticks of the case before.
    tree->LoadFilterTree(kFixture.string());
    Tick(c.ticked);
    const auto filter = tree->BuildFilter();
    EXPECT_EQ(filter->Country, c.country);
    EXPECT_EQ(Texts(*filter->RegionCollection), c.regions);
    EXPECT_EQ(Texts(*filter->StateCollection), c.states);
    EXPECT_EQ(Texts(*filter->StationCollection), c.stations);
    // Ticks say only which places are meant; the action stays at Disabled whatever is ticked.
    EXPECT_EQ(filter->Action, NBRConfig::FilterAction::Disabled);
  }
}

// "tx" has no node and is passed over, while "OK" finds "ok" because case is ignored. The flag
// decides about stations: with false "KTLX" stays unticked, with true it is ticked.
TEST_F(FilterTreeTest, MarkingSkipsCodesTheFileNoLongerHolds) {
  tree->LoadFilterTree(kFixture.string());
  NBRConfig::Filter stored;
  stored.RegionCollection->Add(std::make_shared<std::string>("northeast"));
  for (const char* state : {"tx", "OK", "ks"}) stored.StateCollection->Add(std::make_shared<std::string>(state));
  stored.StationCollection->Add(std::make_shared<std::string>("ktlx"));
  tree->MarkFilter(stored, false);
  std::vector<std::string> ticked;
  for (const QTreeWidgetItem* node : tree->Nodes())
    if (node->checkState(0) == Qt::Checked) ticked.push_back(FilterTree::Key(node));
  // The order is that of the tree, not that of the stored filter.
  EXPECT_EQ(ticked, (std::vector<std::string>{"ok", "ks", "northeast"}));
  tree->MarkFilter(stored, true);
  EXPECT_EQ(tree->Node("KTLX")->checkState(0), Qt::Checked);
}

// Nodes are added while the elements are read, so a fault after Oklahoma leaves the country and
// that state, 2 nodes. The last body never closes its country and fails as XML before any node is
// made, which leaves 0. "OK" after "ok" counts as a repeat, since codes are compared without case.
TEST_F(FilterTreeTest, ABrokenFileRaisesAndKeepsWhatWasRead) {
  const std::string head = "<country value=\"us\" title=\"United States\"><state value=\"ok\" title=\"Oklahoma\"/>";
  struct Case {
    const char* name;
    std::string body;
    std::size_t kept;
    const char* says;
  };
  const Case cases[] = {
      {"no title", head + "<state value=\"ks\"/></country>", 2, "has no \"title\""},
      {"no value", head + "<state title=\"Kansas\"/></country>", 2, "has no \"value\""},
      {"repeated code", head + "<state value=\"OK\" title=\"Again\"/></country>", 2, "occurs twice"},
      {"text", head + "Kansas</country>", 2, "something other than elements"},
      {"comment", head + "<!-- ks --></country>", 2, "something other than elements"},
      {"code with a query", head + "<state value=\"ks&amp;x=1\" title=\"Kansas\"/></country>", 2, "characters"},
      {"not XML", head, 0, "not a well-formed XML file"},
  };
  for (const Case& c : cases) {
    try {
      tree->LoadFilterTree(Write(c.body));
      ADD_FAILURE() << c.name << " loaded";
    } catch (const Platform::Error& error) {
      EXPECT_NE(error.Description().find(c.says), std::string::npos) << c.name << ": " << error.Description();
      EXPECT_EQ(error.Source(), "FilterTree:LoadFilterTree");
    }
    // The tree is shared by all cases, so these counts also show that a failing load first drops
    // the earlier content.
    EXPECT_EQ(tree->Nodes().size(), c.kept) << c.name;
    EXPECT_EQ(tree->topLevelItemCount(), c.kept ? 1 : 0) << c.name;
  }
}

// Line breaks between elements and a blank inside one are passed over, unlike the word "Kansas" in
// the test above.
TEST_F(FilterTreeTest, BlanksBetweenElementsAreNoContent) {
  tree->LoadFilterTree(Write("<country value=\"us\" title=\"US\">\n  <state value=\"ok\" title=\"Oklahoma\"> </state>\n</country>"));
  EXPECT_EQ(tree->Nodes().size(), 2u);
}

TEST_F(FilterTreeTest, TheDemoFileHoldsEveryStateUnderTheRegionsTheDownloadKnows) {
  tree->LoadFilterTree((std::filesystem::path(NBR_SOURCE_DIR) / "demo/data/regions.xml").string());
  std::map<std::string, int> levels;
  // A level that does not occur reads as 0 from the map, so a missing one fails the counts below.
  for (const QTreeWidgetItem* node : tree->Nodes()) ++levels[FilterTree::Tag(node)];
  EXPECT_EQ(levels["country"], 1);
  EXPECT_EQ(levels["region"], 6);
  EXPECT_EQ(levels["state"], 50);
  EXPECT_GT(levels["station"], 0);
  EXPECT_EQ(FilterTree::Key(tree->Node("ok")->parent()), "southcentral");
  EXPECT_EQ(FilterTree::Key(tree->Node("ky")->parent()), "northcentral");
  // The demo settings name states in capitals.
  NBRConfig::Filter stored;
  for (const char* state : {"OK", "KS", "TX"}) stored.StateCollection->Add(std::make_shared<std::string>(state));
  tree->MarkFilter(stored, false);
  // The codes come back as the tree spells them, in small letters, because BuildFilter reads the
  // nodes and not the stored text.
  EXPECT_EQ(Texts(*tree->BuildFilter()->StateCollection), (std::vector<std::string>{"ks", "ok", "tx"}));
}

}  // namespace
}  // namespace NBRClient::Testing
