#include <QLineEdit>
#include <QRegularExpression>

#include <map>
#include <set>

#include "EditorFixture.h"
#include "Error.h"
#include "MapManager.h"
#include "Text.h"

namespace NBRCatalogEditor::Testing {
namespace {

class CatalogWindowTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    Start();
  }
  NBRMap::MapManager& Manager() { return *global->g_MapManager; }
  std::string WriteCatalog(const std::string& name, const std::string& body) {
    const auto file = folder / name;
    WriteText(file, R"(<?xml version="1.0"?><catalog title="Test" lastupdated="1/1/2026" version="2.0" checked="1">)" + body +
                        "</catalog>");
    return file.string();
  }
  static std::string MapElement(const std::string& id, const std::string& title) {
    return R"(<map title=")" + title + R"(" lastupdated="12:00:00 AM" id=")" + id +
           R"(" url="" username="" password="" checked="1" downloadinterval="5" animationframes="1" headers="" xmin="-100" xmax="-90" ymin="30" ymax="40" legend=""/>)";
  }
  void Select(QTreeWidgetItem* node) {
    Tree().clearSelection();
    if (node) node->setSelected(true);
  }
};

TEST_F(CatalogWindowTest, FolderKeysCountFromOneInEveryTree) {
  Catalog().cmdEditAddFolder_Click();  // an empty tree gets a new catalog first
  ASSERT_EQ(Tree().topLevelItemCount(), 1);
  EXPECT_EQ(Text(Root()), "New Catalog");
  EXPECT_EQ(Key(Root()), "Folder1");
  EXPECT_EQ(Texts(Root()), std::vector<std::string>{"New Folder"});
  EXPECT_EQ(Key(Root()->child(0)), "Folder2");
  EXPECT_TRUE(global->g_CatalogChanged);

  Catalog().LoadCatalog(WriteCatalog("empty.nbr", ""));
  EXPECT_EQ(Key(Root()), "Folder1");
  EXPECT_EQ(Tag(Root()), "Folder");

  Catalog().LoadCatalog(WriteCatalog("content.nbr", R"(<folder title="A" checked="0">)" + MapElement("M1", "One") + "</folder>"));
  EXPECT_EQ(Key(Root()), "Folder2");
  EXPECT_EQ(Key(Root()->child(0)), "Folder3");
  EXPECT_EQ(Key(Root()->child(0)->child(0)), "M1");
  EXPECT_EQ(Tag(Root()->child(0)->child(0)), "Map");
}

// Every map of a saved catalog, by ID, with its folder's filter.
void MapsOf(const std::vector<NBRMap::CatalogNode>& nodes, const std::string& filter, std::map<std::string, std::string>& maps) {
  for (const NBRMap::CatalogNode& node : nodes) {
    if (node.IsFolder()) MapsOf(node.Children, node.Filter.value_or(filter), maps);
    else maps[node.ID] = filter;
  }
}

TEST_F(CatalogWindowTest, AFolderNeverTakesTheKeyOfAMapAndAGridEditOfItStaysOnIt) {
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"a map keyed as the folder after it would be",
       MapElement("Folder3", "Three") + R"(<folder title="A" checked="1">)" + MapElement("M1", "One") + "</folder>"},
      {"maps keyed as the root's second key and a later folder's",
       MapElement("Folder2", "Two") + R"(<folder title="A" checked="1">)" + MapElement("Folder4", "Four") +
           R"(</folder><folder title="B" checked="1">)" + MapElement("M1", "One") + "</folder>"},
      {"a map keyed in other letters' case", MapElement("FOLDER3", "Upper") + R"(<folder title="A" checked="1">)" +
                                                 MapElement("M1", "One") + "</folder>"},
  };
  const std::string saved = (folder / "saved.nbr").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Catalog().LoadCatalog(WriteCatalog("keys.nbr", c.body));
    std::set<std::string> mapIDs;
    std::vector<QTreeWidgetItem*> folders;
    for (QTreeWidgetItemIterator it(&Tree()); *it; ++it) {
      if (CatalogWindow::IsMapNode(*it)) mapIDs.insert(Platform::ToLowerAscii(Key(*it)));
      else if (*it != Root()) folders.push_back(*it);
    }
    // A folder added after the load keeps clear of the maps too.
    Select(Root());
    Catalog().cmdEditAddFolder_Click();
    folders.push_back(Root()->child(Root()->childCount() - 1));
    for (QTreeWidgetItem* node : folders) EXPECT_FALSE(mapIDs.contains(Platform::ToLowerAscii(Key(node)))) << Key(node);

    for (QTreeWidgetItem* node : folders) {
      Form().SelectFolder(Key(node), Tag(node));
      Form().PropertiesForm()->PropertyValue(PropertiesWindow::Filter)->setText("FFFFFF:" + QString::fromStdString(Key(node)));
      Form().PropertiesForm()->WriteBack();
    }
    ASSERT_TRUE(Manager().Save(saved, Catalog().GetStructure()));
    std::map<std::string, std::string> maps;
    MapsOf(NBRMap::CatalogStructure::FromXml(ReadText(saved)).Children, "", maps);
    for (QTreeWidgetItemIterator it(&Tree()); *it; ++it) {
      if (!CatalogWindow::IsMapNode(*it)) continue;
      ASSERT_TRUE(maps.contains(Key(*it))) << Key(*it) << " is no longer a map of the file";
      EXPECT_EQ(maps[Key(*it)], (*it)->parent() == Root() ? "" : "FFFFFF:" + Key((*it)->parent()));
    }
  }
}

