#pragma once
// The catalog pane: the open catalog as a tree of folders and maps with check boxes, and
// below it the fixed storm-tracking branch of the eight storm products. A tick on a map or
// product is a request to download it regularly: the pane queues its own copy of the catalog
// map, and an untick takes it out again; a removal from the queue made anywhere unticks the
// node. A product's tick is also its switch in the configuration or the settings store.
// Only a user's click on a check box acts; ticks set by the program raise nothing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QSet>
#include <QString>
#include <QWidget>

#include "CatalogFile.h"
#include "CatalogStructure.h"
#include "DateTime.h"
#include "Event.h"
#include "FileSystemUtil.h"
#include "FolderKeys.h"

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace NBRConfig {
class ConfigurationManager;
}
namespace NBRMap {
class MapCollection;
class MapManager;
struct Map;
}
namespace NBRDownload {
class QueueManager;
}
namespace Platform {
class SettingsStore;
}

namespace NBRClient {

class FolderFinder;

class CatalogWindow : public QWidget {
  Q_OBJECT

 public:
  // What the pane uses of the rest of the client. Null tools are made by the pane itself;
  // empty callbacks are skipped.
  struct Host {
    std::shared_ptr<NBRMap::MapManager> MapManager;
    std::shared_ptr<NBRDownload::QueueManager> Queue;
    std::shared_ptr<NBRConfig::ConfigurationManager> Config;
    Platform::SettingsStore* Settings = nullptr;  // the user's store when null
    std::filesystem::path ProgramFolder;          // its Cache holds the products' last feeds
    const Platform::Clock* Clock = nullptr;       // the system clock when null
    std::shared_ptr<NBRClient::CatalogFile> File;  // the open catalog file; the pane's own when null

    QAction* cmdOpenMap = nullptr;
    QAction* cmdAddToQueue = nullptr;
    QAction* cmdDownload = nullptr;
    QAction* cmdEditMapProperties = nullptr;
    QMenu* cmdCatalogWindowPopup = nullptr;

    std::function<void(int, int)> Window_KeyDown;
    // Starts the catalog editor with the current catalog.
    std::function<void()> EditMapProperties;
  };

  // Node tags besides the catalog's "Map" and folder tags.
  static constexpr const char* kStormTrackingTag = "StormTracking";
  static constexpr const char* kBranchText = "Storm Tracking";

  explicit CatalogWindow(Host host, QWidget* parent = nullptr);
  ~CatalogWindow() override;

  // Loads a catalog file (an empty name: the default catalog when it exists) and rebuilds
  // the whole tree with the storm-tracking branch. A file that cannot be built into the tree
  // leaves the tree, the map manager's catalog and CatalogFile as they were. Maps that stay
  // at the same address keep the newer last-update time, queued entries take their maps' new
  // settings, and the new catalog holds the storm products before anything can see it.
  // The maps show the file's ticks. True when a catalog file was loaded.
  bool LoadCatalog(const std::string& File);
  // Loads the open catalog file again, changed by another program: each map and folder it
  // still holds (the root too) keeps the tick the user gave it here since this client last
  // wrote it to the file, over the file's. The folders and products still there stay open or
  // closed, the selected node selected, and the tree scrolled as it was. A folder is found as
  // FolderFinder finds it; one it cannot tell apart loses what the user left on it.
  bool ReadCatalogAgain(const std::string& File);
  // Unticks the catalog root and everything under it, taking its maps out of the queue.
  // Without a loaded catalog it does nothing: the products keep their switches.
  void UncheckAll();
  // The tree from its first node, for MapManager::Save.
  NBRMap::CatalogStructure GetStructure() const;
  // The tree from GetStructure is in the file now: the user's ticks it holds give way to the
  // file's later word, as those of a map or folder the user never touched do.
  void Written(const NBRMap::CatalogStructure& structure);
  // A tick the user gave here is in no file yet.
  bool HoldsUsersTicks() const { return !usersTicks_.empty() || foldersTicked_; }
  // Queues a copy of the catalog map `sKey` (due at once with bImmediate) or takes it out.
  void UpdateQueue(bool bAdd, const std::string& sKey, bool bImmediate);

  // The open catalog file; empty until one has loaded.
  const std::string& CatalogFile() const { return host_.File->Path(); }

