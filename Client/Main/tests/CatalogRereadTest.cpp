// The catalog file read again while the client runs (the catalog editor saved it): what the
// open windows, the queue and the storm feeds go on with.
#include <gtest/gtest.h>

#include <QMdiSubWindow>
#include <QTreeWidgetItem>

#include "CatalogWindow.h"
#include "Convert.h"
#include "DownloadController.h"
#include "Fixture.h"
#include "LayerWindow.h"
#include "QueueWindow.h"
#include "Util.h"

namespace NBRClient::Testing {
namespace {

namespace fs = std::filesystem;

class CatalogRereadTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    catalog = folder / "catalogs" / "demo.nbr";
    WriteText(catalog, ReadText(fs::path(NBR_TEST_DATA) / "demo.nbr"));
    global->g_ConfigurationManager->AppConfig->DefaultCatalog = catalog.string();
  }
  // What the catalog editor does on its save: reads the file, changes it, writes it back.
  void EditorSaves(const std::function<void(NBRMap::MapManager&, NBRMap::CatalogStructure&)>& edit) {
    NBRMap::MapManager editor;
    editor.Load(catalog.string());
    NBRMap::CatalogStructure tree = NBRMap::CatalogStructure::FromXml(editor.ToXML());
    edit(editor, tree);
    ASSERT_TRUE(editor.Save(catalog.string(), tree));
  }
  std::shared_ptr<NBRMap::Map> CatalogMap(const char* id) const { return global->g_MapManager->MapCollection()->Item(id); }
  CatalogWindow& CatalogPane() { return *qobject_cast<CatalogWindow*>(Form().wndCatalogWindow->widget()); }
  QString Caption(const MapDocument* document) {
    for (QMdiSubWindow* sub : Form().dsMain.DocumentWindows())
      if (sub->widget() == document) return sub->windowTitle();
    return {};
  }
  Platform::Date Now() const { return global->Clock().LocalNow(); }

  fs::path catalog;
};

// The fields of a queue entry that a download sends and the schedule reads.
auto DownloadSettings(const NBRMap::Map& m) {
  return std::tuple(m.Title, m.DownloadInterval, m.Headers, m.ID, m.URL, m.Username, m.Password, m.Size);
}