TEST_F(CatalogWindowTest, LoadedFoldersTakeTheirTagFromTheirAttributes) {
  struct Case {
    const char* attributes;
    const char* tag;
  };
  const Case cases[] = {
      {R"(title="F" checked="1")", "Folder|"},
      {R"(title="F" checked="1" filter="FFFFFF:BBBBBB" transparency="50")",
       R"(Folder|filter="FFFFFF:BBBBBB" transparency="50" smoothing="")"},
      {R"(title="F" checked="1" smoothing="20")", R"(Folder|filter="" transparency="" smoothing="20")"},
      {R"(title="F" checked="1" filter="a &quot;b&quot; &amp; c")", R"(Folder|filter="a &quot;b&quot; &amp; c" transparency="" smoothing="")"},
      {R"(title="F" checked="1" filter="")", R"(Folder|filter="" transparency="" smoothing="")"},
      {R"(title="F" checked="1" note="three attributes")", R"(Folder|filter="" transparency="" smoothing="")"},
      {R"(title="F" checked="1" transparency="half" smoothing="7")", R"(Folder|filter="" transparency="" smoothing="7")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    // The same rule for a folder with content and an empty one.
    Catalog().LoadCatalog(WriteCatalog("tags.nbr", std::string("<folder ") + c.attributes + ">" + MapElement("M1", "One") +
                                                        "</folder><folder " + c.attributes + "/>"));
    EXPECT_EQ(Tag(Root()->child(0)), c.tag);
    EXPECT_EQ(Tag(Root()->child(1)), c.tag);
  }
  // The root of a catalog with content is a folder of four attributes, none a display value.
  EXPECT_EQ(Tag(Root()), R"(Folder|filter="" transparency="" smoothing="")");
}

TEST_F(CatalogWindowTest, ASaveOfAnUnchangedCatalogKeepsWhatEveryMapResolvesTo) {
  // An empty filter stops the one around it; a folder without a filter lets it through.
  const std::string file = WriteCatalog(
      "overrides.nbr", R"(<folder title="Outer" checked="1" filter="FFFFFF:BBBBBB" transparency="50" smoothing="10">)" +
                           MapElement("M1", "Outer map") +
                           R"(<folder title="No filter" checked="1" filter="">)" + MapElement("M2", "Unfiltered") +
                           R"(</folder><folder title="Clear" checked="1" filter="" transparency="70" smoothing="0">)" +
                           MapElement("M3", "Clear map") +
                           R"(</folder><folder title="Own transparency" checked="0" transparency="80">)" +
                           MapElement("M4", "Inherits the filter") +
                           R"(</folder><folder title="Noted" checked="0" note="x">)" + MapElement("M5", "Noted map") +
                           "</folder></folder>");
  const ResolvedSettings original = ResolvedSettingsOf(file);
  ASSERT_EQ(std::get<0>(original.at("M2")), "");
  ASSERT_EQ(std::get<0>(original.at("M4")), "FFFFFF:BBBBBB");
  Catalog().LoadCatalog(file);
  prompt->saveFiles = {QString::fromStdString(file)};
  global->g_CatalogChanged = true;
  Form().cmdFileSave_Click();
  EXPECT_FALSE(global->g_CatalogChanged);
  EXPECT_EQ(ResolvedSettingsOf(file), original) << ReadText(file);
}

TEST_F(CatalogWindowTest, AValueTypedForAFolderChangesThatValueAloneAndTheSaveKeepsTheOthers) {
  // Values on the catalog itself, an empty one too; below them folders of two, three, four and
  // five attributes. A value read as empty is unset, and goes back empty unless one is typed.
  const std::string body =
      MapElement("Top", "Top") +
      R"(<folder title="Outer" checked="1" filter="000000:101010" transparency="50" smoothing="10">)" +
      R"(<folder title="Two" checked="1">)" + MapElement("InTwo", "In two") +
      R"(</folder><folder title="Three" checked="1" smoothing="20">)" + MapElement("InThree", "In three") +
      R"(</folder><folder title="Four" checked="1" filter="FFFFFF:EEEEEE" transparency="80">)" +
      MapElement("InFour", "In four") +
      R"(</folder><folder title="Empties" checked="1" filter="" transparency="" smoothing="">)" +
      MapElement("InEmpties", "In empties") + R"(</folder><folder title="Blank" checked="1" transparency="">)" +
      MapElement("InBlank", "In blank") + "</folder></folder>";
  using Resolved = std::tuple<std::string, int, int>;
  struct Case {
    const char* folder;  // nullptr: saved unchanged; "New Folder": added under Outer, "In two" moved into it
    int row;
    const char* typed;
    const char* map;  // the one map whose values change
    Resolved resolved;
  };
  const Case cases[] = {
      {nullptr, 0, "", "Top", {"AAAAAA:BBBBBB", 30, 0}},
      {"Test", PropertiesWindow::Transparency, "90", "Top", {"AAAAAA:BBBBBB", 90, 0}},
      {"Test", PropertiesWindow::Smoothing, "6", "Top", {"AAAAAA:BBBBBB", 30, 6}},
      {"Test", PropertiesWindow::Filter, "", "Top", {"", 30, 0}},
      {"Two", PropertiesWindow::Transparency, "70", "InTwo", {"000000:101010", 70, 10}},
      {"Two", PropertiesWindow::Smoothing, "3", "InTwo", {"000000:101010", 50, 3}},
      {"Three", PropertiesWindow::Filter, "123456:654321", "InThree", {"123456:654321", 50, 20}},
      {"Four", PropertiesWindow::Filter, "121212:343434", "InFour", {"121212:343434", 80, 10}},
      {"Empties", PropertiesWindow::Transparency, "40", "InEmpties", {"", 40, 10}},
      {"New Folder", PropertiesWindow::Smoothing, "4", "InTwo", {"000000:101010", 50, 4}},
  };
  const auto attributeOf = [](int row) {
    return row == PropertiesWindow::Filter ? "filter" : row == PropertiesWindow::Transparency ? "transparency" : "smoothing";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder ? c.folder : "unchanged") + " " + c.typed);
    const std::string file = (folder / "values.nbr").string();
    WriteText(file, R"(<?xml version="1.0"?><catalog title="Test" lastupdated="1/1/2026" version="2.0" checked="1" )"
                    R"(filter="AAAAAA:BBBBBB" transparency="30" smoothing="">)" + body + "</catalog>");
    ResolvedSettings expected = ResolvedSettingsOf(file);
    ASSERT_EQ(expected.at("Top"), Resolved("AAAAAA:BBBBBB", 30, 0));
    ASSERT_EQ(expected.at("InBlank"), Resolved("000000:101010", 50, 10));
    // What the user types is written as typed; the other empty values go back as read.
    const auto untyped = [&](std::set<std::string> empty) {
      if (c.folder) empty.erase(std::string(c.folder) + " " + attributeOf(c.row));
      return empty;
    };
    const std::set<std::string> empty = untyped(EmptyValuesOf(file));
    expected[c.map] = c.resolved;
    Catalog().LoadCatalog(file);
    EXPECT_TRUE(Manager().LoadProblems().empty()) << "an empty value is not set, not a problem";
    if (c.folder && std::string(c.folder) == "New Folder") {
      Select(Node("Outer"));
      Catalog().cmdEditAddFolder_Click();
      ASSERT_TRUE(Catalog().MoveNode(Node("In two"), Node("New Folder")));
    }
    if (c.folder) {
      QTreeWidgetItem* node = Node(c.folder);
      Form().SelectFolder(Key(node), Tag(node));
      Form().PropertiesForm()->PropertyValue(c.row)->setText(c.typed);
      Form().PropertiesForm()->WriteBack();
    }
    prompt->saveFiles = {QString::fromStdString(file)};
    // The file was written anew behind the main window's back: its save asks, and is told yes.
    prompt->yesNoAnswers = {true};
    global->g_CatalogChanged = true;
    Form().cmdFileSave_Click();
    ASSERT_FALSE(global->g_CatalogChanged);
    EXPECT_EQ(ResolvedSettingsOf(file), expected) << ReadText(file);
    EXPECT_EQ(untyped(EmptyValuesOf(file)), empty) << ReadText(file);
  }
}

