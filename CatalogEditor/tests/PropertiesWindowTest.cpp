/*
 * Checks the grid that shows and edits the settings of the selected map or folder. Selecting fills
 * the rows; WriteBack converts them together and stores them in the map or in the folder's tag, or
 * stores nothing if one does not convert. Selecting something else takes typed text along first,
 * and the spinners change a bound directly. The tests drive the real form with the demo catalog
 * and compare the rows with the map, the tree and, once, the saved file.
 */
#include <QLineEdit>
#include <QScrollBar>

#include "CatalogTree.h"
#include "EditorFixture.h"
#include "MapManager.h"

namespace NBRCatalogEditor::Testing {
namespace {

using Row = PropertiesWindow::Row;

class PropertiesWindowTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    Start(demoCatalog);
    Form().show();
    QApplication::processEvents();
  }
  PropertiesWindow& Grid() { return *Form().PropertiesForm(); }
  QLineEdit* Value(int row) { return Grid().PropertyValue(row); }
  std::shared_ptr<NBRMap::Map> MapOf(const char* id) { return global->g_MapManager->MapCollection()->Item(id); }
  // Only puts the text into the box. The map or folder does not have it until WriteBack runs,
  // which the tests call themselves.
  void Type(int row, const QString& text) {
    Value(row)->setText(text);
  }
};

TEST_F(PropertiesWindowTest, AMapFillsTheRowsAndAWriteBackTakesThemAll) {
  global->g_MapManager->SelectMap("DemoPlains");
  EXPECT_TRUE(Grid().isEnabled());
  EXPECT_EQ(Value(Row::Title)->text(), "Plains");
  EXPECT_EQ(Value(Row::ID)->text(), "DemoPlains");
  EXPECT_TRUE(Value(Row::ID)->isReadOnly());
  EXPECT_EQ(Value(Row::Checked)->text(), "1");
  EXPECT_EQ(Value(Row::Left)->text(), "-105");
  EXPECT_EQ(Value(Row::Smoothing)->text(), "20");  // inherited from its folder
  EXPECT_EQ(Value(Row::Password)->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Grid().PropertyName(), "Title");

  // Cleared first, so that finding it set below is the work of this WriteBack and not of the
  // start.
  global->g_CatalogChanged = false;
  Type(Row::Title, "Northern Plains");
  Type(Row::DownloadInterval, "15");
  Type(Row::Left, "-106.5");
  Grid().WriteBack();
  const auto map = MapOf("DemoPlains");
  EXPECT_EQ(map->Title, "Northern Plains");
  EXPECT_EQ(map->DownloadInterval, 15);
  EXPECT_DOUBLE_EQ(map->Georeference->XMin, -106.5);
  EXPECT_TRUE(global->g_CatalogChanged);
  // The node is found by its new title and still has its old parent: it was renamed in place.
  EXPECT_EQ(Text(Node("Northern Plains")->parent()), "Regions") << "the tree follows the title";
}

TEST_F(PropertiesWindowTest, AValueStillInItsBoxIsTakenBeforeAnotherMapOrFolderIsShown) {
  global->g_MapManager->SelectMap("DemoPlains");
  // WriteBack is not called in this test; changing the selection has to take the typed text by
  // itself.
  TypeInto(Row::Title, "Typed Plains", true);
  global->g_MapManager->SelectMap("DemoOklahoma");
  EXPECT_EQ(MapOf("DemoPlains")->Title, "Typed Plains");
  EXPECT_TRUE(Node("Typed Plains"));
  EXPECT_EQ(Value(Row::Title)->text(), "Oklahoma");
  // The text belongs to the map that was shown when it was typed, not to the one selected next.
  EXPECT_EQ(MapOf("DemoOklahoma")->Title, "Oklahoma");

  QTreeWidgetItem* overlays = Node("Overlays");
  QTreeWidgetItem* regions = Node("Regions");
  // Kept to show that the filter typed for "Overlays" does not end up in the folder selected after
  // it.
  const std::string regionsTag = Tag(regions);
  Form().SelectFolder(Key(overlays), Tag(overlays));
  TypeInto(Row::Filter, "ABCDEF:FEDCBA", false);
  Form().SelectFolder(Key(regions), Tag(regions));
  // Index 0 of a parsed tag is the filter.
  EXPECT_EQ(PropertiesWindow::ParseFolderTag(Tag(overlays))[0], "ABCDEF:FEDCBA");
  EXPECT_EQ(Tag(regions), regionsTag);
  EXPECT_EQ(Value(Row::Filter)->text(), "");
}

