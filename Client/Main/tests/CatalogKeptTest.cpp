// The user's catalog file through the client's start, File > Open, the catalog editor and
// the exit: what every map resolves to is what the user last saved, and a file the catalog
// pane cannot build into its tree is left byte for byte as it was.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTreeWidgetItem>

#include "CatalogPane.h"
#include "CatalogWindow.h"
#include "Fixture.h"
#include "Panes/tests/ResolvedSettings.h"
#include "RegularFile.h"

namespace NBRClient::Testing {
namespace {

namespace fs = std::filesystem;

class CatalogKeptTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    catalog = folder / "catalogs" / "demo.nbr";
    WriteText(catalog, demo);
  }
  // One run of the client on `file` as its default catalog, closed at once; its console.
  std::string StartAndExit(const fs::path& file) {
    MakeGlobal({});
    const auto errors = global->g_ErrorController;
    global->g_ConfigurationManager->AppConfig->DefaultCatalog = file.string();
    Form().Form_Unload();
    return errors->GetConsole()->GetOutput();
  }
  // The copies kept beside the catalog.
  std::vector<std::string> AsideCopies() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(catalog.parent_path()))
      if (entry.path().filename().string().find(".bad") != std::string::npos)
        names.push_back(entry.path().filename().string());
    return names;
  }
  CatalogWindow& Pane() { return *qobject_cast<CatalogWindow*>(Form().wndCatalogWindow->widget()); }

  const std::string demo = ReadText(fs::path(NBR_TEST_DATA) / "demo.nbr");
  // The map manager reads a folder's tick nowhere; the tree cannot take this one.
  const std::string maybe = Replaced(demo, R"(title="Regions" checked="1")", R"(title="Regions" checked="maybe")");
  fs::path catalog;
};

TEST_F(CatalogKeptTest, ACatalogTheTreeCannotTakeIsLeftAsItWasWithOneCopyOverThreeStarts) {
  WriteText(catalog, maybe);
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    const std::string console = StartAndExit(catalog);
    EXPECT_EQ(ReadText(catalog), maybe);
    EXPECT_EQ(AsideCopies(), std::vector<std::string>{"demo.nbr.bad"});
    EXPECT_EQ(ReadText(folder / "catalogs" / "demo.nbr.bad"), maybe);
    EXPECT_NE(console.find("could not be loaded; it is not saved over and a copy is kept as demo.nbr.bad."),
              std::string::npos)
        << console;
  }
}

TEST_F(CatalogKeptTest, ACatalogTooLargeToReadIsNeitherCopiedNorSavedOver) {
  // Sparse: no disk of its own, but a copy of it would take its whole size.
  fs::resize_file(catalog, Platform::kMaxLocalFileBytes + 1);
  const auto size = fs::file_size(catalog);
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    const std::string console = StartAndExit(catalog);
    EXPECT_EQ(fs::file_size(catalog), size);
    EXPECT_TRUE(AsideCopies().empty());
    EXPECT_NE(console.find("it is too large to copy and is left as it was."), std::string::npos) << console;
  }
  std::string start(demo.size(), '\0');
  std::ifstream(catalog, std::ios::binary).read(start.data(), static_cast<std::streamsize>(start.size()));
  EXPECT_EQ(start, demo);
}

// The old tree goes on with its own file and maps; the refused file keeps its bytes.
TEST_F(CatalogKeptTest, OpeningACatalogTheTreeCannotTakeChangesNeitherFile) {
  const fs::path other = folder / "catalogs" / "other.nbr";
  WriteText(other, maybe);
  const auto config = global->g_ConfigurationManager;
  config->AppConfig->DefaultCatalog = catalog.string();
  MainForm& form = Form();
  const ResolvedSettings before = ResolvedSettingsOf(catalog.string());
  const auto ticks = [](const std::string& text) {
    size_t count = 0;
    for (size_t at = text.find(R"(checked="1")"); at != std::string::npos; at = text.find(R"(checked="1")", at + 1)) ++count;
    return count;
  };
  const size_t ticked = ticks(ReadText(catalog));
  ASSERT_GT(ticked, 1u);
  prompt->files.push_back(QString::fromStdString(other.string()));
  Command("FileOpen")->trigger();
  EXPECT_NE(ConsoleText().find("Load Catalog error [13]"), std::string::npos) << ConsoleText();
  EXPECT_EQ(form.CatalogPath(), catalog.string());
  form.Form_Unload();
  EXPECT_EQ(ReadText(other), maybe);
  EXPECT_EQ(config->AppConfig->DefaultCatalog, catalog.string());
  EXPECT_EQ(ResolvedSettingsOf(catalog.string()), before);
  EXPECT_NE(ReadText(catalog).find(R"(title="Nimbrel demo maps")"), std::string::npos);
  // The refused open left the old catalog's ticks as they were.
  EXPECT_EQ(ticks(ReadText(catalog)), ticked);
}