TEST_F(CatalogWindowTest, AFolderValueThatIsNoNumberLoadsUnsetAndIsNamedInTheStatusBar) {
  Catalog().LoadCatalog(WriteCatalog("halves.nbr", R"(<folder title="Half" checked="1" transparency="half">)" +
                                                      MapElement("M1", "One") + "</folder>"));
  EXPECT_EQ(Texts(Root()), std::vector<std::string>{"Half"});
  EXPECT_EQ(Tag(Node("Half")), R"(Folder|filter="" transparency="" smoothing="")");
  EXPECT_TRUE(Form().StatusText().contains(R"(folder "Half" has the transparency "half")")) << Form().StatusText().toStdString();
}

TEST_F(CatalogWindowTest, EveryNodeOfAKindSharesOnePicture) {
  std::string body = R"(<folder title="A" checked="0">)";
  for (int i = 0; i < 200; ++i) body += MapElement("M" + std::to_string(i), "Map " + std::to_string(i));
  body += R"(</folder><folder title="B" checked="0"/>)";
  Catalog().LoadCatalog(WriteCatalog("many.nbr", body));
  Catalog().cmdEditAddMap_Click();
  Catalog().cmdEditAddFolder_Click();
  std::set<qint64> maps, folders;
  for (QTreeWidgetItemIterator it(&Tree()); *it; ++it)
    (CatalogWindow::IsMapNode(*it) ? maps : folders).insert((*it)->icon(0).cacheKey());
  EXPECT_EQ(maps.size(), 1u);
  EXPECT_EQ(folders.size(), 1u);
  EXPECT_NE(*maps.begin(), *folders.begin());
}

