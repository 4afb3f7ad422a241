/*
 * Runs the catalog editor's main form through its commands and checks what the user would notice:
 * status text, questions asked, the tree, the change flag and the bytes on disk. A scripted prompt
 * stands in for the dialogs: a test queues answers and file names on it, triggers a command, then
 * reads back what the prompt recorded, and an empty queue acts as a cancelled dialog or a No. The
 * tests share the prompt, global, folder and demoCatalog of their base fixture. The second fixture
 * adds other programs that rewrite the open catalog behind the editor's back. A test that starts
 * the editor more than once closes the form and resets global before the next Start.
 */
#include <QDockWidget>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>

#include <functional>
#include <map>

#include "Branding.h"
#include "CatalogFile.h"
#include "EditorFixture.h"
#include "MapManager.h"
#include "RegularFile.h"

namespace NBRCatalogEditor::Testing {
namespace {

using Answer = EditorPrompt::Answer;

class EditorMainFormTest : public EditorTest {};

TEST_F(EditorMainFormTest, TheWindowCarriesTheProgramsIcon) {
  Start();
  // Both icons are rendered at the same size and compared as pixels, since QIcon has no equality
  // of its own. The null check comes first because two null images would compare equal and the
  // test would pass with no icon at all.
  const QImage icon = NBRClient::ProgramIcon().pixmap(32).toImage();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(Form().windowIcon().pixmap(32).toImage(), icon);
}

TEST_F(EditorMainFormTest, AnEmptyStartSavesThroughSaveAsFirst) {
  // Start without a file name leaves the editor with no catalog: the name is empty, the tree is
  // hidden and the title box takes no input. None of that counts as a change.
  Start();
  EXPECT_TRUE(Form().CatalogFile().empty());
  EXPECT_TRUE(Tree().isHidden());
  EXPECT_FALSE(Form().PropertiesForm()->PropertyValue(PropertiesWindow::Title)->isEnabled());
  EXPECT_FALSE(global->g_CatalogChanged);

  // Adding a map to the empty editor gives Save something to write. With no file name yet, Save
  // has to go through the save dialog, which opens with an empty suggestion.
  Catalog().cmdEditAddMap_Click();
  const QString file = QString::fromStdString((folder / "first").string());  // no extension is added
  prompt->saveFiles = {file};
  Command("FileSave")->trigger();
  EXPECT_EQ(prompt->saveDialogStarts, std::vector<QString>{""});
  EXPECT_EQ(Form().CatalogFile(), file.toStdString());
  EXPECT_TRUE(std::filesystem::exists(folder / "first"));
  EXPECT_FALSE(global->g_CatalogChanged);

  // From now on Save writes without a dialog.
  Command("FileSave")->trigger();
  EXPECT_EQ(prompt->saveDialogStarts.size(), 1u);
}

TEST_F(EditorMainFormTest, ClosingWithChangesAsksAndACancelledSaveKeepsTheEditorOpen) {
  Start();
  Form().show();
  // New on an unchanged editor asks nothing, but the new catalog itself counts as changed. That
  // flag is what makes the closes below ask.
  Command("FileNew")->trigger();
  EXPECT_TRUE(prompt->threeWayQuestions.empty()) << "nothing to lose yet";
  ASSERT_TRUE(global->g_CatalogChanged);

  prompt->answers = {Answer::Cancel};
  EXPECT_FALSE(Form().close());
  // The Yes leads to the save dialog, and with no file queued that dialog is cancelled. A save
  // that did not happen has to stop the close, or the changes would be lost after the user asked
  // to keep them.
  prompt->answers = {Answer::Yes};  // and the save dialog is cancelled
  EXPECT_FALSE(Form().close());
  // One question for each of the two refused closes. The status text comes from the second, as the
  // first was cancelled before any dialog.
  EXPECT_EQ(prompt->threeWayQuestions, (std::vector<QString>{"Do you want to save changes?", "Do you want to save changes?"}));
  EXPECT_EQ(Form().StatusText(), "Error saving catalog: Cancel was selected. IN CommonDialog.");
  EXPECT_TRUE(Form().isVisible());
  EXPECT_TRUE(global->g_CatalogChanged);

  prompt->answers = {Answer::Yes};
  prompt->saveFiles = {QString::fromStdString((folder / "kept.nbr").string())};
  EXPECT_TRUE(Form().close());
  EXPECT_TRUE(std::filesystem::exists(folder / "kept.nbr"));
  // A close that goes through also leaves catalog.dsl, the layout file that a later start reads.
  EXPECT_TRUE(std::filesystem::exists(folder / "catalog.dsl"));
}

TEST_F(EditorMainFormTest, NewAndOpenAskBeforeDroppingChanges) {
  Start();
  Command("FileNew")->trigger();
  prompt->answers = {Answer::Cancel};
  prompt->files = {QString::fromStdString(demoCatalog)};
  Command("FileOpen")->trigger();
  EXPECT_TRUE(Form().CatalogFile().empty()) << "cancelled before the dialog";
  // The queued name is still there, so the open dialog was not reached. The second Open below
  // takes this same entry.
  EXPECT_EQ(prompt->files.size(), 1u);

  prompt->answers = {Answer::No};
  Command("FileOpen")->trigger();
  EXPECT_EQ(Form().CatalogFile(), demoCatalog);
  EXPECT_FALSE(global->g_CatalogChanged) << "a catalog just opened has no changes";
  EXPECT_EQ(Text(Root()), "Nimbrel demo maps");

  // Editing the root's text in the tree counts as a change, so the New below has something to ask
  // about.
  Root()->setText(0, "Changed");
  prompt->answers = {Answer::No};
  Command("FileNew")->trigger();
  // The three questions are the cancelled Open, the Open answered No and this last New. The New at
  // the top ran on an unchanged editor and added none.
  EXPECT_EQ(prompt->threeWayQuestions.size(), 3u);
  EXPECT_EQ(Text(Root()), "New Catalog");
  EXPECT_TRUE(Form().CatalogFile().empty());
}

TEST_F(EditorMainFormTest, OpenReportsWhatTheCatalogLibraryRaised) {
  // Well-formed XML whose version is 1.0 where the other catalogs here say 2.0. The loader's own
  // message, with the file name and its source, has to reach the status line, and the form must
  // not take on the name of a file it failed to open.
  WriteText(folder / "old.nbr", R"(<catalog title="Old" lastupdated="1/1/2000" version="1.0" checked="1"/>)");
  const std::string old = (folder / "old.nbr").string();
  Start(old);
  EXPECT_EQ(Form().StatusText().toStdString(),
            "Error opening catalog: \"" + old + "\" is not a Nimbrel Version 2 Catalog IN MapManager.Load.");
  EXPECT_TRUE(Form().CatalogFile().empty());

  // The command line is the file name as it stands: quotes are part of it.
  prompt->files = {QString::fromStdString("\"" + demoCatalog + "\"")};
  Command("FileOpen")->trigger();
  EXPECT_TRUE(Form().StatusText().startsWith("Error opening catalog: "));
  EXPECT_TRUE(Form().CatalogFile().empty());

  // An empty queue cancels the dialog, and the form reports that through the same error line as a
  // failed load.
  prompt->files = {};
  Command("FileOpen")->trigger();
  EXPECT_EQ(Form().StatusText(), "Error opening catalog: Cancel was selected. IN CommonDialog.");
}

TEST_F(EditorMainFormTest, AValueStillInItsBoxIsTakenByEverySave) {
  Start(demoCatalog);
  Form().show();
  const std::string copy = (folder / "copy.nbr").string();
  // Each way of saving is run with a title typed but not yet taken over from its box. A tool
  // button does not take keyboard focus on a click by default, and trigger moves no focus itself,
  // so the save has to fetch the pending value rather than count on the box losing focus.
  struct Case {
    const char* how;
    std::function<void()> save;
  };
  const Case cases[] = {
      {"the toolbar's Save button",
       [&] { QTest::mouseClick(Form().Docking().Bar("FileToolBar")->widgetForAction(Command("FileSave")), Qt::LeftButton); }},
      {"File > Save", [&] { Command("FileSave")->trigger(); }},
      {"File > Save As",
       [&] {
         prompt->saveFiles = {QString::fromStdString(copy)};
         Command("FileSaveAs")->trigger();
       }},
  };
  // The number makes the titles differ, "Typed title 1" to "Typed title 3", so a title written by
  // an earlier case cannot satisfy the search of a later one.
  int typed = 0;
  for (const Case& c : cases) {
    global->g_MapManager->SelectMap("DemoPlains");
    const std::string title = "Typed title " + std::to_string(++typed);
    TypeInto(PropertiesWindow::Title, QString::fromStdString(title), true);
    c.save();
    // The file name is asked for after the save. For the first two cases it is the demo catalog,
    // and for Save As it is already the copy, so that case must stay last for the final check to
    // hold.
    EXPECT_NE(ReadText(Form().CatalogFile()).find("title=\"" + title + "\""), std::string::npos) << c.how;
    EXPECT_FALSE(global->g_CatalogChanged) << c.how;
  }
  EXPECT_EQ(Form().CatalogFile(), copy);
}

TEST_F(EditorMainFormTest, AValueStillInItsBoxMakesTheCloseAskAndGoesIntoTheSave) {
  Start(demoCatalog);
  Form().show();
  global->g_MapManager->SelectMap("DemoPlains");
  // The typed URL is the one change in this test. If the close looked at the change flag before
  // taking the value from the box, it would ask nothing and the URL would be lost.
  TypeInto(PropertiesWindow::URL, "http://127.0.0.1:8643/maps/typed.png", false);
  prompt->answers = {Answer::Yes};
  prompt->saveFiles = {QString::fromStdString(demoCatalog)};
  EXPECT_TRUE(Form().close());
  EXPECT_EQ(prompt->threeWayQuestions, std::vector<QString>{"Do you want to save changes?"});
  EXPECT_NE(ReadText(demoCatalog).find(R"(url="http://127.0.0.1:8643/maps/typed.png")"), std::string::npos);
}

TEST_F(EditorMainFormTest, AFileTheTreeCannotTakeIsRefusedAndTheOpenCatalogStaysWhole) {
  // Builds a complete map element with the id doubling as its title. The maps around the broken
  // folder are therefore valid, and the folder alone is the cause of the refusal.
  const auto map = [](const std::string& id) {
    return R"(<map title=")" + id + R"(" lastupdated="12:00:00 AM" id=")" + id +
           R"(" url="" username="" password="" checked="1" downloadinterval="5" animationframes="1" headers="" xmin="-100" xmax="-90" ymin="30" ymax="40" legend=""/>)";
  };
  struct Case {
    const char* what;
    std::string body;
    const char* named;  // what the error line names
  };
  // In every case New1 stands before the bad folder and New2 inside it. A load that filled the
  // editor as it read would already have added New1 by the time it met the fault.
  const Case cases[] = {
      {"a folder's tick that is no Boolean", map("New1") + R"(<folder title="F" checked="maybe">)" + map("New2") + "</folder>",
       "maybe"},
      {"a folder without a tick", map("New1") + R"(<folder title="F">)" + map("New2") + "</folder>", "checked"},
      {"a folder without a title", map("New1") + R"(<folder checked="1">)" + map("New2") + "</folder>", "title"},
  };
  Start(demoCatalog);
  // The parsed structure of the file before any refused open, for comparison with what a later
  // save writes.
  const NBRMap::CatalogStructure before = NBRMap::CatalogStructure::FromXml(ReadText(demoCatalog));
  // Counts the nodes of the whole tree, the root included, so that a node left over deep in a
  // folder is noticed as well as a second root.
  const int nodes = [&] {
    int count = 0;
    for (QTreeWidgetItemIterator it(&Tree()); *it; ++it) ++count;
    return count;
  }();
  // The editor is not restarted between cases, so whatever one refused open left behind would
  // still be there for the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path file = folder / "cannot.nbr";
    WriteText(file, R"(<?xml version="1.0"?><catalog title="Other" lastupdated="1/1/2026" version="2.0" checked="1">)" +
                        c.body + "</catalog>");
    prompt->files = {QString::fromStdString(file.string())};
    Command("FileOpen")->trigger();
    EXPECT_TRUE(Form().StatusText().startsWith("Error opening catalog: ")) << Form().StatusText().toStdString();
    EXPECT_TRUE(Form().StatusText().contains(c.named)) << Form().StatusText().toStdString();
    // A refusal must leave the file name, the tree and the map manager together on the demo
    // catalog. If the name alone moved on, the next Save would write one catalog over the other.
    EXPECT_EQ(Form().CatalogFile(), demoCatalog);
    EXPECT_EQ(Text(Root()), "Nimbrel demo maps");
    EXPECT_EQ(Tree().topLevelItemCount(), 1);
    int count = 0;
    for (QTreeWidgetItemIterator it(&Tree()); *it; ++it) ++count;
    EXPECT_EQ(count, nodes);
    EXPECT_EQ(global->g_MapManager->Title(), "Nimbrel demo maps");
    EXPECT_FALSE(global->g_MapManager->MapCollection()->Item("New1"));

    // Saving shows that the data behind the tree is whole too: the file is written from the
    // editor's state and must parse to the same title and children as before the refused open.
    Command("FileSave")->trigger();
    const NBRMap::CatalogStructure after = NBRMap::CatalogStructure::FromXml(ReadText(demoCatalog));
    EXPECT_EQ(after.Title, before.Title);
    EXPECT_EQ(after.Children, before.Children);
  }
}

TEST_F(EditorMainFormTest, ThePaneTogglesAndThePanesOwnCloseBoxesAgree) {
  Start();
  Form().show();
  QDockWidget* pane = Form().wndCatalogWindow();
  QAction* view = Command("ViewCatalog");
  EXPECT_TRUE(view->isChecked());
  // The menu action and the pane are checked as a pair after each step, since either can start the
  // change: the action hides the pane, and closing the pane has to untick the action.
  view->trigger();
  EXPECT_TRUE(pane->isHidden());
  EXPECT_FALSE(view->isChecked());
  view->trigger();
  EXPECT_FALSE(pane->isHidden());
  EXPECT_TRUE(view->isChecked());

  pane->close();  // the pane's own close box
  EXPECT_FALSE(view->isChecked());
  // Called while the pane is closed and the action unticked, so it has to bring the pane back. Had
  // the tick gone stale at the close above, this call would act on the wrong state.
  Form().cmdViewCatalog_Click();
  EXPECT_TRUE(pane->isVisible());
  EXPECT_TRUE(view->isChecked());

  Command("ViewProperties")->trigger();
  EXPECT_TRUE(Form().wndPropertiesWindow()->isHidden());
}

TEST_F(EditorMainFormTest, TheLayoutIsBuiltInUntilOneIsSavedAndThenComesBack) {
  // With a layout file already present the test would say nothing about the built-in layout. The
  // empty status text below shows that a missing layout is not reported as an error.
  ASSERT_FALSE(std::filesystem::exists(folder / "catalog.dsl"));
  Start();
  EXPECT_TRUE(Form().CatalogForm());
  EXPECT_TRUE(Form().PropertiesForm());
  EXPECT_TRUE(Form().StatusText().isEmpty());
  Form().show();
  // Hiding the properties pane makes the layout differ from the built-in one, so the second start
  // can show that it read the saved file. The close is what saves it, and it has to succeed before
  // global is reset.
  Command("ViewProperties")->trigger();
  ASSERT_TRUE(Form().close());
  global.reset();

  Start();
  Form().show();
  EXPECT_TRUE(Form().wndPropertiesWindow()->isHidden());
  EXPECT_FALSE(Command("ViewProperties")->isChecked());
  EXPECT_TRUE(Command("ViewCatalog")->isChecked());
}

TEST_F(EditorMainFormTest, DownloadPreviewNeedsASelectedMap) {
  Start(demoCatalog);
  Form().Command1()->click();
  EXPECT_EQ(prompt->notices, std::vector<QString>{"Please select a map first."});
  global->g_MapManager->SelectMap("DemoPlains");
  // Showing a folder in the properties pane does not drop the chosen map: after this call the form
  // still reports DemoPlains as selected.
  Form().SelectFolder("Folder3", "Folder|");
  ASSERT_TRUE(Form().SelectedMap());
  EXPECT_EQ(Form().SelectedMap()->ID, "DemoPlains");
}

TEST_F(EditorMainFormTest, FoldersTravelBetweenThePanesThroughTheMainWindow) {
  Start(demoCatalog);
  QTreeWidgetItem* overlays = Node("Overlays");
  Form().SelectFolder(Key(overlays), Tag(overlays));
  EXPECT_EQ(Form().PropertiesForm()->ShownFolderKey(), Key(overlays));
  // A folder's tag is the word Folder, a bar and then its attributes in XML form. The filter here
  // stands for a "b" & c, and the tag must come back with its escapes as given, neither decoded
  // nor escaped twice.
  const std::string tag = R"(Folder|filter="a &quot;b&quot; &amp; c" transparency="100" smoothing="0")";
  Form().UpdateFolder(Key(overlays), tag);
  EXPECT_EQ(Tag(overlays), tag);
  EXPECT_TRUE(global->g_CatalogChanged);
}

// Folder keys are counted afresh at every read, so the key of a node the property pane showed
// names another node once File > Open or File > New has replaced the tree. Whatever the user
// does next in the pane must not reach that node.
TEST_F(EditorMainFormTest, ANodeShownBeforeOpenOrNewIsNotWrittenIntoTheNewCatalog) {
  // This catalog gives a stale key or id something to hit: it has a root and two folders with
  // display values of their own, and a map with the id DemoPlains, which the demo catalog has too.
  const std::filesystem::path other = folder / "other.nbr";
  WriteText(other, R"(<?xml version="1.0"?><catalog title="Other" lastupdated="1/1/2026" version="2.0" checked="1" )"
                   R"(filter="CCCCCC:DDDDDD" transparency="80" smoothing="15">)"
                   R"(<folder title="Radar" checked="1" filter="FFFFFF:BBBBBB" transparency="70" smoothing="10">)"
                   R"(<map title="Plains" lastupdated="12:00:00 AM" id="DemoPlains" url="" username="" password="" checked="1" )"
                   R"(downloadinterval="5" animationframes="1" headers="" xmin="-100" xmax="-90" ymin="30" ymax="40" legend=""/>)"
                   R"(</folder><folder title="Satellite" checked="0" filter="000000:101010" transparency="50" smoothing="5"/>)"
                   "</catalog>");
  // Generic because it is used on the catalog structure and on a child node, which are different
  // types with the same three members. It holds when none of the three is set.
  const auto noDisplayValues = [](const auto& node) { return !node.Filter && !node.Transparency && !node.Smoothing; };
  const struct {
    const char* shown;  // clicked in the demo catalog
    bool open;          // File > Open of the other catalog, or File > New and Edit > Add Folder
  } cases[] = {{"Nimbrel demo maps", true}, {"Base maps", true}, {"Plains", true},
               {"Nimbrel demo maps", false}, {"Base maps", false}, {"Plains", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.shown) + (c.open ? ", then Open" : ", then New"));
    Start(demoCatalog);
    Form().show();
    // Nodes in a collapsed folder have no rectangle to click, so the tree is expanded before the
    // mouse click below.
    Tree().expandAll();
    FocusCatalog();
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier, Tree().visualItemRect(Node(c.shown)).center());
    QApplication::processEvents();
    // The click has to have moved the focus into the properties pane, otherwise the test would not
    // start from a node being edited. Either box is accepted, as the node may be a map or a
    // folder.
    ASSERT_TRUE(Form().PropertiesForm()->PropertyValue(PropertiesWindow::Smoothing)->hasFocus() ||
                Form().PropertiesForm()->PropertyValue(PropertiesWindow::Title)->hasFocus());
    if (c.open) {
      prompt->files = {QString::fromStdString(other.string())};
      Command("FileOpen")->trigger();
      ASSERT_EQ(Form().CatalogFile(), other.string());
    } else {
      Command("FileNew")->trigger();
      Catalog().cmdEditAddFolder_Click();
    }
    // The typed 30 differs from the 15, 10 and 5 in the other catalog, so if it reached a node
    // there the comparison below would fail. Moving the focus back to the tree gives the pane its
    // chance to commit the value before the save.
    TypeInto(PropertiesWindow::Smoothing, "30", false);
    FocusCatalog();
    const std::filesystem::path saved = folder / "saved.nbr";
    prompt->saveFiles = {QString::fromStdString(saved.string())};
    Command("FileSaveAs")->trigger();
    const NBRMap::CatalogStructure structure = NBRMap::CatalogStructure::FromXml(ReadText(saved));
    // After Open, the saved catalog must equal the opened one in full. After New there is no file
    // to compare with, so the root and the one added folder must simply have no display values.
    if (c.open) {
      EXPECT_TRUE(structure == NBRMap::CatalogStructure::FromXml(ReadText(other))) << ReadText(saved);
    } else {
      ASSERT_EQ(structure.Children.size(), 1u);
      EXPECT_TRUE(noDisplayValues(structure) && noDisplayValues(structure.Children[0])) << ReadText(saved);
    }
    // Clears the flag so that the close does not ask about changes, and resets global so that the
    // next case starts a fresh editor.
    global->g_CatalogChanged = false;
    ASSERT_TRUE(Form().close());
    global.reset();
  }
}