  QTreeWidget* CatalogTree() const { return CatalogTree_; }
  // The node with that key (compared exactly), or null.
  QTreeWidgetItem* FindNode(const std::string& key) const;
  // Selects the node with that key and ticks it, raising nothing: windows that show or
  // queue a map mark it here. False when no node has the key.
  bool SelectAndTick(const std::string& key);

  static std::string Key(const QTreeWidgetItem* node);
  static std::string Tag(const QTreeWidgetItem* node);
  static bool IsTicked(const QTreeWidgetItem* node);

  // Commands on the selected node.
  void cmdOpenMap_Click();
  void cmdAddToQueue_Click();
  void cmdDownload_Click();
  void cmdEditMapProperties_Click();

  // A removal from the queue under `sKey`, by any window.
  void Queue_OnRemove(const std::string& sKey);
  // The user ticked or unticked the node's check box.
  void CatalogTree_NodeCheck(QTreeWidgetItem* node);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What the user sees of the tree, kept through a read of the file again: a map or product
  // is found again by its key, a node beside the catalog by its title, and a folder of the
  // catalog (the root too) by FolderFinder, which gives its place in the catalog read.
  struct View {
    struct Folder {
      std::vector<int> place;  // child indices from the root
      bool open = false, selected = false;
      std::optional<bool> usersTick;  // the tick the user gave it, not yet written
    };
    std::vector<Folder> folders;
    QSet<QString> openBeside;  // top-level nodes beside the catalog, by title
    QString selectedBeside;
    std::string selectedKey;  // a map's or product's
    int horizontal = 0, vertical = 0;
  };

  void Form_Load();
  // With `view`, what the user sees of the old tree is taken into it, its folders found in
  // the catalog read, before the tree is built anew.
  bool Load(const std::string& File, std::unordered_map<std::string, bool> usersTicks, View* view = nullptr);
  // Visits every node of the tree.
  void ForEachNode(const std::function<void(QTreeWidgetItem*)>& visit) const;
  View CurrentView(const NBRMap::CatalogStructure& next) const;
  // Finds the tree's folders in the catalog.
  FolderFinder FinderIn(const NBRMap::CatalogStructure& catalog) const;
  void Show(const View& view);
  QTreeWidgetItem* NewNode(QTreeWidgetItem* parent, const std::string& text);
  void SetKey(QTreeWidgetItem* node, const std::string& key);
  void SetTag(QTreeWidgetItem* node, const std::string& tag, const char* image);
  void SetTick(QTreeWidgetItem* node, bool ticked);
  void UserTicks(QTreeWidgetItem* node, bool ticked);
  void AddNode(const NBRMap::CatalogNode& element, QTreeWidgetItem* node);
  void AddFolderContent(const std::vector<NBRMap::CatalogNode>& children, QTreeWidgetItem* node);
  void SetNodeChecked(QTreeWidgetItem* node, bool checked);
  std::vector<std::shared_ptr<NBRMap::Map>> AddProductMaps();
  std::vector<std::shared_ptr<NBRMap::Map>> AddProductMaps(NBRMap::MapCollection& maps);
  void LoadStormTracking(const std::vector<std::shared_ptr<NBRMap::Map>>& products);
  void RefreshQueuedEntries(const NBRMap::MapCollection& maps, const std::vector<std::shared_ptr<NBRMap::Map>>& products);
  void SetProductSwitch(const std::string& key, bool on);
  bool ProductSwitch(const std::string& key) const;
  QTreeWidgetItem* Selected() const;
  void ClearTree();
  std::string NextFolderKey();
  Platform::SettingsStore& Settings() const;
  Platform::Date Now() const;

  Host host_;
  QTreeWidget* CatalogTree_ = nullptr;
  NBRMap::FolderKeys folderKeys_;  // of the catalog being built
  // The node of the loaded catalog's root; null while no catalog is loaded.
  QTreeWidgetItem* CatalogRoot_ = nullptr;
  std::unordered_map<std::string, QTreeWidgetItem*> nodes_;  // key -> node, exact
  // Map ID -> the tick the user last gave it, until a save of this client has written it. A
  // folder's is marked on its node, whose key the next read changes.
  std::unordered_map<std::string, bool> usersTicks_;
  // Some folder may hold the user's tick (false: none does).
  bool foldersTicked_ = false;
  std::vector<Platform::ScopedConnection> connections_;
};

}  // namespace NBRClient