// All rows are converted before any is stored. With "abc" as the interval, the valid title, tick
// and frame count beside it must not reach the map either, and the catalog does not count as
// changed.
TEST_F(PropertiesWindowTest, ABadValueWritesNothing) {
  global->g_MapManager->SelectMap("DemoPlains");
  global->g_CatalogChanged = false;
  Type(Row::Title, "Typed title");
  Type(Row::Checked, "0");
  Type(Row::DownloadInterval, "abc");
  Type(Row::AnimationFrames, "7");
  Grid().WriteBack();
  const auto map = MapOf("DemoPlains");
  EXPECT_EQ(map->Title, "Plains");
  EXPECT_TRUE(map->Checked);
  EXPECT_EQ(map->AnimationFrames, 3);
  EXPECT_FALSE(global->g_CatalogChanged);
  EXPECT_EQ(Value(Row::DownloadInterval)->text(), "abc") << "the typed text stays to be mended";
  EXPECT_TRUE(Node("Plains"));
}

TEST_F(PropertiesWindowTest, TheGridFollowsTreeEdits) {
  global->g_MapManager->SelectMap("DemoPlains");
  Node("Plains")->setText(0, "Renamed in the tree");
  // The node is looked up again by its new title, as the old one no longer finds it.
  Node("Renamed in the tree")->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(Value(Row::Title)->text(), "Renamed in the tree");
  EXPECT_EQ(Value(Row::Checked)->text(), "0");
  // The rows have followed the tree by now; a row still holding the old title would undo the
  // renaming here.
  Grid().WriteBack();
  EXPECT_EQ(MapOf("DemoPlains")->Title, "Renamed in the tree");
}

TEST_F(PropertiesWindowTest, FolderRowsBelongToFolders) {
  global->g_MapManager->SelectMap("DemoPlains");
  Value(Row::Filter)->setFocus();
  // A real key press is sent, because the refusal happens while typing: the key is swallowed, one
  // notice appears and the box stays empty.
  QTest::keyClick(Value(Row::Filter), Qt::Key_X);
  EXPECT_EQ(prompt->notices, std::vector<QString>{PropertiesWindow::FolderOnly});
  EXPECT_EQ(Value(Row::Filter)->text(), "");
  EXPECT_EQ(MapOf("DemoPlains")->Filter, "");
}

