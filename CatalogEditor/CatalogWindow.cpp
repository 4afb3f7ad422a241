/*
 * Shows a catalog of folders and maps as a tree and turns what the user does there into changes to
 * the map manager and the catalog's structure. A node's key, tag and last seen tick sit in item
 * data roles: a map's key finds its Map in the manager's collection, while a folder's values stay
 * in its tag. LoadCatalog and NewCatalog replace the tree, edits in between raise
 * g_CatalogChanged, and GetStructure reads the tree back for a save. Code that alters nodes itself
 * blocks the tree's signals or sets filling_, because CatalogTree_Changed would otherwise take its
 * writes for the user's edits.
 */
#include "CatalogWindow.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

#include "CatalogReader.h"
#include "CatalogRules.h"
#include "CatalogTree.h"
#include "Convert.h"
#include "Error.h"
#include "Global.h"
#include "MapManager.h"
#include "Paths.h"
#include "Util.h"
#include "Xml.h"

namespace NBRCatalogEditor {

namespace {

constexpr const char* kLoadSource = "CatalogWindow.LoadCatalog";
// Takes the number left free between TagRole (+1) and FilterInheritedRole (+3) in the header. Two
// roles with one number would overwrite each other's value on the node.
constexpr int kCheckRole = Qt::UserRole + 2;  // the tick last seen, to tell a tick from a rename
constexpr char kNodeMime[] = "application/x-nimbrel-catalog-node";
const std::string kMapTag(NBRMap::kMapTag);
const std::string kFolderTag(NBRMap::kFolderTag);

std::string KeyOf(const QTreeWidgetItem* node) { return node->data(0, CatalogWindow::KeyRole).toString().toStdString(); }
std::string TagOf(const QTreeWidgetItem* node) { return node->data(0, CatalogWindow::TagRole).toString().toStdString(); }

// Climbs the parent links, so a node counts as within itself and a null node is within nothing.
bool IsWithin(const QTreeWidgetItem* node, const QTreeWidgetItem* ancestor) {
  for (; node; node = node->parent())
    if (node == ancestor) return true;
  return false;
}

// The fields are filled by position, so their order must follow CatalogTreeItem. A role that was
// never set reads as false or 0, which is what a node fresh from MakeNode gives for the last two.
NBRMap::CatalogTreeItem DescribeNode(const QTreeWidgetItem* node) {
  return NBRMap::CatalogTreeItem{node->text(0).toStdString(), node->checkState(0) == Qt::Checked, KeyOf(node),
                                 TagOf(node), node->data(0, CatalogWindow::FilterInheritedRole).toBool(),
                                 node->data(0, CatalogWindow::GivenEmptyRole).toInt()};
}

// Raises only when the attribute is missing. The explicit move avoids a copy, since returning
// *value would not move out of the optional by itself.
std::string Required(const Platform::XmlNode& element, const char* attribute) {
  auto value = element.Attribute(attribute);
  if (!value)
    Platform::Raise(Platform::InvalidUseOfNull, kLoadSource,
                    "The element \"" + element.Name() + "\" has no attribute \"" + attribute + "\"");
  return std::move(*value);
}

}  // namespace

// The tree control: reports presses and releases, and carries a node from one place to
// another by dragging it.
class CatalogWindow::Tree : public QTreeWidget {
 public:
  explicit Tree(QWidget* parent) : QTreeWidget(parent) {}

  // The handlers below call these without testing them, and an empty std::function throws when
  // called, so the window must set them all before the tree receives events.
  std::function<void(QTreeWidgetItem*)> onPress;
  std::function<void(Qt::MouseButton, const QPoint&)> onRelease;
  std::function<void(QTreeWidgetItem*)> onDragOver;
  std::function<void(QTreeWidgetItem*)> onDrop;
  // Asks the window for its pressed node instead of keeping a second pointer here, which would
  // dangle once that node is deleted.
  std::function<QTreeWidgetItem*()> pressed;

