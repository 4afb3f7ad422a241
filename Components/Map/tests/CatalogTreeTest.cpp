/*
 * Checks how a catalog's folders and maps travel through the items of a tree and come back. The
 * display values of a folder go into a tag text with FolderTag and out again with ApplyFolderTag,
 * while Read hands a whole tree to StructureOfTree and the result is compared with a structure
 * built by hand or parsed by CatalogStructure::FromXml. Whether a filter is inherited and which
 * values were given as empty text travel beside the tag, since the tag writes those cases alike.
 * The keys handed to folders are checked against the map IDs of their catalog.
 */
#include <gtest/gtest.h>

#include <vector>

#include "CatalogTree.h"
#include "Error.h"
#include "FolderKeys.h"
#include "Xml.h"

using namespace NBRMap;

namespace {

// A tree held by value is enough here, because StructureOfTree reaches nodes only through the two
// functions passed to it.
struct TreeNode {
  // The tests fill this by position: title, tick, folder key or map ID, tag, then the
  // inherited-filter flag and the values given as empty, which keep their defaults when left out.
  CatalogTreeItem item;
  std::vector<TreeNode> children;
};

// The second lambda spells out its return type so that the children come back by reference. A
// deduced type would return a copy of the vector, and references to nodes inside it would dangle.
CatalogStructure Read(const TreeNode& first) {
  return StructureOfTree(
      first, [](const TreeNode& n) { return n.item; },
      [](const TreeNode& n) -> const std::vector<TreeNode>& { return n.children; });
}

}  // namespace

TEST(CatalogTreeTest, FolderTagCarriesTheDisplaySettingsEscaped) {
  CatalogNode folder = CatalogNode::MakeFolder("F", false);
  // With no display value set, the tag is the bare prefix, bar included.
  EXPECT_EQ(FolderTag(folder), "Folder|");
  folder.Filter = "a\"b&c<d";
  folder.Smoothing = 20;
  const std::string tag = FolderTag(folder);
  // One set value is enough to write all three attributes; the unset transparency appears as empty
  // text.
  EXPECT_EQ(tag, R"(Folder|filter="a&quot;b&amp;c&lt;d" transparency="" smoothing="20")");

  CatalogNode back = CatalogNode::MakeFolder("F", false);
  back.Transparency = 99;  // an empty value clears what was there
  ApplyFolderTag(tag, back);
  EXPECT_EQ(back, folder);
}

TEST(CatalogTreeTest, ApplyFolderTagRefusesTextThatIsNotAttributes) {
  CatalogNode folder;
  // The first text has an unclosed quote, the second is well formed but holds a word where a
  // number belongs. Both must end in the same error number.
  for (const char* tag : {"Folder|filter=\"x", "Folder|transparency=\"many\""}) {
    try {
      ApplyFolderTag(tag, folder);
      // Reached only when nothing was thrown; the failure is recorded and the loop goes on to the
      // next tag.
      ADD_FAILURE() << tag;
    } catch (const Platform::Error& e) {
      EXPECT_EQ(e.Number(), 13) << tag;
    }
  }
  // A tag without the bar has no attributes to parse, so it is accepted and the filter ends unset.
  ApplyFolderTag("Folder", folder);
  EXPECT_FALSE(folder.Filter);
}