TEST_F(PropertiesWindowTest, FolderTagsAreReadAndWrittenBack) {
  struct Case {
    const char* tag;
    const char *smoothing, *transparency, *filter;  // typed into rows 15 to 17; nullptr keeps the shown value
    const char* written;
  };
  // A row gives the starting tag, what is typed and the tag expected after WriteBack. The first
  // two show that an untouched folder without settings stays "Folder|" and does not gain three
  // empty attributes.
  const Case cases[] = {
      {"Folder|", nullptr, nullptr, nullptr, "Folder|"},
      {"Folder", nullptr, nullptr, nullptr, "Folder|"},
      // The rows left empty stay unset: the folder inherits them.
      {"Folder|", nullptr, nullptr, "FFFFFF:BBBBBB", R"(Folder|filter="FFFFFF:BBBBBB" transparency="" smoothing="")"},
      {R"(Folder|filter="a &quot;b c&quot; &amp;" transparency="60" smoothing="5")", nullptr, nullptr, nullptr,
       R"(Folder|filter="a &quot;b c&quot; &amp;" transparency="60" smoothing="5")"},
      // An emptied filter is an empty filter of the folder's own; emptied numbers are unset.
      {R"(Folder|filter="x" transparency="60" smoothing="5")", "", "", "", R"(Folder|filter="" transparency="" smoothing="")"},
      {R"(Folder|filter="x" transparency="60" smoothing="5")", nullptr, "abc", nullptr,
       R"(Folder|filter="x" transparency="60" smoothing="5")"},  // not written: the tag stays
  };
  QTreeWidgetItem* folder = Node("My maps");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // The tag is first put on the node and then shown, so a case starts from its own tag and not
    // from the result of the one before.
    Form().UpdateFolder(Key(folder), c.tag);
    Form().SelectFolder(Key(folder), c.tag);
    EXPECT_EQ(Grid().ShownFolderKey(), Key(folder));
    // With a folder shown, the map rows are switched off and the folder rows switched on.
    EXPECT_FALSE(Value(Row::Title)->isEnabled());
    EXPECT_TRUE(Value(Row::Filter)->isEnabled());
    // A null pointer leaves the row as shown, while an empty string clears it; the cases need
    // both.
    if (c.smoothing) Type(Row::Smoothing, c.smoothing);
    if (c.transparency) Type(Row::Transparency, c.transparency);
    if (c.filter) Type(Row::Filter, c.filter);
    Grid().WriteBack();
    EXPECT_EQ(Tag(folder), c.written);
  }
  // The parts come back as filter, transparency and smoothing, with the escapes resolved; an unset
  // number is an empty text.
  const auto values = PropertiesWindow::ParseFolderTag(R"(Folder|filter="a &quot;b c&quot; &amp;" transparency="60" smoothing="")");
  EXPECT_EQ(values[0], "a \"b c\" &");
  EXPECT_EQ(values[1], "60");
  EXPECT_EQ(values[2], "");
}

TEST_F(PropertiesWindowTest, AnEmptyFilterCanBeSetAndAnInheritedOneStaysInherited) {
  // "Overlays" gives a filter: emptying the row makes an empty filter of its own.
  QTreeWidgetItem* overlays = Node("Overlays");
  Form().SelectFolder(Key(overlays), Tag(overlays));
  Type(Row::Filter, "");
  Grid().WriteBack();
  EXPECT_EQ(Tag(overlays), R"(Folder|filter="" transparency="60" smoothing="0")");
  // "Regions" gives only a smoothing: a new transparency leaves the filter to "Base maps".
  QTreeWidgetItem* regions = Node("Regions");
  Form().SelectFolder(Key(regions), Tag(regions));
  EXPECT_EQ(Value(Row::Filter)->text(), "");
  Type(Row::Transparency, "40");
  Grid().WriteBack();
  // The tag reads filter="" here just as it does for "Overlays" above, although this folder
  // inherits its filter. The tag alone cannot tell the two apart; the structure can.
  EXPECT_EQ(Tag(regions), R"(Folder|filter="" transparency="40" smoothing="20")");
  // Makes sure that the path of indexes leads to "Regions" before its filter is judged. No value
  // means inherited, an empty string means an empty filter of its own.
  ASSERT_EQ(Catalog().GetStructure().Children[0].Children[1].Title, "Regions");
  EXPECT_EQ(Catalog().GetStructure().Children[0].Children[1].Filter, std::nullopt);

  // Set by hand, so that finding it cleared afterwards shows that the save went through.
  global->g_CatalogChanged = true;
  Form().cmdFileSave_Click();
  ASSERT_FALSE(global->g_CatalogChanged);
  // A separate manager reads the file, so the values come from disk and not from the running
  // editor.
  NBRMap::MapManager reread;
  reread.Load(demoCatalog);
  EXPECT_EQ(reread.MapCollection()->Item("DemoGreatLakes")->Filter, "");
  EXPECT_EQ(reread.MapCollection()->Item("DemoPlains")->Transparency, 40);

  // A filter typed in ends the inheritance; emptied again it is an empty filter.
  Form().SelectFolder(Key(regions), Tag(regions));
  // Two write-backs are needed: the first gives the folder its own filter, the second empties it.
  // Clearing a row that was empty all along would leave the filter inherited.
  Type(Row::Filter, "FFFFFF:EEEEEE");
  Grid().WriteBack();
  Type(Row::Filter, "");
  Grid().WriteBack();
  const NBRMap::CatalogStructure structure = Catalog().GetStructure();
  EXPECT_EQ(structure.Children[0].Children[1].Title, "Regions");
  EXPECT_EQ(structure.Children[0].Children[1].Filter, std::optional<std::string>(""));
}

