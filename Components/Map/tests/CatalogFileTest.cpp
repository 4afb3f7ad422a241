/*
 * Checks how MapManager loads and saves catalog files, and that CatalogStructure reads a matching
 * folder tree from the loaded text. Loading tests take the nested.nbr fixture or a copy of it
 * edited by text replacement, then compare maps, attributes and errors. Saving tests mostly build
 * a tree by hand, save it into a TempFolder and load the result with a second manager, so that
 * nothing can come from the first one's memory. Failure tests also compare the state from before
 * with the state after.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Convert.h"
#include "CatalogRules.h"
#include "Error.h"
#include "ErrorOf.h"
#include "MapManager.h"
#include "Text.h"
#include "PrintCatalog.h"
#include "TempFolder.h"

using namespace NBRMap;

namespace {

// The edits further down search this file's text literally, so its attribute order and spelling
// are part of the tests.
const std::string kNested = std::string(NBR_TEST_DATA) + "/nested.nbr";

std::string Nested() { return TempFolder::Read(kNested); }

// Files the map under its own ID and returns the object the collection holds, so fields set on it
// afterwards reach a later save.
std::shared_ptr<Map> AddMap(MapManager& manager, const std::string& id, const std::string& title) {
  auto map = std::make_shared<Map>();
  map->ID = id;
  map->Title = title;
  return manager.MapCollection()->Add(map, id);
}

// Gives the IDs in the collection's order, so comparing the list checks the order of the maps as
// well as their presence.
std::vector<std::string> Ids(const MapManager& manager) {
  std::vector<std::string> ids;
  for (const auto& map : *manager.MapCollection()) ids.push_back(map->ID);
  return ids;
}

}  // namespace

// Walks the fixture's folders in and out again. OuterAfter comes behind the folder Inner and must
// have Outer's 50 and 10 again, so a reader that failed to restore the settings on leaving a
// folder is caught. Top and Bottom lie outside the folders and show the values without any.
TEST(CatalogFileTest, FoldersHandDownTheirImageSettings) {
  MapManager manager;
  manager.Load(kNested);
  EXPECT_EQ(manager.Title(), "Plains & Lakes <test> \"catalog\"");
  EXPECT_EQ(manager.CatalogVersion(), "2.0");
  EXPECT_EQ(manager.LastUpdated(), Platform::MakeDate(2024, 6, 1, 15, 4, 5));
  EXPECT_TRUE(manager.Checked());
  EXPECT_EQ(Ids(manager), (std::vector<std::string>{"Top", "OuterFirst", "Inner", "OuterAfter", "Bottom"}))
      << "the empty folder adds no map";

  struct Expected {
    const char* id;
    const char* filter;
    int transparency, smoothing;
  };
  for (const Expected& e : {Expected{"Top", "", 0, 0}, Expected{"OuterFirst", "000000:101010", 50, 10},
                            Expected{"Inner", "ffffff:eeeeee", 80, 20},
                            Expected{"OuterAfter", "000000:101010", 50, 10}, Expected{"Bottom", "", 0, 0}}) {
    SCOPED_TRACE(e.id);
    const auto map = manager.MapCollection()->Item(e.id);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->Filter, e.filter) << "a map's own filter is not read";
    EXPECT_EQ(map->Transparency, e.transparency);
    EXPECT_EQ(map->Smoothing, e.smoothing);
  }

  // Asked for in lower case although the ID is "Top", since look-ups disregard case.
  const auto top = manager.MapCollection()->Item("top");
  EXPECT_EQ(top->URL, "http://127.0.0.1/top.png?a=1&b=2");
  EXPECT_EQ(top->Legend, "http://127.0.0.1/top-legend.png");
  EXPECT_EQ(top->DownloadInterval, 15);
  EXPECT_EQ(top->AnimationFrames, 4);
  EXPECT_EQ(top->LastUpdated, Platform::MakeDate(2024, 5, 31, 23, 0, 0));
  // The fields are in the order YMax, YMin, XMax, XMin: the top edge is 45, the bottom 30.25, the
  // right -90.5 and the left -105.
  EXPECT_EQ(*top->Georeference, (Georeference{45, 30.25, -90.5, -105}));
  EXPECT_FALSE(top->Checked);

  const auto outerFirst = manager.MapCollection()->Item("OuterFirst");
  EXPECT_EQ(outerFirst->Password, "p&ss");
  EXPECT_EQ(outerFirst->Headers, "Cookie: a=b");
  EXPECT_TRUE(outerFirst->Legend.empty()) << "no legend attribute";
  // Zero is the date a new Map starts with, the same as for a map that has not been downloaded.
  EXPECT_EQ(outerFirst->LastUpdated, 0.0);
  EXPECT_TRUE(manager.MapCollection()->Item("Inner")->Checked) << "\"True\"";
  EXPECT_TRUE(manager.MapCollection()->Item("Inner")->Legend.empty()) << "an empty legend";
  const auto after = manager.MapCollection()->Item("OuterAfter");
  EXPECT_TRUE(after->Checked) << "\"-1\"";
  // Rounding halves to even takes 2.5 to 2, where rounding them up would give 3.
  EXPECT_EQ(after->DownloadInterval, 2) << "halves round to even";
  EXPECT_EQ(after->AnimationFrames, 4);

  // The text the catalog trees walk holds the same elements and attributes.
  const CatalogStructure tree = CatalogStructure::FromXml(manager.ToXML());
  EXPECT_EQ(tree.Title, manager.Title());
  // An ASSERT, because the indexes below would run past the end of a shorter list.
  ASSERT_EQ(tree.Children.size(), 3u);
  const CatalogNode& outer = tree.Children[1];
  EXPECT_TRUE(outer.IsFolder());
  EXPECT_EQ(outer.Transparency, std::optional<std::int16_t>(50));
  // The four are OuterFirst, the folder Inner, OuterAfter and the folder Empty, which adds no map
  // to the collection but must stay in the tree.
  ASSERT_EQ(outer.Children.size(), 4u);
  EXPECT_EQ(outer.Children[3], CatalogNode::MakeFolder("Empty", false));
  EXPECT_EQ(outer.Children[1].Children[0], CatalogNode::MakeMap("Inner", true, "Inner"));
}

// Saves a tree whose texts, numbers and nesting are hard to carry through XML, and expects a
// second manager to read the same values back.
TEST(CatalogFileTest, NestedCatalogRoundTrips) {
  TempFolder folder;
  // Declared before the manager, which keeps a reference to it, so that it is destroyed after the
  // manager. A fixed time also lets the date in the file be compared exactly.
  const Platform::FixedClock clock(Platform::MakeDate(2025, 3, 4, 5, 6, 7));
  MapManager manager(clock);
  manager.Title("Storms & \"Sky\" <live>");
  // Differs from the clock's date on purpose, so the test can tell the time written to the file
  // from the member that must stay as it is.
  manager.LastUpdated(Platform::MakeDate(2020, 1, 1));
  const std::string nasty = "A&B <C> \"D\" 'E'";
  auto radar = AddMap(manager, "Radar", "Radar " + nasty);
  radar->URL = "http://127.0.0.1:8000/radar.png?x=1&y=\"2\"";
  radar->Username = "me";
  radar->Password = "se<cr>et&\"";
  // An XML parser turns raw line breaks in an attribute value into spaces, so this text survives
  // only if they are written as character references.
  radar->Headers = "Cookie: a=1\r\nX-Extra: \"two\"";
  // A negative interval goes through unchanged, since neither the save nor the load is expected to
  // limit it.
  radar->DownloadInterval = -5;
  radar->AnimationFrames = 12;
  radar->LastUpdated = Platform::MakeDate(2024, 12, 31, 23, 59, 59);
  radar->Legend = "http://127.0.0.1:8000/legend.png";
  *radar->Georeference = Georeference{50.125, 20.5, -60.0625, -130.25};
  // Its bounds combine very small numbers with one of twelve digits. They are compared exactly
  // after the reload, so any rounding in their written form would show.
  auto satellite = AddMap(manager, "sat.ir-1", "Satellite");
  *satellite->Georeference = Georeference{1e-7, -1e-7, 179.999999999, -180};
  // The manager holds this map but the tree does not name it, so the save must leave it out: two
  // IDs come back, not three.
  AddMap(manager, "Loose", "Not in the tree");

  CatalogStructure structure;
  structure.Title = manager.Title();
  structure.Checked = true;
  CatalogNode outer = CatalogNode::MakeFolder("Outer " + nasty, true);
  outer.Filter = "000000:0a0a0a,ffffff:fefefe";
  outer.Transparency = 50;
  outer.Smoothing = 30;
  CatalogNode inner = CatalogNode::MakeFolder("Inner", false, {CatalogNode::MakeMap("Radar " + nasty, true, "Radar")});
  // Inner sets the transparency alone. Radar must therefore end with 80 from Inner, and with the
  // filter and the smoothing of 30 from Outer.
  inner.Transparency = 80;
  // Satellite stands behind Inner within Outer, so it must get Outer's transparency of 50 and not
  // Inner's 80.
  outer.Children = {inner, CatalogNode::MakeFolder("Empty & <empty>", true), CatalogNode::MakeMap("Satellite", false, "SAT.IR-1")};
  structure.Children = {outer, CatalogNode::MakeFolder("Also empty", false)};

  const std::string file = folder.File("round trip.nbr");
  ASSERT_TRUE(manager.Save(file, structure));
  EXPECT_TRUE(XmlLintAccepts(file));
  struct stat st{};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type that st_mode also holds; 0600 lets
  // the owner read and write and gives others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds passwords";
  EXPECT_EQ(manager.LastUpdated(), Platform::MakeDate(2020, 1, 1)) << "Save changes no member";

  MapManager reloaded;
  reloaded.Load(file);
  EXPECT_EQ(reloaded.Title(), manager.Title());
  EXPECT_EQ(reloaded.CatalogVersion(), "2.0");
  EXPECT_EQ(reloaded.LastUpdated(), clock.LocalNow()) << "the file receives the time of the save";
  EXPECT_TRUE(reloaded.Checked());
  ASSERT_EQ(Ids(reloaded), (std::vector<std::string>{"Radar", "sat.ir-1"}));

  const auto back = reloaded.MapCollection()->Item("radar");
  EXPECT_EQ(back->Title, radar->Title);
  EXPECT_EQ(back->URL, radar->URL);
  EXPECT_EQ(back->Username, radar->Username);
  EXPECT_EQ(back->Password, radar->Password);
  EXPECT_EQ(back->Headers, radar->Headers) << "line breaks inside an attribute survive";
  EXPECT_EQ(back->DownloadInterval, -5);
  EXPECT_EQ(back->AnimationFrames, 12);
  EXPECT_EQ(back->LastUpdated, radar->LastUpdated);
  EXPECT_EQ(back->Legend, radar->Legend);
  EXPECT_EQ(*back->Georeference, *radar->Georeference);
  EXPECT_TRUE(back->Checked) << "the tick comes from the structure";
  EXPECT_EQ(back->Filter, "000000:0a0a0a,ffffff:fefefe");
  EXPECT_EQ(back->Transparency, 80);
  EXPECT_EQ(back->Smoothing, 30) << "the inner folder gives no smoothing: the outer one's holds";
  const auto sat = reloaded.MapCollection()->Item("sat.ir-1");
  EXPECT_EQ(*sat->Georeference, *satellite->Georeference);
  EXPECT_FALSE(sat->Checked);
  EXPECT_EQ(sat->Transparency, 50);

  // The trees read back the structure they saved, empty folders included; the file holds
  // the map's own ID, found without regard to case.
  CatalogStructure expected = structure;
  // This is Satellite, the third child of Outer. Its ID is the one thing in which the tree read
  // back may differ from the tree that was saved.
  expected.Children[0].Children[2].ID = "sat.ir-1";
  EXPECT_EQ(CatalogStructure::FromXml(reloaded.ToXML()), expected);
}

// Gives the catalog and the map one title in the manager and another in the tree. The manager's
// titles must reach the file, while the ticks and the choice of maps come from the tree.
TEST(CatalogFileTest, SaveTakesTitlesFromTheCatalogAndTicksFromTheStructure) {
  TempFolder folder;
  MapManager manager;
  manager.Title("The catalog's own title");
  AddMap(manager, "A", "Map A");
  CatalogStructure structure;
  structure.Title = "Tree root text";
  structure.Children = {CatalogNode::MakeMap("Tree text", false, "a")};
  const std::string file = folder.File("titles.nbr");
  ASSERT_TRUE(manager.Save(file, structure));

  const Platform::XmlDocument doc = Platform::XmlDocument::LoadFile(file);
  ASSERT_TRUE(doc.HasRoot());
  EXPECT_EQ(doc.Root().Attribute("title"), "The catalog's own title");
  EXPECT_EQ(doc.Root().Attribute("version"), "2.0");
  EXPECT_EQ(doc.Root().Attribute("checked"), "0");
  const Platform::XmlNode map = doc.Root().FirstChild("map");
  EXPECT_EQ(map.Attribute("title"), "Map A");
  EXPECT_EQ(map.Attribute("id"), "A");
  EXPECT_EQ(map.Attribute("checked"), "0");
  // Attribute gives an empty text for an attribute that is present but empty, and no value for an
  // absent one, which the filter check below relies on.
  EXPECT_EQ(map.Attribute("legend"), "") << "written also when empty";
  EXPECT_FALSE(map.Attribute("filter")) << "a map's image settings come from its folders only";
}

// Loads the fixture first and then a copy in which only the version differs, so a refused version
// can be checked against the catalog already in place.
TEST(CatalogFileTest, VersionsFromTwoOnAreAccepted) {
  TempFolder folder;
  struct Case {
    const char* version;
    int number;  // 0: accepted
  };
  // The version is judged as a number: "2" passes like "2.0", and 1.99 is still too low. A text
  // that is no number gives a type mismatch instead of -50, so the two refusals can be told apart.
  for (const Case& c : {Case{"2", 0}, Case{"2.0", 0}, Case{"3.1", 0}, Case{"1.5", -50}, Case{"1.99", -50},
                        Case{"two", Platform::TypeMismatch}}) {
    SCOPED_TRACE(c.version);
    MapManager manager;
    manager.Load(kNested);
    const std::string before = manager.ToXML();
    const std::string file =
        folder.Write("v.nbr", Platform::ReplaceAll(Nested(), "version=\"2.0\"", std::string("version=\"") + c.version + "\""));
    // The accepted versions expect number 0, which ErrorOf gives when the call raises nothing.
    const Platform::Error error = ErrorOf([&] { manager.Load(file); });
    EXPECT_EQ(error.Number(), c.number) << error.Description();
    if (c.number == 0) {
      // The version is kept as the file spells it: "2" stays "2" and does not become "2.0".
      EXPECT_EQ(manager.CatalogVersion(), c.version);
      continue;
    }
    EXPECT_EQ(error.Source(), "MapManager.Load");
    if (c.number == -50) {
      EXPECT_EQ(error.Description(), "\"" + file + "\" is not a Nimbrel Version 2 Catalog");
    }
    // Nothing of the refused file is taken over.
    EXPECT_EQ(manager.CatalogVersion(), "2.0");
    EXPECT_EQ(manager.ToXML(), before);
    EXPECT_EQ(manager.MapCollection()->Count(), 5);
  }
}

// Damages the fixture in one way per case and loads it over a good catalog. Several cases share an
// error number, so a part of the description is compared too, to show that the intended spot was
// refused.
TEST(CatalogFileTest, AFailedLoadKeepsTheEarlierCatalogWhole) {
  TempFolder folder;
  const std::string nested = Nested();
  const std::string bottom = "id=\"Bottom\"";
  struct Case {
    const char* name;
    std::string text;
    int number;
    const char* description;  // a part of the description
  };
  // "soon" is no number at all, while 40000 is one but exceeds 32767, the most a 16-bit interval
  // holds, hence two different errors. "INNER" collides with "Inner" because keys disregard case.
  // IDs name files in the Temp and Cache folders, so those with a path separator or a leading dot
  // are refused.
  const std::vector<Case> cases = {
      {"missing headers", Platform::ReplaceAll(nested, "headers=\"Cookie: a=b\"", ""), Platform::InvalidUseOfNull,
       "map \"Outer first\" has no attribute \"headers\""},
      {"missing root title", Platform::ReplaceAll(nested, "<catalog title=", "<catalog name="),
       Platform::InvalidUseOfNull, "\"title\""},
      {"empty checked", Platform::ReplaceAll(nested, "checked=\"True\"", "checked=\"\""), Platform::TypeMismatch,
       "\"checked\""},
      {"interval no number", Platform::ReplaceAll(nested, "downloadinterval=\"60\"", "downloadinterval=\"soon\""),
       Platform::TypeMismatch, "\"downloadinterval\" of the map \"Inner\""},
      {"interval too big", Platform::ReplaceAll(nested, "downloadinterval=\"60\"", "downloadinterval=\"40000\""),
       Platform::Overflow, "\"downloadinterval\""},
      {"comment in the catalog", Platform::ReplaceAll(nested, "<folder title=\"Outer\"", "<!-- note --><folder title=\"Outer\""),
       Platform::TypeMismatch, "comment"},
      {"IDs differing in case", Platform::ReplaceAll(nested, bottom, "id=\"INNER\""), Platform::KeyAlreadyExists,
       "\"INNER\""},
      {"ID climbing out", Platform::ReplaceAll(nested, bottom, "id=\"../../.bashrc\""), Platform::InvalidArgument,
       "map \"Bottom\" has the ID \"../../.bashrc\""},
      {"ID with a slash", Platform::ReplaceAll(nested, bottom, "id=\"a/b\""), Platform::InvalidArgument, "\"a/b\""},
      {"hidden ID", Platform::ReplaceAll(nested, bottom, "id=\".x\""), Platform::InvalidArgument, "\".x\""},
      {"truncated", nested.substr(0, nested.size() / 2), Platform::ObjectNotSet, "not a well-formed XML"},
      {"empty file", "", Platform::ObjectNotSet, "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapManager manager;
    manager.Load(kNested);
    // Holding the pointer lets the check below compare identity: a new collection with equal maps
    // would fail it, and the count then shows that the old one was not altered.
    const auto maps = manager.MapCollection();
    const std::string text = manager.ToXML();
    const Platform::Error error = ErrorOf([&] { manager.Load(folder.Write("bad.nbr", c.text)); });
    EXPECT_EQ(error.Number(), c.number) << error.Description();
    EXPECT_EQ(error.Source(), "MapManager.Load");
    EXPECT_NE(error.Description().find(c.description), std::string::npos) << error.Description();
    EXPECT_EQ(manager.MapCollection(), maps) << "the earlier maps stay, and no half-filled collection";
    EXPECT_EQ(maps->Count(), 5);
    EXPECT_EQ(manager.ToXML(), text);
    EXPECT_EQ(manager.Title(), "Plains & Lakes <test> \"catalog\"");
    EXPECT_TRUE(manager.Checked());
  }

  MapManager manager;
  // A new manager has no earlier catalog, so its empty text shows that the failed read left
  // nothing behind.
  const Platform::Error missing = ErrorOf([&] { manager.Load(folder.File("absent.nbr")); });
  EXPECT_EQ(missing.Number(), Platform::ObjectNotSet);
  EXPECT_TRUE(manager.ToXML().empty());
}

// Spoils two folder values: "half" is no number, and 99999 does not fit into 16 bits. Unlike a bad
// interval on a map, which fails the whole load, each is left unset and reported, and all five
// maps still load.
TEST(CatalogFileTest, AFolderValueThatIsNoNumberIsLeftUnsetAndNamed) {
  TempFolder folder;
  std::string text = Platform::ReplaceAll(Nested(), "transparency=\"80\"", "transparency=\"half\"");
  text = Platform::ReplaceAll(text, "smoothing=\"10\"", "smoothing=\"99999\"");
  MapManager manager;
  manager.Load(folder.Write("bad.nbr", text));
  EXPECT_EQ(manager.MapCollection()->Count(), 5);
  struct Expected {
    const char* id;
    int transparency, smoothing;
  };
  // Inner keeps the transparency of Outer; Outer's maps keep the catalog's smoothing.
  for (const Expected& e : {Expected{"OuterFirst", 50, 0}, Expected{"Inner", 50, 20}, Expected{"OuterAfter", 50, 0}}) {
    SCOPED_TRACE(e.id);
    const auto map = manager.MapCollection()->Item(e.id);
    EXPECT_EQ(map->Transparency, e.transparency);
    EXPECT_EQ(map->Smoothing, e.smoothing);
  }
  // The problems come in document order: Outer opens before Inner, so its smoothing is named
  // first.
  ASSERT_EQ(manager.LoadProblems().size(), 2u);
  EXPECT_NE(manager.LoadProblems()[0].find("folder \"Outer\" has the smoothing \"99999\""), std::string::npos)
      << manager.LoadProblems()[0];
  EXPECT_NE(manager.LoadProblems()[1].find("folder \"Inner\" has the transparency \"half\""), std::string::npos)
      << manager.LoadProblems()[1];
  // The tree reads the same folders without the values.
  const CatalogStructure tree = CatalogStructure::FromXml(manager.ToXML());
  EXPECT_EQ(tree.Children[1].Smoothing, std::nullopt);
  // Unset and not 0, which agrees with the map Inner having taken Outer's transparency of 50
  // above.
  EXPECT_EQ(tree.Children[1].Children[1].Transparency, std::nullopt);

  // A later load must replace the list, or the problems of one catalog would be told of another.
  manager.Load(kNested);
  EXPECT_TRUE(manager.LoadProblems().empty());
}

// An empty ID means an empty key, which the collection takes as none. The map is counted and met
// when walking the collection, but no look-up by ID can find it.
TEST(CatalogFileTest, AMapWithoutAnIdIsAddedWithoutAKey) {
  TempFolder folder;
  const std::string nested = TempFolder::Read(kNested);
  MapManager manager;
  manager.Load(folder.Write("noid.nbr", Platform::ReplaceAll(nested, "id=\"Bottom\"", "id=\"\"")));
  const auto maps = manager.MapCollection();
  ASSERT_EQ(maps->Count(), 5);
  int keyless = 0;
  for (const auto& map : *maps) keyless += map->ID.empty() ? 1 : 0;
  EXPECT_EQ(keyless, 1);
  EXPECT_EQ(maps->Item("Bottom"), nullptr);
}

// Loads the same file twice, so both collections have equal contents and only comparing pointers
// can tell the old maps from the new.
TEST(CatalogFileTest, HolderOfTheOldCollectionKeepsIt) {
  MapManager manager;
  manager.Load(kNested);
  const auto old = manager.MapCollection();
  const auto top = old->Item("Top");
  manager.Load(kNested);
  EXPECT_NE(manager.MapCollection(), old);
  EXPECT_EQ(old->Count(), 5);
  EXPECT_EQ(old->Item("Top"), top);
  EXPECT_NE(manager.MapCollection()->Item("Top"), top);
}

// Puts image settings on the catalog element itself and empties some folder values, then checks
// the settings each map ends up with before and after a save. The saved text is compared as well,
// because an empty attribute and an absent one would give the maps the same settings.
TEST(CatalogFileTest, TheCatalogsOwnValuesAndEmptyFolderValuesComeBackFromASave) {
  // An empty value is unset: the maps below keep the enclosing one, and the save writes it
  // back as it was read.
  struct Case {
    const char* name;
    const char* rootValues;
    std::vector<std::pair<std::string, std::string>> edits;  // of the nested catalog's text
    std::vector<std::string> saved;                          // texts the saved file holds
    std::tuple<std::string, int, int> top;                   // what the map beside the folders takes
  };
  const Case cases[] = {
      {"values on the catalog",
       R"( filter="AAAAAA:BBBBBB" transparency="30" smoothing="5")",
       {{R"(smoothing="20")", R"(smoothing="")"}},
       {R"(checked="1" filter="AAAAAA:BBBBBB" transparency="30" smoothing="5">)",
        R"(<folder title="Inner" checked="0" filter="ffffff:eeeeee" transparency="80" smoothing="">)"},
       {"AAAAAA:BBBBBB", 30, 5}},
      {"empty values",
       R"( smoothing="")",
       {{R"(smoothing="20")", R"(smoothing="")"}, {R"(transparency="50")", R"(transparency="")"}},
       {R"(version="2.0" checked="1" smoothing="">)",
        R"(<folder title="Outer" checked="1" filter="000000:101010" transparency="" smoothing="10">)",
        R"(<folder title="Inner" checked="0" filter="ffffff:eeeeee" transparency="80" smoothing="">)"},
       {"", 0, 0}},
  };
  // Collects the image settings by map ID into one value, so a single comparison covers the whole
  // catalog.
  const auto resolved = [](const MapManager& manager) {
    std::map<std::string, std::tuple<std::string, int, int>> settings;
    for (const auto& map : *manager.MapCollection()) settings[map->ID] = {map->Filter, map->Transparency, map->Smoothing};
    return settings;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    // Adds the case's values behind the fixture's root attributes; the text searched for must
    // match them exactly, spaces included.
    std::string text = Platform::ReplaceAll(Nested(), "version=\"2.0\" checked=\"1\"",
                                            std::string("version=\"2.0\" checked=\"1\"") + c.rootValues);
    for (const auto& [from, to] : c.edits) text = Platform::ReplaceAll(text, from, to);
    MapManager manager;
    manager.Load(folder.Write("values.nbr", text));
    // The message is evaluated only if the expectation fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(manager.LoadProblems().empty()) << manager.LoadProblems().front();
    const auto original = resolved(manager);
    // Top lies in no folder, so what it has can come only from the catalog element: 30 and 5 in
    // the first case, nothing in the second.
    ASSERT_EQ(original.at("Top"), c.top);
    // Both cases empty Inner's smoothing, so its 10 must come from Outer, the nearest folder that
    // sets one, even where the catalog element says 5. The filter and the 80 are Inner's own.
    ASSERT_EQ(original.at("Inner"), std::make_tuple(std::string("ffffff:eeeeee"), 80, 10));

    // As a catalog pane saves: the tree read back from the text, over the loaded maps.
    const std::string saved = folder.File("saved.nbr");
    ASSERT_TRUE(manager.Save(saved, CatalogStructure::FromXml(manager.ToXML())));
    const std::string savedText = TempFolder::Read(saved);
    for (const std::string& expected : c.saved)
      EXPECT_TRUE(savedText.find(expected) != std::string::npos) << expected << " is missing from\n" << savedText;
    MapManager reloaded;
    reloaded.Load(saved);
    EXPECT_EQ(resolved(reloaded), original) << savedText;
    EXPECT_TRUE(reloaded.LoadProblems().empty());
  }
}

// Plain sets no image values and must be saved without those attributes, so that Outer's 40 and
// filter still reach the map two levels down.
TEST(CatalogFileTest, FolderWithoutImageSettingsLetsTheOuterOnesThrough) {
  TempFolder folder;
  MapManager manager;
  AddMap(manager, "M", "M");
  CatalogStructure structure;
  CatalogNode outer = CatalogNode::MakeFolder("Outer", true);
  outer.Transparency = 40;
  outer.Filter = "ff0000:ff0000";
  outer.Children = {CatalogNode::MakeFolder("Plain", true, {CatalogNode::MakeMap("M", true, "M")})};
  structure.Children = {outer};
  const std::string file = folder.File("plain.nbr");
  ASSERT_TRUE(manager.Save(file, structure));
  const Platform::XmlDocument doc = Platform::XmlDocument::LoadFile(file);
  // The first step finds Outer below the root, the second finds Plain inside it.
  const Platform::XmlNode plain = doc.Root().FirstChild("folder").FirstChild("folder");
  EXPECT_EQ(plain.Attributes().size(), 2u) << "title and checked only";

  MapManager reloaded;
  reloaded.Load(file);
  EXPECT_EQ(reloaded.MapCollection()->Item("M")->Transparency, 40);
  EXPECT_EQ(reloaded.MapCollection()->Item("M")->Filter, "ff0000:ff0000");
}

// These saves fail while the text is being composed, before the writing starts, so the file must
// keep its old contents.
TEST(CatalogFileTest, SaveThatCannotBeCompletedKeepsTheOldFile) {
  TempFolder folder;
  MapManager manager;
  AddMap(manager, "A", "A");
  auto unsafe = std::make_shared<Map>();
  unsafe->ID = "../up";
  // The key "up" differs from the ID "../up" so that the look-up succeeds and the refusal has to
  // come from the check of the ID, not from a missing map.
  manager.MapCollection()->Add(unsafe, "up");
  const std::string file = folder.Write("keep.nbr", "<catalog>old</catalog>");

  struct Case {
    const char* name;
    std::vector<CatalogNode> tree;
    int number;
  };
  // In the second case "a" inside a folder repeats "A" at the top, so duplicates must be found
  // across folders and without regard to case.
  const std::vector<Case> cases = {
      {"unknown ID", {CatalogNode::MakeMap("A", true, "A"), CatalogNode::MakeMap("Gone", true, "Gone")},
       Platform::ObjectNotSet},
      {"ID twice", {CatalogNode::MakeMap("A", true, "A"), CatalogNode::MakeFolder("F", true, {CatalogNode::MakeMap("A", true, "a")})},
       Platform::KeyAlreadyExists},
      {"ID that cannot name a file", {CatalogNode::MakeMap("Up", true, "up")}, Platform::InvalidArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogStructure structure;
    structure.Children = c.tree;
    // The save raises: it has no result to look at.
    const Platform::Error error = ErrorOf([&] { (void)manager.Save(file, structure); });
    EXPECT_EQ(error.Number(), c.number) << error.Description();
    EXPECT_EQ(error.Source(), "MapManager.Save");
    EXPECT_EQ(TempFolder::Read(file), "<catalog>old</catalog>");
  }

  // This tree is in order, so the failure comes from the writing: the folder of the target does
  // not exist.
  CatalogStructure structure;
  structure.Children = {CatalogNode::MakeMap("A", true, "A")};
  // The save raises: it has no result to look at.
  EXPECT_EQ(ErrorOf([&] { (void)manager.Save(folder.File("no such folder/x.nbr"), structure); }).Number(), 75);
}

TEST(CatalogFileTest, CharactersXmlCannotCarryAreDroppedNotFatal) {
  TempFolder folder;
  MapManager manager;
  // The space behind the hex escape also ends it; a letter from a to f in its place would be read
  // as a further digit.
  manager.Title(std::string("Bell\x07 and tab\t"));
  AddMap(manager, "A", std::string("Null\x01 here"));
  CatalogStructure structure;
  structure.Children = {CatalogNode::MakeMap("A", true, "A")};
  const std::string file = folder.File("control.nbr");
  ASSERT_TRUE(manager.Save(file, structure));
  EXPECT_TRUE(XmlLintAccepts(file));
  MapManager reloaded;
  reloaded.Load(file);
  // The bell is gone but the tab remains, because a tab can be carried as a character reference.
  EXPECT_EQ(reloaded.Title(), "Bell and tab\t");
  EXPECT_EQ(reloaded.MapCollection()->Item("A")->Title, "Null here");
}

// Too deep a nesting must end in an error, both when a catalog is loaded and when a tree is read
// from its text.
TEST(CatalogFileTest, DeepNestingIsRefusedNotACrash) {
  TempFolder folder;
  // Just over the catalog's own cap, over the XML layer's, and a bomb of 100,000 folders
  // (which once took minutes and gigabytes to refuse).
  for (const int levels : {MaxDepth + 1, 300, 100000}) {
    std::string deep = "<catalog title=\"t\" lastupdated=\"1/1/2020\" version=\"2.0\" checked=\"0\">";
    for (int i = 0; i < levels; ++i) deep += "<folder title=\"f\" checked=\"0\">";
    // This map lacks the attributes a map needs, which would be an error of its own. The one
    // expected below shows that the depth is refused first.
    deep += "<map/>";
    for (int i = 0; i < levels; ++i) deep += "</folder>";
    deep += "</catalog>";
    MapManager manager;
    const Platform::Error error = ErrorOf([&] { manager.Load(folder.Write("deep.nbr", deep)); });
    EXPECT_EQ(error.Number(), Platform::InvalidArgument) << levels;
    EXPECT_NE(error.Description().find("nested deeper"), std::string::npos) << error.Description();
    // The tree reader is given the text directly, without a load before it, so it has to refuse
    // the depth by itself.
    EXPECT_EQ(ErrorOf([&] { CatalogStructure::FromXml(deep); }).Number(), Platform::InvalidArgument) << levels;
  }
}

// With no maps or folders the saved file is the root element alone, which must still have all the
// attributes that a load demands.
TEST(CatalogFileTest, AnEmptyCatalogLoadsBackAfterASave) {
  TempFolder folder;
  MapManager manager;
  manager.Title("Empty");
  const std::string file = folder.File("empty.nbr");
  ASSERT_TRUE(manager.Save(file, CatalogStructure{}));
  MapManager reread;
  reread.Load(file);
  EXPECT_TRUE(Ids(reread).empty());
  EXPECT_EQ(reread.Title(), "Empty");
  EXPECT_TRUE(CatalogStructure::FromXml(reread.ToXML()).Children.empty());
}

// Opening a FIFO for reading normally waits for a writer, and none ever comes here. A loader that
// simply opened the path would hang the test instead of failing it.
TEST(CatalogFileTest, AFifoInPlaceOfTheCatalogIsRefusedWithoutBlocking) {
  TempFolder folder;
  const std::string file = folder.File("catalog.nbr");
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  MapManager manager;
  const Platform::Error error = ErrorOf([&] { manager.Load(file); });
  EXPECT_EQ(error.Number(), Platform::ObjectNotSet);
  EXPECT_NE(error.Description().find("not a regular file"), std::string::npos) << error.Description();
}

// Keeps the demo catalog and the demo site in step: what follows the site's address in a map's URL
// must name a file in the site folder.
TEST(CatalogFileTest, DemoCatalogLoadsAndNamesServedPictures) {
  const std::string demo = std::string(NBR_SOURCE_DIR) + "/demo";
  const std::string file = demo + "/catalogs/demo.nbr";
  EXPECT_TRUE(XmlLintAccepts(file));
  MapManager manager;
  manager.Load(file);
  ASSERT_EQ(manager.MapCollection()->Count(), 5);
  const std::string site = "http://127.0.0.1:8643/";
  for (const auto& map : *manager.MapCollection()) {
    SCOPED_TRACE(map->ID);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // It is an ASSERT because the next line cuts that prefix off by its length.
    ASSERT_EQ(map->URL.rfind(site, 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(demo + "/site/" + map->URL.substr(site.size())));
    // Georeference does not enforce this order itself, so swapped bounds in the demo data would
    // otherwise go unnoticed.
    EXPECT_LT(map->Georeference->XMin, map->Georeference->XMax);
    EXPECT_LT(map->Georeference->YMin, map->Georeference->YMax);
  }
  EXPECT_EQ(manager.MapCollection()->Item("DemoPlains")->Smoothing, 20);
  EXPECT_EQ(manager.MapCollection()->Item("DemoPlains")->Transparency, 100);
  EXPECT_EQ(manager.MapCollection()->Item("DemoGreatLakes")->Filter, "000000:101010");
  const CatalogStructure tree = CatalogStructure::FromXml(manager.ToXML());
  // The last entry is an empty, unticked folder, which only the tree can show because it adds no
  // map.
  EXPECT_EQ(tree.Children.back(), CatalogNode::MakeFolder("My maps", false));
}

// FTP commands end at a line break, so one inside a user name or password would split the command
// that carries it. Headers may hold line breaks and tabs, since they consist of lines, but no
// other control characters.
TEST(CatalogFileTest, ControlCharactersInCredentialsAreRefused) {
  TempFolder folder;
  // Puts the texts in without escaping them, so that the character references in the cases reach
  // the parser and turn into real control characters.
  const auto catalog = [](const std::string& user, const std::string& password, const std::string& headers) {
    return "<catalog title=\"t\" lastupdated=\"1/1/2020\" version=\"2.0\" checked=\"0\"><map title=\"m\" "
           "checked=\"0\" id=\"m1\" url=\"ftp://h/f\" lastupdated=\"1/1/2020\" username=\"" +
           user + "\" password=\"" + password + "\" downloadinterval=\"5\" animationframes=\"0\" headers=\"" + headers +
           "\" xmin=\"0\" xmax=\"1\" ymin=\"0\" ymax=\"1\"/></catalog>";
  };
  const struct {
    std::string user, password, headers;
    int error;
  } cases[] = {
      {"u&#13;&#10;DELE victim", "p", "", Platform::InvalidArgument},
      {"u", "p&#10;QUIT", "", Platform::InvalidArgument},
      {"u", "p", "X-A: 1&#1;", Platform::InvalidArgument},
      {"u", "p w", "X-A: 1&#13;&#10;X-B:&#9;2", 0},  // headers break into lines
  };
  for (const auto& c : cases) {
    MapManager manager;
    const Platform::Error error =
        ErrorOf([&] { manager.Load(folder.Write("c.nbr", catalog(c.user, c.password, c.headers))); });
    // The last case expects 0, meaning no error: a space in the password and several header lines
    // are allowed.
    EXPECT_EQ(error.Number(), c.error) << c.user << c.password << c.headers << ": " << error.Description();
  }
}
