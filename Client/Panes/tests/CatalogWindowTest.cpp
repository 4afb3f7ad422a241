// The catalog pane over a real map manager, queue and configuration.
#include <gtest/gtest.h>
#include <utime.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>

#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeWidget>

#include "CatalogWindow.h"
#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "Console.h"
#include "ErrorController.h"
#include "MapManager.h"
#include "ProductIcons.h"
#include "WindowServices/tests/QtApp.h"
#include "ResolvedSettings.h"
#include "QueueManager.h"
#include "SettingsStore.h"

namespace fs = std::filesystem;
using NBRClient::CatalogWindow;

namespace {

// Sets the file's last write to a UTC date.
void SetFileTime(const fs::path& file, Platform::Date utc) {
  const auto seconds = static_cast<time_t>(Platform::ToUnixSeconds(utc));
  const struct utimbuf times {seconds, seconds};
  ASSERT_EQ(::utime(file.c_str(), &times), 0);
}

const fs::path kData = fs::path(NBR_SOURCE_DIR) / "Client/Panes/tests/data";
constexpr const char* kApp = "Nimbrel 2.5";

class CatalogWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NBRClient::Testing::App();
    home_ = fs::temp_directory_path() / ("catalog-pane-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    fs::create_directories(home_ / "Cache");
    auto& context = NBRClient::ClientContext::Instance();
    context.Reset();
    errors_ = std::make_shared<NBRClient::ErrorController>(home_);
    context.errorController = errors_;
    context.programFolder = home_;
    context.clock = &clock_;
    Platform::SetDefaultSettingsStore(settings_);
    auto& st = *config_->STConfig;
    st.WarningConfig->Checked = true;
    st.WarningConfig->URL = "http://127.0.0.1/warnings.xml";
    st.WarningConfig->DownloadInterval = 2;
    st.WatchConfig->Checked = false;
    st.WatchConfig->URL = "http://127.0.0.1/watches.xml";
    st.StormAttributesConfig->URL = "http://127.0.0.1/sa.xml";
  }
  void TearDown() override {
    pane_.reset();
    NBRClient::ClientContext::Instance().Reset();
    fs::remove_all(home_);
  }

  CatalogWindow& Pane(const std::string& defaultCatalog = {}) {
    if (!pane_) {
      config_->AppConfig->DefaultCatalog = defaultCatalog;
      CatalogWindow::Host host;
      host.MapManager = maps_;
      host.Queue = queue_;
      host.Config = config_;
      host.ProgramFolder = home_;
      host.Clock = &clock_;
      host.Window_KeyDown = [this](int key, int) { keys_.push_back(key); };
      pane_ = std::make_unique<CatalogWindow>(std::move(host));
      pane_->resize(260, 420);
      pane_->show();
    }
    return *pane_;
  }

  std::string Console() const { return errors_->GetConsole()->GetOutput(); }
  QTreeWidgetItem* Node(const std::string& key) const { return pane_->FindNode(key); }
  QTreeWidgetItem* Branch() const {
    QTreeWidget* tree = pane_->CatalogTree();
    return tree->topLevelItem(tree->topLevelItemCount() - 1);
  }
  bool Queued(const std::string& key) const { return queue_->Item(key) != nullptr; }

  // A click on the node's check box, as the user makes it.
  void ClickCheckBox(QTreeWidgetItem* node) {
    QTreeWidget* tree = pane_->CatalogTree();
    for (QTreeWidgetItem* parent = node->parent(); parent; parent = parent->parent()) parent->setExpanded(true);
    tree->scrollToItem(node);
    QApplication::processEvents();
    QStyleOptionViewItem option;
    option.initFrom(tree);
    option.rect = tree->visualItemRect(node);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
  }

  Platform::Date Now() const { return clock_.LocalNow(); }
  NBRConfig::STConfig& st() const { return *config_->STConfig; }

  fs::path home_;
  Platform::FixedClock clock_{Platform::MakeDate(2026, 5, 20, 18, 30, 0)};
  std::shared_ptr<Platform::MemorySettingsStore> settings_ = std::make_shared<Platform::MemorySettingsStore>();
  std::shared_ptr<NBRClient::ErrorController> errors_;
  std::shared_ptr<NBRConfig::ConfigurationManager> config_ = std::make_shared<NBRConfig::ConfigurationManager>();
  std::shared_ptr<NBRMap::MapManager> maps_ = std::make_shared<NBRMap::MapManager>();
  std::shared_ptr<NBRDownload::QueueManager> queue_ = std::make_shared<NBRDownload::QueueManager>();
  std::unique_ptr<CatalogWindow> pane_;
  std::vector<int> keys_;
};

TEST_F(CatalogWindowTest, LoadsTheNestedCatalogWithKeysTagsAndTheBranch) {
  CatalogWindow& pane = Pane((kData / "nested.nbr").string());
  QTreeWidget* tree = pane.CatalogTree();
  EXPECT_EQ(pane.CatalogFile(), (kData / "nested.nbr").string());
  ASSERT_EQ(tree->topLevelItemCount(), 2) << Console();

  QTreeWidgetItem* root = tree->topLevelItem(0);
  EXPECT_EQ(root->text(0).toStdString(), "Plains & <Lakes> \"test\"");
  EXPECT_EQ(CatalogWindow::Key(root), "Folder2");  // given "Folder1" first, then its folder key
  EXPECT_TRUE(CatalogWindow::IsTicked(root));
  EXPECT_TRUE(root->isExpanded());
  EXPECT_EQ(CatalogWindow::Tag(root), R"(Folder|filter="" transparency="" smoothing="")");
  ASSERT_EQ(root->childCount(), 2);

  QTreeWidgetItem* top = root->child(0);
  EXPECT_EQ(top->text(0).toStdString(), "Top & <one> \"q\"");
  EXPECT_EQ(CatalogWindow::Key(top), "Top");
  EXPECT_EQ(CatalogWindow::Tag(top), "Map");

  QTreeWidgetItem* outer = root->child(1);
  EXPECT_EQ(CatalogWindow::Key(outer), "Folder3");
  EXPECT_EQ(CatalogWindow::Tag(outer), R"(Folder|filter="00&quot;00:1&amp;1&lt;" transparency="50" smoothing="10")");
  ASSERT_EQ(outer->childCount(), 4);
  QTreeWidgetItem* inner = outer->child(1);
  EXPECT_EQ(CatalogWindow::Key(inner), "Folder4");
  EXPECT_EQ(CatalogWindow::Tag(inner), R"(Folder|filter="" transparency="" smoothing="20")");
  EXPECT_EQ(CatalogWindow::Key(inner->child(0)), "Inner");
  EXPECT_EQ(CatalogWindow::Key(outer->child(3)), "Folder5");
  EXPECT_EQ(CatalogWindow::Tag(outer->child(3)), "Folder|");
  EXPECT_EQ(pane.FindNode("Folder5"), outer->child(3));

  // Ticked maps are queued, due one interval from now; a local file or no address never is.
  ASSERT_TRUE(Queued("Top"));
  EXPECT_DOUBLE_EQ(queue_->Item("Top")->LastUpdated, Now());
  EXPECT_NE(queue_->Item("Top"), maps_->MapCollection()->Item("Top"));  // a copy of its own
  EXPECT_TRUE(CatalogWindow::IsTicked(Node("Local")));
  EXPECT_FALSE(Queued("Local"));
  EXPECT_TRUE(CatalogWindow::IsTicked(Node("NoAddress")));
  EXPECT_FALSE(Queued("NoAddress"));
  EXPECT_FALSE(Queued("Inner"));

  QTreeWidgetItem* branch = tree->topLevelItem(1);
  EXPECT_EQ(branch->text(0).toStdString(), "Storm Tracking");
  EXPECT_EQ(CatalogWindow::Tag(branch), "StormTracking");
  EXPECT_EQ(CatalogWindow::Key(branch), "");
  const char* order[] = {"STWarnings", "STWatches", "STSA", "STMD", "STSPC", "STOBS", "STReports", "STPosTrack"};
  ASSERT_EQ(branch->childCount(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(CatalogWindow::Key(branch->child(i)), order[i]);
  EXPECT_EQ(branch->child(0)->text(0).toStdString(), "Warnings");
  EXPECT_EQ(branch->child(7)->text(0).toStdString(), "Position Tracking");
  // Each product node shows the product's one tile, as every other pane does.
  const char* images[] = {"Warning", "Watch", "SA", "MD", "Outlook", "Obs", "Reports", "PosTrack"};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(branch->child(i)->icon(0).pixmap(16, 16).toImage(), NBRClient::ProductIcon(images[i]).pixmap(16, 16).toImage())
        << images[i];
}

TEST_F(CatalogWindowTest, StructureRoundTripKeepsEmptyFoldersAndIsWellFormed) {
  CatalogWindow& pane = Pane((kData / "nested.nbr").string());
  const NBRMap::CatalogStructure structure = pane.GetStructure();
  // The empty folder stays.
  ASSERT_EQ(structure.Children.size(), 2u);
  const NBRMap::CatalogNode& outer = structure.Children[1];
  EXPECT_EQ(outer.Filter, std::optional<std::string>("00\"00:1&1<"));
  ASSERT_EQ(outer.Children.size(), 4u);
  EXPECT_EQ(outer.Children[3], NBRMap::CatalogNode::MakeFolder("Empty", true));

  const fs::path saved = home_ / "saved.nbr";
  ASSERT_TRUE(maps_->Save(saved.string(), structure));
  const std::string lint = "xmllint --noout '" + saved.string() + "' 2>&1";
  EXPECT_EQ(std::system(lint.c_str()), 0);

  NBRMap::MapManager again;
  again.Load(saved.string());
  NBRMap::CatalogStructure reread = NBRMap::CatalogStructure::FromXml(again.ToXML());
  EXPECT_EQ(reread.Children, structure.Children);
  EXPECT_EQ(reread.Checked, structure.Checked);
  // The branch never goes into the file.
  EXPECT_EQ(again.MapCollection()->Item("STWarnings"), nullptr);
}

// The text with the first `from` replaced; a `from` not in it is a fault of the test.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("not in the text: " + from);
  return text.replace(at, from.size(), to);
}

// A catalog in the test's folder: the root and `body`, with maps made by MapElement.
std::string CatalogText(const std::string& body) {
  return R"(<?xml version="1.0"?><catalog title="Test" lastupdated="1/1/2026" version="2.0" checked="1">)" + body +
         "</catalog>";
}
std::string MapElement(const std::string& id, const std::string& url = "http://127.0.0.1/m.png") {
  return R"(<map title=")" + id + R"(" lastupdated="12:00:00 AM" id=")" + id + R"(" url=")" + url +
         R"(" username="" password="" checked="1" downloadinterval="5" animationframes="1" headers="" xmin="0" xmax="1" ymin="0" ymax="1" legend=""/>)";
}