TEST_F(CatalogWindowTest, ALoadThatFailsNamesWhatIsMissing) {
  const std::string file = WriteCatalog("bad.nbr", R"(<folder title="No tick">)" + MapElement("M1", "One") + "</folder>");
  try {
    Catalog().LoadCatalog(file);
    FAIL() << "loaded";
  } catch (const Platform::Error& e) {
    EXPECT_EQ(e.Number(), Platform::InvalidUseOfNull);
    EXPECT_NE(e.Description().find("checked"), std::string::npos);
  }
  EXPECT_TRUE(Tree().isHidden());
}

TEST_F(CatalogWindowTest, NewNodesArePlacedByTheSelection) {
  Catalog().LoadCatalog(WriteCatalog("place.nbr", R"(<folder title="A" checked="0">)" + MapElement("M1", "One") +
                                                      MapElement("M2", "Two") + "</folder>"));
  QTreeWidgetItem* folderA = Node("A");
  struct Case {
    const char* selected;  // nullptr: nothing selected
    const char* parent;
    std::vector<std::string> children;
  };
  const Case cases[] = {
      {"One", "A", {"One", "New Folder", "Two"}},
      {"A", "A", {"One", "New Folder", "Two", "New Folder"}},
      // Beside the root a node would not be saved: it goes under the root.
      {nullptr, "Test", {"A", "New Folder"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected ? c.selected : "(none)");
    Select(c.selected ? Node(c.selected) : nullptr);
    Catalog().cmdEditAddFolder_Click();
    EXPECT_EQ(Tree().topLevelItemCount(), 1);
    EXPECT_EQ(Texts(std::string(c.parent) == "A" ? folderA : Root()), c.children);
  }
  Select(Node("Two"));
  Catalog().cmdEditAddMap_Click();
  EXPECT_EQ(Texts(folderA), (std::vector<std::string>{"One", "New Folder", "Two", "New Map", "New Folder"}));
}

TEST_F(CatalogWindowTest, ANewMapHasAGuidAsItsKeyAndID) {
  Catalog().cmdEditAddMap_Click();
  QTreeWidgetItem* node = Node("New Map");
  ASSERT_TRUE(node);
  const std::string key = Key(node);
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                  .match(QString::fromStdString(key))
                  .hasMatch())
      << key;
  const auto map = Manager().MapCollection()->Item(key);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->ID, key);
  EXPECT_EQ(map->Title, "New Map");
  EXPECT_NE(CatalogWindow::GetGUID(), CatalogWindow::GetGUID());
}