// The map was downloaded at 12:06 PM while the editor renamed it; the file read again has
// the time of its own last save.
TEST_F(CatalogRereadTest, AnOpenWindowTakesTheRenamedMapAndTheNewerLastUpdateStays) {
  const Platform::Date clients = Platform::MakeDate(2026, 12, 15, 12, 6, 0);
  const struct {
    const char* name;
    std::optional<Platform::Date> filesTime;  // the editor's own time for the map
    const char* url;                          // the editor's address for it
    Platform::Date expected;
  } cases[] = {
      {"the client's time is newer", std::nullopt, nullptr, clients},
      {"the file's time is newer", Platform::MakeDate(2026, 12, 15, 13, 30, 0), nullptr,
       Platform::MakeDate(2026, 12, 15, 13, 30, 0)},
      {"a new address starts from the file's time", std::nullopt, "http://127.0.0.1:8700/maps/plains-2.png", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(catalog, ReadText(fs::path(NBR_TEST_DATA) / "demo.nbr"));
    MakeGlobal({});
    global->g_ConfigurationManager->AppConfig->DefaultCatalog = catalog.string();
    MainForm& form = Form();
    global->g_MapManager->OpenMap("DemoPlains");
    ASSERT_EQ(form.MapDocuments().size(), 1u) << ConsoleText();
    MapDocument* window = form.MapDocuments().front();
    CatalogMap("DemoPlains")->LastUpdated = clients;  // as its download left it

    EditorSaves([&](NBRMap::MapManager& editor, NBRMap::CatalogStructure&) {
      const auto plains = editor.MapCollection()->Item("DemoPlains");
      plains->Title = "Plains (edited)";
      if (c.filesTime) plains->LastUpdated = *c.filesTime;
      if (c.url) plains->URL = c.url;
    });
    Command("FileSave")->trigger();  // reads the changed file first
    ASSERT_EQ(CatalogPane().FindNode("DemoPlains")->text(0), "Plains (edited)") << ConsoleText();

    EXPECT_EQ(CatalogMap("DemoPlains")->LastUpdated, c.expected);
    EXPECT_EQ(Caption(window).toStdString(), "Plains (edited) (" + Util::FormatTime(c.expected) + ")");
    const std::string saved = R"x(title="Plains (edited)" lastupdated=")x" + Platform::FromDate(c.expected) + R"(" id="DemoPlains")";
    EXPECT_NE(ReadText(catalog).find(saved), std::string::npos) << ReadText(catalog);

    // The window goes on with the map as the file now has it.
    const std::size_t before = ConsoleText().size();
    window->RefreshMap();
    const std::string refreshed = ConsoleText().substr(before);
    EXPECT_NE(refreshed.find("Updating \"Plains (edited)\"..."), std::string::npos) << refreshed;
    form.Form_Unload();
  }
}

// A storm feed due while the catalog is read again is downloaded, not put back a whole
// interval because the storm products were missing from the catalog for a moment. The queue
// runs a pass at every change of the queue during the read and, here, at every console line.
TEST_F(CatalogRereadTest, AQueuePassDuringTheReadFindsEveryStormProduct) {
  global->g_DownloadController = std::make_shared<NBRDownload::DownloadController>();
  auto& st = *global->g_ConfigurationManager->STConfig;
  // The main window switches the products on from the layer settings.
  for (const char* layer : {"_Outlook", "_METAR", "_Report", "_PosTrack"}) settings->Set("Nimbrel 2.5", "LayerSettings", layer, "True");
  st.OutlookConfig->URL = "http://127.0.0.1:9/outlooks.xml";
  st.OutlookConfig->DownloadInterval = 10;
  st.METARConfig->URL = "http://127.0.0.1:9/metars.xml";
  st.METARConfig->DownloadInterval = 10;
  settings->Set("Nimbrel 2.5", "StormTracking", "StormReportsURL", "http://127.0.0.1:9/reports.xml");
  settings->Set("Nimbrel 2.5", "StormTracking", "PosTrackURL", "http://127.0.0.1:9/positions");
  settings->Set("Nimbrel 2.5", "UserSettings", "PositionReporting", "1");
  MainForm& form = Form();
  auto* queuePane = form.findChild<QueueWindow*>();
  ASSERT_NE(queuePane, nullptr);
  auto& queue = *global->g_QueueManager;
  const char* feeds[] = {"STSPC", "STOBS", "STReports", "STPosTrack"};
  std::map<std::string, Platform::Date> due;
  for (const auto& entry : queue) entry->LastUpdated = Now();  // the maps are not due
  for (const char* id : feeds) {
    const auto entry = queue.Item(id);
    ASSERT_NE(entry, nullptr) << id << ConsoleText();
    entry->LastUpdated = Now() - (entry->DownloadInterval + 1) / 1440.0;
    due[id] = entry->LastUpdated;
  }
  ASSERT_NE(queue.Item("DemoUSStates"), nullptr);

  // The editor takes a queued map out, which the read takes out of the queue.
  EditorSaves([](NBRMap::MapManager&, NBRMap::CatalogStructure& tree) {
    auto& base = tree.Children.at(0).Children;
    ASSERT_EQ(base.at(0).ID, "DemoUSStates");
    base.erase(base.begin());
  });
  const auto console = global->g_ErrorController->GetConsole();
  bool passing = false;
  int passes = 0;
  Platform::ScopedConnection hook(console->OutputEvent, console->OutputEvent.Connect([&](const std::string&) {
    if (passing) return;
    passing = true;
    ++passes;
    queuePane->PopulateListView();
    passing = false;
  }));
  Command("FileSave")->trigger();
  hook = {};
  ASSERT_EQ(queue.Item("DemoUSStates"), nullptr) << ConsoleText();
  EXPECT_GT(passes, 2);

  EXPECT_EQ(ConsoleText().find("the catalog holds no map"), std::string::npos) << ConsoleText();
  for (const char* id : feeds) {
    const auto entry = queue.Item(id);
    ASSERT_NE(entry, nullptr) << id;
    EXPECT_EQ(entry->LastUpdated, due[id]) << id << ": still due";
  }
}

// The catalog pane's tick, the layer pane's product row and a map window each queue their
// own copy of the catalog map, made alike.
TEST_F(CatalogRereadTest, EveryWindowQueuesTheSameCopyOfTheCatalogMap) {
  MainForm& form = Form();
  auto* layers = qobject_cast<LayerWindow*>(form.wndLayerWindow->widget());
  ASSERT_NE(layers, nullptr);
  auto& queue = *global->g_QueueManager;
  const auto plains = CatalogMap("DemoPlains");
  plains->Username = "ann";
  plains->Password = "s3cret";
  plains->Headers = "X-Key: 1";
  plains->Size = 4321;
  const Platform::Date downloaded = Platform::MakeDate(2026, 12, 15, 12, 6, 0);
  plains->LastUpdated = downloaded;

  const struct {
    const char* name;
    std::function<void()> queueIt;
  } ways[] = {
      {"the catalog pane", [&] { CatalogPane().UpdateQueue(true, "DemoPlains", false); }},
      {"the layer pane", [&] { layers->UpdateQueue("DemoPlains"); }},
      {"a map window", [&] { global->g_MapManager->OpenMap("DemoPlains"); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    if (queue.Item("DemoPlains")) queue.Remove("DemoPlains");
    way.queueIt();
    const auto entry = queue.Item("DemoPlains");
    ASSERT_NE(entry, nullptr) << ConsoleText();
    EXPECT_NE(entry, plains);
    EXPECT_EQ(DownloadSettings(*entry), DownloadSettings(*plains));
    EXPECT_EQ(entry->AnimationFrames, 0);
    EXPECT_EQ(entry->Smoothing, 0);
    EXPECT_NE(entry->Georeference, plains->Georeference);
    // The catalog map keeps the time of its last download whatever the queue schedules.
    EXPECT_EQ(plains->LastUpdated, downloaded);
  }
  EXPECT_EQ(form.MapDocuments().size(), 1u);
}

}  // namespace
}  // namespace NBRClient::Testing