TEST_F(CatalogWindowTest, ASaveOfAnUnchangedCatalogKeepsWhatEveryMapResolvesTo) {
  const fs::path file = home_ / "overrides.nbr";
  std::ofstream(file) << CatalogText(
      R"(<folder title="Outer" checked="1" filter="FFFFFF:BBBBBB" transparency="50" smoothing="10">)" + MapElement("M1") +
      R"(<folder title="No filter" checked="1" filter="">)" + MapElement("M2") +
      R"(</folder><folder title="Own transparency" checked="0" transparency="80">)" + MapElement("M3") +
      R"(</folder><folder title="Noted" checked="0" note="x">)" + MapElement("M4") + "</folder></folder>");
  const NBRClient::Testing::ResolvedSettings original = NBRClient::Testing::ResolvedSettingsOf(file.string());
  ASSERT_EQ(std::get<0>(original.at("M2")), "");
  ASSERT_EQ(std::get<0>(original.at("M3")), "FFFFFF:BBBBBB");
  CatalogWindow& pane = Pane(file.string());
  // As the main window saves: the pane's structure over the manager's maps.
  ASSERT_TRUE(maps_->Save(file.string(), pane.GetStructure()));
  EXPECT_EQ(NBRClient::Testing::ResolvedSettingsOf(file.string()), original);
}

TEST_F(CatalogWindowTest, TheOwnValuesOfACatalogWithNoMapSurviveASave) {
  const fs::path file = home_ / "no-maps.nbr";
  std::ofstream(file)
      << R"(<?xml version="1.0"?><catalog title="Test" lastupdated="1/1/2026" version="2.0" checked="1" filter="AAAAAA:BBBBBB" transparency="30" smoothing=""/>)";
  CatalogWindow& pane = Pane();
  ASSERT_TRUE(pane.LoadCatalog(file.string()));
  ASSERT_TRUE(maps_->Save(file.string(), pane.GetStructure()));
  const NBRMap::CatalogStructure saved = [&] {
    NBRMap::MapManager again;
    again.Load(file.string());
    return NBRMap::CatalogStructure::FromXml(again.ToXML());
  }();
  EXPECT_EQ(saved.Filter, std::optional<std::string>("AAAAAA:BBBBBB"));
  EXPECT_EQ(saved.Transparency, std::optional<int>(30));
  EXPECT_EQ(NBRClient::Testing::EmptyValuesOf(file.string()), std::set<std::string>{"Test smoothing"});
}