TEST_F(CatalogWindowTest, DropsMoveWholeSubtreesAndRefuseTheirOwnInside) {
  const std::string file = WriteCatalog(
      "drop.nbr", R"(<folder title="A" checked="1"><folder title="A1" checked="0">)" + MapElement("M1", "One") +
                      R"(</folder>)" + MapElement("M2", "Two") + R"(</folder><folder title="B" checked="0">)" +
                      MapElement("M3", "Three") + R"(</folder><folder title="C" checked="1"/>)");
  struct Case {
    const char* source;
    const char* target;
    bool moves;
    const char* parent;  // where the source stands afterwards
    int position;
  };
  const Case cases[] = {
      {"A", "A", false, "Test", 0},
      {"A", "One", false, "Test", 0},       // into its own subtree
      {"A", "A1", false, "Test", 0},
      {"Two", "Three", true, "B", 0},       // a map onto a map: before it
      {"Three", "A", true, "A", 0},         // onto a folder with children: its first child
      {"A1", "C", true, "C", 0},            // onto an empty folder: its only child
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " onto " + c.target);
    Catalog().LoadCatalog(file);
    global->g_CatalogChanged = false;
    QTreeWidgetItem* source = Node(c.source);
    EXPECT_EQ(Catalog().MoveNode(source, Node(c.target)), c.moves);
    EXPECT_EQ(global->g_CatalogChanged, c.moves);
    EXPECT_EQ(Text(source->parent()), c.parent);
    EXPECT_EQ(source->parent()->indexOfChild(source), c.position);
  }
  // A moved folder keeps its whole subtree, keys and tags.
  Catalog().LoadCatalog(file);
  const std::string key = Key(Node("A1"));
  ASSERT_TRUE(Catalog().MoveNode(Node("A1"), Node("B")));
  EXPECT_EQ(Key(Node("A1")), key);
  EXPECT_EQ(Texts(Node("A1")), std::vector<std::string>{"One"});
  EXPECT_EQ(Key(Node("One")), "M1");
  EXPECT_EQ(Texts(Node("B")), (std::vector<std::string>{"A1", "Three"}));
}

TEST_F(CatalogWindowTest, APressPicksTheNodeThatADropMoves) {
  Catalog().LoadCatalog(WriteCatalog("drag.nbr", MapElement("M1", "One") + MapElement("M2", "Two")));
  Form().show();
  Tree().expandAll();
  QApplication::processEvents();
  const QPoint one = Tree().visualItemRect(Node("One")).center();
  const QPoint two = Tree().visualItemRect(Node("Two")).center();
  QMouseEvent press(QEvent::MouseButtonPress, two, Tree().viewport()->mapToGlobal(two), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Tree().viewport(), &press);
  EXPECT_EQ(Catalog().PressedNode(), Node("Two"));
  // The drop takes the node under the mouse as its target.
  Catalog().MoveNode(Catalog().PressedNode(), Tree().itemAt(one));
  EXPECT_EQ(Texts(Root()), (std::vector<std::string>{"Two", "One"}));
}

TEST_F(CatalogWindowTest, RenamesAndTicksReachTheCatalogAndMarkItChanged) {
  Catalog().LoadCatalog(WriteCatalog("edit.nbr", MapElement("M1", "One")));
  global->g_CatalogChanged = false;
  int updates = 0;
  auto connection = Manager().Events.UpdateSettings.Connect([&](const std::shared_ptr<NBRMap::Map>&) { ++updates; });
  Root()->setText(0, "Renamed catalog");
  EXPECT_EQ(Manager().Title(), "Renamed catalog");
  EXPECT_TRUE(global->g_CatalogChanged);
  Node("One")->setText(0, "First");
  EXPECT_EQ(Manager().MapCollection()->Item("M1")->Title, "First");
  global->g_CatalogChanged = false;
  Node("First")->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(Manager().MapCollection()->Item("M1")->Checked);
  EXPECT_EQ(Manager().MapCollection()->Item("M1")->Title, "First");
  EXPECT_TRUE(global->g_CatalogChanged);
  EXPECT_EQ(updates, 2);
  Manager().Events.UpdateSettings.Disconnect(connection);

  // A title set elsewhere comes back to the node.
  Manager().MapCollection()->Item("M1")->Title = "From the grid";
  Manager().UpdateSettings("m1");
  EXPECT_EQ(Text(Root()->child(0)), "From the grid");
}