TEST(CatalogTreeTest, StructureFollowsTheNodeKinds) {
  // Tags decide a childless node's kind; a node with children is a folder whatever its tag.
  const TreeNode first{{"Root & <co>", true, "Folder2", "Folder|"},
                       {
                           {{"Map \"one\"", true, "M1", "Map"}, {}},
                           {{"Empty", false, "Folder3", "Folder|"}, {}},
                           {{"Plain empty", true, "Folder4", "Folder"}, {}},
                           {{"Lower-case tag", true, "x", "folder"}, {}},
                           {{"Product", true, "STSA", "StormTracking"}, {}},
                           {{"Untagged with content", false, "", ""}, {{{"M2", false, "M2", "Map"}, {}}}},
                           {{"Styled", true, "Folder5", R"(Folder|filter="f" transparency="40" smoothing="")"},
                            {{{"M3", true, "M3", "Map"}, {}}}},
                       }};
  CatalogNode styled = CatalogNode::MakeFolder("Styled", true, {CatalogNode::MakeMap("M3", true, "M3")});
  styled.Filter = "f";
  styled.Transparency = 40;
  CatalogStructure expected;
  expected.Title = "Root & <co>";
  expected.Checked = true;
  // Seven children go in and five come out. The childless nodes tagged "folder" and
  // "StormTracking" are dropped, as the tag is compared with its case and a product is neither
  // folder nor map. A map takes its ID from the node's key, while folder keys leave no trace in
  // the result.
  expected.Children = {
      CatalogNode::MakeMap("Map \"one\"", true, "M1"),
      CatalogNode::MakeFolder("Empty", false),
      CatalogNode::MakeFolder("Plain empty", true),
      CatalogNode::MakeFolder("Untagged with content", false, {CatalogNode::MakeMap("M2", false, "M2")}),
      styled,
  };
  EXPECT_EQ(Read(first), expected);
}

TEST(CatalogTreeTest, AChildlessFirstNodeIsTheCatalogAlone) {
  CatalogStructure expected;
  expected.Title = "Storm Tracking";
  EXPECT_EQ(Read(TreeNode{{"Storm Tracking", false, "", "StormTracking"}, {}}), expected);
  // Products under a first node that is not a catalog are no part of one.
  EXPECT_EQ(Read(TreeNode{{"Storm Tracking", false, "", "StormTracking"},
                          {{{"Warnings", true, "STWarnings", "StormTracking"}, {}}}}),
            expected);
}

TEST(CatalogTreeTest, TheTreeReadPassesCommentsOver) {
  // What the trees are built from: a comment neither fails its folder nor becomes a node.
  const CatalogStructure read = CatalogStructure::FromXml(R"(<catalog title="C" checked="1">
      <folder title="F" checked="0"><!-- note --><map title="M" checked="1" id="M"/></folder>
      <folder title="Only a note" checked="0"><!-- note --></folder>
    </catalog>)");
  ASSERT_EQ(read.Children.size(), 2u);
  EXPECT_EQ(read.Children[0].Children, std::vector<CatalogNode>{CatalogNode::MakeMap("M", true, "M")});
  EXPECT_EQ(read.Children[1], CatalogNode::MakeFolder("Only a note", false));
}