// What the catalog editor does on its save: reads the file, changes the tree and a map, and
// writes it back.
void EditorSaves(const fs::path& file) {
  NBRMap::MapManager editor;
  editor.Load(file.string());
  NBRMap::CatalogStructure tree = NBRMap::CatalogStructure::FromXml(editor.ToXML());
  NBRMap::CatalogNode& overlays = tree.Children.at(1);
  ASSERT_EQ(overlays.Title, "Overlays");
  overlays.Transparency = 75;
  overlays.Filter = "202020:303030";
  editor.MapCollection()->Item("DemoPlains")->Title = "Plains (edited)";
  editor.Save(file.string(), tree);
}

// Runs the events until the condition holds; false after ten seconds without it.
bool ProcessEventsUntil(const std::function<bool()>& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > 10'000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

TEST_F(CatalogKeptTest, TheCatalogEditorsSavedEditsOutliveTheClientsExit) {
  const struct {
    const char* when;
    bool seenWhileRunning;  // the client sees the file change while it runs
  } table[] = {{"taken up while the client runs", true}, {"taken up at the exit", false}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.when);
    WriteText(catalog, demo);
    MakeGlobal({});
    const auto errors = global->g_ErrorController;
    global->g_ConfigurationManager->AppConfig->DefaultCatalog = catalog.string();
    MainForm& form = Form();
    const ResolvedSettings before = ResolvedSettingsOf(catalog.string());
    global->g_MapManager->OpenMap("DemoPlains");
    ASSERT_EQ(form.MapDocuments().size(), 1u) << errors->GetConsole()->GetOutput();

    Command("FileCatalogEditor")->trigger();
    ASSERT_FALSE(prompt->programs.empty());
    EXPECT_EQ(prompt->programs.back().second.back().toStdString(), catalog.string());
    EditorSaves(catalog);
    const ResolvedSettings edited = ResolvedSettingsOf(catalog.string());
    ASSERT_NE(edited, before);

    if (row.seenWhileRunning) {
      EXPECT_TRUE(ProcessEventsUntil([&] { return Pane().FindNode("DemoPlains")->text(0) == "Plains (edited)"; }));
      // The open map window takes the map as the editor left it.
      EXPECT_NE(errors->GetConsole()->GetOutput().find("Updating \"Plains (edited)\"..."), std::string::npos);
    }
    form.Form_Unload();
    EXPECT_EQ(ResolvedSettingsOf(catalog.string()), edited) << ReadText(catalog);
    EXPECT_NE(ReadText(catalog).find(R"x(title="Plains (edited)")x"), std::string::npos);
    const std::string console = errors->GetConsole()->GetOutput();
    EXPECT_NE(console.find("The catalog " + catalog.string() + " was changed by another program; it is read again."),
              std::string::npos)
        << console;
  }
}

// Another program leaves the file in a form the tree cannot take: it is not written over.
TEST_F(CatalogKeptTest, AChangedCatalogTheTreeCannotTakeIsNotSavedOver) {
  global->g_ConfigurationManager->AppConfig->DefaultCatalog = catalog.string();
  const auto errors = global->g_ErrorController;
  MainForm& form = Form();
  WriteText(catalog, maybe);
  form.Form_Unload();
  EXPECT_EQ(ReadText(catalog), maybe);
  const std::string console = errors->GetConsole()->GetOutput();
  EXPECT_NE(console.find("could not be read again; it is not saved over."), std::string::npos) << console;
}

// The client's own saves are not taken for another program's.
TEST_F(CatalogKeptTest, TheClientsOwnSaveIsNotReadAgain) {
  global->g_ConfigurationManager->AppConfig->DefaultCatalog = catalog.string();
  MainForm& form = Form();
  Pane().CatalogTree()->setCurrentItem(Pane().FindNode("DemoSoutheast"));
  Command("AddToQueue")->trigger();
  Command("FileSave")->trigger();
  const auto errors = global->g_ErrorController;
  QCoreApplication::processEvents();
  form.Form_Unload();
  EXPECT_EQ(errors->GetConsole()->GetOutput().find("changed by another program"), std::string::npos);
  EXPECT_NE(ReadText(catalog).find(R"(id="DemoSoutheast" url="http://127.0.0.1:8700/maps/southeast.png" username="" password="" checked="1")"),
            std::string::npos)
      << ReadText(catalog);
}

}  // namespace
}  // namespace NBRClient::Testing
