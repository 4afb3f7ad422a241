#include "CatalogWindow.h"

#include <algorithm>
#include <unordered_set>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include "AppName.h"
#include "CatalogTree.h"
#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "FileSystemUtil.h"
#include "FolderFinder.h"
#include "ListIcons.h"
#include "Convert.h"
#include "Error.h"
#include "MapManager.h"
#include "Paths.h"
#include "QueueEntry.h"
#include "QueueManager.h"
#include "SettingsStore.h"
#include "StormProducts.h"

namespace NBRClient {

namespace {

constexpr const char* kSection = "StormTracking";
constexpr const char* kFolderImage = "Folder";
constexpr const char* kMapImage = "Map";
constexpr int kNodeKeyRole = Qt::UserRole + 1;
constexpr int kTagRole = Qt::UserRole + 2;
// True on a folder whose element gave no filter although its tag shows an empty one.
constexpr int kFilterInheritedRole = Qt::UserRole + 3;
constexpr int kGivenEmptyRole = Qt::UserRole + 4;  // NBRMap::CatalogNode::GivenEmpty
// True on a folder whose tick the user gave and no save of this client has written yet.
constexpr int kUsersTickRole = Qt::UserRole + 5;

// Reports a change of a check box only when the user clicked it: the program's own ticks
// pass the model without going through the delegate.
class CheckClickDelegate : public QStyledItemDelegate {
 public:
  CheckClickDelegate(QTreeWidget* tree, std::function<void(QTreeWidgetItem*)> onCheck)
      : QStyledItemDelegate(tree), tree_(tree), onCheck_(std::move(onCheck)) {}

  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    const QVariant before = index.data(Qt::CheckStateRole);
    const bool handled = QStyledItemDelegate::editorEvent(event, model, option, index);
    if (handled && index.data(Qt::CheckStateRole) != before)
      if (QTreeWidgetItem* item = tree_->itemFromIndex(index)) onCheck_(item);
    return handled;
  }

 private:
  QTreeWidget* tree_;
  std::function<void(QTreeWidgetItem*)> onCheck_;
};

// A 16-bit number from a settings text; the default when the text is not one.
std::int16_t IntervalSetting(const std::string& text, std::int16_t fallback) {
  try {
    return Platform::ToInteger(text);
  } catch (const Platform::Error&) {
    return fallback;
  }
}

bool SwitchSetting(const std::string& text) {
  try {
    return Platform::ToBoolean(text);
  } catch (const Platform::Error&) {
    return true;
  }
}

// The six products whose switch, address, time and interval are a configuration section:
// runs `use` on the section of `key` and tells whether there was one.
template <typename Use>
bool WithSection(NBRConfig::ConfigurationManager* config, const std::string& key, Use use) {
  if (!config || !config->STConfig) return false;
  auto& st = *config->STConfig;
  const auto apply = [&](const auto& section) {
    if (!section) Platform::Raise(Platform::ObjectNotSet, "CatalogWindow", "Object variable not set: " + key);
    use(*section);
    return true;
  };
  if (key == "STWarnings") return apply(st.WarningConfig);
  if (key == "STWatches") return apply(st.WatchConfig);
  if (key == "STSA") return apply(st.StormAttributesConfig);
  if (key == "STMD") return apply(st.MDConfig);
  if (key == "STSPC") return apply(st.OutlookConfig);
  if (key == "STOBS") return apply(st.METARConfig);
  return false;
}

// The settings-store name prefix of the two products kept there.
const char* StoredPrefix(const std::string& key) {
  if (key == "STReports") return "StormReports";
  if (key == "STPosTrack") return "PosTrack";
  return nullptr;
}

}  // namespace

CatalogWindow::CatalogWindow(Host host, QWidget* parent) : QWidget(parent), host_(std::move(host)) {
  setObjectName("CatalogWindow");
  setWindowTitle("Download Catalog");
  CatalogTree_ = new QTreeWidget(this);
  CatalogTree_->setObjectName("CatalogTree");
  CatalogTree_->setHeaderHidden(true);
  CatalogTree_->setColumnCount(1);
  CatalogTree_->setSelectionMode(QAbstractItemView::SingleSelection);
  CatalogTree_->setUniformRowHeights(true);
  CatalogTree_->setItemDelegate(new CheckClickDelegate(CatalogTree_, [this](QTreeWidgetItem* node) {
    CatalogTree_NodeCheck(node);
  }));
  connect(CatalogTree_, &QTreeWidget::itemDoubleClicked, this, [this] { cmdOpenMap_Click(); });
  CatalogTree_->installEventFilter(this);
  CatalogTree_->viewport()->installEventFilter(this);
  Form_Load();
}