TEST_F(PropertiesWindowTest, EveryWriteBackThatTakesTheRowsTellsTheMapsWindows) {
  global->g_MapManager->SelectMap("DemoPlains");
  int updates = 0;
  // The handler holds a reference to the counter, so the connection is declared after it and is
  // destroyed before it.
  Platform::ScopedConnection counting(global->g_MapManager->Events.UpdateSettings,
                                      global->g_MapManager->Events.UpdateSettings.Connect(
                                          [&](const std::shared_ptr<NBRMap::Map>&) { ++updates; }));
  global->g_CatalogChanged = false;
  Grid().WriteBack();
  // The signal and the changed flag are separate: a write-back of equal values still tells the
  // listeners, but does not mark the catalog as changed.
  EXPECT_EQ(updates, 1) << "nothing changed, and still told";
  EXPECT_FALSE(global->g_CatalogChanged);
  Type(Row::DownloadInterval, "abc");
  Grid().WriteBack();
  EXPECT_EQ(updates, 1) << "a row that does not convert writes nothing";
  Type(Row::DownloadInterval, "15");
  Grid().WriteBack();
  EXPECT_EQ(updates, 2);
  EXPECT_TRUE(global->g_CatalogChanged);
}

TEST_F(PropertiesWindowTest, SpinnersMoveABoundFromItsShownValueAndResetForTheNextMap) {
  global->g_MapManager->SelectMap("DemoPlains");
  QScrollBar* left = Grid().Spinner(Row::Left);
  // One step is half a degree: two of them take the west edge from -105 over -104.5 to -104, in
  // the map as well as in the row.
  left->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // the lower arrow
  left->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_DOUBLE_EQ(MapOf("DemoPlains")->Georeference->XMin, -104.0);
  EXPECT_EQ(Value(Row::Left)->text(), "-104");
  Grid().Spinner(Row::Top)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_DOUBLE_EQ(MapOf("DemoPlains")->Georeference->YMax, 49.5);
  Grid().Spinner(Row::Bottom)->triggerAction(QAbstractSlider::SliderPageStepSub);  // the track
  EXPECT_DOUBLE_EQ(MapOf("DemoPlains")->Georeference->YMin, 32.0);

  global->g_MapManager->SelectMap("DemoSoutheast");
  // The bar counts from zero for each selected map. Setting it back must not be taken for a step,
  // or the newly selected map would move.
  EXPECT_EQ(left->value(), 0);
  EXPECT_DOUBLE_EQ(MapOf("DemoSoutheast")->Georeference->XMin, -92.0) << "another map is not moved";
  left->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_DOUBLE_EQ(MapOf("DemoSoutheast")->Georeference->XMin, -92.5);
  // The first map keeps the place it was moved to; later steps act on the selected map only.
  EXPECT_DOUBLE_EQ(MapOf("DemoPlains")->Georeference->XMin, -104.0);
}

TEST_F(PropertiesWindowTest, TheFocusedRowIsExplainedBelowTheGrid) {
  global->g_MapManager->SelectMap("DemoPlains");
  Value(Row::Headers)->setFocus();
  // Lets the focus change reach the grid before the explanation is read.
  QApplication::processEvents();
  EXPECT_EQ(Grid().PropertyName(), "Headers");
  EXPECT_EQ(Grid().PropertyDesc(), "HTTP response headers and cookies");
  Form().resize(1000, 700);
  EXPECT_TRUE(Form().grab().save(PicturePath("CatalogEditorProperties.png")));
}

}  // namespace
}  // namespace NBRCatalogEditor::Testing