TEST_F(EditorMainFormTest, HelpOpensTheDocumentOfTheProgramFolder) {
  Start();
  Command("HelpDoc")->trigger();
  ASSERT_EQ(prompt->documents.size(), 1u);
  EXPECT_TRUE(prompt->documents[0].endsWith("/documentation.pdf"));
  EXPECT_TRUE(Form().StatusText().isEmpty());
}

// The catalog on disk changed after the editor opened it: the map DemoSoutheast, unticked
// in the demo, was ticked by the client or by hand.
class EditorOverChangedFileTest : public EditorTest {
 protected:
  // Ticks the maps with this id at any depth. Folders are passed over even if their id matches,
  // but their children are still visited.
  static void Tick(std::vector<NBRMap::CatalogNode>& nodes, const std::string& id) {
    for (NBRMap::CatalogNode& node : nodes) {
      if (!node.IsFolder() && node.ID == id) node.Checked = true;
      Tick(node.Children, id);
    }
  }
  static bool Ticked(const std::vector<NBRMap::CatalogNode>& nodes, const std::string& id) {
    for (const NBRMap::CatalogNode& node : nodes)
      if ((!node.IsFolder() && node.ID == id && node.Checked) || Ticked(node.Children, id)) return true;
    return false;
  }
  // Reads the file anew, so it tells what is on disk and not what the editor holds in memory. The
  // editor's own copy keeps DemoSoutheast unticked, so a tick that has gone means the editor wrote
  // over the file.
  static bool Ticked(const std::string& file) {
    return Ticked(NBRMap::CatalogStructure::FromXml(ReadText(file)).Children, "DemoSoutheast");
  }
  // The client's File > Save of the tick: its catalog file, which read the catalog at the
  // client's start, writes its map manager's catalog with the map ticked.
  void ClientSavesTick() {
    // The load runs between StartReading and Done, so that the catalog file knows which version
    // was read when it later judges whether it may replace it. The inner block ends the reading
    // before the save.
    NBRClient::CatalogFile catalog;
    NBRMap::MapManager client;
    {
      NBRClient::CatalogFile::Reading reading = catalog.StartReading(demoCatalog);
      client.Load(demoCatalog);
      reading.Done();
    }
    // The tick goes into a structure rebuilt from the manager's XML, and that structure is what
    // gets saved. The callback hands the replace check on to the manager, so this save obeys the
    // same rule as the client's. A failed assertion here leaves this helper, not the calling test.
    NBRMap::CatalogStructure structure = NBRMap::CatalogStructure::FromXml(client.ToXML());
    Tick(structure.Children, "DemoSoutheast");
    ASSERT_TRUE(catalog.Save([&](const std::string& path, const Platform::ReplaceCheck& mayReplace) {
      return client.Save(path, structure, mayReplace);
    }));
  }
  // A text editor ticks it in place.
  void TickedByHand() {
    // The search text runs from the id to the tick, so that no other map's checked attribute can
    // match. One character changes, 0 to 1, which keeps the length of the text as it was. If the
    // demo catalog no longer held this exact text, find would return npos and replace would throw.
    const std::string unticked = R"(id="DemoSoutheast" url="http://127.0.0.1:8643/maps/southeast.png" username="" password="" checked="0")";
    std::string text = ReadText(demoCatalog);
    text.replace(text.find(unticked), unticked.size(),
                 R"(id="DemoSoutheast" url="http://127.0.0.1:8643/maps/southeast.png" username="" password="" checked="1")");
    WriteText(demoCatalog, text);
  }
  void StartWithAnEdit() {
    Start(demoCatalog);
    // The file must be unticked at the start, or a later tick would prove nothing. The title
    // "Edited" is the mark that HoldsTheEdit looks for on disk.
    ASSERT_FALSE(Ticked(demoCatalog));
    Root()->setText(0, "Edited");
    ASSERT_TRUE(global->g_CatalogChanged);
  }

  // Another program's version of the catalog: whole, or with a slip no reader takes.
  enum class Version { ClientsSave, HandEdit, HandEditWithASlip };
  void AnotherProgramSaves(Version version) {
    if (version == Version::ClientsSave) return ClientSavesTick();
    TickedByHand();
    // The slip comes on top of the tick: the text is cut at its last closing tag and that tag is
    // put back without its final bracket, so the document is no longer well-formed XML.
    if (version == Version::HandEditWithASlip) {
      const std::string text = ReadText(demoCatalog);
      WriteText(demoCatalog, text.substr(0, text.rfind("</catalog>")) + "</catalog");
    }
  }
  // The copies kept beside the catalog, by name.
  std::map<std::string, std::string> Copies() const {
    std::map<std::string, std::string> copies;
    const std::filesystem::path catalog = demoCatalog;
    // Matching by prefix finds demo.nbr.bad as well as demo.nbr.bad.1. The contents are returned
    // with the names, so a test can demand exactly these copies with exactly these bytes.
    const std::string kept = catalog.filename().string() + ".bad";
    for (const auto& entry : std::filesystem::directory_iterator(catalog.parent_path()))
      if (const std::string name = entry.path().filename().string(); name.starts_with(kept))
        copies[name] = ReadText(entry.path());
    return copies;
  }
  QString Question() const {
    return "The catalog " + QString::fromStdString(demoCatalog) +
           " was changed by another program since the editor opened or saved it. Do you want to write over it?";
  }
  static QString CopyDetail(const std::string& copy) {
    return QString::fromStdString("A copy of it as it was read is kept as " + copy + " beside it.");
  }
  QString LeftAsItWas() const {
    return "The catalog " + QString::fromStdString(demoCatalog) +
           " was changed by another program; it is left as it was.";
  }
  bool HoldsTheEdit() const { return ReadText(demoCatalog).find(R"(title="Edited")") != std::string::npos; }
  // Old copies are removed first so that the next row's copy again gets the plain name
  // demo.nbr.bad and not a numbered one. The prompt is then overwritten in place, which empties
  // its queues and records without changing the object the pointer refers to.
  void Restart() {
    for (const auto& [name, bytes] : Copies()) std::filesystem::remove(std::filesystem::path(demoCatalog).parent_path() / name);
    std::filesystem::copy_file(DemoFolder() / "catalogs" / "demo.nbr", demoCatalog, std::filesystem::copy_options::overwrite_existing);
    *prompt = TestEditorPrompt();
  }
  // Clears the flag first so that the close does not ask about the edit, then drops the editor.
  // Use it at the end of a row, before the next Restart.
  void Finish() {
    global->g_CatalogChanged = false;
    ASSERT_TRUE(Form().close());
    global.reset();
  }
};

TEST_F(EditorOverChangedFileTest, SaveAsksWithNoLeavingTheFileAndTheDocumentUnsaved) {
  const struct {
    const char* who;
    bool client;  // the client's save, or a text editor
    bool yes;
  } table[] = {{"client, No", true, false}, {"client, Yes", true, true}, {"by hand, No", false, false}, {"by hand, Yes", false, true}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.who);
    // Puts the unticked demo catalog back, which StartWithAnEdit insists on. The question list is
    // cleared too, because the counts below are per row.
    std::filesystem::copy_file(DemoFolder() / "catalogs" / "demo.nbr", demoCatalog, std::filesystem::copy_options::overwrite_existing);
    prompt->questions.clear();
    StartWithAnEdit();
    if (row.client) {
      ClientSavesTick();
    } else {
      TickedByHand();
    }
    ASSERT_TRUE(Ticked(demoCatalog));
    prompt->yesNoAnswers = {row.yes};
    Command("FileSave")->trigger();
    ASSERT_EQ(prompt->questions.size(), 1u);
    EXPECT_TRUE(prompt->questions[0].contains("was changed by another program")) << prompt->questions[0].toStdString();
    // The editor's copy lacks the tick, so a Yes removes it from the file and a No leaves it. The
    // change flag goes the same way: it is cleared by a write alone.
    EXPECT_EQ(Ticked(demoCatalog), !row.yes);
    EXPECT_EQ(global->g_CatalogChanged, !row.yes);
    // What the editor wrote, or the user's word on the file as it was, is not asked about again.
    Command("FileSave")->trigger();
    // After a Yes the file is the editor's own, so the second Save asks nothing and the count
    // stays 1. After a No the file is still the other program's, so Save asks again, finds no
    // answer queued, and the count is 2.
    EXPECT_EQ(prompt->questions.size(), row.yes ? 1u : 2u);
    global->g_CatalogChanged = false;
    ASSERT_TRUE(Form().close());
    global.reset();
  }
}