 protected:
  // The window hears of the press before the base class acts on it, so pressed_ is already right
  // when selection and click signals follow. Over empty space itemAt gives null, which clears the
  // pressed node.
  void mousePressEvent(QMouseEvent* event) override {
    pressPosition_ = event->position().toPoint();
    onPress(itemAt(pressPosition_));
    QTreeWidget::mousePressEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    // The distance is the sum of both axes: with a start distance of 10, moving 6 right and 4 down
    // begins the drag, while 6 and 3 does not.
    if ((event->buttons() & Qt::LeftButton) && pressed() &&
        (at - pressPosition_).manhattanLength() >= QApplication::startDragDistance()) {
      auto* drag = new QDrag(this);
      auto* data = new QMimeData;
      // The key only fills the format that marks the drag. The drop does not read it back but
      // moves the window's pressed_ node.
      data->setData(kNodeMime, QByteArray::fromStdString(KeyOf(pressed())));
      drag->setMimeData(data);
      drag->exec(Qt::MoveAction);
      return;
    }
    QTreeWidget::mouseMoveEvent(event);
  }
  // The base class goes first, so its own handling of the click is done before the window opens a
  // pop-up menu.
  void mouseReleaseEvent(QMouseEvent* event) override {
    QTreeWidget::mouseReleaseEvent(event);
    onRelease(event->button(), event->globalPosition().toPoint());
  }
  // The base class is not called here or in the two handlers below: it would judge the drag by
  // QTreeWidget's own item format. Checking the source as well refuses a node dragged from another
  // catalog tree.
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->mimeData()->hasFormat(kNodeMime) && event->source() == this) event->acceptProposedAction();
    else event->ignore();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (!event->mimeData()->hasFormat(kNodeMime) || event->source() != this) {
      event->ignore();
      return;
    }
    onDragOver(itemAt(event->position().toPoint()));
    event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    if (!event->mimeData()->hasFormat(kNodeMime) || event->source() != this) {
      event->ignore();
      return;
    }
    // The tree moves the node itself: the drag's source has nothing to remove.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // A drop on empty space passes null, and MoveNode then leaves the tree as it was.
    onDrop(itemAt(event->position().toPoint()));
  }

 private:
  QPoint pressPosition_;
};

// The host parameter is moved into host_ first, so the body must use host_. The map manager has to
// exist by now, because the subscription at the end dereferences it.
CatalogWindow::CatalogWindow(Global& global, Host host, QWidget* parent)
    : QWidget(parent),
      global_(global),
      host_(std::move(host)),
      tree_(new Tree(this)),
      folderIcon_(style()->standardIcon(QStyle::SP_DirIcon)),
      mapIcon_(style()->standardIcon(QStyle::SP_FileIcon)) {
  setObjectName("CatalogWindow");
  setWindowTitle("Catalog");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree_);

  tree_->setObjectName("CatalogTree");
  tree_->setHeaderHidden(true);
  tree_->setColumnCount(1);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  // A double click is not among the triggers because it opens the map. Renaming starts with a
  // click on the selected node or the platform's edit key.
  tree_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  // Switches off the view's built-in dragging, as Tree::mouseMoveEvent starts the drag itself.
  tree_->setDragEnabled(false);
  tree_->setAcceptDrops(true);
  tree_->viewport()->setAcceptDrops(true);
  tree_->setDropIndicatorShown(false);
  tree_->onPress = [this](QTreeWidgetItem* node) { CatalogTree_MouseDown(node); };
  tree_->onRelease = [this](Qt::MouseButton button, const QPoint& at) { CatalogTree_MouseUp(button, at); };
  tree_->onDragOver = [this](QTreeWidgetItem* node) { SetDropHighlight(node); };
  tree_->onDrop = [this](QTreeWidgetItem* target) { MoveNode(pressed_, target); };
  tree_->pressed = [this] { return pressed_; };

  connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { CatalogTree_Click(node); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { CatalogTree_DblClick(); });
  connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node) { CatalogTree_Changed(node); });

  const std::pair<const char*, void (CatalogWindow::*)()> commands[] = {
      {"EditAddMap", &CatalogWindow::cmdEditAddMap_Click},
      {"EditAddFolder", &CatalogWindow::cmdEditAddFolder_Click},
      {"EditDelete", &CatalogWindow::cmdEditDelete_Click},
      {"Download", &CatalogWindow::cmdDownload_Click},
      {"MapEdit", &CatalogWindow::CatalogTree_DblClick},
  };
  // A host without a lookup, or one that returns null for a key, leaves that command unconnected.
  // The handler is copied into the lambda because the table is gone when the constructor ends.
  if (host_.Command)
    for (const auto& [key, handler] : commands)
      if (QAction* action = host_.Command(key)) connect(action, &QAction::triggered, this, [this, h = handler] { (this->*h)(); });

  // The lambda holds this, so the connection is kept in a member. It is declared last in the class
  // and is therefore destroyed before the members its handler uses.
  updateSettings_ = Platform::ScopedConnection(
      global_.g_MapManager->Events.UpdateSettings,
      global_.g_MapManager->Events.UpdateSettings.Connect([this](const std::shared_ptr<NBRMap::Map>& map) { MM_UpdateSettings(map); }));
  // Empty until a catalog is made or loaded.
  tree_->hide();
}

