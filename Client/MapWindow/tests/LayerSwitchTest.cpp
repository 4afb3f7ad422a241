// The layer pane and the map windows' layer switches: the list speaks for the active window.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

#include <fstream>
#include <functional>

#include "ConfigurationManager.h"
#include "CustomLayersFileWithASlip.h"
#include "LayerWindow.h"
#include "MapManager.h"
#include "MapWindowHarness.h"
#include "QueueManager.h"
#include "Viewer.h"
#include "WindowServices/tests/TestPrompt.h"

namespace NBRClient::Testing {
namespace {

class LayerSwitchTest : public ::testing::Test {
 protected:
  LayerSwitchTest() {
    for (const char* key : {"LayerAdd", "LayerRemove", "LayerSettings", "LayerUpdate"}) {
      tools[key] = std::make_unique<QAction>(key);
      menu.addAction(tools[key].get());
    }
  }
  LayerWindow& Pane() {
    // Made on first use, so that a test can seed settings and custom layers first.
    if (!pane) {
      LayerWindow::Host host;
      // The harness owns these objects. The empty deleters keep the shared pointers from deleting
      // them a second time when the pane goes.
      host.MapManager = std::shared_ptr<NBRMap::MapManager>(&h.Maps(), [](auto*) {});
      host.Queue = std::shared_ptr<NBRDownload::QueueManager>(&h.Queue(), [](auto*) {});
      host.Config = std::shared_ptr<NBRConfig::ConfigurationManager>(&h.Config(), [](auto*) {});
      host.Clock = &h.Clock();
      host.cmdLayerAdd = tools["LayerAdd"].get();
      host.cmdLayerRemove = tools["LayerRemove"].get();
      host.cmdLayerSettings = tools["LayerSettings"].get();
      host.cmdLayerUpdate = tools["LayerUpdate"].get();
      host.MapLayersOptions = &menu;
      host.SelectCatalogNode = [this](const std::string& id) { catalogTicks.push_back(id); };
      // Answers yes to each question and keeps its text, so a Remove here goes ahead.
      host.AskYesNoCancel = [this](const std::string&, const std::string& text) {
        questions.push_back(text);
        return true;
      };
      host.DeleteCustomLayer = [this](const std::string& title) { deleted.push_back(title); };
      host.EditCustomLayer = [this](NBRMap::Layer& layer) {
        // Looked up at the moment of the call, so a test may set or change it after the pane
        // exists. While it is unset the layer comes back untouched, which the pane takes as a
        // cancelled entry.
        if (edit) edit(layer);
      };
      host.Prompt = &prompt;
      pane = std::make_unique<LayerWindow>(std::move(host));
      pane->resize(260, 320);
    }
    return *pane;
  }
  DocumentForm& Window(const std::string& id) {
    DocumentForm& w = h.Open(id);
    w.MapLayers = &Pane();
    // Each window opened here hears each tick, active or not; leaving the others alone is up to
    // the window's own handler. The handler holds the window by reference, so the connection must
    // end before the harness destroys the window.
    connections.emplace_back(Pane().ItemCheck, Pane().ItemCheck.Connect([&w](const std::string& key) { w.MapLayers_ItemCheck(key); }));
    return w;
  }
  // As the user clicks the row's box.
  void Click(const std::string& key) {
    QTreeWidgetItem* item = Pane().Item(key);
    // A fatal assertion in a helper leaves only the helper: after a missing row the test itself
    // carries on.
    ASSERT_NE(item, nullptr) << key;
    item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
  // The fallback tells a choice that was never stored from one stored as "False".
  std::string Stored(const char* key) { return h.Settings().Get("Nimbrel 2.5", "LayerSettings", key, "(none)"); }

  MapWindowHarness h;
  std::map<std::string, std::unique_ptr<QAction>> tools;
  QMenu menu;
  std::unique_ptr<LayerWindow> pane;
  std::vector<std::string> catalogTicks, questions, deleted;
  std::function<void(NBRMap::Layer&)> edit;  // the user's entries in the layer settings window
  TestPrompt prompt;
  // Declared last and so destroyed first: the handlers are cut off before the pane and the windows
  // they refer to are gone.
  std::vector<Platform::ScopedConnection> connections;
};

TEST_F(LayerSwitchTest, TheListFillsTenFamilyRowsThenTheCustomLayers) {
  h.Settings().Set("Nimbrel 2.5", "LayerSettings", "_Warning", "True");
  h.Settings().Set("Nimbrel 2.5", "LayerSettings", "_GPS", "False");
  h.Maps().LayerCollection()->Add(std::make_shared<NBRMap::Layer>(NBRMap::Layer{0, 0, "", "", "/x.shp", "Spotters", true}));
  // A custom layer titled like a fixed row would switch that row: passed over, the rest stays.
  h.Maps().LayerCollection()->Add(std::make_shared<NBRMap::Layer>(NBRMap::Layer{0, 0, "", "", "/y.shp", "_SA", true}));
  h.Maps().LayerCollection()->Add(std::make_shared<NBRMap::Layer>(NBRMap::Layer{0, 0, "", "", "/z.shp", "Roads", false}));
  LayerWindow& p = Pane();
  std::vector<std::string> rows;
  for (int i = 0; i < p.LayerListView->topLevelItemCount(); ++i)
    rows.push_back(p.LayerListView->topLevelItem(i)->text(0).toStdString());
  // Twelve rows: the ten fixed ones, then Spotters and Roads in the order they were added. The
  // layer titled "_SA" has no row.
  EXPECT_EQ(rows, (std::vector<std::string>{"GPS", "Storm Alert Perimeter", "Position Tracking", "Storm Attributes",
                                            "Surface Observations", "Storm Reports", "Warnings", "Watches",
                                            "Mesoscale Discussions", "Convective Outlooks", "Spotters", "Roads"}));
  EXPECT_TRUE(p.Checked("_GPS"));  // always, whatever is stored
  // Ticked although this test stores nothing for it, unlike "_SA" below, which starts unticked.
  EXPECT_TRUE(p.Checked("_SAP"));
  EXPECT_TRUE(p.Checked("_Warning"));
  // The passed-over custom layer was active, so a tick here would mean that it had reached the
  // fixed row.
  EXPECT_FALSE(p.Checked("_SA"));
  EXPECT_TRUE(p.Checked("Spotters"));
  EXPECT_FALSE(p.Checked("Roads"));
  EXPECT_NE(h.ConsoleText().find("LayerWindow:PopulateLayers"), std::string::npos);
  MapWindowHarness::Save(p, "LayerPane");
}

TEST_F(LayerSwitchTest, ASwitchActsInTheActiveWindowOnly) {
  DocumentForm& a = Window("DemoPlains");
  DocumentForm& b = Window("DemoUSStates");
  // Stored after both windows are open, so the two LoadAllLayers calls are needed for their
  // warning layers to come up switched on.
  h.Settings().Set("Nimbrel 2.5", "LayerSettings", "_Warning", "True");
  a.LoadAllLayers();
  b.LoadAllLayers();
  // Activating a window sets the pane's ticks from that window's layers.
  a.ActivateForm();
  EXPECT_TRUE(Pane().Checked("_Warning"));
  Click("_Warning");
  // One row stands for three layers in the window, and all of them must follow it.
  for (const char* layer : {"_Warning1", "_Warning2", "_Warning3"}) {
    EXPECT_FALSE(a.GIS->Get(layer)->Active()) << layer;
    EXPECT_TRUE(b.GIS->Get(layer)->Active()) << layer;
  }
  EXPECT_EQ(Stored("_Warning"), "False");
  b.ActivateForm();
  // The stored choice is "False" by now, so this tick can only come from the window's layers and
  // not from the settings.
  EXPECT_TRUE(Pane().Checked("_Warning"));  // B's own layers
  a.ActivateForm();
  EXPECT_FALSE(Pane().Checked("_Warning"));
}

// A row's key need not be a layer's name: "_SA" also moves "_SAPath", and "_Outlook" moves four
// numbered layers. The GPS row starts ticked, so its one click switches it off.
TEST_F(LayerSwitchTest, FamilyRowsSwitchTheirLayersAndStoreTheirChoice) {
  DocumentForm& w = Window("DemoPlains");
  w.ActivateForm();
  Click("_SA");  // on: both storm cell layers
  EXPECT_TRUE(w.GIS->Get("_SA")->Active());
  EXPECT_TRUE(w.GIS->Get("_SAPath")->Active());
  EXPECT_EQ(Stored("_SA"), "True");
  Click("_GPS");  // off: the GPS layer, nothing stored
  EXPECT_FALSE(w.GIS->Get("_GPS")->Active());
  // Since this choice is not kept, the row can come up ticked at each fill.
  EXPECT_EQ(Stored("_GPS"), "(none)");
  Click("_Outlook");
  for (const char* layer : {"_Outlook1", "_Outlook2", "_Outlook3", "_Outlook4"}) EXPECT_TRUE(w.GIS->Get(layer)->Active());
  const std::string console = h.ConsoleText();
  // The text must match the console's spelling letter for letter.
  const auto line = console.find("Deactiving layer \"_GPS\"...");
  ASSERT_NE(line, std::string::npos);
  // Searched from the GPS line onwards, so a completion printed for an earlier switch cannot
  // satisfy it.
  EXPECT_NE(console.find("Deactivation complete.", line), std::string::npos);
  EXPECT_NE(console.find("Activing layer \"_SA\"..."), std::string::npos);
}

TEST_F(LayerSwitchTest, ACustomLayerNotLoadedIsSwitchedInTheCatalogOnly) {
  // Added before the window, because opening one through the fixture also makes the pane and fills
  // its list. The path leads nowhere, so the map gets no such layer although the row is there.
  h.Maps().LayerCollection()->Add(std::make_shared<NBRMap::Layer>(NBRMap::Layer{0, 0, "", "", "/no/such.shp", "Gone", false}));
  DocumentForm& w = Window("DemoPlains");
  w.ActivateForm();
  Click("Gone");
  // The collection counts from 1. The entry began as false, so the click alone has turned it on.
  EXPECT_TRUE(h.Maps().LayerCollection()->Item(1)->IsActive);
  // A custom layer's state lives in its catalog entry, not among the stored settings of the fixed
  // rows.
  EXPECT_EQ(Stored("Gone"), "(none)");
  EXPECT_NE(h.ConsoleText().find("Activation complete."), std::string::npos);
}

// No map window is opened: queuing the product, ticking the catalog node and setting the
// configuration's flag are the pane's own work.
TEST_F(LayerSwitchTest, TickingAProductQueuesItDueNowAndTicksItsCatalogNode) {
  auto obs = std::make_shared<NBRMap::Map>();
  obs->ID = "STOBS";
  obs->Title = "Surface Observations";
  obs->URL = "http://127.0.0.1:9/Obs.xml";
  obs->DownloadInterval = 20;
  h.Maps().MapCollection()->Add(obs, "STOBS");
  // The row's key and the product's ID differ: "_METAR" leads to "STOBS".
  Click("_METAR");
  const auto entry = h.Queue().Item("STOBS");
  ASSERT_TRUE(entry);
  // Times are counted in days, so the factor 24 * 60 gives minutes. The entry is dated one
  // download interval back, 20 minutes or about 0.0139 days, which makes it due at once.
  EXPECT_NEAR((MapWindowHarness::FeedEvening() - entry->LastUpdated) * 24 * 60, 20, 1e-6);
  EXPECT_EQ(catalogTicks, std::vector<std::string>{"STOBS"});
  EXPECT_TRUE(h.Config().STConfig->METARConfig->Checked);

  // Already queued: unchanged, but switched on again.
  h.Config().STConfig->METARConfig->Checked = false;
  // A value that queuing afresh would not give: if it survives, the entry was left alone.
  entry->LastUpdated = 1;
  // The row is ticked from before, so the first click unticks it and the second ticks it again.
  Click("_METAR");
  Click("_METAR");
  EXPECT_EQ(entry->LastUpdated, 1);
  // The catalog node is ticked only when the product enters the queue, not at the second tick.
  EXPECT_EQ(catalogTicks.size(), 1u);
  EXPECT_TRUE(h.Config().STConfig->METARConfig->Checked);
  // Unticking changes nothing here.
  EXPECT_EQ(h.Queue().Count(), 1);
}

// The product is in the catalog but has no URL. Ticking its row must leave the queue without an
// entry that could not be fetched.
TEST_F(LayerSwitchTest, AProductWithoutAddressIsNotQueued) {
  auto sa = std::make_shared<NBRMap::Map>();
  sa->ID = "STSA";
  h.Maps().MapCollection()->Add(sa, "STSA");
  Click("_SA");
  EXPECT_FALSE(h.Queue().Item("STSA"));
}

// A refill sets ticks without raising ItemCheck. Afterwards the pane shows GPS on while the
// window's layer is still off, and the two agree again only after a further switch or activation.
TEST_F(LayerSwitchTest, RefillingTicksTheGPSRowAgain) {
  DocumentForm& w = Window("DemoPlains");
  w.ActivateForm();
  Click("_GPS");
  EXPECT_FALSE(Pane().Checked("_GPS"));
  Pane().PopulateLayers();
  EXPECT_TRUE(Pane().Checked("_GPS"));
  EXPECT_FALSE(w.GIS->Get("_GPS")->Active());  // no window is told
}

TEST_F(LayerSwitchTest, DownloadMarkingLastsUntilAFinalEvent) {
  LayerWindow& p = Pane();
  // The product's ID picks the row to mark. The row's own text is replaced meanwhile, so clearing
  // the mark has to put "Warnings" back.
  p.DownloadingMap("STWarnings");
  EXPECT_EQ(p.Item("_Warning")->text(0), "Downloading...");
  EXPECT_EQ(p.Item("_Warning")->foreground(0).color(), QColor(Qt::blue));
  p.DownloadingMap("DemoPlains");  // an ordinary map clears the mark and marks nothing
  EXPECT_EQ(p.Item("_Warning")->text(0), "Warnings");
  EXPECT_EQ(p.MarkedRow(), "");
}

TEST_F(LayerSwitchTest, TheRightClickEnableTable) {
  h.Maps().LayerCollection()->Add(std::make_shared<NBRMap::Layer>(NBRMap::Layer{0, 0, "", "", "/x.shp", "Spotters", true}));
  LayerWindow& p = Pane();
  // Expected state of the four commands for each kind of row. Add is open everywhere, Remove only
  // on a custom layer, Update only on rows with a product to fetch such as "_METAR", and Settings
  // on neither "_Report" nor an empty selection.
  struct Case {
    const char* row;  // nullptr: none selected
    bool settings, add, remove, update;
  } cases[] = {
      {nullptr, false, true, false, false},  {"_GPS", true, true, false, false},
      {"_SAP", true, true, false, false},    {"_METAR", true, true, false, true},
      {"_Report", false, true, false, true}, {"Spotters", true, true, true, false},
  };
  for (const Case& c : cases) {
    // Clearing the current item matters for the first case, where the right-click falls on no row.
    p.LayerListView->setCurrentItem(c.row ? p.Item(c.row) : nullptr);
    p.LayerListView_RightClick();
    // The right-click pops the menu up and returns; it is closed here before the next case opens
    // it again.
    menu.hide();
    EXPECT_EQ(tools["LayerSettings"]->isEnabled(), c.settings) << (c.row ? c.row : "none");
    EXPECT_EQ(tools["LayerAdd"]->isEnabled(), c.add);
    EXPECT_EQ(tools["LayerRemove"]->isEnabled(), c.remove);
    EXPECT_EQ(tools["LayerUpdate"]->isEnabled(), c.update);
  }
  // Left by the last case. Spotters is the first custom layer, and positions count from 1.
  EXPECT_EQ(p.ChosenRow(), "1");
  EXPECT_EQ(p.ChosenTitle(), "Spotters");
}

TEST_F(LayerSwitchTest, RemoveTakesTheLayerChosenByTitle) {
  auto& layers = *h.Maps().LayerCollection();
  layers.Add(std::make_shared<NBRMap::Layer>(NBRMap::Layer{0, 0, "", "", "/a.shp", "Alpha", true}));
  layers.Add(std::make_shared<NBRMap::Layer>(NBRMap::Layer{0, 0, "", "", "/b.shp", "Beta", true}));
  // A Remove saves the remaining layers, so it needs a path inside the test's folder.
  h.Config().LayerConfig->Filepath = (h.Folder() / "layers.xml").string();
  LayerWindow& p = Pane();
  p.LayerListView->setCurrentItem(p.Item("Beta"));
  // The right-click fixes the choice, here Beta at position 2. The command later acts on that
  // choice.
  p.LayerListView_RightClick();
  menu.hide();
  // Beta moves from position 2 to 1. Going by the remembered position would point past the end,
  // while looking up the title still finds it.
  layers.Remove(1);  // Alpha goes elsewhere: Beta is now first
  tools["LayerRemove"]->trigger();
  EXPECT_EQ(questions, std::vector<std::string>{"Are you sure you want to remove \"Beta\"?"});
  EXPECT_EQ(deleted, std::vector<std::string>{"Beta"});
  EXPECT_EQ(layers.Count(), 0);
  EXPECT_TRUE(std::filesystem::exists(h.Folder() / "layers.xml"));
}

// No edit is set, so the settings step returns the new layer as it was. It must then reach neither
// the collection nor the list.
TEST_F(LayerSwitchTest, ACancelledAddChangesNothing) {
  LayerWindow& p = Pane();
  const int rows = p.LayerListView->topLevelItemCount();
  tools["LayerAdd"]->trigger();
  EXPECT_EQ(h.Maps().LayerCollection()->Count(), 0);
  EXPECT_EQ(p.LayerListView->topLevelItemCount(), rows);
}

TEST_F(LayerSwitchTest, AFailingSaveIsLogged) {
  auto& layers = *h.Maps().LayerCollection();
  layers.Add(std::make_shared<NBRMap::Layer>(NBRMap::Layer{0, 0, "", "", "/a.shp", "Alpha", true}));
  // The parent folders do not exist, so the file cannot be created.
  h.Config().LayerConfig->Filepath = (h.Folder() / "no" / "such" / "folder" / "layers.xml").string();
  LayerWindow& p = Pane();
  p.LayerListView->setCurrentItem(p.Item("Alpha"));
  p.LayerListView_RightClick();
  menu.hide();
  tools["LayerRemove"]->trigger();
  EXPECT_NE(h.ConsoleText().find("LayerWindow:SaveCustomLayers"), std::string::npos);
}

// Another program changed the layers file since it was read: an Add or a Remove leaves it as
// it is, and the pane itself says so, under the command's title, naming the copy it kept.
TEST_F(LayerSwitchTest, ASaveThatLeftTheFileAsItIsIsToldInThePane) {
  const std::filesystem::path file = h.Folder() / "layers.xml";
  const struct {
    const char* command;
    const char* title;
  } rows[] = {{"LayerAdd", "Add Layer"}, {"LayerRemove", "Remove Layer"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    // A copy kept by the previous row must not be there when this one starts.
    std::filesystem::remove(file.string() + ".unsaved");
    {
      // The temporary stream closes at the end of the statement, so the text is on disk before it
      // is loaded.
      std::ofstream(file, std::ios::binary)
          << "<layers><layer active=\"True\"><title>Alpha</title><filepath>/a.shp</filepath><minzoom>0</minzoom>"
             "<maxzoom>0</maxzoom><query/><render/></layer></layers>";
    }
    h.Maps().LayerCollection()->Clear();
    // Loading is what fixes the version that a later save compares with the file.
    h.Maps().LoadCustomLayers(file.string());
    h.Config().LayerConfig->Filepath = file.string();
    const std::string theirs = "<layers><!-- another program's --></layers>";
    // Overwritten after the load, so the file no longer holds what was read.
    std::ofstream(file, std::ios::binary) << theirs;
    // Used by the Add row only; a Remove opens no settings.
    edit = [](NBRMap::Layer& layer) {
      layer.Title = "Roads";
      layer.Filepath = "/roads.shp";
    };
    prompt.warnedIn.clear();
    prompt.warnings.clear();
    LayerWindow& p = Pane();
    // The pane outlives the first row of the table, and its list does not follow the cleared and
    // reloaded collection by itself.
    p.PopulateLayers();
    p.LayerListView->setCurrentItem(p.Item("Alpha"));
    p.LayerListView_RightClick();
    menu.hide();
    tools[row.command]->trigger();
    ASSERT_EQ(prompt.warnedIn.size(), 1u);
    EXPECT_EQ(prompt.warnedIn[0].first, &p);
    EXPECT_EQ(prompt.warnedIn[0].second, row.title);
    EXPECT_TRUE(prompt.warnings[0].contains("was changed by another program since it was read")) << prompt.warnings[0].toStdString();
    EXPECT_TRUE(prompt.warnings[0].contains("kept whole beside it as layers.xml.unsaved")) << prompt.warnings[0].toStdString();
    // Compared byte for byte: neither command may touch the other program's text.
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), theirs);
  }
}

// After a custom-layers file with a slip, an Add or a Remove writes the file without the layers
// that did not load: the user is asked first, in the pane under the command's title. No keeps
// the file as it was and the change for the session; Yes writes it, the copy kept aside staying
// as it was, and the next change is written unasked. A file that loaded whole is written unasked.
TEST_F(LayerSwitchTest, AnAddOrARemoveAfterALayersFileWithASlipIsSavedOnlyOnTheUsersWord) {
  const struct {
    const char* command;
    const char* title;
    bool slip;
    bool yes;
    // Both rows for one command expect the same list, because the answer decides only about the
    // file.
    std::vector<std::string> listed;  // the custom layers after the command
  } rows[] = {
      {"LayerAdd", "Add Layer", true, false, {"Alpha", "Beta", "Ponds"}},
      {"LayerAdd", "Add Layer", true, true, {"Alpha", "Beta", "Ponds"}},
      {"LayerRemove", "Remove Layer", true, false, {"Alpha"}},
      {"LayerRemove", "Remove Layer", true, true, {"Alpha"}},
      {"LayerAdd", "Add Layer", false, false, {"Alpha", "Beta", "Ponds"}},
      {"LayerRemove", "Remove Layer", false, false, {"Alpha"}},
  };
  const auto customRows = [this] {  // the rows after the ten family rows
    std::vector<std::string> listed;
    // Fixed rows take the indexes 0 to 9.
    for (int i = 10; i < Pane().LayerListView->topLevelItemCount(); ++i)
      listed.push_back(Pane().LayerListView->topLevelItem(i)->text(0).toStdString());
    return listed;
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.command) + (row.slip ? " after a slip, answered " + std::string(row.yes ? "Yes" : "No")
                                                       : " after a whole load"));
    // A new folder for each row, "layers-1" to "layers-6", keeps one row's copies out of the next.
    const std::filesystem::path file = LoadCustomLayersFile(h, "layers-" + std::to_string(++n), "layers.xml", row.slip);
    const std::filesystem::path copy = file.string() + ".bad";
    const std::string text = CustomLayersText(row.slip);
    ASSERT_EQ(h.Maps().LoadedInPart(), row.slip);
    prompt.questions.clear();
    prompt.askedIn.clear();
    prompt.warnings.clear();
    // One answer is enough, since at most one question is expected per row. In the whole-load rows
    // it is No, so a question asked there would also show as a file left unwritten.
    prompt.yesNoAnswers = {row.yes};
    const auto addLayer = [&](const std::string& title) {
      // The title is captured by value, because edit stays in the fixture after this call has
      // ended.
      edit = [title](NBRMap::Layer& layer) {
        layer.Title = title;
        layer.Filepath = "/" + title + ".shp";
      };
      tools["LayerAdd"]->trigger();
    };
    LayerWindow& p = Pane();
    p.PopulateLayers();
    // Converted to std::string so that the texts are compared and not two pointers.
    if (row.command == std::string("LayerAdd")) {
      addLayer("Ponds");
    } else {
      p.LayerListView->setCurrentItem(p.Item("Beta"));
      p.LayerListView_RightClick();
      menu.hide();
      tools["LayerRemove"]->trigger();
    }
    // Kept for the session whatever the answer: in the collection and in the pane's list.
    EXPECT_EQ(LayerTitles(h.Maps()), row.listed);
    EXPECT_EQ(customRows(), row.listed);
    // The message after << is built only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(prompt.warnings.empty()) << prompt.warnings.front().toStdString();
    if (!row.slip) {
      EXPECT_EQ(Texts(prompt.questions), std::vector<std::string>{});
      EXPECT_EQ(TitlesIn(file), row.listed);
      continue;
    }
    EXPECT_EQ(Texts(prompt.questions),
              std::vector<std::string>{
                  "Some layers of the custom layers file could not be read and are not in the layer list. They are "
                  "kept in the copy of the file as it was, " + copy.string() + "; saving the change made here writes "
                  "the file without them. Save the custom layers file now?"});
    EXPECT_EQ(prompt.askedIn, (std::vector<std::pair<QWidget*, QString>>{{&p, row.title}}));
    EXPECT_EQ(FileText(copy), text);
    if (!row.yes) {
      EXPECT_EQ(FileText(file), text);
      continue;
    }
    EXPECT_EQ(TitlesIn(file), row.listed);
    // Written, the file gives up nothing more: the next change is written unasked.
    addLayer("Lakes");
    EXPECT_EQ(prompt.questions.size(), 1u);
    // For the Remove row answered Yes, the list is Alpha and then Lakes.
    std::vector<std::string> later = row.listed;
    later.push_back("Lakes");
    EXPECT_EQ(TitlesIn(file), later);
    EXPECT_EQ(FileText(copy), text);
  }
}