TEST_F(EditorOverChangedFileTest, AChangeWhileTheQuestionIsOpenIsNotWrittenOver) {
  // Another program saves again while the user reads the question, and the user says Yes.
  class SavedWhileAsked : public TestEditorPrompt {
   public:
    std::function<void()> meanwhile;
    bool AskYesNoWithDetail(QWidget* parent, const QString& title, const QString& text, const QString& detail) override {
      // The exchange empties the member before the function runs, so the change happens during the
      // first question and not during the second.
      if (meanwhile) std::exchange(meanwhile, {})();
      return TestEditorPrompt::AskYesNoWithDetail(parent, title, text, detail);
    }
  };
  auto asked = std::make_shared<SavedWhileAsked>();
  asked->meanwhile = [&] { WriteText(demoCatalog, ReadText(demoCatalog) + "\n"); };
  // A single Yes is queued and the first question uses it up. It was given for the client's
  // version and must not carry over to the version that appears while the question is open.
  asked->yesNoAnswers = {true};
  prompt = asked;
  StartWithAnEdit();
  ClientSavesTick();
  // Worked out before the save: the client's version plus the one line break that the callback
  // adds. The file must end up as exactly these bytes.
  const std::string meddled = ReadText(demoCatalog) + "\n";
  Command("FileSave")->trigger();
  EXPECT_EQ(ReadText(demoCatalog), meddled);
  EXPECT_TRUE(global->g_CatalogChanged);
  // The meddled version is asked about in its turn, and No (no answer left) leaves it.
  EXPECT_EQ(asked->questions.size(), 2u);
  const QString left = "The catalog " + QString::fromStdString(demoCatalog) +
                       " was changed by another program; it is left as it was.";
  EXPECT_EQ(Form().StatusText(), left);
  EXPECT_EQ(asked->notices, std::vector<QString>{left});
}