CatalogWindow::~CatalogWindow() = default;

QTreeWidget* CatalogWindow::CatalogTree() const { return tree_; }

// Accepts null and answers false, which CatalogTree_DblClick relies on when nothing is selected.
bool CatalogWindow::IsMapNode(const QTreeWidgetItem* node) { return node && TagOf(node) == kMapTag; }

// Searches the whole tree in display order, so of two nodes with the same key the upper one is
// returned.
QTreeWidgetItem* CatalogWindow::FindNode(std::string_view key) const {
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if (KeyOf(*it) == key) return *it;
  return nullptr;
}

std::string CatalogWindow::GetGUID() { return NBRClient::Util::NewGuid(); }

// Clearing the widget deletes its nodes, so both node pointers must be dropped with them, or the
// next highlight change would write to a freed node. The folder keys start afresh; LoadCatalog
// then puts its own in their place.
void CatalogWindow::Clear() {
  tree_->clear();
  pressed_ = nullptr;
  dropHighlight_ = nullptr;
  folderKeys_ = NBRMap::FolderKeys();
}

// The caller owns the node until it is put into a tree. The visible tick and kCheckRole are set to
// the same value, since a difference between them is how CatalogTree_Changed recognises a tick. An
// empty tag gets the folder icon, which LoadNode later replaces for maps.
QTreeWidgetItem* CatalogWindow::MakeNode(const std::string& key, const QString& text, const std::string& tag, bool checked) {
  auto* node = new QTreeWidgetItem;
  node->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
  node->setText(0, text);
  node->setData(0, KeyRole, QString::fromStdString(key));
  node->setData(0, TagRole, QString::fromStdString(tag));
  node->setIcon(0, tag == kMapTag ? mapIcon_ : folderIcon_);
  node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  node->setData(0, kCheckRole, checked);
  return node;
}

void CatalogWindow::NewCatalog() {
  // Silences only the signals the tree itself sends; the view still follows its model and
  // repaints.
  const QSignalBlocker quiet(tree_);
  tree_->hide();
  Clear();
  NBRMap::MapManager& manager = *global_.g_MapManager;
  // Set by hand to match the root's text, because CatalogTree_Changed, which copies a renamed
  // root's title to the manager, is not called while signals are blocked.
  manager.Title("New Catalog");
  manager.LastUpdated(global_.Clock().LocalNow());
  manager.Checked(true);
  QTreeWidgetItem* root = MakeNode(folderKeys_.Next(), "New Catalog", kFolderTag, false);
  tree_->addTopLevelItem(root);
  root->setExpanded(true);
  tree_->show();
  // Selecting the root makes it the place where PlaceNewNode puts the next folder or map.
  tree_->setCurrentItem(root);
  global_.g_CatalogChanged = true;
}