TEST_F(LayerSwitchTest, AMapWindowWithTheLayerPaneDockedBesideIt) {
  DocumentForm& w = Window("DemoPlains");
  w.ActivateForm();
  QWidget frame;
  frame.resize(1160, 640);
  // Both widgets become children of one frame, so a single picture holds them side by side: 260
  // pixels of pane and 900 of map make the frame's 1160.
  Pane().setParent(&frame);
  Pane().setGeometry(0, 0, 260, 640);
  w.setParent(&frame);
  w.setGeometry(260, 0, 900, 640);
  frame.show();
  w.show();
  Pane().show();
  const QImage shot = MapWindowHarness::Save(frame, "MapWindowWithLayerPane");
  // The map shows its picture at a known point right of the pane, where the demo's picture
  // has the same colour.
  const QImage source(QString::fromStdString(std::string(NBR_SOURCE_DIR) + "/demo/site/maps/plains.png"));
  ASSERT_FALSE(source.isNull());
  const MapKit::Point kansas{-97.5, 38.5};
  // The map gives the point in its own pixels; mapTo moves it into the frame's, which the picture
  // uses.
  const QPoint at = w.GIS->mapTo(&frame, w.GIS->MapToScreen(kansas));
  EXPECT_GT(at.x(), 260);
  const QColor drawn = shot.pixelColor(at);
  // The picture spans 15 degrees eastwards from -105 and 16 degrees southwards from 49. The point
  // lies at (-97.5 + 105) / 15 = 0.5 of its width and (49 - 38.5) / 16 = 0.65625 of its height.
  const QColor expected = source.pixelColor(static_cast<int>((kansas.X + 105) / 15 * source.width()),
                                            static_cast<int>((49 - kansas.Y) / 16 * source.height()));
  // The tolerance leaves room for the scaling of the picture to the map's size.
  EXPECT_NEAR(drawn.red(), expected.red(), 30);
  EXPECT_NEAR(drawn.green(), expected.green(), 30);
  EXPECT_NEAR(drawn.blue(), expected.blue(), 30);
  // The pane beside it lists the layers, its rows drawn.
  QTreeWidget& list = *Pane().LayerListView;
  ASSERT_GT(list.topLevelItemCount(), 0);
  EXPECT_FALSE(list.topLevelItem(0)->text(0).isEmpty());
  // The row's rectangle is relative to the list's viewport, so it is moved into the frame before
  // pixels are read.
  const QRect row = list.visualItemRect(list.topLevelItem(0)).translated(list.viewport()->mapTo(&frame, QPoint(0, 0)));
  ASSERT_TRUE(QRect(0, 0, 260, 640).contains(row.center()));
  int dark = 0;
  // Walks the row's middle line; pixels darker than half lightness count as drawn text.
  for (int x = row.left(); x <= row.right(); ++x)
    if (shot.pixelColor(x, row.center().y()).lightness() < 128) ++dark;
  EXPECT_GT(dark, 0) << "no text drawn in the first row";
  // A QWidget deletes its children. The harness and the fixture own these two, so they must leave
  // the frame before it is destroyed.
  w.setParent(nullptr);
  Pane().setParent(nullptr);
}

}  // namespace
}  // namespace NBRClient::Testing