CatalogWindow::~CatalogWindow() = default;

void CatalogWindow::Form_Load() {
  if (host_.Queue) {
    auto& queue = *host_.Queue;
    connections_.emplace_back(queue.OnRemove, queue.OnRemove.Connect([this](const NBRDownload::QueueManager::IndexKey& key) {
      if (const auto* text = std::get_if<std::string>(&key)) Queue_OnRemove(*text);
    }));
  }
  // Tools the host does not hand over are the pane's own.
  if (!host_.File) host_.File = std::make_shared<NBRClient::CatalogFile>();
  if (!host_.cmdOpenMap) host_.cmdOpenMap = new QAction("Open Map", this);
  if (!host_.cmdAddToQueue) host_.cmdAddToQueue = new QAction("Add to Queue", this);
  if (!host_.cmdDownload) host_.cmdDownload = new QAction("Download", this);
  if (!host_.cmdEditMapProperties) host_.cmdEditMapProperties = new QAction("Edit Map Properties...", this);
  if (!host_.cmdCatalogWindowPopup) {
    host_.cmdCatalogWindowPopup = new QMenu(this);
    for (QAction* tool : {host_.cmdOpenMap, host_.cmdAddToQueue, host_.cmdDownload, host_.cmdEditMapProperties})
      host_.cmdCatalogWindowPopup->addAction(tool);
  }
  connect(host_.cmdOpenMap, &QAction::triggered, this, [this] { cmdOpenMap_Click(); });
  connect(host_.cmdAddToQueue, &QAction::triggered, this, [this] { cmdAddToQueue_Click(); });
  connect(host_.cmdDownload, &QAction::triggered, this, [this] { cmdDownload_Click(); });
  connect(host_.cmdEditMapProperties, &QAction::triggered, this, [this] { cmdEditMapProperties_Click(); });
  LoadCatalog({});
}

Platform::SettingsStore& CatalogWindow::Settings() const {
  return host_.Settings ? *host_.Settings : Platform::DefaultSettingsStore();
}

Platform::Date CatalogWindow::Now() const {
  return (host_.Clock ? *host_.Clock : static_cast<const Platform::Clock&>(Platform::SystemClock::Instance())).LocalNow();
}

// ---- Nodes ----

std::string CatalogWindow::Key(const QTreeWidgetItem* node) {
  return node ? node->data(0, kNodeKeyRole).toString().toStdString() : std::string();
}

std::string CatalogWindow::Tag(const QTreeWidgetItem* node) {
  return node ? node->data(0, kTagRole).toString().toStdString() : std::string();
}

bool CatalogWindow::IsTicked(const QTreeWidgetItem* node) { return node && node->checkState(0) == Qt::Checked; }

QTreeWidgetItem* CatalogWindow::FindNode(const std::string& key) const {
  const auto it = nodes_.find(key);
  return it == nodes_.end() ? nullptr : it->second;
}

QTreeWidgetItem* CatalogWindow::NewNode(QTreeWidgetItem* parent, const std::string& text) {
  auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(CatalogTree_);
  node->setText(0, QString::fromStdString(text));
  node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  node->setCheckState(0, Qt::Unchecked);
  return node;
}

void CatalogWindow::SetKey(QTreeWidgetItem* node, const std::string& key) {
  if (nodes_.contains(key))
    Platform::Raise(35602, "CatalogTree", "Key is not unique in collection: \"" + key + "\"");
  nodes_.erase(Key(node));
  node->setData(0, kNodeKeyRole, QString::fromStdString(key));
  nodes_.emplace(key, node);
}

void CatalogWindow::SetTag(QTreeWidgetItem* node, const std::string& tag, const char* image) {
  node->setData(0, kTagRole, QString::fromStdString(tag));
  node->setIcon(0, ListIcon(QString::fromLatin1(image)));
}