void CatalogWindow::LoadCatalog(const std::string& file) {
  // Read, and built into a tree of its own, before anything open is touched: after a failure
  // a save still writes the old catalog, whole, to its own file.
  NBRMap::CatalogForTree read = NBRMap::ReadCatalogForTree(file);
  const Platform::XmlDocument doc = Platform::XmlDocument::Parse(read.Catalog.Text);
  if (!doc.HasRoot()) Platform::Raise(Platform::ObjectNotSet, kLoadSource, "The catalog document has no root element");
  const Platform::XmlNode element = doc.Root();
  NBRMap::FolderKeys keys(read.Structure);
  // Owns the unfinished tree, so an error in LoadNode frees the root and, with it, the children
  // added so far. LoadNode draws a further key for a root that has children, replacing this one.
  std::unique_ptr<QTreeWidgetItem> built(
      MakeNode(keys.Next(), QString::fromStdString(element.Attribute("title").value_or("")), kFolderTag, false));
  LoadNode(element, built.get(), keys);

  NBRMap::MapManager& manager = *global_.g_MapManager;
  // Comes before the first change to the widget, so an error raised here leaves the old nodes and
  // keys in place. The catalog is given away by the move and must not be read below.
  manager.Load(std::move(read.Catalog));
  const QSignalBlocker quiet(tree_);
  tree_->hide();
  Clear();
  folderKeys_ = std::move(keys);
  QTreeWidgetItem* root = built.release();
  tree_->addTopLevelItem(root);
  // An empty catalog's root keeps the display values it gives, for the next save.
  if (!element.HasChildNodes() && (element.Attribute("filter") || element.Attribute("transparency") ||
                                   element.Attribute("smoothing"))) {
    bool filterInherited = false;
    // LoadNode stores folder data only for elements that have children or are named "folder", so a
    // childless root under another name still has the plain folder tag here.
    root->setData(0, TagRole, QString::fromStdString(NBRMap::LoadedFolderTag(element, filterInherited)));
    root->setData(0, FilterInheritedRole, filterInherited);
    root->setData(0, GivenEmptyRole, NBRMap::GivenEmptyOf(element));
  }
  root->setExpanded(true);
  tree_->show();
  tree_->setCurrentItem(root);
  if (!manager.LoadProblems().empty() && host_.SetStatus) {
    QStringList lines;
    for (const std::string& line : manager.LoadProblems()) lines << QString::fromStdString(line);
    host_.SetStatus(lines.join(' '));
  }
}

// Works depth first, a folder taking its key before its children do, so keys are drawn in document
// order. Having children decides before the name does: even an element named "map" becomes a
// folder if it holds child nodes. A title and a tick are required at every level, and a missing
// one ends the whole load.
void CatalogWindow::LoadNode(const Platform::XmlNode& element, QTreeWidgetItem* node, NBRMap::FolderKeys& keys) {
  const QString title = QString::fromStdString(Required(element, "title"));
  const bool checked = Platform::ToBoolean(Required(element, "checked"));
  node->setText(0, title);
  node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  node->setData(0, kCheckRole, checked);
  const std::string name = element.Name();
  const auto makeFolder = [&] {
    bool filterInherited = false;
    // Must run before the next line, as the call also sets filterInherited.
    node->setData(0, TagRole, QString::fromStdString(NBRMap::LoadedFolderTag(element, filterInherited)));
    node->setData(0, FilterInheritedRole, filterInherited);
    node->setData(0, GivenEmptyRole, NBRMap::GivenEmptyOf(element));
    node->setData(0, KeyRole, QString::fromStdString(keys.Next()));
    node->setIcon(0, folderIcon_);
  };
  if (element.HasChildNodes()) {
    makeFolder();
    for (const Platform::XmlNode& child : element.ChildNodes()) {
      if (!child.IsElement())
        Platform::Raise(Platform::TypeMismatch, kLoadSource,
                        "The folder \"" + title.toStdString() + "\" holds text or a comment where only folders and maps may stand");
      auto* childNode = MakeNode({}, {}, {}, false);
      // Attached before the recursion, so that an error further down frees this node along with
      // the rest of the unfinished tree.
      node->addChild(childNode);
      LoadNode(child, childNode, keys);
    }
  } else if (name == "map") {
    // The map's own ID serves as key instead of one from keys, so that KeyOf can look the map up
    // in the manager's collection.
    node->setData(0, KeyRole, QString::fromStdString(Required(element, "id")));
    node->setData(0, TagRole, QString::fromStdString(kMapTag));
    node->setIcon(0, mapIcon_);
  } else if (name == "folder") {
    makeFolder();
  }
}