// Before a Yes writes over another program's version, that version is kept whole beside the
// catalog and the question names the copy; the copy is made before the question, so a No
// leaves it too, and the file as it is.
TEST_F(EditorOverChangedFileTest, AnotherProgramsVersionIsKeptWholeBesideTheCatalogBeforeAYesWritesOverIt) {
  const struct {
    const char* what;
    Version version;
    bool yes;
  } table[] = {{"client's save, Yes", Version::ClientsSave, true},
               {"client's save, No", Version::ClientsSave, false},
               {"hand edit, Yes", Version::HandEdit, true},
               {"hand edit, No", Version::HandEdit, false},
               {"hand edit with a slip, Yes", Version::HandEditWithASlip, true},
               {"hand edit with a slip, No", Version::HandEditWithASlip, false}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    Restart();
    StartWithAnEdit();
    AnotherProgramSaves(row.version);
    // Read after the other program's save and before the editor's, so these are the bytes that the
    // copy must hold, slip and all.
    const std::string theirs = ReadText(demoCatalog);
    prompt->yesNoAnswers = {row.yes};
    Command("FileSave")->trigger();
    EXPECT_EQ(prompt->questions, std::vector<QString>{Question()});
    // The detail names the copy whichever answer follows, and the row's Yes or No changes nothing
    // about the copy itself.
    EXPECT_EQ(prompt->details, std::vector<QString>{CopyDetail("demo.nbr.bad")});
    EXPECT_EQ(Copies(), (std::map<std::string, std::string>{{"demo.nbr.bad", theirs}}));
    EXPECT_EQ(HoldsTheEdit(), row.yes);
    EXPECT_EQ(global->g_CatalogChanged, !row.yes);
    // After a Yes the status bar alone tells of the copy. After a No the save the user asked for
    // did not happen, so the same sentence is also shown as a notice.
    if (row.yes) {
      EXPECT_EQ(Form().StatusText(), "The catalog " + QString::fromStdString(demoCatalog) +
                                         " was changed by another program; a copy of it is kept as demo.nbr.bad beside it.");
      EXPECT_TRUE(prompt->notices.empty());
    } else {
      EXPECT_EQ(ReadText(demoCatalog), theirs);
      EXPECT_EQ(Form().StatusText(), LeftAsItWas());
      EXPECT_EQ(prompt->notices, std::vector<QString>{LeftAsItWas()});
    }
    Finish();
  }
}