TEST_F(CatalogWindowTest, DeleteActsOnlyWhileThePaneIsActive) {
  Catalog().LoadCatalog(WriteCatalog("delete.nbr", MapElement("M1", "One")));
  Form().show();
  global->g_CatalogChanged = false;
  Select(Node("One"));
  Form().setFocus();
  Catalog().cmdEditDelete_Click();
  EXPECT_TRUE(Node("One"));
  EXPECT_FALSE(global->g_CatalogChanged);

  FocusCatalog();
  Select(Node("One"));
  Catalog().cmdEditDelete_Click();
  EXPECT_FALSE(Node("One"));
  EXPECT_TRUE(Manager().MapCollection()->Item("M1")) << "the map stays in the collection";
  EXPECT_TRUE(global->g_CatalogChanged);
}

TEST_F(CatalogWindowTest, OpeningAMapAsksToDownloadOnlyWithoutACachedFrame) {
  Catalog().LoadCatalog(WriteCatalog("open.nbr", MapElement("M1", "One") + MapElement("M2", "Two")));
  WriteText(folder / "Cache" / "M1_1.jpg", "jpeg");
  std::vector<std::string> opened;
  auto connection = Manager().Events.OpenMap.Connect([&](const std::shared_ptr<NBRMap::Map>& map) { opened.push_back(map->ID); });
  Select(Node("One"));
  Catalog().CatalogTree_DblClick();
  EXPECT_TRUE(prompt->questions.empty());
  Select(Node("Two"));
  prompt->yesNoAnswers = {false};
  Catalog().CatalogTree_DblClick();
  EXPECT_EQ(prompt->questions, std::vector<QString>{"Download latest?"});
  EXPECT_EQ(opened, (std::vector<std::string>{"M1", "M2"}));
  Manager().Events.OpenMap.Disconnect(connection);
}

TEST_F(CatalogWindowTest, TheDownloadCommandActsOnThePressedMapAndShowsNoPassword) {
  Catalog().LoadCatalog(WriteCatalog("download.nbr", MapElement("M1", "One")));
  Manager().MapCollection()->Item("M1")->URL = "file:///user:secret@nowhere/map.png";
  Catalog().cmdDownload_Click();
  EXPECT_TRUE(Form().StatusText().isEmpty()) << "nothing pressed";
  Manager().MapCollection()->Item("M1")->URL = "http://user:secret@127.0.0.1:1/map.png";
  Form().show();
  Tree().expandAll();
  QApplication::processEvents();
  QTest::mousePress(Tree().viewport(), Qt::RightButton, Qt::NoModifier, Tree().visualItemRect(Node("One")).center());
  Catalog().cmdDownload_Click();
  EXPECT_FALSE(Form().StatusText().contains("secret")) << Form().StatusText().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Form().DownloadRunning(); }, 60000));
  QApplication::processEvents();
  EXPECT_TRUE(Form().StatusText().startsWith("Error downloading map: ")) << Form().StatusText().toStdString();
  EXPECT_FALSE(Form().StatusText().contains("secret"));
}

TEST_F(CatalogWindowTest, SelectionsGoToTheirReceivers) {
  Catalog().LoadCatalog(WriteCatalog("select.nbr", R"(<folder title="A" checked="1" smoothing="5">)" + MapElement("M1", "One") + "</folder>"));
  Form().show();
  Tree().expandAll();
  QApplication::processEvents();
  const auto click = [&](const char* text) {
    const QPoint at = Tree().visualItemRect(Node(text)).center();
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier, at);
  };
  click("One");
  ASSERT_TRUE(Form().SelectedMap());
  EXPECT_EQ(Form().SelectedMap()->ID, "M1");
  EXPECT_EQ(Form().PropertiesForm()->ShownMapID(), "M1");
  click("A");
  EXPECT_EQ(Form().PropertiesForm()->ShownFolderKey(), Key(Node("A")));
  EXPECT_EQ(Form().SelectedMap()->ID, "M1") << "a folder leaves the selected map";
}

}  // namespace
}  // namespace NBRCatalogEditor::Testing