// Hands StructureOfTree two functions, one to describe a node and one to list its children in
// display order. Only the first top-level node and its descendants are covered.
NBRMap::CatalogStructure CatalogWindow::GetStructure() const {
  if (tree_->topLevelItemCount() == 0)
    Platform::Raise(Platform::ObjectNotSet, "CatalogWindow.GetStructure",
                    "The catalog tree is empty: there is no catalog to save");
  const auto describe = [](const QTreeWidgetItem* node) { return DescribeNode(node); };
  const auto children = [](const QTreeWidgetItem* node) {
    std::vector<const QTreeWidgetItem*> list;
    for (int i = 0; i < node->childCount(); ++i) list.push_back(node->child(i));
    return list;
  };
  return NBRMap::StructureOfTree(static_cast<const QTreeWidgetItem*>(tree_->topLevelItem(0)), describe, children);
}

// Works out whether the new tag's filter was typed in or merely shown, by comparing it with the
// old one and counting a missing filter as empty. With no filter before and an empty one now, the
// folder goes on inheriting. With "a" before and an empty one now, the folder gets an empty filter
// of its own.
void CatalogWindow::UpdateFolder(const std::string& key, const std::string& tag) {
  QTreeWidgetItem* node = FindNode(key);
  if (!node || TagOf(node) == tag) return;
  const QSignalBlocker quiet(tree_);
  // The grid shows an inherited filter as an empty one: the folder keeps what it had, its own
  // filter or the enclosing one, until a different filter is typed in.
  NBRMap::CatalogNode had, typed;
  try {
    NBRMap::ApplyFolderSettings(DescribeNode(node), had);
    NBRMap::ApplyFolderTag(tag, typed);
  } catch (const Platform::Error&) {
    node->setData(0, TagRole, QString::fromStdString(tag));
    global_.g_CatalogChanged = true;
    return;  // the save names a tag that is not attribute text
  }
  // Must be read before typed.Filter is rewritten below, since it records whether the tag text
  // itself carries a filter.
  const bool tagGivesFilter = typed.Filter.has_value();
  const std::string typedFilter = typed.Filter.value_or("");
  if (typedFilter == had.Filter.value_or("")) typed.Filter = had.Filter;
  else typed.Filter = typedFilter;  // typed in: the folder's own, an emptied one too
  typed.GivenEmpty = had.GivenEmpty;  // a number left unset goes back as it was read
  // "Folder|" cannot carry an empty filter of the folder's own: the attribute form can.
  const std::string stored = typed.Filter && !tagGivesFilter ? NBRMap::FolderAttributeTag(typed) : tag;
  // The tag differs from the node's own, so this holds only when the attribute form was rebuilt
  // and came out as the text already stored. The catalog is then not marked as changed.
  if (typed == had && stored == TagOf(node)) return;
  node->setData(0, TagRole, QString::fromStdString(stored));
  node->setData(0, FilterInheritedRole, !typed.Filter);
  global_.g_CatalogChanged = true;
}

// Puts the node last in a selected folder or directly after a selected map: with the map at index
// 2, it goes to 3. The tree must already have a root, which both callers see to, and they block
// signals too.
void CatalogWindow::PlaceNewNode(QTreeWidgetItem* node) {
  QTreeWidgetItem* selected = tree_->selectedItems().value(0);
  if (!selected) {
    // Only the root and what lies below it is saved: a node beside it would be lost.
    tree_->topLevelItem(0)->addChild(node);
  } else if (IsMapNode(selected)) {
    if (QTreeWidgetItem* parent = selected->parent()) parent->insertChild(parent->indexOfChild(selected) + 1, node);
    else tree_->insertTopLevelItem(tree_->indexOfTopLevelItem(selected) + 1, node);
  } else {
    selected->addChild(node);
    selected->setExpanded(true);
  }
  global_.g_CatalogChanged = true;
}

void CatalogWindow::cmdEditAddFolder_Click() {
  // Has to come before the key is drawn, because NewCatalog restarts folderKeys_.
  if (tree_->topLevelItemCount() == 0) NewCatalog();
  const QSignalBlocker quiet(tree_);
  PlaceNewNode(MakeNode(folderKeys_.Next(), "New Folder", kFolderTag, false));
}