// The user said Yes to one version; what another program did while the question was open
// decides what is written. A new version is neither written over nor copied under the first
// one's name: it is asked about in its turn, with a copy of its own. The same bytes saved
// again are the version asked about; a copy taken away meanwhile is made again first.
TEST_F(EditorOverChangedFileTest, WhatAnotherProgramDoesWhileTheQuestionIsOpenIsJudgedBeforeTheWrite) {
  class Meddled : public TestEditorPrompt {
   public:
    std::function<void()> meanwhile;  // runs while the first question is open
    bool AskYesNoWithDetail(QWidget* parent, const QString& title, const QString& text, const QString& detail) override {
      if (meanwhile) std::exchange(meanwhile, {})();
      return TestEditorPrompt::AskYesNoWithDetail(parent, title, text, detail);
    }
  };
  enum class Meanwhile { NewVersion, NewVersionWithASlip, SameBytesSavedAgain, CopyTakenAway };
  const struct {
    const char* what;
    Meanwhile meanwhile;
    bool secondYes;  // to the question about the new version
  } table[] = {{"a new version, No to it", Meanwhile::NewVersion, false},
               {"a new version, Yes to it", Meanwhile::NewVersion, true},
               {"a new version with a slip, No to it", Meanwhile::NewVersionWithASlip, false},
               {"the same bytes saved again", Meanwhile::SameBytesSavedAgain, false},
               {"the copy taken away", Meanwhile::CopyTakenAway, false}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    Restart();
    auto meddled = std::make_shared<Meddled>();
    prompt = meddled;
    StartWithAnEdit();
    AnotherProgramSaves(Version::ClientsSave);
    const std::string asked = ReadText(demoCatalog);
    // The new versions add a comment, or an unclosed tag, to the version asked about. In the other
    // two cases the text stays equal to it, and newVersion below comes out false.
    const std::string third = row.meanwhile == Meanwhile::NewVersion ? asked + "<!-- synchronised -->\n"
                              : row.meanwhile == Meanwhile::NewVersionWithASlip ? asked + "<unclosed"
                                                                                 : asked;
    const std::filesystem::path copy = demoCatalog + ".bad";
    meddled->meanwhile = [&] {
      if (row.meanwhile == Meanwhile::CopyTakenAway) {
        std::filesystem::remove(copy);
        return;
      }
      // Written under another name and renamed over the catalog, so even the same bytes arrive as
      // a different file. A check that went by the file's identity alone would take them for a new
      // version; the test expects the contents to decide.
      WriteText(folder / "theirs", third);
      std::filesystem::rename(folder / "theirs", demoCatalog);
    };
    const bool newVersion = third != asked;
    // The second answer is used only where a new version brings a second question. In the other
    // rows it stays in the queue until Restart clears it.
    meddled->yesNoAnswers = {true, row.secondYes};
    Command("FileSave")->trigger();
    std::vector<QString> questions{Question()}, details{CopyDetail("demo.nbr.bad")};
    // The first copy is expected in every row, also where it was taken away, since it has to be
    // made again before the write. A new version adds a second copy under demo.nbr.bad.1 and
    // leaves the first as it was.
    std::map<std::string, std::string> copies{{"demo.nbr.bad", asked}};
    if (newVersion) {
      questions.push_back(Question());
      details.push_back(CopyDetail("demo.nbr.bad.1"));
      copies["demo.nbr.bad.1"] = third;
    }
    EXPECT_EQ(meddled->questions, questions);
    EXPECT_EQ(meddled->details, details);
    EXPECT_EQ(Copies(), copies);
    // With no new version the first Yes holds and the edit is written. With one, the second answer
    // decides: "a new version, No to it" gives false, so the file keeps the third text and the
    // change flag stays set.
    const bool written = !newVersion || row.secondYes;
    EXPECT_EQ(HoldsTheEdit(), written);
    EXPECT_EQ(global->g_CatalogChanged, !written);
    if (!written) {
      EXPECT_EQ(ReadText(demoCatalog), third);
      EXPECT_EQ(meddled->notices, std::vector<QString>{LeftAsItWas()});
    }
    Finish();
  }
}