TEST_F(CatalogWindowTest, TheCatalogsOwnValuesAndEmptyFolderValuesSurviveASave) {
  // An empty value is unset: the maps take the enclosing one, and the save writes it back.
  using Resolved = std::tuple<std::string, int, int>;
  struct Case {
    const char* rootValues;
    const char* folderValues;  // of "Empties", around "Inner", which gives an empty smoothing
    Resolved inEmpties, inInner;
    std::set<std::string> empty;
  };
  const Case cases[] = {
      {R"(filter="AAAAAA:BBBBBB" transparency="30" smoothing="5")", R"(filter="" smoothing="")", {"", 30, 5},
       {"", 30, 5}, {"Empties filter", "Empties smoothing", "Inner smoothing"}},
      {R"(transparency="30" smoothing="")", R"(filter="CCCCCC:DDDDDD" transparency="")", {"CCCCCC:DDDDDD", 30, 0},
       {"CCCCCC:DDDDDD", 30, 0}, {"Test smoothing", "Empties transparency", "Inner smoothing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rootValues);
    const fs::path file = home_ / "root-values.nbr";
    std::string text = CatalogText(MapElement("M1") + R"(<folder title="Empties" checked="1" )" + c.folderValues +
                                   ">" + MapElement("M2") + R"(<folder title="Inner" checked="0" smoothing="">)" +
                                   MapElement("M3") + "</folder></folder>");
    text.replace(text.find(R"(checked="1">)"), 12, std::string(R"(checked="1" )") + c.rootValues + ">");
    std::ofstream(file) << text;
    const NBRClient::Testing::ResolvedSettings original = NBRClient::Testing::ResolvedSettingsOf(file.string());
    ASSERT_EQ(original.at("M2"), c.inEmpties);
    ASSERT_EQ(original.at("M3"), c.inInner);
    ASSERT_EQ(NBRClient::Testing::EmptyValuesOf(file.string()), c.empty);
    CatalogWindow& pane = Pane();
    pane.LoadCatalog(file.string());
    EXPECT_TRUE(maps_->LoadProblems().empty()) << Console();
    ASSERT_TRUE(maps_->Save(file.string(), pane.GetStructure()));
    EXPECT_EQ(NBRClient::Testing::ResolvedSettingsOf(file.string()), original);
    EXPECT_EQ(NBRClient::Testing::EmptyValuesOf(file.string()), c.empty);
  }
}

TEST_F(CatalogWindowTest, AFolderValueThatIsNoNumberLoadsUnsetWithAConsoleLine) {
  const fs::path file = home_ / "half.nbr";
  std::ofstream(file) << CatalogText(R"(<folder title="Half" checked="1" smoothing="half">)" + MapElement("M1") + "</folder>");
  Pane(file.string());
  ASSERT_NE(Node("M1"), nullptr) << Console();
  EXPECT_EQ(maps_->MapCollection()->Item("M1")->Smoothing, 0);
  EXPECT_NE(Console().find(R"(folder "Half" has the smoothing "half")"), std::string::npos) << Console();
  EXPECT_EQ(Console().find("Load Catalog error"), std::string::npos) << Console();
}

TEST_F(CatalogWindowTest, ALocalFileAddressIsRefusedOnceWhenQueued) {
  const fs::path file = home_ / "local.nbr";
  std::ofstream(file) << CatalogText(MapElement("Slash", "/home/user/map.png") + MapElement("Scheme", "FILE:///tmp/map.png") +
                                     MapElement("Web", "http://127.0.0.1/file:/map.png"));
  Pane(file.string());
  EXPECT_FALSE(Queued("Slash"));
  EXPECT_FALSE(Queued("Scheme"));
  EXPECT_TRUE(Queued("Web"));
  EXPECT_TRUE(CatalogWindow::IsTicked(Node("Slash")));
  const auto count = [this](const std::string& text) {
    std::size_t n = 0;
    for (auto at = Console().find(text); at != std::string::npos; at = Console().find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("names a local file"), 2u) << Console();
  EXPECT_EQ(count("\"Slash\" names a local file (/home/user/map.png)"), 1u) << Console();
}

TEST_F(CatalogWindowTest, AFolderOrRootTickChangesOnlyThatBox) {
  CatalogWindow& pane = Pane((kData / "nested.nbr").string());
  QTreeWidgetItem* root = pane.CatalogTree()->topLevelItem(0);
  QTreeWidgetItem* outer = root->child(1);
  const std::int32_t queued = queue_->Count();

  ClickCheckBox(outer);
  EXPECT_FALSE(CatalogWindow::IsTicked(outer));
  EXPECT_TRUE(CatalogWindow::IsTicked(Node("Local")));
  ClickCheckBox(root);
  EXPECT_FALSE(CatalogWindow::IsTicked(root));
  EXPECT_TRUE(CatalogWindow::IsTicked(Node("Top")));
  EXPECT_EQ(queue_->Count(), queued);

  // A map's box queues and unqueues it.
  ClickCheckBox(Node("Inner"));
  EXPECT_TRUE(Queued("Inner"));
  ClickCheckBox(Node("Top"));
  EXPECT_FALSE(Queued("Top"));

  // "AddToQueue" does nothing on a folder.
  pane.CatalogTree()->setCurrentItem(outer);
  pane.cmdAddToQueue_Click();
  EXPECT_FALSE(CatalogWindow::IsTicked(outer));
}

TEST_F(CatalogWindowTest, ProgramTicksRaiseNothing) {
  CatalogWindow& pane = Pane((kData / "nested.nbr").string());
  EXPECT_TRUE(pane.SelectAndTick("Inner"));
  EXPECT_EQ(pane.CatalogTree()->currentItem(), Node("Inner"));
  EXPECT_TRUE(CatalogWindow::IsTicked(Node("Inner")));
  EXPECT_FALSE(Queued("Inner"));
  Node("STWatches")->setCheckState(0, Qt::Checked);
  EXPECT_FALSE(config_->STConfig->WatchConfig->Checked);
  EXPECT_FALSE(pane.SelectAndTick("inner"));  // keys compare exactly
}

TEST_F(CatalogWindowTest, ARefusedCatalogKeepsTheOldTreeAndFile) {
  CatalogWindow& pane = Pane((kData / "nested.nbr").string());
  pane.LoadCatalog((kData / "old.nbr").string());
  EXPECT_NE(Console().find("Load Catalog error [-50]"), std::string::npos) << Console();
  EXPECT_EQ(pane.CatalogFile(), (kData / "nested.nbr").string());
  EXPECT_EQ(pane.CatalogTree()->topLevelItemCount(), 2);
  EXPECT_NE(Node("Inner"), nullptr);
  EXPECT_NE(maps_->MapCollection()->Item("Inner"), nullptr);
}

TEST_F(CatalogWindowTest, AnEmptyRootIsOneNodeAndItsStructureTheCatalogAlone) {
  CatalogWindow& pane = Pane((kData / "empty.nbr").string());
  QTreeWidgetItem* root = pane.CatalogTree()->topLevelItem(0);
  EXPECT_EQ(CatalogWindow::Key(root), "Folder1");
  EXPECT_EQ(CatalogWindow::Tag(root), "Folder");
  const NBRMap::CatalogStructure structure = pane.GetStructure();
  EXPECT_EQ(structure.Title, "Nothing yet");
  EXPECT_TRUE(structure.Children.empty());
}

TEST_F(CatalogWindowTest, QueueRemovalsUntickByExactKeyAndSwitchProductsOff) {
  CatalogWindow& pane = Pane((kData / "nested.nbr").string());
  (void)pane;
  queue_->Remove("top");  // the queue ignores case; the tree does not
  EXPECT_FALSE(Queued("Top"));
  EXPECT_TRUE(CatalogWindow::IsTicked(Node("Top")));

  ASSERT_TRUE(Queued("STWarnings"));
  queue_->Remove("STWarnings");
  EXPECT_FALSE(CatalogWindow::IsTicked(Node("STWarnings")));
  EXPECT_FALSE(config_->STConfig->WarningConfig->Checked);

  settings_->Set(kApp, "StormTracking", "StormReportsURL", "http://127.0.0.1/reports.xml");
  pane.LoadCatalog({});  // the address is read at the next build of the branch
  ASSERT_TRUE(Queued("STReports"));
  queue_->Remove("STReports");
  EXPECT_FALSE(CatalogWindow::IsTicked(Node("STReports")));
  EXPECT_EQ(settings_->Get(kApp, "StormTracking", "StormReportsChecked"), "False");
}

TEST_F(CatalogWindowTest, BranchDefaultsWithoutStoredSettings) {
  Pane();
  EXPECT_EQ(pane_->CatalogTree()->topLevelItemCount(), 1);
  for (const auto& [key, interval] : {std::pair{"STReports", 10}, std::pair{"STPosTrack", 5}}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(CatalogWindow::IsTicked(Node(key)));
    EXPECT_FALSE(Queued(key));
    const auto map = maps_->MapCollection()->Item(key);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->DownloadInterval, interval);
    EXPECT_EQ(map->LastUpdated, 0.0);  // nothing cached: no If-Modified-Since
  }
  EXPECT_TRUE(CatalogWindow::IsTicked(Node("STWarnings")));
  ASSERT_TRUE(Queued("STWarnings"));
  // Not due before the start-up reload times it, once the engine runs.
  EXPECT_DOUBLE_EQ(queue_->Item("STWarnings")->LastUpdated, Now());
  EXPECT_FALSE(CatalogWindow::IsTicked(Node("STWatches")));
  EXPECT_FALSE(Queued("STWatches"));
  // With no catalog the branch is the first node: UncheckAll leaves the products alone.
  pane_->UncheckAll();
  EXPECT_TRUE(CatalogWindow::IsTicked(Node("STWarnings")));
  EXPECT_TRUE(config_->STConfig->WarningConfig->Checked);
  EXPECT_TRUE(Queued("STWarnings"));
  const NBRMap::CatalogStructure structure = pane_->GetStructure();
  EXPECT_EQ(structure.Title, "Storm Tracking");
  EXPECT_TRUE(structure.Children.empty());
}

TEST_F(CatalogWindowTest, StoredProductsTakeTheCacheTimeAndSurviveBadIntervals) {
  settings_->Set(kApp, "StormTracking", "PosTrackDownloadInterval", "often");
  settings_->Set(kApp, "StormTracking", "StormReportsDownloadInterval", "7");
  settings_->Set(kApp, "StormTracking", "StormReportsChecked", "False");
  {
    std::ofstream(home_ / "Cache" / "Reports.xml") << "<reports/>";
  }
  SetFileTime(home_ / "Cache" / "Reports.xml", Platform::MakeDate(2026, 5, 20, 17, 0, 0));
  Pane();
  const auto reports = maps_->MapCollection()->Item("STReports");
  ASSERT_NE(reports, nullptr);
  EXPECT_EQ(reports->DownloadInterval, 7);
  EXPECT_NEAR(reports->LastUpdated, Platform::UtcToLocal(Platform::MakeDate(2026, 5, 20, 17, 0, 0)), 1e-6);
  EXPECT_FALSE(CatalogWindow::IsTicked(Node("STReports")));
  const auto positions = maps_->MapCollection()->Item("STPosTrack");
  ASSERT_NE(positions, nullptr) << Console();
  EXPECT_EQ(positions->DownloadInterval, 5);
}

TEST_F(CatalogWindowTest, ACatalogMapNamedLikeAProductStopsTheBranch) {
  CatalogWindow& pane = Pane((kData / "stsa.nbr").string());
  (void)pane;
  ASSERT_EQ(Branch()->childCount(), 2) << Console();
  EXPECT_EQ(CatalogWindow::Key(Branch()->child(1)), "STWatches");
  EXPECT_NE(Console().find("LoadCatalog:LoadStormTracking error"), std::string::npos) << Console();
  EXPECT_EQ(maps_->MapCollection()->Item("STMD"), nullptr);
}

TEST_F(CatalogWindowTest, TheBranchTickSwitchesAllEight) {
  Pane();
  ClickCheckBox(Branch());
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(CatalogWindow::IsTicked(Branch()->child(i))) << i;
  EXPECT_TRUE(config_->STConfig->WatchConfig->Checked);
  EXPECT_TRUE(config_->STConfig->METARConfig->Checked);
  EXPECT_TRUE(Queued("STWatches"));
  EXPECT_TRUE(Queued("STSA"));
  EXPECT_FALSE(Queued("STMD"));  // no address
  EXPECT_EQ(settings_->Get(kApp, "StormTracking", "PosTrackChecked"), "True");

  ClickCheckBox(Branch());
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(CatalogWindow::IsTicked(Branch()->child(i))) << i;
  EXPECT_EQ(queue_->Count(), 0);
  EXPECT_FALSE(config_->STConfig->WarningConfig->Checked);
  EXPECT_EQ(settings_->Get(kApp, "StormTracking", "StormReportsChecked"), "False");
}

TEST_F(CatalogWindowTest, UncheckAllTakesTheCatalogOutAndLeavesTheProducts) {
  CatalogWindow& pane = Pane((kData / "nested.nbr").string());
  pane.UncheckAll();
  EXPECT_FALSE(CatalogWindow::IsTicked(pane.CatalogTree()->topLevelItem(0)));
  EXPECT_FALSE(CatalogWindow::IsTicked(Node("Folder5")));
  EXPECT_FALSE(Queued("Top"));
  EXPECT_TRUE(Queued("STWarnings"));
  EXPECT_TRUE(CatalogWindow::IsTicked(Node("STWarnings")));
}

// Opening a catalog queues every ticked map, unticking all takes them out: the queue says
// it changed once for each, not once a map (its pane rebuilds its whole list each time).
TEST_F(CatalogWindowTest, OpeningAndUntickingACatalogUpdateTheQueueOnce) {
  int updates = 0;
  queue_->OnUpdated.Connect([&updates] { ++updates; });
  CatalogWindow& pane = Pane((kData / "nested.nbr").string());
  ASSERT_GE(queue_->Count(), 2);
  EXPECT_EQ(updates, 1);
  pane.UncheckAll();
  EXPECT_FALSE(Queued("Top"));
  EXPECT_EQ(updates, 2);
}

TEST_F(CatalogWindowTest, AnotherCatalogKeepsTheProductEntriesAndFollowsTheSwitches) {
  CatalogWindow& pane = Pane((kData / "nested.nbr").string());
  const auto warnings = queue_->Item("STWarnings");
  ASSERT_NE(warnings, nullptr);
  const Platform::Date queuedAt = warnings->LastUpdated;
  st().StormAttributesConfig->Checked = true;
  queue_->Add(std::make_shared<NBRMap::Map>(*maps_->MapCollection()->Item("STSA")), "STSA");
  st().StormAttributesConfig->Checked = false;  // switched off since it was queued
  clock_.Advance(std::chrono::minutes(1));

  pane.UncheckAll();
  pane.LoadCatalog((kData / "empty.nbr").string());
  EXPECT_EQ(queue_->Item("STWarnings"), warnings);
  EXPECT_EQ(warnings->LastUpdated, queuedAt);
  EXPECT_TRUE(CatalogWindow::IsTicked(Node("STWarnings")));
  EXPECT_FALSE(Queued("STSA"));
  EXPECT_FALSE(CatalogWindow::IsTicked(Node("STSA")));
  EXPECT_EQ(Node("Top"), nullptr);
  EXPECT_EQ(pane.CatalogFile(), (kData / "empty.nbr").string());
}

TEST_F(CatalogWindowTest, OpenMakesTheEntryDueAndOpensTheMap) {
  CatalogWindow& pane = Pane((kData / "nested.nbr").string());
  std::vector<std::string> opened;
  maps_->Events.OpenMap.Connect([&](const std::shared_ptr<NBRMap::Map>& m) { opened.push_back(m ? m->ID : "-"); });
  clock_.Advance(std::chrono::minutes(3));
  pane.CatalogTree()->setCurrentItem(Node("Top"));
  pane.cmdOpenMap_Click();
  EXPECT_DOUBLE_EQ(queue_->Item("Top")->LastUpdated, Platform::AddTo(Platform::DateUnit::Minute, -15, Now()));
  EXPECT_EQ(opened, std::vector<std::string>{"Top"});

  // The branch has no map: its box is ticked, the queue update fails, the products stay.
  pane.CatalogTree()->setCurrentItem(Branch());
  pane.cmdOpenMap_Click();
  EXPECT_TRUE(CatalogWindow::IsTicked(Branch()));
  EXPECT_FALSE(CatalogWindow::IsTicked(Node("STWatches")));
  EXPECT_NE(Console().find("CatalogWindow:UpdateQueue error"), std::string::npos);

  // "Download" on a product switches it on and makes it due at once.
  pane.CatalogTree()->setCurrentItem(Node("STWatches"));
  pane.cmdDownload_Click();
  EXPECT_TRUE(config_->STConfig->WatchConfig->Checked);
  ASSERT_TRUE(Queued("STWatches"));
  // Due at once: updated last one interval ago.
  EXPECT_DOUBLE_EQ(queue_->Item("STWatches")->LastUpdated,
                   Platform::AddTo(Platform::DateUnit::Minute, -config_->STConfig->WatchConfig->DownloadInterval, Now()));
}

TEST_F(CatalogWindowTest, KeysGoToTheMainWindowAndNeverMoveTheSelection) {
  CatalogWindow& pane = Pane((kData / "nested.nbr").string());
  pane.CatalogTree()->setCurrentItem(Node("Top"));
  QTest::keyClick(pane.CatalogTree(), Qt::Key_Down);
  QTest::keyClick(pane.CatalogTree(), Qt::Key_Space);
  EXPECT_EQ(pane.CatalogTree()->currentItem(), Node("Top"));
  EXPECT_TRUE(CatalogWindow::IsTicked(Node("Top")));
  EXPECT_EQ(keys_, (std::vector<int>{Qt::Key_Down, Qt::Key_Space}));
}

TEST_F(CatalogWindowTest, ShowsTheDemoCatalog) {
  CatalogWindow& pane = Pane((fs::path(NBR_SOURCE_DIR) / "demo/catalogs/demo.nbr").string());
  pane.show();
  QApplication::processEvents();
  const QImage shot = pane.grab().toImage();
  EXPECT_TRUE(shot.save(NBRClient::Testing::PicturePath("catalog-pane.png")));
  EXPECT_EQ(pane.CatalogTree()->topLevelItem(0)->text(0).toStdString(), "Nimbrel demo maps");
}

// A file the map manager reads but the tree cannot take (a folder ticked "maybe") is not the
// pane's: the tree, the file name and the manager's catalog stay the old one's.
TEST_F(CatalogWindowTest, AFileTheTreeCannotTakeLeavesTheOldCatalogWhole) {
  const fs::path file = home_ / "mine.nbr";
  std::ofstream(file) << CatalogText(R"(<folder title="F" checked="1">)" + MapElement("M1") + "</folder>");
  CatalogWindow& pane = Pane(file.string());
  const auto m1 = maps_->MapCollection()->Item("M1");
  ASSERT_NE(m1, nullptr) << Console();
  const fs::path other = home_ / "other.nbr";
  std::ofstream(other) << R"(<?xml version="1.0"?><catalog title="Other" lastupdated="1/1/2026" version="2.0" checked="1">)"
                       << R"(<folder title="F" checked="maybe">)" << MapElement("M2") << "</folder></catalog>";

  EXPECT_FALSE(pane.LoadCatalog(other.string()));
  EXPECT_NE(Console().find("Load Catalog error [13]"), std::string::npos) << Console();
  EXPECT_EQ(pane.CatalogFile(), file.string());
  EXPECT_EQ(maps_->Title(), "Test");
  EXPECT_EQ(maps_->MapCollection()->Item("M1"), m1);
  EXPECT_EQ(maps_->MapCollection()->Item("M2"), nullptr);
  EXPECT_NE(Node("M1"), nullptr);
  EXPECT_NE(maps_->ToXML().find(R"(id="M1")"), std::string::npos);
}

// Read again, a file without one of its queued maps takes that map out of the queue.
TEST_F(CatalogWindowTest, AMapThatLeftTheFileLeavesTheQueueWhenItIsReadAgain) {
  const fs::path file = home_ / "mine.nbr";
  std::ofstream(file) << CatalogText(MapElement("Kept") + MapElement("Gone"));
  CatalogWindow& pane = Pane(file.string());
  ASSERT_TRUE(Queued("Gone")) << Console();
  std::ofstream(file) << CatalogText(MapElement("Kept"));
  EXPECT_TRUE(pane.LoadCatalog(file.string()));
  EXPECT_TRUE(Queued("Kept"));
  EXPECT_FALSE(Queued("Gone"));
  EXPECT_TRUE(Queued("STWarnings"));
}

// Read again, a file that gives a queued map another address, credentials, headers, interval
// or title: the map's entry downloads with them from then on, on the schedule it had.
TEST_F(CatalogWindowTest, AQueuedMapTakesItsNewSettingsWhenTheFileIsReadAgain) {
  const fs::path file = home_ / "mine.nbr";
  std::ofstream(file) << CatalogText(MapElement("M1"));
  CatalogWindow& pane = Pane(file.string());
  const auto entry = queue_->Item("M1");
  ASSERT_NE(entry, nullptr) << Console();
  const Platform::Date schedule = Now() - 3 / 1440.0;
  entry->LastUpdated = schedule;

  std::string edited = CatalogText(MapElement("M1", "http://127.0.0.1/new.png"));
  edited = Replaced(edited, R"(title="M1")", R"(title="M1 renamed")");
  edited = Replaced(edited, R"(username="" password="")", R"(username="ann" password="s3cret")");
  edited = Replaced(edited, R"(downloadinterval="5")", R"(downloadinterval="15")");
  edited = Replaced(edited, R"(headers="")", R"(headers="X-Key: 2")");
  std::ofstream(file) << edited;
  ASSERT_TRUE(pane.LoadCatalog(file.string())) << Console();

  ASSERT_EQ(queue_->Item("M1"), entry);
  EXPECT_EQ(entry->URL, "http://127.0.0.1/new.png");
  EXPECT_EQ(entry->Username, "ann");
  EXPECT_EQ(entry->Password, "s3cret");
  EXPECT_EQ(entry->Headers, "X-Key: 2");
  EXPECT_EQ(entry->DownloadInterval, 15);
  EXPECT_EQ(entry->Title, "M1 renamed");
  EXPECT_EQ(entry->LastUpdated, schedule);
  EXPECT_NE(entry, maps_->MapCollection()->Item("M1"));
}

// A map whose ID reads like a folder key: every node stands, and the save keeps every map.
TEST_F(CatalogWindowTest, AMapIDLikeAFolderKeyIsNotLostOnTheSave) {
  const fs::path file = home_ / "keys.nbr";
  std::ofstream(file) << CatalogText(R"(<folder title="A" checked="1">)" + MapElement("Folder3") +
                                     R"(</folder><folder title="B" checked="1" transparency="40">)" + MapElement("Folder4") +
                                     "</folder>");
  const NBRClient::Testing::ResolvedSettings original = NBRClient::Testing::ResolvedSettingsOf(file.string());
  CatalogWindow& pane = Pane(file.string());
  EXPECT_EQ(Console().find("AddNode error"), std::string::npos) << Console();
  EXPECT_EQ(CatalogWindow::Tag(Node("Folder3")), "Map");
  EXPECT_EQ(CatalogWindow::Tag(Node("Folder4")), "Map");
  ASSERT_TRUE(maps_->Save(file.string(), pane.GetStructure()));
  EXPECT_EQ(NBRClient::Testing::ResolvedSettingsOf(file.string()), original);
}

// The map element with the tick given.
std::string TickedMap(const std::string& id, bool ticked) {
  return ticked ? MapElement(id) : Replaced(MapElement(id), R"(checked="1")", R"(checked="0")");
}

// Every way the user ticks or unticks a map here; another program then writes the file with
// the map's old tick, and the file read again shows and queues the user's. Opening the file
// starts from its own ticks.
TEST_F(CatalogWindowTest, TheUsersTickFromEveryWindowOutlivesAReadOfTheFileAgain) {
  const fs::path file = home_ / "mine.nbr";
  using Act = std::function<void(CatalogWindow&, QTreeWidgetItem*)>;
  const auto select = [](CatalogWindow& pane, QTreeWidgetItem* node) { pane.CatalogTree()->setCurrentItem(node); };
  const struct {
    const char* path;
    bool usersTick;
    Act act;
  } table[] = {
      {"a click that ticks the box", true, [this](CatalogWindow&, QTreeWidgetItem* node) { ClickCheckBox(node); }},
      {"a click that unticks the box", false, [this](CatalogWindow&, QTreeWidgetItem* node) { ClickCheckBox(node); }},
      {"Add to Queue", true, [&](CatalogWindow& pane, QTreeWidgetItem* node) { select(pane, node); pane.cmdAddToQueue_Click(); }},
      {"Download", true, [&](CatalogWindow& pane, QTreeWidgetItem* node) { select(pane, node); pane.cmdDownload_Click(); }},
      {"Open Map", true, [&](CatalogWindow& pane, QTreeWidgetItem* node) { select(pane, node); pane.cmdOpenMap_Click(); }},
      {"a map window or the layer pane", true,
       [](CatalogWindow& pane, QTreeWidgetItem* node) { pane.SelectAndTick(CatalogWindow::Key(node)); }},
      {"a removal from the queue", false,
       [this](CatalogWindow&, QTreeWidgetItem* node) { queue_->Remove(CatalogWindow::Key(node)); }},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.path);
    const bool filesTick = !row.usersTick;
    std::ofstream(file) << CatalogText(MapElement("Other") + TickedMap("M", filesTick));
    pane_.reset();
    queue_ = std::make_shared<NBRDownload::QueueManager>();
    CatalogWindow& pane = Pane(file.string());
    ASSERT_EQ(CatalogWindow::IsTicked(Node("M")), filesTick) << Console();
    row.act(pane, Node("M"));
    ASSERT_EQ(CatalogWindow::IsTicked(Node("M")), row.usersTick);

    std::ofstream(file) << CatalogText(MapElement("Other") + Replaced(TickedMap("M", filesTick), R"(title="M")", R"x(title="M (edited)")x"));
    ASSERT_TRUE(pane.ReadCatalogAgain(file.string())) << Console();
    ASSERT_EQ(Node("M")->text(0), "M (edited)");
    EXPECT_EQ(CatalogWindow::IsTicked(Node("M")), row.usersTick);
    EXPECT_EQ(Queued("M"), row.usersTick);
    EXPECT_TRUE(CatalogWindow::IsTicked(Node("Other")));
    EXPECT_EQ(pane.GetStructure().Children.at(1).Checked, row.usersTick);

    ASSERT_TRUE(pane.LoadCatalog(file.string()));
    EXPECT_EQ(CatalogWindow::IsTicked(Node("M")), filesTick);
    EXPECT_EQ(Queued("M"), filesTick);
  }
}

// A map gone from the file takes the user's tick with it: back in a later read, it has the
// file's tick. The map that stayed keeps the user's.
TEST_F(CatalogWindowTest, AMapGoneFromTheFileTakesTheUsersTickWithIt) {
  const fs::path file = home_ / "mine.nbr";
  const std::string both = CatalogText(TickedMap("Kept", false) + TickedMap("Gone", false));
  std::ofstream(file) << both;
  CatalogWindow& pane = Pane(file.string());
  ClickCheckBox(Node("Kept"));
  ClickCheckBox(Node("Gone"));
  ASSERT_TRUE(Queued("Kept") && Queued("Gone"));

  std::ofstream(file) << CatalogText(TickedMap("Kept", false));
  ASSERT_TRUE(pane.ReadCatalogAgain(file.string())) << Console();
  EXPECT_EQ(Node("Gone"), nullptr);
  EXPECT_FALSE(Queued("Gone"));
  EXPECT_TRUE(CatalogWindow::IsTicked(Node("Kept")));

  std::ofstream(file) << both;
  ASSERT_TRUE(pane.ReadCatalogAgain(file.string())) << Console();
  EXPECT_FALSE(CatalogWindow::IsTicked(Node("Gone")));
  EXPECT_FALSE(Queued("Gone"));
  EXPECT_TRUE(CatalogWindow::IsTicked(Node("Kept")));
  EXPECT_TRUE(Queued("Kept"));
}

// The file's own untick of a queued map takes it out of the queue, and is no word of the
// user's: ticked again by the file, the map is ticked.
TEST_F(CatalogWindowTest, AMapTheFileUnticksAndTicksAgainFollowsTheFile) {
  const fs::path file = home_ / "mine.nbr";
  std::ofstream(file) << CatalogText(TickedMap("M", true));
  CatalogWindow& pane = Pane(file.string());
  ASSERT_TRUE(Queued("M")) << Console();
  for (const bool filesTick : {false, true}) {
    std::ofstream(file) << CatalogText(TickedMap("M", filesTick));
    ASSERT_TRUE(pane.ReadCatalogAgain(file.string())) << Console();
    EXPECT_EQ(CatalogWindow::IsTicked(Node("M")), filesTick);
    EXPECT_EQ(Queued("M"), filesTick);
  }
}

// A folder element with the tick given; without a body, an empty folder.
std::string TickedFolder(const std::string& title, bool ticked, const std::string& body) {
  const std::string head = R"(<folder title=")" + title + R"(" checked=")" + (ticked ? "1" : "0") + R"(")";
  return body.empty() ? head + "/>" : head + ">" + body + "</folder>";
}

// The box of a folder or of the catalog root is the user's as a map's is: every read of
// another program's save shows the user's tick, until a save of the client has written it;
// then the file's word holds. Folders are known by their titles from the root and, among
// same-titled siblings, by the maps they hold: the read gives them new keys.
TEST_F(CatalogWindowTest, TheUsersTickOnAFolderOutlivesReadsOfTheFileUntilASaveHasWrittenIt) {
  const fs::path file = home_ / "mine.nbr";
  // Every folder and the root with the file's tick; the other program renames R1 when it saves.
  const auto text = [](bool filesTick, const std::string& r1Title) {
    const std::string body = TickedFolder("Regions", filesTick, MapElement("R1") + TickedFolder("Inner", filesTick, MapElement("I1"))) +
                             TickedFolder("Regions", filesTick, MapElement("R2")) + TickedFolder("Empty", filesTick, "");
    const std::string catalog =
        filesTick ? CatalogText(body) : Replaced(CatalogText(body), R"(version="2.0" checked="1")", R"(version="2.0" checked="0")");
    return Replaced(catalog, R"(title="R1")", R"(title=")" + r1Title + R"(")");
  };
  // Root, both Regions, Inner and Empty.
  const auto ticks = [this] {
    QTreeWidgetItem* root = pane_->CatalogTree()->topLevelItem(0);
    std::vector<bool> ticked;
    for (QTreeWidgetItem* node : {root, Node("R1")->parent(), Node("R2")->parent(), Node("I1")->parent(), root->child(2)})
      ticked.push_back(CatalogWindow::IsTicked(node));
    return ticked;
  };
  using Act = std::function<void(CatalogWindow&)>;
  const struct {
    const char* what;
    bool filesTick;
    Act act;
  } table[] = {
      {"a folder", true, [this](CatalogWindow&) { ClickCheckBox(Node("R1")->parent()); }},
      {"a nested folder", false, [this](CatalogWindow&) { ClickCheckBox(Node("I1")->parent()); }},
      {"the second of two same-titled folders", false, [this](CatalogWindow&) { ClickCheckBox(Node("R2")->parent()); }},
      {"an empty folder", true, [this](CatalogWindow& pane) { ClickCheckBox(pane.CatalogTree()->topLevelItem(0)->child(2)); }},
      {"the root", true, [this](CatalogWindow& pane) { ClickCheckBox(pane.CatalogTree()->topLevelItem(0)); }},
      {"Uncheck All", true, [](CatalogWindow& pane) { pane.UncheckAll(); }},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    std::ofstream(file) << text(row.filesTick, "R1");
    pane_.reset();
    queue_ = std::make_shared<NBRDownload::QueueManager>();
    CatalogWindow& pane = Pane(file.string());
    const std::vector<bool> files(5, row.filesTick);
    ASSERT_EQ(ticks(), files) << Console();
    row.act(pane);
    const std::vector<bool> users = ticks();
    ASSERT_NE(users, files);

    for (const std::string title : {"R1 (edited)", "R1 (edited again)"}) {
      std::ofstream(file) << text(row.filesTick, title);
      ASSERT_TRUE(pane.ReadCatalogAgain(file.string())) << Console();
      ASSERT_EQ(Node("R1")->text(0).toStdString(), title);
      EXPECT_EQ(ticks(), users);
    }

    const NBRMap::CatalogStructure structure = pane.GetStructure();
    ASSERT_TRUE(maps_->Save(file.string(), structure));
    pane.Written(structure);
    std::ofstream(file) << text(row.filesTick, "R1 (edited)");
    ASSERT_TRUE(pane.ReadCatalogAgain(file.string())) << Console();
    ASSERT_EQ(Node("R1")->text(0), "R1 (edited)");
    EXPECT_EQ(ticks(), files);
  }
}

// A folder the other program renamed or removed takes the user's tick with it: back in a
// later read, it has the file's tick. The folder that stayed keeps the user's.
TEST_F(CatalogWindowTest, AFolderRenamedOrGoneFromTheFileTakesTheUsersTickWithIt) {
  const fs::path file = home_ / "mine.nbr";
  const std::string all = CatalogText(TickedFolder("Kept", false, MapElement("K")) + TickedFolder("Renamed", false, MapElement("N")) +
                                      TickedFolder("Gone", false, MapElement("G")));
  std::ofstream(file) << all;
  CatalogWindow& pane = Pane(file.string());
  for (const char* id : {"K", "N", "G"}) ClickCheckBox(Node(id)->parent());

  std::ofstream(file) << CatalogText(TickedFolder("Kept", false, MapElement("K")) +
                                     TickedFolder("Renamed (edited)", false, MapElement("N")) + MapElement("G"));
  ASSERT_TRUE(pane.ReadCatalogAgain(file.string())) << Console();
  EXPECT_TRUE(CatalogWindow::IsTicked(Node("K")->parent()));
  EXPECT_FALSE(CatalogWindow::IsTicked(Node("N")->parent()));

  std::ofstream(file) << all;
  ASSERT_TRUE(pane.ReadCatalogAgain(file.string())) << Console();
  EXPECT_TRUE(CatalogWindow::IsTicked(Node("K")->parent()));
  EXPECT_FALSE(CatalogWindow::IsTicked(Node("N")->parent()));
  EXPECT_FALSE(CatalogWindow::IsTicked(Node("G")->parent()));
}

// The catalog's folders below the root, in tree order.
std::vector<QTreeWidgetItem*> FoldersBelow(QTreeWidgetItem* node) {
  std::vector<QTreeWidgetItem*> folders;
  for (int i = 0; i < node->childCount(); ++i) {
    QTreeWidgetItem* child = node->child(i);
    if (CatalogWindow::Tag(child) == "Map") continue;
    folders.push_back(child);
    for (QTreeWidgetItem* below : FoldersBelow(child)) folders.push_back(below);
  }
  return folders;
}

// A folder's title, its place among its parent's children and the maps right in it.
std::string Named(const QTreeWidgetItem* node) {
  std::string name = node->text(0).toStdString() + " at " + std::to_string(node->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(node))) + " [";
  for (int i = 0; i < node->childCount(); ++i)
    if (CatalogWindow::Tag(node->child(i)) == "Map") name += " " + CatalogWindow::Key(node->child(i));
  return name + " ]";
}

