#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

#include "EditorFixture.h"
#include "MapManager.h"

namespace NBRCatalogEditor::Testing {
namespace {

using Answer = EditorPrompt::Answer;

class EditorMainFormTest : public EditorTest {};

TEST_F(EditorMainFormTest, AnEmptyStartSavesThroughSaveAsFirst) {
  Start();
  EXPECT_TRUE(Form().CatalogFile().empty());
  EXPECT_TRUE(Tree().isHidden());
  EXPECT_FALSE(Form().PropertiesForm()->PropertyValue(PropertiesWindow::Title)->isEnabled());
  EXPECT_FALSE(global->g_CatalogChanged);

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
  Command("FileNew")->trigger();
  EXPECT_TRUE(prompt->threeWayQuestions.empty()) << "nothing to lose yet";
  ASSERT_TRUE(global->g_CatalogChanged);

  prompt->answers = {Answer::Cancel};
  EXPECT_FALSE(Form().close());
  prompt->answers = {Answer::Yes};  // and the save dialog is cancelled
  EXPECT_FALSE(Form().close());
  EXPECT_EQ(prompt->threeWayQuestions, (std::vector<QString>{"Do you want to save changes?", "Do you want to save changes?"}));
  EXPECT_EQ(Form().StatusText(), "Error saving catalog: Cancel was selected. IN CommonDialog.");
  EXPECT_TRUE(Form().isVisible());
  EXPECT_TRUE(global->g_CatalogChanged);

  prompt->answers = {Answer::Yes};
  prompt->saveFiles = {QString::fromStdString((folder / "kept.nbr").string())};
  EXPECT_TRUE(Form().close());
  EXPECT_TRUE(std::filesystem::exists(folder / "kept.nbr"));
  EXPECT_TRUE(std::filesystem::exists(folder / "catalog.dsl"));
}

TEST_F(EditorMainFormTest, NewAndOpenAskBeforeDroppingChanges) {
  Start();
  Command("FileNew")->trigger();
  prompt->answers = {Answer::Cancel};
  prompt->files = {QString::fromStdString(demoCatalog)};
  Command("FileOpen")->trigger();
  EXPECT_TRUE(Form().CatalogFile().empty()) << "cancelled before the dialog";
  EXPECT_EQ(prompt->files.size(), 1u);

  prompt->answers = {Answer::No};
  Command("FileOpen")->trigger();
  EXPECT_EQ(Form().CatalogFile(), demoCatalog);
  EXPECT_FALSE(global->g_CatalogChanged) << "a catalog just opened has no changes";
  EXPECT_EQ(Text(Root()), "Nimbrel demo maps");

  Root()->setText(0, "Changed");
  prompt->answers = {Answer::No};
  Command("FileNew")->trigger();
  EXPECT_EQ(prompt->threeWayQuestions.size(), 3u);
  EXPECT_EQ(Text(Root()), "New Catalog");
  EXPECT_TRUE(Form().CatalogFile().empty());
}

TEST_F(EditorMainFormTest, OpenReportsWhatTheCatalogLibraryRaised) {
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

  prompt->files = {};
  Command("FileOpen")->trigger();
  EXPECT_EQ(Form().StatusText(), "Error opening catalog: Cancel was selected. IN CommonDialog.");
}

TEST_F(EditorMainFormTest, ThePaneTogglesAndThePanesOwnCloseBoxesAgree) {
  Start();
  Form().show();
  QDockWidget* pane = Form().wndCatalogWindow();
  QAction* view = Command("ViewCatalog");
  EXPECT_TRUE(view->isChecked());
  view->trigger();
  EXPECT_TRUE(pane->isHidden());
  EXPECT_FALSE(view->isChecked());
  view->trigger();
  EXPECT_FALSE(pane->isHidden());
  EXPECT_TRUE(view->isChecked());

  pane->close();  // the pane's own close box
  EXPECT_FALSE(view->isChecked());
  Form().cmdViewCatalog_Click();
  EXPECT_TRUE(pane->isVisible());
  EXPECT_TRUE(view->isChecked());

  Command("ViewProperties")->trigger();
  EXPECT_TRUE(Form().wndPropertiesWindow()->isHidden());
}

TEST_F(EditorMainFormTest, TheLayoutIsBuiltInUntilOneIsSavedAndThenComesBack) {
  ASSERT_FALSE(std::filesystem::exists(folder / "catalog.dsl"));
  Start();
  EXPECT_TRUE(Form().CatalogForm());
  EXPECT_TRUE(Form().PropertiesForm());
  EXPECT_TRUE(Form().StatusText().isEmpty());
  Form().show();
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
  Form().SelectFolder("Folder3", "Folder|");
  ASSERT_TRUE(Form().SelectedMap());
  EXPECT_EQ(Form().SelectedMap()->ID, "DemoPlains");
}

TEST_F(EditorMainFormTest, FoldersTravelBetweenThePanesThroughTheMainWindow) {
  Start(demoCatalog);
  QTreeWidgetItem* overlays = Node("Overlays");
  Form().SelectFolder(Key(overlays), Tag(overlays));
  EXPECT_EQ(Form().PropertiesForm()->ShownFolderKey(), Key(overlays));
  const std::string tag = R"(Folder|filter="a &quot;b&quot; &amp; c" transparency="100" smoothing="0")";
  Form().UpdateFolder(Key(overlays), tag);
  EXPECT_EQ(Tag(overlays), tag);
  EXPECT_TRUE(global->g_CatalogChanged);
}

TEST_F(EditorMainFormTest, HelpOpensTheDocumentOfTheProgramFolder) {
  Start();
  Command("HelpDoc")->trigger();
  ASSERT_EQ(prompt->documents.size(), 1u);
  EXPECT_TRUE(prompt->documents[0].endsWith("/documentation.pdf"));
  EXPECT_TRUE(Form().StatusText().isEmpty());
}

}  // namespace
}  // namespace NBRCatalogEditor::Testing