// A version no copy can be made of is left as it is, nobody is asked, and the user is told why.
TEST_F(EditorOverChangedFileTest, AnotherProgramsVersionThatCannotBeCopiedIsLeftAsItIs) {
  const struct {
    const char* what;
    bool tooLarge;  // or a name with no room for a copy's
    const char* reason;
  } table[] = {{"too large to copy", true, "(it is too large to be read)"},
               {"no room in the name for a copy's", false, "File name too long"}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    Restart();
    if (!row.tooLarge) {
      // The longest name a file may have: <name>.bad is one no file may have.
      demoCatalog = (folder / "catalogs" / (std::string(251, 'n') + ".nbr")).string();
      std::filesystem::copy_file(DemoFolder() / "catalogs" / "demo.nbr", demoCatalog);
    }
    StartWithAnEdit();
    if (row.tooLarge) {
      // Sparse: no disk of its own, but a copy of it would take its whole size.
      std::filesystem::resize_file(demoCatalog, Platform::kMaxLocalFileBytes + 1);
    } else {
      AnotherProgramSaves(Version::HandEdit);
    }
    // Stamps are compared instead of contents, because one of these files is over the size limit
    // for reading.
    const std::optional<Platform::FileStamp> theirs = Platform::StampOf(demoCatalog);
    // A Yes is queued on purpose. If the editor did ask, the answer would let it write, and the
    // checks on the stamp and the change flag would fail along with the one on the questions.
    prompt->yesNoAnswers = {true};
    Command("FileSave")->trigger();
    EXPECT_TRUE(prompt->questions.empty());
    EXPECT_TRUE(Platform::StampOf(demoCatalog) == theirs);
    EXPECT_TRUE(Copies().empty());
    EXPECT_TRUE(global->g_CatalogChanged);
    // The beginning and end of the sentence are checked exactly, and the reason between the
    // brackets is only searched for, so further wording around it does not matter.
    const QString told = "The catalog " + QString::fromStdString(demoCatalog) +
                         " was changed by another program and no copy of it could be kept (";
    ASSERT_EQ(prompt->notices.size(), 1u);
    EXPECT_TRUE(prompt->notices[0].startsWith(told)) << prompt->notices[0].toStdString();
    EXPECT_TRUE(prompt->notices[0].contains(row.reason)) << prompt->notices[0].toStdString();
    EXPECT_TRUE(prompt->notices[0].endsWith("); it is left as it was.")) << prompt->notices[0].toStdString();
    EXPECT_EQ(Form().StatusText(), prompt->notices[0]);
    Finish();
  }
}