TEST(CatalogTreeTest, ALoadedFolderTagShowsItsValuesAndTellsAnInheritedFilter) {
  // A missing filter and an empty one both give filter="" in the tag, so the separate flag is what
  // tells them apart.
  struct Case {
    const char* element;
    const char* tag;
    bool filterInherited;
  };
  const Case cases[] = {
      // Title and tick only: the folder inherits every value, its filter too.
      {R"(<folder title="F" checked="1"/>)", "Folder|", true},
      {R"(<folder title="F" checked="1" filter=""/>)", R"(Folder|filter="" transparency="" smoothing="")", false},
      {R"(<folder title="F" checked="1" transparency="50"/>)", R"(Folder|filter="" transparency="50" smoothing="")", true},
      // Three attributes, none a display value: the attribute form, and the filter inherited.
      {R"(<folder title="F" checked="1" note="x"/>)", R"(Folder|filter="" transparency="" smoothing="")", true},
      {R"(<catalog title="C" lastupdated="1/1/2026" version="2.0" checked="1"/>)",
       R"(Folder|filter="" transparency="" smoothing="")", true},
      // A value that is no 16-bit number is left empty.
      {R"(<folder title="F" checked="1" filter="a&amp;b" transparency="half" smoothing="99999"/>)",
       R"(Folder|filter="a&amp;b" transparency="" smoothing="")", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    const Platform::XmlDocument doc = Platform::XmlDocument::Parse(c.element);
    // Starts as the opposite of the expected value, so a call that leaves the flag unwritten fails
    // the check.
    bool filterInherited = !c.filterInherited;
    EXPECT_EQ(LoadedFolderTag(doc.Root(), filterInherited), c.tag);
    EXPECT_EQ(filterInherited, c.filterInherited);
  }
}

TEST(CatalogTreeTest, AnEmptyFilterInATagIsAFilterUnlessTheFolderInheritsIt) {
  const std::string tag = R"(Folder|filter="" transparency="50" smoothing="")";
  const TreeNode explicitEmpty{{"C", true, "Folder1", "Folder|"},
                               {{{"F", true, "Folder2", tag}, {{{"M", true, "M", "Map"}, {}}}}}};
  const CatalogStructure given = Read(explicitEmpty);
  ASSERT_EQ(given.Children.size(), 1u);
  EXPECT_EQ(given.Children[0].Filter, std::optional<std::string>(""));
  EXPECT_EQ(given.Children[0].Transparency, std::optional<std::int16_t>(50));
  // Empty text is a valid filter but no number, so the same empty attribute leaves the smoothing
  // unset.
  EXPECT_EQ(given.Children[0].Smoothing, std::nullopt);

  // The tree is copied so that the flag is the one difference between the two reads.
  TreeNode inherited = explicitEmpty;
  inherited.children[0].item.FilterInherited = true;
  EXPECT_EQ(Read(inherited).Children[0].Filter, std::nullopt);
}

TEST(CatalogTreeTest, TheFirstNodesTagGivesTheCatalogsOwnValues) {
  // The values a catalog element gives travel in its root node's tag up to the next save.
  const CatalogStructure read = CatalogStructure::FromXml(
      R"(<catalog title="C" checked="1" transparency="30" smoothing=""><map title="M" checked="1" id="M"/></catalog>)");
  EXPECT_EQ(read.Filter, std::nullopt);
  EXPECT_EQ(read.Transparency, std::optional<std::int16_t>(30));
  EXPECT_EQ(read.Smoothing, std::nullopt);
  EXPECT_EQ(read.GivenEmpty, kEmptySmoothing) << "unset, and given as empty text";
  // The root's tag alone would lose two facts, so the item also says that the filter is unset and
  // that the smoothing was given as empty text.
  TreeNode root{{"C", true, "Folder1", FolderAttributeTag(read.RootFolder()), !read.Filter, read.GivenEmpty},
                {{{"M", true, "M", "Map"}, {}}}};
  EXPECT_EQ(Read(root), read);

  root.item.FilterInherited = false;  // an empty filter of the catalog's own
  EXPECT_EQ(Read(root).Filter, std::optional<std::string>(""));
}

TEST(CatalogTreeTest, FolderKeysPassOverTheMapIDsOfTheirCatalog) {
  const CatalogStructure catalog = CatalogStructure::FromXml(
      R"(<catalog title="C" checked="1"><map id="Folder2" title="a" checked="1"/>)"
      R"(<folder title="F" checked="1"><folder title="G" checked="0"><map id="folder4" title="b" checked="1"/></folder>)"
      R"(<map id="Folder05" title="c" checked="1"/><map id="Folder" title="d" checked="1"/></folder>)"
      R"(<folder id="Folder5" title="not a map" checked="1"/></catalog>)");
  FolderKeys keys(catalog);
  std::vector<std::string> given;
  for (int i = 0; i < 5; ++i) given.push_back(keys.Next());
  // Folder2 is a map's ID, and so is folder4, found two folders down and matched without regard to
  // case. "Folder05" does not block Folder5, since the texts differ, and neither does the folder
  // element whose id is Folder5, as only map IDs count.
  EXPECT_EQ(given, (std::vector<std::string>{"Folder1", "Folder3", "Folder5", "Folder6", "Folder7"}));

  // Without a catalog there is nothing to pass over, so Folder2 is given out here.
  FolderKeys fresh;
  EXPECT_EQ(fresh.Next(), "Folder1");
  EXPECT_EQ(fresh.Next(), "Folder2");
}
