#pragma once
// The layer pane: one check-box row per overlay family and per custom GIS layer. The map
// windows listen to its ticks to show or hide their own layers; the pane itself queues a
// storm product whose row is ticked and switches it on, marks the product being downloaded,
// and offers the commands to download now, add, remove and configure layers.
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DateTime.h"
#include "Event.h"
#include "MainServices/LayerList.h"

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace NBRConfig {
class ConfigurationManager;
}
namespace NBRMap {
class MapManager;
struct Layer;
}  // namespace NBRMap
namespace NBRDownload {
class QueueManager;
class DownloadController;
}  // namespace NBRDownload

namespace NBRClient {

class Prompt;

class LayerWindow : public QWidget, public LayerList {
  Q_OBJECT

 public:
  // The ten family rows: key, caption, icon key.
  struct FamilyRow {
    const char* key;
    const char* caption;
    const char* icon;
  };
  static const std::vector<FamilyRow>& FamilyRows();
  // The storm product map ID of a family row, or "" for _GPS, _SAP and custom rows.
  static std::string ProductOf(const std::string& rowKey);

  // What the pane uses of the rest of the client; empty pieces are skipped.
  struct Host {
    std::shared_ptr<NBRMap::MapManager> MapManager;
    std::shared_ptr<NBRDownload::QueueManager> Queue;
    std::shared_ptr<NBRConfig::ConfigurationManager> Config;
    std::shared_ptr<NBRDownload::DownloadController> DLC;
    const Platform::Clock* Clock = nullptr;
    QAction* cmdLayerAdd = nullptr;
    QAction* cmdLayerRemove = nullptr;
    QAction* cmdLayerSettings = nullptr;
    QAction* cmdLayerUpdate = nullptr;
    QMenu* MapLayersOptions = nullptr;
    // Selects and ticks the catalog node of a map ID.
    std::function<void(const std::string&)> SelectCatalogNode;
    // Every open map window deletes its layer of that title.
    std::function<void(const std::string&)> DeleteCustomLayer;
    std::function<void()> RefreshActiveMap;
    // Shows the settings dialog on a page, modally.
    std::function<void(std::int16_t)> ShowSettingsPage;
    std::function<void()> ShowPosTrackConfig;
    std::function<void()> ShowSAPConfig;
    // Shows the custom-layer settings window bound to the layer, modally.
    std::function<void(NBRMap::Layer&)> EditCustomLayer;
    // Yes, No and Cancel; true for Yes.
    std::function<bool(const std::string& title, const std::string& text)> AskYesNoCancel;
    // Shows, in this pane, what a save of the custom layers told of their file.
    NBRClient::Prompt* Prompt = nullptr;
    std::function<void(int, int)> Window_KeyDown;
  };

  explicit LayerWindow(Host host, QWidget* parent = nullptr);
  ~LayerWindow() override;

  // ---- LayerList ----
  void DownloadingMap(const std::string& sKey) override;
  void TickItem(const std::string& layerKey) override { SetChecked(layerKey, true); }
  bool Checked(const std::string& key) const override;
  void SetChecked(const std::string& key, bool checked) override;
  void UncheckAll() override;

  void PopulateLayers();
  void UpdateQueue(const std::string& ID);
  void DownloadNow(const std::string& ID);
  void LayerListView_ItemCheck(const std::string& key);
  // The right-click: the tools' enabled states for the selected row, then the popup.
  void LayerListView_RightClick();
  void cmdLayerUpdate_Click();
  void cmdLayerAdd_Click();
  void cmdLayerRemove_Click();
  void cmdLayerSettings_Click();

  QTreeWidget* LayerListView = nullptr;
  // The chosen row of the last right-click: its key, or a custom row's collection position.
  const std::string& ChosenRow() const { return chosen_; }
  const std::string& ChosenTitle() const { return chosenTitle_; }
  const std::string& MarkedRow() const { return marked_; }
  QTreeWidgetItem* Item(const std::string& key) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EndMarking();
  // After an Add or a Remove: a save that left the file as it is says so in this pane, under
  // the command's title; the change stays for the session.
  void SaveCustomLayers(const QString& title);
  Platform::Date Now() const;

  Host host_;
  std::string chosen_;
  std::string chosenTitle_;
  std::string marked_;
  QString savedCaption_;
  bool filling_ = false;
  std::vector<Platform::ScopedConnection> connections_;
};

}  // namespace NBRClient