// Among same-titled sibling folders the user's ticks, open folders and selection follow the
// maps the folders hold, whatever the places another program gave them: each is the namesake
// holding most of its maps where the two match one to one, so a map moved between namesakes
// leaves both where they were. Where nothing tells a folder apart (two merged into one: which
// was meant?) they are dropped, and no other folder takes them. A folder alone with its title
// keeps them, whatever it holds now. A save of the client then writes them, and the file's
// later word holds.
TEST_F(CatalogWindowTest, ASameTitledFolderIsFoundByTheMapsItHolds) {
  const fs::path file = home_ / "mine.nbr";
  const auto folder = [](const std::string& title, const std::string& body) { return TickedFolder(title, false, body); };
  using Folder = std::function<QTreeWidgetItem*()>;
  const auto holding = [this](const char* id) { return Folder([this, id] { return Node(id)->parent(); }); };
  const auto rootChild = [this](int i) { return Folder([this, i] { return pane_->CatalogTree()->topLevelItem(0)->child(i); }); };
  const Folder none;
  const struct {
    const char* what;
    std::string before;
    std::vector<Folder> users;  // the folders the user ticks and opens; the first one selected
    std::string after;
    std::vector<Folder> found;  // each of them in the file read; none where dropped
    const char* picture = nullptr;
  } table[] = {
      {"a third Radar put first", folder("Radar", MapElement("A")) + folder("Radar", MapElement("B")), {holding("B")},
       folder("Radar", MapElement("C")) + folder("Radar", MapElement("A")) + folder("Radar", MapElement("B")), {holding("B")}},
      {"the pair reordered", folder("Radar", MapElement("A")) + folder("Radar", MapElement("B")), {holding("A")},
       folder("Radar", MapElement("B")) + folder("Radar", MapElement("A")), {holding("A")}},
      {"a second Radar put before the only one", folder("Radar", MapElement("A")), {holding("A")},
       folder("Radar", MapElement("C")) + folder("Radar", MapElement("A")), {holding("A")}},
      {"the only Radar given another map", folder("Radar", MapElement("A")), {holding("A")},
       folder("Radar", MapElement("A") + MapElement("D")), {holding("A")}},
      {"the user's Radar gone, its twin kept", folder("Radar", MapElement("A")) + folder("Radar", MapElement("B")), {holding("A")},
       folder("Radar", MapElement("B")), {none}},
      {"inside the second of two Radars", folder("Radar", MapElement("A") + folder("Inner", MapElement("X"))) +
       folder("Radar", MapElement("B") + folder("Inner", MapElement("Y"))), {holding("Y")},
       folder("Radar", MapElement("C")) + folder("Radar", MapElement("A") + folder("Inner", MapElement("X"))) +
       folder("Radar", MapElement("B") + folder("Inner", MapElement("Y"))), {holding("Y")}},
      {"two empty Radars, a third put first", folder("Radar", "") + folder("Radar", "") + MapElement("A"), {rootChild(1)},
       folder("Radar", "") + folder("Radar", "") + folder("Radar", "") + MapElement("A"), {none}},
      {"two Radars holding the same, another map renamed", folder("Radar", folder("Inner", "")) + folder("Radar", folder("Inner", "")) + MapElement("A"),
       {rootChild(1)}, folder("Radar", folder("Inner", "")) + folder("Radar", folder("Inner", "")) +
       Replaced(MapElement("A"), R"(title="A")", R"x(title="A (edited)")x"), {none}},
      {"a map moved between namesakes",
       folder("Radar", MapElement("A1") + MapElement("A2")) + folder("Radar", MapElement("B1") + folder("Models", MapElement("C1"))),
       {holding("A1"), holding("B1"), holding("C1")},
       folder("Radar", MapElement("A1")) + folder("Radar", MapElement("B1") + MapElement("A2") + folder("Models", MapElement("C1"))),
       {holding("A1"), holding("B1"), holding("C1")}, "catalog-pane-map-moved-between-namesakes.png"},
      {"two namesakes merged into one", folder("Radar", MapElement("A1") + MapElement("A2")) + folder("Radar", MapElement("B1")),
       {holding("A1")}, folder("Radar", MapElement("A1") + MapElement("A2") + MapElement("B1")), {none}, "catalog-pane-namesakes-merged.png"},
      {"a map of each of three namesakes gathered in one",
       folder("Radar", MapElement("A1") + MapElement("A2")) + folder("Radar", MapElement("B1") + MapElement("B2")) + folder("Radar", MapElement("C1")),
       {holding("C1")}, folder("Radar", MapElement("A1") + MapElement("B1") + MapElement("C1")) + folder("Radar", MapElement("A2") + MapElement("B2")),
       {none}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(row.users.size(), row.found.size());
    std::ofstream(file) << CatalogText(row.before);
    pane_.reset();
    CatalogWindow& pane = Pane(file.string());
    QTreeWidget* tree = pane.CatalogTree();
    QTreeWidgetItem* root = tree->topLevelItem(0);
    ASSERT_FALSE(FoldersBelow(root).empty()) << Console();
    std::set<QTreeWidgetItem*> users;
    for (const Folder& user : row.users) {
      QTreeWidgetItem* node = user();
      ClickCheckBox(node);
      ASSERT_TRUE(CatalogWindow::IsTicked(node));
      users.insert(node);
    }
    tree->setCurrentItem(row.users.front()());
    for (QTreeWidgetItem* node : FoldersBelow(root)) node->setExpanded(users.contains(node));

    std::ofstream(file) << CatalogText(row.after);
    ASSERT_TRUE(pane.ReadCatalogAgain(file.string())) << Console();
    if (row.picture) {
      EXPECT_TRUE(pane.grab().save(NBRClient::Testing::PicturePath(row.picture)));
    }
    std::set<QTreeWidgetItem*> found;
    for (const Folder& each : row.found)
      if (each) found.insert(each());
    using Names = std::vector<std::string>;
    Names ticked, open, selected, foundTicked, foundOpen, foundSelected;
    for (QTreeWidgetItem* node : FoldersBelow(tree->topLevelItem(0))) {
      if (CatalogWindow::IsTicked(node)) ticked.push_back(Named(node));
      if (node->isExpanded()) open.push_back(Named(node));
      if (!found.contains(node)) continue;
      foundTicked.push_back(Named(node));
      if (node->childCount() > 0) foundOpen.push_back(Named(node));
    }
    for (QTreeWidgetItem* node : tree->selectedItems()) selected.push_back(Named(node));
    if (row.found.front()) foundSelected.push_back(Named(row.found.front()()));
    EXPECT_EQ(ticked, foundTicked);
    EXPECT_EQ(open, foundOpen);
    EXPECT_EQ(selected, foundSelected);

    const NBRMap::CatalogStructure structure = pane.GetStructure();
    ASSERT_TRUE(maps_->Save(file.string(), structure));
    pane.Written(structure);
    std::ofstream(file) << CatalogText(row.after);
    ASSERT_TRUE(pane.ReadCatalogAgain(file.string())) << Console();
    for (QTreeWidgetItem* node : FoldersBelow(tree->topLevelItem(0)))
      EXPECT_FALSE(CatalogWindow::IsTicked(node)) << "the file's word after the save";
  }
}

// A folder of a random catalog: its title, and its maps and folders; a map has an ID and no
// title of its own here. Each folder has a number of its own that no file holds.
struct RandomFolder {
  int number = 0;
  std::string title, map;  // a map when `map` is not empty
  std::vector<RandomFolder> children;
};

// Random catalogs of few titles, so same-titled siblings are many, some folders without a
// map. The user ticks some folders; another program puts new folders of the same titles, with
// maps of their own, among the old ones and reorders siblings, and the client reads its saves.
// No read ticks a folder the user never ticked, and every folder the user ticked that held a
// map keeps the tick: only folders nothing tells apart lose it.
TEST_F(CatalogWindowTest, NoReadPutsTheUsersTickOnAFolderTheUserNeverTicked) {
  const fs::path file = home_ / "mine.nbr";
  std::mt19937 random(20260520);
  const auto below = [&](std::size_t n) { return static_cast<int>(random() % n); };
  int numbers = 0, maps = 0;
  const char* const titles[] = {"Radar", "Radar", "Satellite", "Empty"};
  const std::function<RandomFolder(int)> make = [&](int depth) {
    RandomFolder folder{++numbers, titles[below(4)], {}, {}};
    const int count = depth > 2 ? 0 : below(4);
    for (int i = 0; i < count; ++i) {
      if (below(5) < 2) folder.children.push_back({0, {}, "M" + std::to_string(++maps), {}});
      else folder.children.push_back(make(depth + 1));
    }
    return folder;
  };
  const std::function<std::string(const RandomFolder&)> text = [&](const RandomFolder& node) {
    if (!node.map.empty()) return MapElement(node.map);
    std::string body;
    for (const RandomFolder& child : node.children) body += text(child);
    return TickedFolder(node.title, false, body);
  };
  const auto catalogText = [&](const RandomFolder& root) {
    std::string body;
    for (const RandomFolder& child : root.children) body += text(child);
    return CatalogText(body);
  };
  const std::function<bool(const RandomFolder&)> holdsAMap = [&](const RandomFolder& folder) {
    return std::any_of(folder.children.begin(), folder.children.end(),
                       [&](const RandomFolder& child) { return !child.map.empty() || holdsAMap(child); });
  };
  // Another program's save: new folders among the old, siblings reordered.
  const std::function<void(RandomFolder&)> meddle = [&](RandomFolder& folder) {
    for (RandomFolder& child : folder.children)
      if (child.map.empty()) meddle(child);
    if (below(3) == 0) folder.children.insert(folder.children.begin() + below(folder.children.size() + 1), make(2));
    if (below(2) == 0)
      for (std::size_t i = folder.children.size(); i > 1; --i) std::swap(folder.children[i - 1], folder.children[below(i)]);
  };
  // Visits each folder of the model with its node in the tree, which was built from it.
  using Visit = std::function<void(const RandomFolder&, QTreeWidgetItem*)>;
  const std::function<void(const RandomFolder&, QTreeWidgetItem*, const Visit&)> walk =
      [&](const RandomFolder& folder, QTreeWidgetItem* node, const Visit& visit) {
        for (std::size_t i = 0; i < folder.children.size(); ++i) {
          if (!folder.children[i].map.empty()) continue;
          QTreeWidgetItem* child = node->child(static_cast<int>(i));
          ASSERT_NE(child, nullptr);
          ASSERT_EQ(child->text(0).toStdString(), folder.children[i].title);
          visit(folder.children[i], child);
          walk(folder.children[i], child, visit);
        }
      };
  int usersTicks = 0, kept = 0;
  for (int catalog = 0; catalog < 30; ++catalog) {
    SCOPED_TRACE("catalog " + std::to_string(catalog));
    RandomFolder root;
    for (int i = 0, count = 3 + below(4); i < count; ++i) root.children.push_back(make(1));
    std::ofstream(file) << catalogText(root);
    pane_.reset();
    CatalogWindow& pane = Pane(file.string());
    ASSERT_NE(pane.CatalogTree()->topLevelItem(0), nullptr) << Console();
    std::map<int, bool> ticked;  // the user's folders, each with whether it held a map
    walk(root, pane.CatalogTree()->topLevelItem(0), [&](const RandomFolder& folder, QTreeWidgetItem* node) {
      if (below(5) >= 2) return;
      node->setCheckState(0, Qt::Checked);
      pane.CatalogTree_NodeCheck(node);
      ticked.emplace(folder.number, holdsAMap(folder));
    });
    usersTicks += static_cast<int>(ticked.size());

    for (int save = 1; save <= 2; ++save) {
      meddle(root);
      std::ofstream(file) << catalogText(root);
      ASSERT_TRUE(pane.ReadCatalogAgain(file.string())) << Console();
      walk(root, pane.CatalogTree()->topLevelItem(0), [&](const RandomFolder& folder, QTreeWidgetItem* node) {
        const auto users = ticked.find(folder.number);
        if (CatalogWindow::IsTicked(node)) {
          EXPECT_TRUE(users != ticked.end()) << "the user never ticked " << folder.title << " " << folder.number << " (read " << save << ")";
          kept += save == 2;
        } else {
          EXPECT_FALSE(users != ticked.end() && users->second) << "the user's tick lost from " << folder.title << " " << folder.number
                                                    << " (read " << save << ")";
        }
      });
    }
  }
  EXPECT_GT(kept, usersTicks / 2) << kept << " of " << usersTicks;
}

// Another program's save read while the user works in the tree: the folders and the
// storm-tracking branch stay open or closed as the user left them, the selected node stays
// selected and the tree scrolled where it was. Folders are known by their titles from the
// root and, among same-titled siblings, by the maps they hold: the read gives them new keys.
TEST_F(CatalogWindowTest, AReadOfTheFileAgainKeepsTheOpenFoldersTheSelectionAndTheScrollPosition) {
  const fs::path file = home_ / "mine.nbr";
  const auto folder = [](const std::string& title, const std::string& body) {
    return R"(<folder title=")" + title + R"(" checked="1">)" + body + "</folder>";
  };
  std::string many;
  for (int i = 0; i < 30; ++i) many += MapElement("Many" + std::to_string(i));
  const std::string body = folder("Regions", MapElement("R1")) +
                           folder("Regions", MapElement("R2") + folder("Inner", MapElement("I1"))) +
                           folder("Overlays", MapElement("O1")) + folder("Lots", many);
  // The other program renames the catalog and a map and puts a folder first: every folder
  // key after it moves.
  const std::string changed = Replaced(Replaced(CatalogText(folder("First", MapElement("F1")) + body), R"(title="Test")",
                                                R"x(title="Test (edited)")x"),
                                       R"(title="R1")", R"x(title="R1 (edited)")x");
  // Root, both Regions, Inner, Overlays, Lots and the branch.
  const auto folders = [this] {
    return std::vector<QTreeWidgetItem*>{pane_->CatalogTree()->topLevelItem(0), Node("R1")->parent(), Node("R2")->parent(),
                                         Node("I1")->parent(), Node("O1")->parent(), Node("Many0")->parent(), Branch()};
  };
  const std::vector<bool> open = {true, false, true, true, false, true, false};
  const struct {
    const char* what;
    std::function<QTreeWidgetItem*()> node;
  } table[] = {
      {"a map in a folder", [this] { return Node("I1"); }},
      {"the second of two same-titled folders", [this] { return Node("R2")->parent(); }},
      {"a storm product", [this] { return Node("STSA"); }},
      {"the root", [this] { return pane_->CatalogTree()->topLevelItem(0); }},
      {"the branch", [this] { return Branch(); }},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    std::ofstream(file) << CatalogText(body);
    pane_.reset();
    CatalogWindow& pane = Pane(file.string());
    QTreeWidget* tree = pane.CatalogTree();
    ASSERT_NE(Node("Many0"), nullptr) << Console();
    // Selected first: the selection opens the folders above it, and the user closes them.
    tree->setCurrentItem(row.node());
    for (std::size_t i = 0; i < open.size(); ++i) folders()[i]->setExpanded(open[i]);
    QApplication::processEvents();
    ASSERT_GT(tree->verticalScrollBar()->maximum(), 6);
    tree->verticalScrollBar()->setValue(6);

    std::ofstream(file) << changed;
    ASSERT_TRUE(pane.ReadCatalogAgain(file.string())) << Console();
    ASSERT_EQ(Node("R1")->text(0), "R1 (edited)");
    ASSERT_EQ(tree->topLevelItem(0)->text(0), "Test (edited)");
    std::vector<bool> openAfter;
    for (QTreeWidgetItem* node : folders()) openAfter.push_back(node->isExpanded());
    EXPECT_EQ(openAfter, open);
    EXPECT_FALSE(Node("F1")->parent()->isExpanded()) << "a new folder starts closed";
    EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{row.node()});
    EXPECT_EQ(tree->currentItem(), row.node());
    EXPECT_EQ(tree->verticalScrollBar()->value(), 6);
    QApplication::processEvents();
    EXPECT_EQ(tree->verticalScrollBar()->value(), 6);
  }
}

}  // namespace