// Save As onto the open catalog is File > Save: the changed file is asked about, No by
// default. Another file is the user's to replace as it is.
TEST_F(EditorOverChangedFileTest, SaveAsAsksOnlyAboutTheOpenCatalog) {
  const struct {
    const char* what;
    bool sameFile;
  } table[] = {{"onto the open catalog", true}, {"to another file", false}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    std::filesystem::copy_file(DemoFolder() / "catalogs" / "demo.nbr", demoCatalog, std::filesystem::copy_options::overwrite_existing);
    prompt->questions.clear();
    StartWithAnEdit();
    ClientSavesTick();
    const std::string target = row.sameFile ? demoCatalog : (folder / "other.nbr").string();
    prompt->saveFiles = {QString::fromStdString(target)};
    Command("FileSaveAs")->trigger();
    // No answer is queued, so the question about the open catalog counts as No: the edit stays
    // unsaved and the client's tick stays in the file. The other file is written without a
    // question from the editor's copy, which has no tick. The open catalog keeps the client's
    // version in both rows.
    EXPECT_EQ(prompt->questions.size(), row.sameFile ? 1u : 0u);
    EXPECT_EQ(global->g_CatalogChanged, row.sameFile);
    EXPECT_EQ(Ticked(target), row.sameFile);
    EXPECT_TRUE(Ticked(demoCatalog));
    global->g_CatalogChanged = false;
    ASSERT_TRUE(Form().close());
    global.reset();
  }
}