void CatalogWindow::cmdEditAddMap_Click() {
  if (tree_->topLevelItemCount() == 0) NewCatalog();
  const std::string id = GetGUID();
  auto map = std::make_shared<NBRMap::Map>();
  map->ID = id;
  map->Title = "New Map";
  NBRMap::MapManager& manager = *global_.g_MapManager;
  if (!manager.MapCollection()) manager.MapCollection(std::make_shared<NBRMap::MapCollection>());
  // The map is stored under the same ID that becomes its node's key, as clicks, renames and ticks
  // find it through that key.
  manager.MapCollection()->Add(map, id);
  const QSignalBlocker quiet(tree_);
  PlaceNewNode(MakeNode(id, "New Map", kMapTag, false));
}

bool CatalogWindow::IsActive() const {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == this || isAncestorOf(focus));
}

void CatalogWindow::cmdEditDelete_Click() {
  if (!IsActive()) return;
  if (QTreeWidgetItem* selected = tree_->selectedItems().value(0)) {
    // Deleting a node frees its whole subtree, so a remembered node anywhere inside it must be
    // forgotten first.
    if (IsWithin(pressed_, selected)) pressed_ = nullptr;
    if (IsWithin(dropHighlight_, selected)) dropHighlight_ = nullptr;
    delete selected;
  }
  global_.g_CatalogChanged = true;
}

void CatalogWindow::CatalogTree_Click(QTreeWidgetItem*) {
  QTreeWidgetItem* selected = tree_->selectedItems().value(0);
  if (!selected) return;
  if (IsMapNode(selected)) global_.g_MapManager->SelectMap(KeyOf(selected));
  else if (host_.SelectFolder) host_.SelectFolder(KeyOf(selected), TagOf(selected));
}

// The signal does not say what changed, so the tick is compared with the one in kCheckRole. After
// a tick they differ, say checked against false, and the new value is stored. After a rename they
// agree, and the text goes to the manager for the root or to the Map for a map node.
void CatalogWindow::CatalogTree_Changed(QTreeWidgetItem* node) {
  if (filling_) return;
  NBRMap::MapManager& manager = *global_.g_MapManager;
  const std::shared_ptr<NBRMap::Map> map = IsMapNode(node) ? manager.MapCollection()->Item(KeyOf(node)) : nullptr;
  const bool checked = node->checkState(0) == Qt::Checked;
  if (checked != node->data(0, kCheckRole).toBool()) {
    // Storing the role would itself send itemChanged and enter this method again.
    const QSignalBlocker quiet(tree_);
    node->setData(0, kCheckRole, checked);
    // A folder's tick lives in the tree alone.
    if (map) map->Checked = checked;
  } else if (node == tree_->topLevelItem(0)) {
    manager.Title(node->text(0).toStdString());
  } else if (map) {
    map->Title = node->text(0).toStdString();
  }
  global_.g_CatalogChanged = true;
  // The property grid and the preview follow the map's new title or tick.
  if (map) manager.UpdateSettings(map->ID);
}

// Carries a map's title and tick back to the tree. The loop goes on after a match, so every node
// with this ID follows. filling_ makes CatalogTree_Changed return at once; without it these writes
// would count as edits and announce the settings again.
void CatalogWindow::MM_UpdateSettings(const std::shared_ptr<NBRMap::Map>& map) {
  if (!map) return;
  const QString title = QString::fromStdString(map->Title);
  const Qt::CheckState check = map->Checked ? Qt::Checked : Qt::Unchecked;
  filling_ = true;
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
    if (KeyOf(*it) != map->ID) continue;
    if ((*it)->text(0) != title) (*it)->setText(0, title);
    // The tick and kCheckRole change together, or the next rename of this node would be taken for
    // a tick.
    if ((*it)->checkState(0) != check) {
      (*it)->setCheckState(0, check);
      (*it)->setData(0, kCheckRole, map->Checked);
    }
  }
  filling_ = false;
}