void CatalogWindow::SetTick(QTreeWidgetItem* node, bool ticked) {
  node->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

// Every tick the user gives a map or a folder, whichever window it comes from, passes here: a
// read of the same file again shows the user's tick, not the file's, until a save has written it.
void CatalogWindow::UserTicks(QTreeWidgetItem* node, bool ticked) {
  SetTick(node, ticked);
  const std::string tag = Tag(node);
  if (tag == NBRMap::kMapTag)
    usersTicks_[Key(node)] = ticked;
  else if (NBRMap::IsFolderTag(tag)) {
    node->setData(0, kUsersTickRole, true);
    foldersTicked_ = true;
  }
}

bool CatalogWindow::SelectAndTick(const std::string& key) {
  QTreeWidgetItem* node = FindNode(key);
  if (!node) return false;
  CatalogTree_->setCurrentItem(node);
  UserTicks(node, true);
  return true;
}

QTreeWidgetItem* CatalogWindow::Selected() const {
  const QList<QTreeWidgetItem*> selected = CatalogTree_->selectedItems();
  return selected.isEmpty() ? nullptr : selected.front();
}

void CatalogWindow::ClearTree() {
  CatalogTree_->clear();
  nodes_.clear();
  CatalogRoot_ = nullptr;
  folderKeys_ = NBRMap::FolderKeys();
}

// A map whose ID reads like a folder key keeps it: the folder takes another number, so that
// no node of the file is refused and then left out of the next save.
std::string CatalogWindow::NextFolderKey() { return folderKeys_.Next(); }

// ---- Load ----

namespace {

// The catalog members of the map manager, put back when a file it read cannot be built into
// the tree: the old tree stays, and so must the maps and title it saves with.
struct LoadedCatalog {
  explicit LoadedCatalog(const NBRMap::MapManager& m)
      : title(m.Title()), version(m.CatalogVersion()), text(m.ToXML()), lastUpdated(m.LastUpdated()),
        checked(m.Checked()), maps(m.MapCollection()) {}
  void Restore(NBRMap::MapManager& m) const {
    m.Title(title);
    m.CatalogVersion(version);
    m.ToXML(text);
    m.LastUpdated(lastUpdated);
    m.Checked(checked);
    m.MapCollection(maps);
  }
  std::string title, version, text;
  Platform::Date lastUpdated;
  bool checked;
  std::shared_ptr<NBRMap::MapCollection> maps;
};

// What the client learnt of a map while it ran, for a map read again at the same address:
// the newer of the two last-modified times (the file's is as old as its last save) and the
// size of its last download, which the file does not hold. A new address starts afresh.
void KeepWhatTheClientLearnt(const NBRMap::MapCollection& fresh, const NBRMap::MapCollection* old) {
  if (!old) return;
  for (const auto& map : fresh) {
    const auto before = old->Item(map->ID);
    if (!before || before->URL != map->URL) continue;
    map->LastUpdated = std::max(map->LastUpdated, before->LastUpdated);
    if (map->Size == 0) map->Size = before->Size;
  }
}

}  // namespace

bool CatalogWindow::LoadCatalog(const std::string& File) { return Load(File, {}); }

bool CatalogWindow::ReadCatalogAgain(const std::string& File) {
  // A program that keeps saving must not fold the tree under the user's mouse.
  View view;
  if (!Load(File, usersTicks_, &view)) return false;
  Show(view);
  return true;
}

void CatalogWindow::ForEachNode(const std::function<void(QTreeWidgetItem*)>& visit) const {
  std::vector<QTreeWidgetItem*> waiting;
  for (int i = CatalogTree_->topLevelItemCount() - 1; i >= 0; --i) waiting.push_back(CatalogTree_->topLevelItem(i));
  while (!waiting.empty()) {
    QTreeWidgetItem* node = waiting.back();
    waiting.pop_back();
    visit(node);
    for (int i = node->childCount() - 1; i >= 0; --i) waiting.push_back(node->child(i));
  }
}

FolderFinder CatalogWindow::FinderIn(const NBRMap::CatalogStructure& catalog) const {
  static const QString map = QString::fromUtf8(NBRMap::kMapTag.data(), static_cast<qsizetype>(NBRMap::kMapTag.size()));
  return FolderFinder(CatalogRoot_, catalog, [this](const std::string& id) -> const QTreeWidgetItem* {
    const QTreeWidgetItem* node = FindNode(id);
    return node && node->data(0, kTagRole).toString() == map ? node : nullptr;
  });
}

CatalogWindow::View CatalogWindow::CurrentView(const NBRMap::CatalogStructure& next) const {
  View view;
  const QTreeWidgetItem* selected = Selected();
  FolderFinder finder = FinderIn(next);
  ForEachNode([&](QTreeWidgetItem* node) {
    const bool open = node->childCount() > 0 && node->isExpanded();
    const std::string tag = Tag(node);
    if (!node->parent() && node != CatalogRoot_) {
      if (open) view.openBeside.insert(node->text(0));
      if (node == selected) view.selectedBeside = node->text(0);
    } else if (tag == NBRMap::kMapTag || tag == kStormTrackingTag) {
      if (node == selected) view.selectedKey = Key(node);
    } else if (NBRMap::IsFolderTag(tag)) {
      // The mark is looked for only while a folder may hold one: a large catalog's read costs
      // no look at every folder otherwise.
      const bool usersTick = foldersTicked_ && node->data(0, kUsersTickRole).toBool();
      if (!open && node != selected && !usersTick) return;
      // Found only now, and only these: a folder no other of its title stands beside costs
      // no look at what it holds.
      if (auto place = finder.Find(node))
        view.folders.push_back({std::move(*place), open, node == selected, usersTick ? std::optional(IsTicked(node)) : std::nullopt});
    }
  });
  view.horizontal = CatalogTree_->horizontalScrollBar()->value();
  view.vertical = CatalogTree_->verticalScrollBar()->value();
  return view;
}

void CatalogWindow::Show(const View& view) {
  // Selecting scrolls to the node and opens the folders above it: first, so the open folders
  // are then as they were.
  QTreeWidgetItem* selected = view.selectedKey.empty() ? nullptr : FindNode(view.selectedKey);
  std::unordered_set<const QTreeWidgetItem*> open;
  for (const View::Folder& folder : view.folders) {
    QTreeWidgetItem* node = CatalogRoot_;
    for (const int index : folder.place) node = node ? node->child(index) : nullptr;
    if (!node || !NBRMap::IsFolderTag(Tag(node))) continue;
    if (folder.open) open.insert(node);
    if (folder.selected) selected = node;
    // A folder's tick has no other effect, so the user's can follow the load. A folder
    // renamed, gone or no longer told apart takes it with it.
    if (folder.usersTick) UserTicks(node, *folder.usersTick);
  }
  for (int i = 0; i < CatalogTree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = CatalogTree_->topLevelItem(i);
    if (top == CatalogRoot_) continue;
    if (view.openBeside.contains(top->text(0))) open.insert(top);
    if (!view.selectedBeside.isEmpty() && top->text(0) == view.selectedBeside) selected = top;
  }
  if (selected) CatalogTree_->setCurrentItem(selected);
  ForEachNode([&](QTreeWidgetItem* node) {
    if (node->childCount() > 0) node->setExpanded(open.contains(node));
  });
  // The scroll bars take the new tree's length first.
  CatalogTree_->doItemsLayout();
  CatalogTree_->horizontalScrollBar()->setValue(view.horizontal);
  CatalogTree_->verticalScrollBar()->setValue(view.vertical);
}

bool CatalogWindow::Load(const std::string& File, std::unordered_map<std::string, bool> usersTicks, View* view) {
  // Every ticked map is queued: the queue pane rebuilds its list once, not once a map.
  const NBRDownload::QueueManager::Batch batch(host_.Queue.get());
  bool loaded = false;
  std::vector<std::shared_ptr<NBRMap::Map>> products;
  try {
    std::string file = File;
    if (file.empty()) {
      const std::string fallback =
          host_.Config && host_.Config->AppConfig ? host_.Config->DefaultCatalogFile() : std::string();
      std::error_code ec;
      file = !fallback.empty() && std::filesystem::is_regular_file(fallback, ec) ? fallback : CatalogFile();
    }
    if (!file.empty()) {
      if (!host_.MapManager) Platform::Raise(Platform::ObjectNotSet, "Load Catalog", "Object variable not set");
      WriteLine("Loading catalog from " + file + "...");
      NBRClient::CatalogFile::Reading reading = host_.File->StartReading(file);
      const LoadedCatalog before(*host_.MapManager);
      host_.MapManager->Load(file);
      NBRMap::CatalogStructure catalog;
      try {
        catalog = NBRMap::CatalogStructure::FromXml(host_.MapManager->ToXML());
        // The old tree still stands: what the user sees of it is found in the catalog read.
        if (view) *view = CurrentView(catalog);
        if (!host_.MapManager->MapCollection()) host_.MapManager->MapCollection(std::make_shared<NBRMap::MapCollection>());
      } catch (...) {
        before.Restore(*host_.MapManager);
        throw;
      }
      // Whole before anything can look: a queue pass that found the storm products missing
      // would put every due feed back a whole interval.
      NBRMap::MapCollection& maps = *host_.MapManager->MapCollection();
      products = AddProductMaps(maps);
      KeepWhatTheClientLearnt(maps, before.maps.get());
      RefreshQueuedEntries(maps, products);
      for (const std::string& problem : host_.MapManager->LoadProblems()) WriteLine(problem);
      std::vector<std::string> oldMaps;
      for (const auto& [key, node] : nodes_)
        if (Tag(node) == NBRMap::kMapTag) oldMaps.push_back(key);

      usersTicks_ = std::move(usersTicks);
      CatalogTree_->setUpdatesEnabled(false);
      ClearTree();
      QTreeWidgetItem* root = NewNode(nullptr, catalog.Title);
      SetTag(root, std::string(NBRMap::kFolderTag), kFolderImage);
      folderKeys_ = NBRMap::FolderKeys(catalog);
      SetKey(root, NextFolderKey());
      CatalogRoot_ = root;
      SetTick(root, catalog.Checked);
      // The root element holds the catalog's own four attributes: the attribute form, with
      // the catalog's display values, which the save writes back. A catalog with no map keeps
      // the plain tag unless it gives values of its own, as the catalog editor does.
      const bool ownValues = catalog.Filter || catalog.Transparency || catalog.Smoothing || catalog.GivenEmpty;
      if (!catalog.Children.empty() || ownValues) {
        SetTag(root, NBRMap::FolderAttributeTag(catalog.RootFolder()), kFolderImage);
        root->setData(0, kFilterInheritedRole, !catalog.Filter);
        root->setData(0, kGivenEmptyRole, catalog.GivenEmpty);
      }
      if (!catalog.Children.empty()) {
        SetKey(root, NextFolderKey());
        AddFolderContent(catalog.Children, root);
      }
      root->setExpanded(true);
      CatalogTree_->setUpdatesEnabled(true);
      // The file is the pane's only once its tree stands: until then it is never saved over.
      reading.Done();
      loaded = true;
      // A map the file no longer holds is downloaded no more, and takes the user's tick with
      // it: should it come back, its file's tick holds.
      for (const std::string& key : oldMaps)
        if (Tag(FindNode(key)) != NBRMap::kMapTag) UpdateQueue(false, key, false);
      std::erase_if(usersTicks_, [this](const auto& tick) { return Tag(FindNode(tick.first)) != NBRMap::kMapTag; });
      WriteLine("Ready.");
    }
  } catch (...) {
    CatalogTree_->setUpdatesEnabled(true);
    ReportCaught("Load Catalog");
    return false;
  }
  // Without a catalog file the products stand beside whatever the map manager holds.
  if (!loaded) products = AddProductMaps();
  LoadStormTracking(products);
  return loaded;
}

// Queued maps take the settings the file gives them now, each by its ID; their schedules
// stay. The products' settings are not the file's.
void CatalogWindow::RefreshQueuedEntries(const NBRMap::MapCollection& maps,
                                         const std::vector<std::shared_ptr<NBRMap::Map>>& products) {
  if (!host_.Queue) return;
  for (const auto& map : maps) {
    if (std::find(products.begin(), products.end(), map) != products.end()) continue;
    if (const auto entry = host_.Queue->Item(map->ID)) NBRDownload::TakeDownloadSettings(*entry, *map);
  }
}

void CatalogWindow::AddFolderContent(const std::vector<NBRMap::CatalogNode>& children, QTreeWidgetItem* node) {
  for (const NBRMap::CatalogNode& child : children) AddNode(child, NewNode(node, child.Title));
}

void CatalogWindow::AddNode(const NBRMap::CatalogNode& element, QTreeWidgetItem* node) {
  try {
    node->setText(0, QString::fromStdString(element.Title));
    const auto usersTick = element.IsFolder() ? usersTicks_.end() : usersTicks_.find(element.ID);
    const bool ticked = usersTick != usersTicks_.end() ? usersTick->second : element.Checked;
    SetTick(node, ticked);
    if (element.IsFolder()) {
      SetTag(node, NBRMap::FolderTag(element), kFolderImage);
      node->setData(0, kFilterInheritedRole, !element.Filter);
      node->setData(0, kGivenEmptyRole, element.GivenEmpty);
      SetKey(node, NextFolderKey());
      AddFolderContent(element.Children, node);
    } else {
      SetTag(node, std::string(NBRMap::kMapTag), kMapImage);
      SetKey(node, element.ID);
      UpdateQueue(ticked, element.ID, false);
    }
  } catch (...) {
    ReportCaught("LoadCatalog:AddNode");
  }
}

// ---- The storm-tracking branch ----

bool CatalogWindow::ProductSwitch(const std::string& key) const {
  bool on = false;
  if (WithSection(host_.Config.get(), key, [&](const auto& section) { on = section.Checked; })) return on;
  if (const char* prefix = StoredPrefix(key))
    return SwitchSetting(Settings().Get(kApp, kSection, std::string(prefix) + "Checked", "True"));
  return false;
}

void CatalogWindow::SetProductSwitch(const std::string& key, bool on) {
  if (WithSection(host_.Config.get(), key, [&](auto& section) { section.Checked = on; })) return;
  if (const char* prefix = StoredPrefix(key))
    Settings().Set(kApp, kSection, std::string(prefix) + "Checked", on ? "True" : "False");
}

std::vector<std::shared_ptr<NBRMap::Map>> CatalogWindow::AddProductMaps() {
  try {
    if (!host_.MapManager) Platform::Raise(Platform::ObjectNotSet, "LoadCatalog:LoadStormTracking", "Object variable not set");
    if (!host_.MapManager->MapCollection()) host_.MapManager->MapCollection(std::make_shared<NBRMap::MapCollection>());
  } catch (...) {
    ReportCaught("LoadCatalog:LoadStormTracking");
    return {};
  }
  return AddProductMaps(*host_.MapManager->MapCollection());
}

// The products' catalog maps, made from the configuration and the settings store, in the
// branch's order; an error ends the making, and the products after it are left out.
std::vector<std::shared_ptr<NBRMap::Map>> CatalogWindow::AddProductMaps(NBRMap::MapCollection& maps) {
  std::vector<std::shared_ptr<NBRMap::Map>> made;
  try {
    for (const StormProducts::Product& product : StormProducts::All()) {
      const std::string id = product.ID;
      auto map = std::make_shared<NBRMap::Map>();
      map->Title = product.Title;
      map->ID = id;
      const bool configured = WithSection(host_.Config.get(), id, [&](const auto& section) {
        map->URL = section.URL;
        map->LastUpdated = section.LastUpdated;
        map->DownloadInterval = section.DownloadInterval;
      });
      const char* stored = StoredPrefix(id);
      if (!configured && stored) {
        const std::string prefix = stored;
        const std::int16_t fallback = id == "STReports" ? 10 : 5;
        map->URL = Settings().Get(kApp, kSection, prefix + "URL");
        map->DownloadInterval =
            IntervalSetting(Settings().Get(kApp, kSection, prefix + "DownloadInterval", std::to_string(fallback)), fallback);
        // The time of the feed the cache holds goes out as If-Modified-Since: a server then
        // answers "not modified" only when that copy is really there.
        map->LastUpdated =
            Platform::FileModifiedLocal(host_.ProgramFolder / "Cache" / product.CacheFile).value_or(Platform::Date{0});
      }
      maps.Add(map, id);
      made.push_back(map);
    }
  } catch (...) {
    ReportCaught("LoadCatalog:LoadStormTracking");
  }
  return made;
}

void CatalogWindow::LoadStormTracking(const std::vector<std::shared_ptr<NBRMap::Map>>& products) {
  try {
    QTreeWidgetItem* branch = NewNode(nullptr, kBranchText);
    SetTag(branch, kStormTrackingTag, kFolderImage);
    for (std::size_t i = 0; i < products.size(); ++i) {
      const StormProducts::Product& product = StormProducts::All().at(i);
      const std::string id = product.ID;
      QTreeWidgetItem* node = NewNode(branch, product.Title);
      try {
        SetKey(node, id);
      } catch (...) {
        delete node;  // the tree refuses the node as a whole
        throw;
      }
      SetTag(node, kStormTrackingTag, product.ImageKey);
      const bool ticked = ProductSwitch(id);
      SetTick(node, ticked);
      UpdateQueue(ticked, id, false);
    }
    branch->setExpanded(true);
  } catch (...) {
    ReportCaught("LoadCatalog:LoadStormTracking");
  }
}

// ---- Queue ----


void CatalogWindow::UpdateQueue(bool bAdd, const std::string& sKey, bool bImmediate) {
  try {
    if (!host_.Queue) Platform::Raise(Platform::ObjectNotSet, "CatalogWindow:UpdateQueue", "Object variable not set");
    auto& queue = *host_.Queue;
    if (!bAdd) {
      if (queue.Item(sKey)) queue.Remove(sKey);
      return;
    }
    const auto& maps = host_.MapManager ? host_.MapManager->MapCollection() : nullptr;
    const auto catalogMap = maps ? maps->Item(sKey) : nullptr;
    if (!catalogMap)
      Platform::Raise(Platform::ObjectNotSet, "CatalogWindow:UpdateQueue", "No catalog map has the key \"" + sKey + "\"");
    const Platform::Date now = Now();
    const Platform::Date due = Platform::AddTo(Platform::DateUnit::Minute, -catalogMap->DownloadInterval, now);
    if (const auto entry = queue.Item(sKey)) {
      if (bImmediate) entry->LastUpdated = due;
      return;
    }
    // A local image file (a path with a backslash) or a map without an address is never fetched.
    if (catalogMap->URL.empty() || catalogMap->URL.find('\\') != std::string::npos) return;
    // A local file in the address form of this system: the engine would refuse it at every
    // interval, so it is refused here, once.
    const QString url = QString::fromStdString(catalogMap->URL);
    if (url.startsWith('/') || url.startsWith("file:", Qt::CaseInsensitive)) {
      WriteLine("The map \"" + catalogMap->Title + "\" names a local file (" + catalogMap->URL +
                "), which is never downloaded.");
      return;
    }
    queue.Add(NBRDownload::MakeQueueEntry(*catalogMap, bImmediate ? due : now), sKey);
  } catch (...) {
    ReportCaught("CatalogWindow:UpdateQueue");
  }
}

void CatalogWindow::SetNodeChecked(QTreeWidgetItem* node, bool checked) {
  for (int i = 0; i < node->childCount(); ++i) SetNodeChecked(node->child(i), checked);
  UserTicks(node, checked);
  const std::string tag = Tag(node);
  const std::string key = Key(node);
  if ((tag == NBRMap::kMapTag || tag == kStormTrackingTag) && !key.empty()) {
    UpdateQueue(checked, key, false);
    if (tag == kStormTrackingTag) SetProductSwitch(key, checked);
  }
}

void CatalogWindow::CatalogTree_NodeCheck(QTreeWidgetItem* node) {
  if (!node) return;
  // A folder's or the catalog root's box is stored with the catalog and changes nothing
  // else. The branch is a product switch even while no catalog stands above it.
  if (node == CatalogRoot_ || NBRMap::IsFolderTag(Tag(node))) {
    UserTicks(node, IsTicked(node));
    return;
  }
  SetNodeChecked(node, IsTicked(node));
}

void CatalogWindow::UncheckAll() {
  if (!CatalogRoot_) return;
  const NBRDownload::QueueManager::Batch batch(host_.Queue.get());
  try {
    SetTick(CatalogRoot_, false);
    SetNodeChecked(CatalogRoot_, false);
  } catch (...) {
  }
}

void CatalogWindow::Queue_OnRemove(const std::string& sKey) {
  try {
    // The load's own removals find the node as the load ticked it: only a removal that
    // unticks a map is the user's.
    if (QTreeWidgetItem* node = FindNode(sKey); node && IsTicked(node)) UserTicks(node, false);
    if (StormProducts::IsStormProduct(sKey)) SetProductSwitch(sKey, false);
  } catch (...) {
  }
}

// ---- Commands ----

void CatalogWindow::cmdOpenMap_Click() {
  QTreeWidgetItem* node = Selected();
  if (!node) return;
  try {
    const std::string tag = Tag(node);
    const std::string key = Key(node);
    if (tag == NBRMap::kMapTag) {
      UserTicks(node, true);
      UpdateQueue(true, key, true);
      if (host_.MapManager) host_.MapManager->OpenMap(key);
    } else if (tag == kStormTrackingTag) {
      SetTick(node, true);
      SetProductSwitch(key, true);
      UpdateQueue(true, key, true);
    }
  } catch (...) {
    const Platform::Error error = Platform::AsError(std::current_exception(), "CatalogWindow:Open");
    WriteLine("Error opening " + node->text(0).toStdString() + " [" + std::to_string(error.Number()) +
              "]: " + error.Description() + ".");
  }
}

void CatalogWindow::cmdAddToQueue_Click() {
  QTreeWidgetItem* node = Selected();
  if (!node || NBRMap::IsFolderTag(Tag(node))) return;
  SetNodeChecked(node, true);
}

void CatalogWindow::cmdDownload_Click() {
  QTreeWidgetItem* node = Selected();
  if (!node) return;
  cmdAddToQueue_Click();
  UpdateQueue(true, Key(node), true);
}

void CatalogWindow::cmdEditMapProperties_Click() {
  try {
    if (host_.EditMapProperties) host_.EditMapProperties();
  } catch (...) {
    ReportCaught("CatalogWindow:cmdEditMapProperties_Click");
  }
}

// ---- Structure ----

NBRMap::CatalogStructure CatalogWindow::GetStructure() const {
  const QTreeWidgetItem* first = CatalogTree_->topLevelItem(0);
  if (!first) return {};
  return NBRMap::StructureOfTree(
      first,
      [](const QTreeWidgetItem* node) {
        return NBRMap::CatalogTreeItem{node->text(0).toStdString(), IsTicked(node), Key(node), Tag(node),
                                       node->data(0, kFilterInheritedRole).toBool(), node->data(0, kGivenEmptyRole).toInt()};
      },
      [](const QTreeWidgetItem* node) {
        std::vector<const QTreeWidgetItem*> children;
        children.reserve(static_cast<std::size_t>(node->childCount()));
        for (int i = 0; i < node->childCount(); ++i) children.push_back(node->child(i));
        return children;
      });
}

namespace {

void ForgetWrittenTicks(std::unordered_map<std::string, bool>& ticks, const std::vector<NBRMap::CatalogNode>& nodes) {
  for (const NBRMap::CatalogNode& node : nodes) {
    if (node.IsFolder()) {
      ForgetWrittenTicks(ticks, node.Children);
    } else if (const auto tick = ticks.find(node.ID); tick != ticks.end() && tick->second == node.Checked) {
      ticks.erase(tick);
    }
  }
}

// The tick the structure gives the folder at that place (the root at none); nothing when it
// has no folder there.
std::optional<bool> TickAt(const NBRMap::CatalogStructure& structure, const std::vector<int>& place) {
  bool ticked = structure.Checked;
  const std::vector<NBRMap::CatalogNode>* children = &structure.Children;
  for (const int index : place) {
    if (index < 0 || static_cast<std::size_t>(index) >= children->size()) return std::nullopt;
    const NBRMap::CatalogNode& node = (*children)[static_cast<std::size_t>(index)];
    if (!node.IsFolder()) return std::nullopt;
    ticked = node.Checked;
    children = &node.Children;
  }
  return ticked;
}

}  // namespace

// The writer takes the tree, writes it and calls this without running events in between, so
// no tick can change meanwhile; a save that wrote nothing calls nothing. A user's tick gives
// way where the structure holds that node (a folder found as a read finds it) with that tick.
void CatalogWindow::Written(const NBRMap::CatalogStructure& structure) {
  ForgetWrittenTicks(usersTicks_, structure.Children);
  // The walk costs a pass over a large catalog at every save: only while a folder holds a
  // tick of the user's.
  if (!foldersTicked_) return;
  foldersTicked_ = false;
  FolderFinder finder = FinderIn(structure);
  ForEachNode([&](QTreeWidgetItem* node) {
    if (!node->data(0, kUsersTickRole).toBool()) return;
    const auto place = finder.Find(node);
    if (place && TickAt(structure, *place) == IsTicked(node))
      node->setData(0, kUsersTickRole, false);
    else
      foldersTicked_ = true;
  });
}

// ---- Window events ----

void CatalogWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  CatalogTree_->setGeometry(0, 0, width(), height());
}

void CatalogWindow::keyPressEvent(QKeyEvent* event) {
  if (host_.Window_KeyDown) host_.Window_KeyDown(event->key(), static_cast<int>(event->modifiers()));
  event->accept();
}

bool CatalogWindow::eventFilter(QObject* watched, QEvent* event) {
  // The pane sees keys before the tree: every key goes to the active map window and the
  // tree's selection never moves by key.
  if (event->type() == QEvent::KeyPress) {
    keyPressEvent(static_cast<QKeyEvent*>(event));
    return true;
  }
  if (event->type() == QEvent::ShortcutOverride) return false;
  if (watched == CatalogTree_->viewport() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    if (Tag(Selected()) == NBRMap::kMapTag && host_.cmdCatalogWindowPopup)
      host_.cmdCatalogWindowPopup->popup(QCursor::pos());
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace NBRClient
