// The user's catalog file through the client's start, File > Open, the catalog editor and
// the exit: what every map resolves to is what the user last saved, and a file the catalog
// pane cannot build into its tree is left byte for byte as it was.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTreeWidgetItem>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

#include "CatalogPane.h"
#include "CatalogWindow.h"
#include "Fixture.h"
#include "Panes/tests/ResolvedSettings.h"
#include "RegularFile.h"
#include "WindowServices/tests/QtApp.h"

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
  // A new client on `catalog` as its default catalog, for a row of its own.
  MainForm& FormOnTheCatalog() {
    MakeGlobal({});
    global->g_ConfigurationManager->AppConfig->DefaultCatalog = catalog.string();
    return Form();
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
    EXPECT_NE(console.find("could not be loaded; it is not saved over and a copy is kept as demo.nbr.bad beside it."),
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

// Another program's save: reads the file, changes its maps and tree, writes it anew.
void OtherProgramSaves(const fs::path& file, const std::function<void(NBRMap::MapManager&, NBRMap::CatalogStructure&)>& edit) {
  NBRMap::MapManager other;
  other.Load(file.string());
  NBRMap::CatalogStructure tree = NBRMap::CatalogStructure::FromXml(other.ToXML());
  edit(other, tree);
  ASSERT_TRUE(other.Save(file.string(), tree));
}

// What the catalog editor does on its save: reads the file, changes the tree and a map, and
// writes it back.
void EditorSaves(const fs::path& file) {
  OtherProgramSaves(file, [](NBRMap::MapManager& editor, NBRMap::CatalogStructure& tree) {
    NBRMap::CatalogNode& overlays = tree.Children.at(1);
    ASSERT_EQ(overlays.Title, "Overlays");
    overlays.Transparency = 75;
    overlays.Filter = "202020:303030";
    editor.MapCollection()->Item("DemoPlains")->Title = "Plains (edited)";
  });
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

// Another program writes the file in place, as a text editor or a shell redirection does.
void WriteInPlace(const fs::path& file, const std::string& text, std::ios::openmode mode = std::ios::trunc) {
  std::ofstream(file, std::ios::binary | std::ios::out | mode) << text;
}

// The open catalog never reads a change by itself while the test runs: the test ends the
// quiet period.
CatalogFile& Followed(MainForm& form) {
  form.OpenCatalog()->SetQuietPeriod(std::chrono::hours(1));
  form.OpenCatalog()->SetLongestWait(std::chrono::hours(1));
  return *form.OpenCatalog();
}

// The ways the client comes to read a file another program changed.
enum class Then { Save, Exit, Follow };
constexpr struct {
  const char* what;
  Then then;
} kReadsOfAChange[] = {{"File > Save", Then::Save}, {"the exit", Then::Exit}, {"the change seen while it runs", Then::Follow}};

TEST_F(CatalogKeptTest, ACatalogFixedAfterARefusedStartIsTakenUpAndNeverSavedOverWithTheEmptyTree) {
  for (const auto& row : kReadsOfAChange) {
    SCOPED_TRACE(row.what);
    WriteText(catalog, maybe);
    MakeGlobal({});
    const auto errors = global->g_ErrorController;
    global->g_ConfigurationManager->AppConfig->DefaultCatalog = catalog.string();
    MainForm& form = Form();
    CatalogFile& file = Followed(form);
    ASSERT_EQ(Pane().FindNode("DemoPlains"), nullptr);
    WriteInPlace(catalog, demo);
    if (row.then == Then::Follow) {
      ASSERT_TRUE(ProcessEventsUntil([&] { return file.ChangeWaiting(); }));
      file.ReadWaitingChange();
      EXPECT_NE(Pane().FindNode("DemoPlains"), nullptr);
    }
    if (row.then != Then::Exit) Command("FileSave")->trigger();
    form.Form_Unload();
    EXPECT_TRUE(prompt->questions.empty());
    const std::string saved = ReadText(catalog);
    for (const char* id : {"DemoUSStates", "DemoPlains", "DemoSoutheast", "DemoGreatLakes"})
      EXPECT_NE(saved.find(std::string("id=\"") + id + "\""), std::string::npos) << saved;
    EXPECT_NE(errors->GetConsole()->GetOutput().find("was changed by another program; it is read again."),
              std::string::npos);
  }
}

TEST_F(CatalogKeptTest, ACatalogWrittenInTwoStepsIsTakenUpWhole) {
  const std::string edited = Replaced(demo, R"(title="Plains")", R"x(title="Plains (edited)")x");
  const std::string first = edited.substr(0, edited.size() / 2), rest = edited.substr(edited.size() / 2);
  const struct {
    const char* what;
    bool quietBetween;  // the file is quiet long enough between the two steps to be read half
  } table[] = {{"both steps in one quiet period", false}, {"a quiet period between the steps", true}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    WriteText(catalog, demo);
    MainForm& form = FormOnTheCatalog();
    CatalogFile& file = Followed(form);
    WriteInPlace(catalog, first);
    ASSERT_TRUE(ProcessEventsUntil([&] { return file.ChangeWaiting(); }));
    if (row.quietBetween) {
      file.ReadWaitingChange();
      EXPECT_NE(ConsoleText().find("could not be read again; it is not saved over."), std::string::npos);
    }
    EXPECT_EQ(Pane().FindNode("DemoPlains")->text(0), "Plains");
    WriteInPlace(catalog, rest, std::ios::app);
    ASSERT_TRUE(ProcessEventsUntil([&] { return file.ChangeWaiting(); }));
    file.ReadWaitingChange();
    EXPECT_EQ(Pane().FindNode("DemoPlains")->text(0), "Plains (edited)");
    Command("FileSave")->trigger();
    EXPECT_NE(ReadText(catalog).find(R"x(title="Plains (edited)")x"), std::string::npos) << ReadText(catalog);
    form.Form_Unload();
    EXPECT_NE(ReadText(catalog).find(R"x(title="Plains (edited)")x"), std::string::npos) << ReadText(catalog);
  }
}

// The catalog's date is asked for while the save composes the file, after the file was
// checked and before it is replaced: the catalog editor saves right then.
class EditorSavesMeanwhile : public Platform::Clock {
 public:
  explicit EditorSavesMeanwhile(fs::path file) : file_(std::move(file)) {}
  std::chrono::system_clock::time_point Now() const override {
    if (armed) {
      armed = false;
      EditorSaves(file_);
    }
    return std::chrono::system_clock::now();
  }
  mutable bool armed = false;

 private:
  fs::path file_;
};

TEST_F(CatalogKeptTest, AnEditorSaveWhileTheExitSavesIsReadNotWrittenOver) {
  const EditorSavesMeanwhile clock(catalog);
  global->g_MapManager = std::make_shared<NBRMap::MapManager>(clock);
  global->g_ConfigurationManager->AppConfig->DefaultCatalog = catalog.string();
  const auto errors = global->g_ErrorController;
  MainForm& form = Form();
  ASSERT_NE(Pane().FindNode("DemoPlains"), nullptr);
  clock.armed = true;
  form.Form_Unload();
  EXPECT_FALSE(clock.armed);
  const std::string saved = ReadText(catalog);
  EXPECT_NE(saved.find(R"x(title="Plains (edited)")x"), std::string::npos) << saved;
  EXPECT_NE(saved.find(R"(filter="202020:303030")"), std::string::npos) << saved;
  EXPECT_NE(errors->GetConsole()->GetOutput().find("was changed by another program while it was saved; it is read first."),
            std::string::npos)
      << errors->GetConsole()->GetOutput();
}

// The window's catalog and the pane's are one: after Save As both are the new file, and
// only that file is followed.
TEST_F(CatalogKeptTest, SaveAsLeavesOneOpenCatalog) {
  global->g_ConfigurationManager->AppConfig->DefaultCatalog = catalog.string();
  MainForm& form = Form();
  const fs::path other = folder / "catalogs" / "other.nbr";
  prompt->files.push_back(QString::fromStdString(other.string()));
  Command("FileSaveAs")->trigger();
  EXPECT_EQ(form.CatalogPath(), other.string());
  EXPECT_EQ(Pane().CatalogFile(), other.string());
  EditorSaves(catalog);
  EXPECT_TRUE(form.OpenCatalog()->TakeUpChanges());
  EXPECT_EQ(Pane().FindNode("DemoPlains")->text(0), "Plains");
  EditorSaves(other);
  EXPECT_TRUE(form.OpenCatalog()->TakeUpChanges());
  EXPECT_EQ(Pane().FindNode("DemoPlains")->text(0), "Plains (edited)");
  const auto config = global->g_ConfigurationManager;
  form.Form_Unload();
  EXPECT_EQ(config->AppConfig->DefaultCatalog, other.string());
}

// The editor opens the file as the client shows it, so its save keeps the client's ticks.
TEST_F(CatalogKeptTest, TicksMadeInTheClientSurviveACatalogEditorSave) {
  global->g_ConfigurationManager->AppConfig->DefaultCatalog = catalog.string();
  MainForm& form = Form();
  ASSERT_FALSE(CatalogWindow::IsTicked(Pane().FindNode("DemoSoutheast")));
  Pane().CatalogTree()->setCurrentItem(Pane().FindNode("DemoSoutheast"));
  Command("AddToQueue")->trigger();
  ASSERT_TRUE(CatalogWindow::IsTicked(Pane().FindNode("DemoSoutheast")));
  global->g_MapManager->OpenMap("DemoSoutheast");
  ASSERT_EQ(form.MapDocuments().size(), 1u);

  Command("FileCatalogEditor")->trigger();
  EditorSaves(catalog);
  EXPECT_TRUE(form.OpenCatalog()->TakeUpChanges());
  EXPECT_EQ(Pane().FindNode("DemoPlains")->text(0), "Plains (edited)");
  EXPECT_TRUE(CatalogWindow::IsTicked(Pane().FindNode("DemoSoutheast")));
  EXPECT_NE(global->g_QueueManager->Item("DemoSoutheast"), nullptr);
  EXPECT_NE(ReadText(catalog).find(R"(id="DemoSoutheast" url="http://127.0.0.1:8700/maps/southeast.png" username="" password="" checked="1")"),
            std::string::npos)
      << ReadText(catalog);
}

// The map of that ID in the tree; null when the tree has none.
NBRMap::CatalogNode* MapIn(std::vector<NBRMap::CatalogNode>& nodes, const std::string& id) {
  for (NBRMap::CatalogNode& node : nodes) {
    NBRMap::CatalogNode* found = node.IsFolder() ? MapIn(node.Children, id) : node.ID == id ? &node : nullptr;
    if (found) return found;
  }
  return nullptr;
}

// The file's catalog as the trees read it.
NBRMap::CatalogStructure FileTree(const fs::path& file) {
  NBRMap::MapManager reader;
  reader.Load(file.string());
  return NBRMap::CatalogStructure::FromXml(reader.ToXML());
}

// The map's tick in the file; nothing when the file has no such map.
std::optional<bool> FileTick(const fs::path& file, const std::string& id) {
  NBRMap::CatalogStructure tree = FileTree(file);
  const NBRMap::CatalogNode* map = MapIn(tree.Children, id);
  return map ? std::optional<bool>(map->Checked) : std::nullopt;
}

// The user's click on the node's check box, as the tree reports it.
void ClickBox(CatalogWindow& pane, QTreeWidgetItem* node) {
  node->setCheckState(0, CatalogWindow::IsTicked(node) ? Qt::Unchecked : Qt::Checked);
  pane.CatalogTree_NodeCheck(node);
}
void ClickBox(CatalogWindow& pane, const std::string& id) {
  QTreeWidgetItem* node = pane.FindNode(id);
  ASSERT_NE(node, nullptr) << id;
  ClickBox(pane, node);
}

// The file's tick before, the user's clicks, the tick another program's save gives the map:
// each way the client reads the file again keeps the user's word over the file's, in the
// tree, the queue and the file the client writes.
TEST_F(CatalogKeptTest, TheUsersTicksOutliveEveryReadOfACatalogAnotherProgramSaved) {
  const struct {
    bool before;
    int clicks;
    bool after;
    bool shown;  // the tick the client shows and saves
  } rows[] = {
      {false, 1, false, true}, {false, 1, true, true},   {true, 1, true, false}, {true, 1, false, false},
      {false, 2, true, false}, {true, 2, false, true},   // ticked and unticked again: the last click holds
      {false, 0, true, true},  {true, 0, false, false},  // untouched: the file's tick holds
  };
  const std::string id = "DemoSoutheast";
  for (const auto& read : kReadsOfAChange) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(read.what) + ": file " + std::to_string(row.before) + ", " + std::to_string(row.clicks) +
                   " clicks, file " + std::to_string(row.after));
      WriteText(catalog, demo);
      OtherProgramSaves(catalog, [&](NBRMap::MapManager&, NBRMap::CatalogStructure& tree) { MapIn(tree.Children, id)->Checked = row.before; });
      MainForm& form = FormOnTheCatalog();
      CatalogFile& file = Followed(form);
      ASSERT_EQ(CatalogWindow::IsTicked(Pane().FindNode(id)), row.before);
      for (int click = 0; click < row.clicks; ++click) ClickBox(Pane(), id);

      OtherProgramSaves(catalog, [&](NBRMap::MapManager& other, NBRMap::CatalogStructure& tree) {
        MapIn(tree.Children, id)->Checked = row.after;
        other.MapCollection()->Item("DemoPlains")->Title = "Plains (edited)";
      });
      if (read.then == Then::Follow) {
        ASSERT_TRUE(ProcessEventsUntil([&] { return file.ChangeWaiting(); }));
        file.ReadWaitingChange();
      }
      if (read.then == Then::Save) Command("FileSave")->trigger();
      if (read.then != Then::Exit) {
        ASSERT_EQ(Pane().FindNode("DemoPlains")->text(0), "Plains (edited)");
        EXPECT_EQ(CatalogWindow::IsTicked(Pane().FindNode(id)), row.shown);
        EXPECT_EQ(global->g_QueueManager->Item(id) != nullptr, row.shown);
      }
      if (read.then == Then::Save) {
        EXPECT_EQ(FileTick(catalog, id), row.shown);
      }
      form.Form_Unload();
      EXPECT_EQ(FileTick(catalog, id), row.shown);
      EXPECT_EQ(FileTick(catalog, "DemoPlains"), true);
      EXPECT_NE(ReadText(catalog).find(R"x(title="Plains (edited)")x"), std::string::npos);
    }
  }
}

// File > Open of another catalog starts from that file's ticks; the ticks given there are the
// ones its next read keeps.
TEST_F(CatalogKeptTest, AnotherCatalogOpenedStartsFromItsOwnTicks) {
  const fs::path other = folder / "catalogs" / "other.nbr";
  WriteText(other, demo);
  global->g_ConfigurationManager->AppConfig->DefaultCatalog = catalog.string();
  MainForm& form = Form();
  ClickBox(Pane(), "DemoSoutheast");
  ClickBox(Pane(), "DemoPlains");
  prompt->files.push_back(QString::fromStdString(other.string()));
  Command("FileOpen")->trigger();
  ASSERT_EQ(form.CatalogPath(), other.string());
  ClickBox(Pane(), "DemoGreatLakes");

  OtherProgramSaves(other, [](NBRMap::MapManager& editor, NBRMap::CatalogStructure&) {
    editor.MapCollection()->Item("DemoUSStates")->Title = "States (edited)";
  });
  ASSERT_TRUE(form.OpenCatalog()->TakeUpChanges());
  ASSERT_EQ(Pane().FindNode("DemoUSStates")->text(0), "States (edited)");
  const std::map<std::string, bool> ticks = {
      {"DemoUSStates", true}, {"DemoPlains", true}, {"DemoSoutheast", false}, {"DemoGreatLakes", true}};
  for (const auto& [id, ticked] : ticks) {
    EXPECT_EQ(CatalogWindow::IsTicked(Pane().FindNode(id)), ticked) << id;
    EXPECT_EQ(global->g_QueueManager->Item(id) != nullptr, ticked) << id;
  }
  form.Form_Unload();
  for (const auto& [id, ticked] : ticks) EXPECT_EQ(FileTick(other, id), ticked) << id;
}

// The catalog editor opened from the client saves while the user ticks a map in the client:
// the client reads the editor's save as it runs, shows the user's tick and saves it at exit.
TEST_F(CatalogKeptTest, ATickMadeWhileTheCatalogEditorIsOpenOutlivesItsSaveAndTheExit) {
  global->g_ConfigurationManager->AppConfig->DefaultCatalog = catalog.string();
  MainForm& form = Form();
  form.show();
  Command("FileCatalogEditor")->trigger();
  ASSERT_FALSE(prompt->programs.empty());
  ASSERT_TRUE(prompt->programs.back().first.endsWith("/NBRCatalogEditor"));
  ClickBox(Pane(), "DemoGreatLakes");
  ClickBox(Pane(), "DemoPlains");
  EditorSaves(catalog);

  ASSERT_TRUE(ProcessEventsUntil([&] { return Pane().FindNode("DemoPlains")->text(0) == "Plains (edited)"; }))
      << ConsoleText();
  Pane().CatalogTree()->expandAll();
  QCoreApplication::processEvents();
  Pane().resize(320, Pane().height());  // wide enough for whole titles in the picture
  Shot(Pane(), "catalog-pane-after-editor-save.png");
  EXPECT_TRUE(CatalogWindow::IsTicked(Pane().FindNode("DemoGreatLakes")));
  EXPECT_NE(global->g_QueueManager->Item("DemoGreatLakes"), nullptr);
  EXPECT_FALSE(CatalogWindow::IsTicked(Pane().FindNode("DemoPlains")));
  EXPECT_EQ(global->g_QueueManager->Item("DemoPlains"), nullptr);

  form.Form_Unload();
  EXPECT_EQ(FileTick(catalog, "DemoGreatLakes"), true) << ReadText(catalog);
  EXPECT_EQ(FileTick(catalog, "DemoPlains"), false);
  EXPECT_NE(ReadText(catalog).find(R"(filter="202020:303030")"), std::string::npos) << ReadText(catalog);
}

// The user's tick holds over the file's only until a save of the client has written it: then
// another program's untick holds, as for a map the user never touched; so for a folder's and
// the catalog root's box. A save that wrote nothing forgets nothing, and a tick given after
// the save outlives every read.
TEST_F(CatalogKeptTest, AUsersTickGivesWayToTheFileOnceTheClientsSaveHasWrittenIt) {
  const fs::path other = folder / "catalogs" / "other.nbr";
  const EditorSavesMeanwhile clock(catalog);
  const struct {
    const char* what;
    std::function<void()> save;
    fs::path file;  // the open catalog after the save
    bool written;
  } table[] = {
      {"File > Save", [&] { Command("FileSave")->trigger(); }, catalog, true},
      {"Save As onto the open catalog", [&] {
         prompt->files = {QString::fromStdString(catalog.string())};
         Command("FileSaveAs")->trigger();
       }, catalog, true},
      {"Save As to another file", [&] {
         prompt->files = {QString::fromStdString(other.string())};
         Command("FileSaveAs")->trigger();
       }, other, true},
      {"the save before the catalog editor starts", [&] { Command("FileCatalogEditor")->trigger(); }, catalog, true},
      {"File > Save while another program saves", [&] {
         clock.armed = true;
         Command("FileSave")->trigger();
       }, catalog, true},
      {"File > Save over an unreadable file answered No", [&] {
         WriteText(catalog, maybe);
         ASSERT_FALSE(Form().OpenCatalog()->TakeUpChanges());
         prompt->yesNoAnswers = {false};
         Command("FileSave")->trigger();
         ASSERT_EQ(ReadText(catalog), maybe);
       }, catalog, false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    WriteText(catalog, demo);
    fs::remove(other);
    MakeGlobal({});
    global->g_MapManager = std::make_shared<NBRMap::MapManager>(clock);
    global->g_ConfigurationManager->AppConfig->DefaultCatalog = catalog.string();
    MainForm& form = Form();
    Followed(form);
    ClickBox(Pane(), "DemoSoutheast");
    // A nested folder and the root, both ticked in the file.
    const auto regions = [&] { return Pane().FindNode("DemoPlains")->parent(); };
    const auto root = [&] { return Pane().CatalogTree()->topLevelItem(0); };
    ClickBox(Pane(), regions());
    ClickBox(Pane(), root());
    row.save();
    ASSERT_EQ(form.CatalogPath(), row.file.string());
    if (row.written) {
      ASSERT_EQ(FileTick(row.file, "DemoSoutheast"), true) << ReadText(row.file);
      EXPECT_EQ(FileTree(row.file).Checked, false);
      EXPECT_EQ(FileTree(row.file).Children.at(0).Children.at(1).Checked, false) << ReadText(row.file);
    }

    // The catalog editor unticks it and saves.
    WriteText(row.file, Replaced(demo, R"(title="Plains")", R"x(title="Plains (read)")x"));
    ASSERT_EQ(FileTick(row.file, "DemoSoutheast"), false);
    ASSERT_TRUE(form.OpenCatalog()->TakeUpChanges());
    ASSERT_EQ(Pane().FindNode("DemoPlains")->text(0), "Plains (read)") << ConsoleText();
    EXPECT_EQ(CatalogWindow::IsTicked(Pane().FindNode("DemoSoutheast")), !row.written);
    EXPECT_EQ(global->g_QueueManager->Item("DemoSoutheast") != nullptr, !row.written);
    EXPECT_EQ(CatalogWindow::IsTicked(regions()), row.written);
    EXPECT_EQ(CatalogWindow::IsTicked(root()), row.written);

    ClickBox(Pane(), "DemoGreatLakes");
    WriteText(row.file, Replaced(demo, R"(title="Plains")", R"x(title="Plains (read again)")x"));
    ASSERT_TRUE(form.OpenCatalog()->TakeUpChanges());
    ASSERT_EQ(Pane().FindNode("DemoPlains")->text(0), "Plains (read again)");
    EXPECT_TRUE(CatalogWindow::IsTicked(Pane().FindNode("DemoGreatLakes")));
    EXPECT_EQ(CatalogWindow::IsTicked(Pane().FindNode("DemoSoutheast")), !row.written);
    EXPECT_EQ(CatalogWindow::IsTicked(regions()), row.written);
    EXPECT_EQ(CatalogWindow::IsTicked(root()), row.written);

    form.Form_Unload();
    EXPECT_EQ(FileTick(row.file, "DemoSoutheast"), !row.written) << ReadText(row.file);
    EXPECT_EQ(FileTick(row.file, "DemoGreatLakes"), true);
    const NBRMap::CatalogStructure saved = FileTree(row.file);
    EXPECT_EQ(saved.Checked, row.written);
    ASSERT_EQ(saved.Children.at(0).Children.at(1).Title, "Regions");
    EXPECT_EQ(saved.Children.at(0).Children.at(1).Checked, row.written);
  }
}

// The folder right above the map of that ID; null when no folder holds it.
const NBRMap::CatalogNode* FolderAbove(const std::vector<NBRMap::CatalogNode>& nodes, const std::string& id) {
  for (const NBRMap::CatalogNode& node : nodes) {
    if (!node.IsFolder()) continue;
    for (const NBRMap::CatalogNode& child : node.Children)
      if (!child.IsFolder() && child.ID == id) return &node;
    if (const NBRMap::CatalogNode* found = FolderAbove(node.Children, id)) return found;
  }
  return nullptr;
}

// Among same-titled folders the user's tick stays on the folder that holds the same maps,
// through another program's save that puts a third such folder first or reorders them, on
// every way the client reads it, up to the file the exit writes. A folder nothing tells
// apart loses the tick, and no other folder takes it.
TEST_F(CatalogKeptTest, AUsersTickOnOneOfSameTitledFoldersStaysOnThatFolder) {
  using Tree = NBRMap::CatalogStructure;
  using Node = NBRMap::CatalogNode;
  // The demo with Southeast in a second "Overlays", and a second, empty "My maps": root
  // children Base maps, Overlays (Great Lakes), Overlays (Southeast), My maps, My maps.
  const auto twins = [](NBRMap::MapManager&, Tree& tree) {
    std::vector<Node>& regions = tree.Children.at(0).Children.at(1).Children;
    ASSERT_EQ(regions.at(1).ID, "DemoSoutheast");
    Node southeast = regions.at(1);
    regions.erase(regions.begin() + 1);
    tree.Children.insert(tree.Children.begin() + 2, Node::MakeFolder("Overlays", false, {southeast}));
    tree.Children.push_back(Node::MakeFolder("My maps", false));
  };
  const struct {
    const char* what;
    std::function<QTreeWidgetItem*(CatalogWindow&)> users;  // the folder the user ticks
    std::function<void(Tree&)> edit;                         // the other program's
    const char* kept;  // a map right in the user's folder; none when the tick is dropped
  } table[] = {
      {"a third Overlays put first", [](CatalogWindow& pane) { return pane.FindNode("DemoSoutheast")->parent(); },
       [](Tree& tree) { tree.Children.insert(tree.Children.begin() + 1, Node::MakeFolder("Overlays", false)); }, "DemoSoutheast"},
      {"the two Overlays reordered", [](CatalogWindow& pane) { return pane.FindNode("DemoGreatLakes")->parent(); },
       [](Tree& tree) { std::swap(tree.Children.at(1), tree.Children.at(2)); }, "DemoGreatLakes"},
      {"two empty My maps, a third put first", [](CatalogWindow& pane) { return pane.CatalogTree()->topLevelItem(0)->child(4); },
       [](Tree& tree) { tree.Children.insert(tree.Children.begin() + 3, Node::MakeFolder("My maps", false)); }, nullptr},
  };
  for (const auto& read : kReadsOfAChange) {
    for (const auto& row : table) {
      SCOPED_TRACE(std::string(read.what) + ": " + row.what);
      WriteText(catalog, demo);
      OtherProgramSaves(catalog, twins);
      MainForm& form = FormOnTheCatalog();
      CatalogFile& file = Followed(form);
      QTreeWidgetItem* users = row.users(Pane());
      ASSERT_FALSE(CatalogWindow::IsTicked(users)) << ConsoleText();
      ClickBox(Pane(), users);

      OtherProgramSaves(catalog, [&](NBRMap::MapManager& other, Tree& tree) {
        row.edit(tree);
        other.MapCollection()->Item("DemoPlains")->Title = "Plains (edited)";
      });
      if (read.then == Then::Follow) {
        ASSERT_TRUE(ProcessEventsUntil([&] { return file.ChangeWaiting(); }));
        file.ReadWaitingChange();
      }
      if (read.then == Then::Save) Command("FileSave")->trigger();
      form.Form_Unload();
      const Tree saved = FileTree(catalog);
      ASSERT_NE(ReadText(catalog).find(R"x(title="Plains (edited)")x"), std::string::npos) << ReadText(catalog);
      const Node* kept = row.kept ? FolderAbove(saved.Children, row.kept) : nullptr;
      std::vector<std::string> ticked;
      for (const Node& node : saved.Children)
        if (node.IsFolder() && node.Title != "Base maps" && node.Checked)
          ticked.push_back(node.Title + " at " + std::to_string(&node - saved.Children.data()));
      EXPECT_EQ(ticked, kept ? std::vector<std::string>{kept->Title + " at " + std::to_string(kept - saved.Children.data())}
                             : std::vector<std::string>{})
          << ReadText(catalog);
    }
  }
}

// A hand edit with a slip saved while the client runs is refused, and kept beside the file as
// it was read before File > Save may write the catalog shown over it; the question's box and the
// console name the copy.
TEST_F(CatalogKeptTest, AHandEditRefusedWhileTheClientRunsIsKeptBeforeFileSaveWritesOverIt) {
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    WriteText(catalog, demo);
    fs::remove(folder / "catalogs" / "demo.nbr.bad");
    MainForm& form = FormOnTheCatalog();
    CatalogFile& file = Followed(form);
    WriteInPlace(catalog, maybe);
    ASSERT_TRUE(ProcessEventsUntil([&] { return file.ChangeWaiting(); }));
    file.ReadWaitingChange();
    EXPECT_NE(ConsoleText().find("The catalog " + catalog.string() + " could not be read again; it is not saved over."),
              std::string::npos)
        << ConsoleText();
    prompt->questions.clear();
    prompt->details.clear();
    prompt->yesNoAnswers = {yes};
    Command("FileSave")->trigger();
    ASSERT_EQ(prompt->questions.size(), 1u);
    EXPECT_EQ(prompt->questions[0].toStdString(),
              "The catalog " + catalog.string() + " could not be read. Save the catalog shown over it?");
    // The box names the copy under its question.
    EXPECT_EQ(prompt->details, std::vector<QString>{"A copy of it as it was read is kept as demo.nbr.bad beside it."});
    EXPECT_NE(ConsoleText().find("The catalog " + catalog.string() +
                                 " could not be read; a copy of it is kept as demo.nbr.bad beside it."),
              std::string::npos)
        << ConsoleText();
    EXPECT_EQ(AsideCopies(), std::vector<std::string>{"demo.nbr.bad"});
    EXPECT_EQ(ReadText(folder / "catalogs" / "demo.nbr.bad"), maybe);
    if (yes) {
      EXPECT_NE(ReadText(catalog).find(R"(id="DemoPlains")"), std::string::npos) << ReadText(catalog);
      EXPECT_EQ(ReadText(catalog).find("maybe"), std::string::npos);
    } else {
      EXPECT_EQ(ReadText(catalog), maybe);
    }
    prompt->yesNoAnswers.clear();
    form.Form_Unload();
  }
}

// Save As onto the open catalog is File > Save: a change another program made is read
// first, and a file the client could not read is written over only on the user's word.
TEST_F(CatalogKeptTest, SaveAsOntoTheOpenCatalogSavesAsFileSaveDoes) {
  const std::string edited = Replaced(demo, R"(title="Plains")", R"x(title="Plains (edited)")x");
  const struct {
    const char* what;
    bool unreadable;  // the client's start refused the file
    bool yes;         // to the question about it
  } table[] = {{"changed by another program", false, false}, {"unreadable, No", true, false}, {"unreadable, Yes", true, true}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    WriteText(catalog, row.unreadable ? maybe : demo);
    MakeGlobal({});
    prompt->questions.clear();
    global->g_ConfigurationManager->AppConfig->DefaultCatalog = catalog.string();
    MainForm& form = Form();
    Followed(form);
    if (!row.unreadable) {
      ClickBox(Pane(), "DemoSoutheast");
      WriteText(catalog, edited);
    }
    prompt->files = {QString::fromStdString(catalog.string())};
    prompt->yesNoAnswers = {row.yes};
    Command("FileSaveAs")->trigger();
    if (row.unreadable) {
      ASSERT_EQ(prompt->questions.size(), 1u);
      EXPECT_EQ(prompt->questions[0].toStdString(),
                "The catalog " + catalog.string() + " could not be read. Save the catalog shown over it?");
      EXPECT_EQ(ReadText(catalog) == maybe, !row.yes);
    } else {
      EXPECT_TRUE(prompt->questions.empty());
      EXPECT_NE(ReadText(catalog).find(R"x(title="Plains (edited)")x"), std::string::npos) << ReadText(catalog);
      EXPECT_EQ(FileTick(catalog, "DemoSoutheast"), true);
    }
    prompt->yesNoAnswers.clear();
    form.Form_Unload();
  }
}

// A Save As that writes nothing leaves the client on the catalog it had open: another
// program's save of it is read, the exit writes the user's tick into it, and app.config
// names it for the next start.
TEST_F(CatalogKeptTest, ASaveAsThatWroteNothingLeavesTheOpenCatalogToTheExit) {
  const struct {
    const char* what;
    fs::path name;
  } table[] = {{"a folder that does not exist", folder / "missing" / "other.nbr"},
               {"a name too long", folder / "catalogs" / (std::string(300, 'n') + ".nbr")}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    WriteText(catalog, demo);
    MainForm& form = FormOnTheCatalog();
    Followed(form);
    ASSERT_EQ(FileTick(catalog, "DemoSoutheast"), false);
    ClickBox(Pane(), "DemoSoutheast");
    prompt->files = {QString::fromStdString(row.name.string())};
    Command("FileSaveAs")->trigger();
    EXPECT_NE(ConsoleText().find("FileSaveAs error [75]"), std::string::npos) << ConsoleText();
    EXPECT_EQ(form.CatalogPath(), catalog.string());
    EXPECT_EQ(Pane().CatalogFile(), catalog.string());

    EditorSaves(catalog);
    EXPECT_TRUE(form.OpenCatalog()->TakeUpChanges());
    EXPECT_EQ(Pane().FindNode("DemoPlains")->text(0), "Plains (edited)");
    const auto config = global->g_ConfigurationManager;
    const auto errors = global->g_ErrorController;
    form.Form_Unload();
    EXPECT_EQ(FileTick(catalog, "DemoSoutheast"), true) << ReadText(catalog);
    EXPECT_NE(ReadText(catalog).find(R"x(title="Plains (edited)")x"), std::string::npos) << ReadText(catalog);
    EXPECT_EQ(config->AppConfig->DefaultCatalog, catalog.string());
    EXPECT_NE(ReadText(folder / "app.config").find("<defaultcatalog>" + catalog.string() + "</defaultcatalog>"),
              std::string::npos);
    const std::string console = errors->GetConsole()->GetOutput();
    EXPECT_EQ(console.find("Form_Unload:Catalog"), std::string::npos) << console;
  }
}

// The catalog is a link into another folder: File > Save and the exit write the file it leads
// to and leave the link, and another program's save there in between is kept.
TEST_F(CatalogKeptTest, ACatalogThatIsALinkStaysOneAndItsFileTakesEverySave) {
  const fs::path synced = folder / "synced" / "demo.nbr";
  WriteText(synced, demo);
  fs::remove(catalog);
  fs::create_symlink(synced, catalog);
  global->g_ConfigurationManager->AppConfig->DefaultCatalog = catalog.string();
  MainForm& form = Form();
  Followed(form);
  ClickBox(Pane(), "DemoSoutheast");
  Command("FileSave")->trigger();
  EXPECT_TRUE(fs::is_symlink(catalog));
  EXPECT_EQ(FileTick(synced, "DemoSoutheast"), true) << ReadText(synced);

  EditorSaves(synced);
  ClickBox(Pane(), "DemoGreatLakes");
  const auto config = global->g_ConfigurationManager;
  form.Form_Unload();
  ASSERT_TRUE(fs::is_symlink(catalog));
  EXPECT_EQ(fs::read_symlink(catalog), synced);
  EXPECT_EQ(FileTick(synced, "DemoSoutheast"), true) << ReadText(synced);
  EXPECT_EQ(FileTick(synced, "DemoGreatLakes"), true) << ReadText(synced);
  EXPECT_NE(ReadText(synced).find(R"x(title="Plains (edited)")x"), std::string::npos) << ReadText(synced);
  EXPECT_EQ(config->AppConfig->DefaultCatalog, catalog.string());
}

// Another program writes the catalog anew each time a save composes it, so no save gets in.
class AnotherProgramKeepsSaving : public Platform::Clock {
 public:
  AnotherProgramKeepsSaving(fs::path file, std::string text) : file_(std::move(file)), text_(std::move(text)) {}
  std::chrono::system_clock::time_point Now() const override {
    if (armed) WriteInPlace(file_, Replaced(text_, R"(title="Plains")", "title=\"Plains " + std::to_string(++saves_) + "\""));
    return std::chrono::system_clock::now();
  }
  mutable bool armed = false;

 private:
  fs::path file_;
  std::string text_;
  mutable int saves_ = 0;
};

// A catalog save the user asked for that wrote nothing says so in a box over the main window;
// the user's own No to writing over an unreadable file needs no word more.
TEST_F(CatalogKeptTest, ASaveTheUserAskedForThatWroteNothingIsToldOverTheWindow) {
  const AnotherProgramKeepsSaving other(catalog, demo);
  const std::string changing = "The catalog " + catalog.string() + " keeps changing; it is not saved.";
  const std::string unread = "The catalog " + catalog.string() + " did not load; it is left as it was and not saved.";
  const std::string editor = " The Catalog Editor opens the file as it is, without the changes made here.";
  const auto unreadable = [&] {
    WriteText(catalog, maybe);
    ASSERT_FALSE(Form().OpenCatalog()->TakeUpChanges());
  };
  const auto keepsSaving = [&] { other.armed = true; };
  const struct {
    const char* what;
    std::function<void()> before;
    const char* command;
    std::vector<std::string> told;
  } table[] = {
      {"File > Save while another program keeps saving", keepsSaving, "FileSave", {changing}},
      {"Save As onto the open catalog while another program keeps saving", keepsSaving, "FileSaveAs", {changing}},
      {"the editor's start while another program keeps saving", keepsSaving, "FileCatalogEditor", {changing + editor}},
      {"the editor's start on an unreadable file", unreadable, "FileCatalogEditor", {unread + editor}},
      {"File > Save over an unreadable file answered No", unreadable, "FileSave", {}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    WriteText(catalog, demo);
    MakeGlobal({});
    global->g_MapManager = std::make_shared<NBRMap::MapManager>(other);
    global->g_ConfigurationManager->AppConfig->DefaultCatalog = catalog.string();
    MainForm& form = Form();
    Followed(form);
    ClickBox(Pane(), "DemoSoutheast");
    row.before();
    const std::string onDisk = ReadText(catalog);
    prompt->files = {QString::fromStdString(catalog.string())};
    prompt->warnings.clear();
    prompt->warnedIn.clear();
    prompt->programs.clear();
    Command(row.command)->trigger();
    other.armed = false;
    std::vector<std::string> told;
    for (const QString& text : prompt->warnings) told.push_back(text.toStdString());
    EXPECT_EQ(told, row.told);
    for (const auto& [window, title] : prompt->warnedIn) EXPECT_EQ(window, &form);
    if (std::string(row.command) == "FileCatalogEditor") {
      EXPECT_EQ(prompt->programs.size(), 1u);
    }
    if (row.told.empty()) {
      EXPECT_EQ(ReadText(catalog), onDisk);
    }
    form.Form_Unload();
  }
}

}  // namespace
}  // namespace NBRClient::Testing
