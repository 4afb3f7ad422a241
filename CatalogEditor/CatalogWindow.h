#pragma once
// The catalog pane: the open catalog as one tree of folders and maps. Maps live in the map
// manager's collection and are referred to by their ID, which is their node's key; folders
// live in the tree alone, their display values in their tag (NBRMap::FolderTag). The pane
// builds the tree from a catalog file, makes new catalogs, adds, deletes, renames, ticks
// and moves nodes, sends selections on, opens and downloads maps, and hands its tree to the
// save as the catalog's structure.
#include <QIcon>
#include <QTreeWidget>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "CatalogStructure.h"
#include "Event.h"
#include "FolderKeys.h"
#include "Map.h"

class QAction;
class QMenu;

namespace Platform {
class XmlNode;
}

namespace NBRCatalogEditor {

class Global;

class CatalogWindow : public QWidget {
 public:
  // What the pane needs of the main window.
  struct Host {
    std::function<void(const std::string& key, const std::string& tag)> SelectFolder;
    std::function<void(const std::shared_ptr<NBRMap::Map>&)> DownloadMap;
    std::function<void(const QString&)> SetStatus;     // the status bar's text
    std::function<QAction*(std::string_view)> Command;  // the docking host's tools by key
    QMenu* DownloadPopup = nullptr;                     // shown on a right-click in the tree
  };

  static constexpr int KeyRole = Qt::UserRole;
  static constexpr int TagRole = Qt::UserRole + 1;
  // True on a folder whose element gave no filter although its tag shows an empty one
  // (NBRMap::CatalogTreeItem::FilterInherited).
  static constexpr int FilterInheritedRole = Qt::UserRole + 3;
  // The folder's values read as empty text (NBRMap::CatalogTreeItem::GivenEmpty).
  static constexpr int GivenEmptyRole = Qt::UserRole + 4;

  CatalogWindow(Global& global, Host host, QWidget* parent = nullptr);
  ~CatalogWindow() override;

  // Replaces the tree by an empty catalog "New Catalog" and marks the catalog changed.
  void NewCatalog();
  // Loads the catalog file through the map manager and rebuilds the tree. The file is read
  // and its tree built apart first: a file that does not load, or that the tree cannot take,
  // leaves the map manager and the tree as they were. Errors pass to the caller.
  void LoadCatalog(const std::string& file);
  // The tree's structure for MapManager::Save. Raises 91 when the tree holds no catalog.
  NBRMap::CatalogStructure GetStructure() const;
  // The folder keyed `key` takes the tag.
  void UpdateFolder(const std::string& key, const std::string& tag);
  // A new map ID: a GUID in upper case without braces.
  static std::string GetGUID();

  // The commands of the pane (Edit menu, pop-up menu, double-click).
  void cmdEditAddFolder_Click();
  void cmdEditAddMap_Click();
  void cmdEditDelete_Click();
  void cmdDownload_Click();
  void CatalogTree_DblClick();

  // Moves `source` with its subtree onto `target` as a drop does: before a map, first
  // child of a folder. False (and nothing moves) for no target, the node itself or one of
  // its own descendants.
  bool MoveNode(QTreeWidgetItem* source, QTreeWidgetItem* target);

  QTreeWidget* CatalogTree() const;
  QTreeWidgetItem* FindNode(std::string_view key) const;
  QTreeWidgetItem* PressedNode() const { return pressed_; }
  static bool IsMapNode(const QTreeWidgetItem* node);

 private:
  class Tree;

  void Clear();
  QTreeWidgetItem* MakeNode(const std::string& key, const QString& text, const std::string& tag, bool checked);
  void LoadNode(const Platform::XmlNode& element, QTreeWidgetItem* node, NBRMap::FolderKeys& keys);
  void PlaceNewNode(QTreeWidgetItem* node);
  bool IsActive() const;

  void CatalogTree_Click(QTreeWidgetItem* node);
  void CatalogTree_Changed(QTreeWidgetItem* node);
  void CatalogTree_MouseDown(QTreeWidgetItem* node);
  void CatalogTree_MouseUp(Qt::MouseButton button, const QPoint& globalPos);
  void SetDropHighlight(QTreeWidgetItem* node);
  void MM_UpdateSettings(const std::shared_ptr<NBRMap::Map>& map);

  Global& global_;
  Host host_;
  Tree* tree_;
  // One picture of each kind, shared by every node: a picture of its own for each node
  // would take memory for every row of a large catalog.
  QIcon folderIcon_;
  QIcon mapIcon_;
  NBRMap::FolderKeys folderKeys_;
  QTreeWidgetItem* pressed_ = nullptr;
  QTreeWidgetItem* dropHighlight_ = nullptr;
  bool filling_ = false;  // the program is changing the tree: no rename or tick handling
  Platform::ScopedConnection updateSettings_;
};

}  // namespace NBRCatalogEditor