void CatalogWindow::CatalogTree_DblClick() {
  QTreeWidgetItem* selected = tree_->selectedItems().value(0);
  if (!IsMapNode(selected)) return;
  try {
    const std::string key = KeyOf(selected);
    const std::shared_ptr<NBRMap::Map> map = global_.g_MapManager->MapCollection()->Item(key);
    if (!map) Platform::Raise(Platform::ObjectNotSet, "CatalogWindow", "The catalog holds no map with the ID \"" + key + "\"");
    // The ID becomes part of a file name below, so it is checked before the path is built.
    if (!Platform::IsSafeId(map->ID))
      Platform::Raise(Platform::InvalidArgument, "CatalogWindow", "The map ID \"" + map->ID + "\" cannot name a file");
    const std::filesystem::path cached = global_.AppPath() / "Cache" / (map->ID + "_1.jpg");
    // With an error code, a folder that cannot be read counts as a missing picture instead of
    // throwing.
    std::error_code ec;
    if (!std::filesystem::exists(cached, ec) &&
        global_.Prompt().AskYesNo(this, QString::fromStdString(map->Title), "Download latest?") && host_.DownloadMap)
      host_.DownloadMap(map);
    // Runs after either answer: declining the download still opens the map.
    global_.g_MapManager->OpenMap(key);
  } catch (...) {
    const Platform::Error error = Platform::AsError(std::current_exception(), "CatalogWindow");
    QApplication::beep();
    if (host_.SetStatus)
      host_.SetStatus(QString("Error opening %1 [%2]: %3.")
                          .arg(selected->text(0))
                          .arg(error.Number())
                          .arg(QString::fromStdString(error.Description())));
  }
}

void CatalogWindow::cmdDownload_Click() {
  // Goes by the node last pressed, not the selection; a right press sets it before the pop-up menu
  // appears.
  if (!pressed_) return;
  const std::shared_ptr<NBRMap::Map> map = global_.g_MapManager->MapCollection()->Item(KeyOf(pressed_));
  if (!map) return;
  // An address may carry a user name and password: they are not shown.
  const QString address = QUrl(QString::fromStdString(map->URL)).toDisplayString(QUrl::RemoveUserInfo);
  if (host_.SetStatus) host_.SetStatus("Downloading " + address + "...");
  if (host_.DownloadMap) host_.DownloadMap(map);
}

void CatalogWindow::CatalogTree_MouseDown(QTreeWidgetItem* node) {
  pressed_ = node;
  SetDropHighlight(node);
}

void CatalogWindow::CatalogTree_MouseUp(Qt::MouseButton button, const QPoint& globalPos) {
  // popup returns at once, and the chosen command arrives later through its QAction.
  if (button == Qt::RightButton && host_.DownloadPopup) host_.DownloadPopup->popup(globalPos);
}

void CatalogWindow::SetDropHighlight(QTreeWidgetItem* node) {
  if (node == dropHighlight_) return;
  // A new background also sends itemChanged, which would mark the catalog as changed just for
  // hovering during a drag.
  const QSignalBlocker quiet(tree_);
  if (dropHighlight_) dropHighlight_->setBackground(0, QBrush());
  dropHighlight_ = node;
  if (dropHighlight_) dropHighlight_->setBackground(0, palette().brush(QPalette::Inactive, QPalette::Highlight));
}

bool CatalogWindow::MoveNode(QTreeWidgetItem* source, QTreeWidgetItem* target) {
  // Onto itself or into its own subtree the node would swallow itself.
  if (!source || !target || IsWithin(target, source)) return false;
  const QSignalBlocker quiet(tree_);
  // Taking the node out of the tree drops its expanded state, so it is noted here and restored
  // after the insert.
  const bool expanded = source->isExpanded();
  if (QTreeWidgetItem* parent = source->parent()) parent->takeChild(parent->indexOfChild(source));
  else tree_->takeTopLevelItem(tree_->indexOfTopLevelItem(source));
  // The target's index is read only after the source is out. With the source at 0 and the target
  // at 2 under one parent, the target has moved to 1, and inserting at 1 puts the source right
  // before it.
  if (IsMapNode(target)) {
    if (QTreeWidgetItem* parent = target->parent()) parent->insertChild(parent->indexOfChild(target), source);
    else tree_->insertTopLevelItem(tree_->indexOfTopLevelItem(target), source);
  } else {
    target->insertChild(0, source);
  }
  source->setExpanded(expanded);
  global_.g_CatalogChanged = true;
  return true;
}

}  // namespace NBRCatalogEditor