// "Do you want to save changes?" answered Yes saves through Save As, offered the open
// catalog: the changed file is asked about as File > Save asks, and No leaves the other
// program's file and keeps the editor where it was, with its edit.
TEST_F(EditorOverChangedFileTest, SaveChangesYesOntoTheChangedCatalogAsksAndNoGoesNoFurther) {
  enum class Way { Close, New, Open };
  const struct {
    const char* what;
    Way way;
    bool yes;  // to the changed-file question
  } table[] = {{"close, No", Way::Close, false}, {"New, No", Way::New, false}, {"Open, No", Way::Open, false},
               {"close, Yes", Way::Close, true}, {"New, Yes", Way::New, true},  {"Open, Yes", Way::Open, true}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    std::filesystem::copy_file(DemoFolder() / "catalogs" / "demo.nbr", demoCatalog, std::filesystem::copy_options::overwrite_existing);
    prompt->questions.clear();
    prompt->threeWayQuestions.clear();
    prompt->saveDialogStarts.clear();
    prompt->notices.clear();
    // The file filters are the evidence that Open got as far as its dialog, so a record left from
    // an earlier row would make the next Open seem to have gone on.
    prompt->fileFilters.clear();
    StartWithAnEdit();
    ClientSavesTick();
    const std::string clients = ReadText(demoCatalog);
    // Three prompts follow one another: Yes to saving changes, the open catalog's own name in the
    // save dialog, and then the row's answer on the changed file.
    prompt->answers = {Answer::Yes};
    prompt->saveFiles = {QString::fromStdString(demoCatalog)};
    prompt->yesNoAnswers = {row.yes};
    // Each way shows differently that it went on: the close returns true, New leaves no file name,
    // and Open reaches its file dialog.
    bool wentOn = false;
    switch (row.way) {
      case Way::Close: wentOn = Form().close(); break;
      case Way::New:
        Command("FileNew")->trigger();
        wentOn = Form().CatalogFile().empty();
        break;
      case Way::Open:
        Command("FileOpen")->trigger();  // its file dialog is cancelled
        wentOn = !prompt->fileFilters.empty();
        break;
    }
    EXPECT_EQ(prompt->threeWayQuestions, std::vector<QString>{"Do you want to save changes?"});
    EXPECT_EQ(prompt->saveDialogStarts, std::vector<QString>{QString::fromStdString(demoCatalog)});
    ASSERT_EQ(prompt->questions.size(), 1u);
    EXPECT_TRUE(prompt->questions[0].contains("was changed by another program")) << prompt->questions[0].toStdString();
    // Compared byte for byte with the client's version: equal after a No, different after a Yes.
    EXPECT_EQ(ReadText(demoCatalog) == clients, !row.yes);
    EXPECT_EQ(wentOn, row.yes);
    if (!row.yes) {
      EXPECT_TRUE(global->g_CatalogChanged);
      EXPECT_EQ(Text(Root()), "Edited");
      EXPECT_EQ(Form().CatalogFile(), demoCatalog);
      // The whole sentence, not only as much as the status bar shows.
      const QString left = "The catalog " + QString::fromStdString(demoCatalog) +
                           " was changed by another program; it is left as it was. The editor stays open with your changes.";
      EXPECT_EQ(Form().StatusText(), left);
      EXPECT_EQ(prompt->notices, std::vector<QString>{left});
    }
    global->g_CatalogChanged = false;
    // In the row "close, Yes" the form has already been closed above, so this is a second close
    // and its result is not checked.
    Form().close();
    global.reset();
  }
}

// A Save As that wrote nothing leaves the editor on the catalog it had open, as it knew it,
// with its changes: File > Save then writes that catalog without a question.
TEST_F(EditorMainFormTest, ASaveAsThatWroteNothingLeavesTheOpenCatalog) {
  // Three targets that cannot be written: one in a folder that is not there, one of 300 + 4 = 304
  // bytes where a name may have 255, and a link whose target lies in a missing folder.
  const struct {
    const char* what;
    std::filesystem::path name;
  } table[] = {{"a folder that does not exist", folder / "missing" / "other.nbr"},
               {"a name too long", folder / (std::string(300, 'n') + ".nbr")},
               {"a link that leads nowhere", folder / "dangling.nbr"}};
  std::filesystem::create_symlink(folder / "gone" / "real.nbr", folder / "dangling.nbr");
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    std::filesystem::copy_file(DemoFolder() / "catalogs" / "demo.nbr", demoCatalog, std::filesystem::copy_options::overwrite_existing);
    prompt->questions.clear();
    Start(demoCatalog);
    Root()->setText(0, "Edited");
    prompt->saveFiles = {QString::fromStdString(row.name.string())};
    Command("FileSaveAs")->trigger();
    EXPECT_TRUE(Form().StatusText().startsWith("Error saving catalog: ")) << Form().StatusText().toStdString();
    EXPECT_EQ(Form().CatalogFile(), demoCatalog);
    EXPECT_TRUE(global->g_CatalogChanged);
    std::error_code ec;
    // The overload with an error code is needed because the overlong name makes the other one
    // throw. The link is followed, so a dangling one counts as not existing; the check would fail
    // if the save had created its target.
    EXPECT_FALSE(std::filesystem::exists(row.name, ec));

    Command("FileSave")->trigger();
    // A failed Save As must not disturb what the editor remembers of the open catalog. Had it
    // forgotten the version it read, this plain Save would take the file for one changed by
    // another program and ask.
    EXPECT_TRUE(prompt->questions.empty()) << "the catalog as the editor read it";
    EXPECT_NE(ReadText(demoCatalog).find(R"(title="Edited")"), std::string::npos) << ReadText(demoCatalog);
    EXPECT_FALSE(global->g_CatalogChanged);
    ASSERT_TRUE(Form().close());
    global.reset();
  }
}

// Save As onto the open catalog by another of its names writes the catalog under the name it
// was opened by, and a link stays a link.
TEST_F(EditorMainFormTest, SaveAsOntoTheOpenCatalogByAnotherNameWritesTheCatalog) {
  const std::filesystem::path symbolic = folder / "symbolic.nbr", hard = folder / "hard.nbr";
  const struct {
    const char* what;
    std::filesystem::path name;
  } table[] = {{"a symbolic link", symbolic},
               {"a hard link", hard},
               {"a dotted name", folder / "catalogs" / ".." / "catalogs" / "." / "demo.nbr"}};
  std::filesystem::create_symlink(demoCatalog, symbolic);
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    std::filesystem::copy_file(DemoFolder() / "catalogs" / "demo.nbr", demoCatalog, std::filesystem::copy_options::overwrite_existing);
    // The hard link is made afresh in each row. A save that puts a new file in the catalog's place
    // leaves an older link on the old file, and it would then no longer be another name of the
    // open catalog.
    std::filesystem::remove(hard);
    std::filesystem::create_hard_link(demoCatalog, hard);
    Start(demoCatalog);
    Root()->setText(0, "Edited");
    prompt->saveFiles = {QString::fromStdString(row.name.string())};
    Command("FileSaveAs")->trigger();
    EXPECT_FALSE(global->g_CatalogChanged);
    // The form keeps the name the catalog was opened by, not the one chosen in the dialog. The
    // cleared flag and the new title show that the write did reach that file.
    EXPECT_EQ(Form().CatalogFile(), demoCatalog);
    EXPECT_NE(ReadText(demoCatalog).find(R"(title="Edited")"), std::string::npos) << ReadText(demoCatalog);
    // Had the save replaced the link itself with a regular file, the link and the catalog would be
    // two separate files from then on.
    EXPECT_TRUE(std::filesystem::is_symlink(symbolic));
    ASSERT_TRUE(Form().close());
    global.reset();
  }
}

}  // namespace
}  // namespace NBRCatalogEditor::Testing
