#pragma once
// The client's main window: the docking host with the commands, command bars and panes,
// the document area in which every open map is a document window, and the status bar. It
// is built by Initialize at start-up and runs the shut-down when it closes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QLabel>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QRect>
#include <QStatusBar>

#include "CatalogFile.h"
#include "DockingControl.h"
#include "Event.h"
#include "FileSystemUtil.h"
#include "MapDocument.h"
#include "StormTrackingManager.h"
#include "WindowFactories.h"

class QComboBox;

namespace NBRMap {
class MapManager;
struct Map;
}
namespace NBRSAP {
class SAPManager;
}
namespace NBRDownload {
class QueueManager;
}

namespace NBRClient {

class CatalogPane;
class LayerList;
class Console;
class MainFormMapHost;
class GPSSimulator;
class GPSPosition;
class Global;
class Prompt;
class Target;

class MainForm : public QMainWindow {
  Q_OBJECT

 public:
  // The fourteen panes, in the order LoadForms creates them.
  static const std::vector<std::string>& PaneKeys();
  // Makes the window for one pane; later windows register theirs before LoadForms.
  using PaneFactory = WindowFactories::PaneFactory;
  // What the main window asks of the layer pane once one has registered.
  struct LayerPaneHooks {
    // A map or product download has started; the pane marks its row.
    std::function<void(const std::string& sKey)> DownloadingMap;
    // Acts as if the user ticked the row of the layer key.
    std::function<void(const std::string& layerKey)> SimulateItemCheck;
  };

  explicit MainForm(Global& global, QWidget* parent = nullptr);
  ~MainForm() override;

  Global& global() const { return global_; }
  Prompt& prompt() const;

  // ---- Start-up and shut-down ----
  // Builds and shows the window; false after a failure (logged and reported), on which the
  // program ends.
  bool Initialize();
  // The shut-down; runs once, when the window closes.
  void Form_Unload();
  bool Unloaded() const { return unloaded_; }

  // ---- Bindings ----
  void LoadCommands();
  void LoadMapStyles();
  void LoadForms();
  void SetPaneFactory(const std::string& key, PaneFactory factory) { windows_.Panes[key] = std::move(factory); }
  void SetMapWindowFactory(WindowFactories::MapWindowFactory factory);
  void SetSettingsWindow(SettingsWindow window, WindowFactories::SettingsOpener opener) {
    windows_.Settings[window] = std::move(opener);
  }
  void SetLayerPane(LayerPaneHooks hooks) { layerPane_ = std::move(hooks); }

  // ---- Members other windows use ----
  DockingControl dsMain;
  QStatusBar* StatusBar = nullptr;
  // The status bar panel under "Mouse", "Latitude", "Longitude", "Zoom", "Status" or "Time".
  QLabel* Panel(const std::string& key) const;
  QComboBox* MapStyleSelector() const { return styleSelector_; }

  std::shared_ptr<GPSPosition> GPS;
  std::shared_ptr<Target> g_Target;
  std::shared_ptr<NBRDownload::QueueManager> Queue;
  std::shared_ptr<NBRMap::MapManager> MM;
  std::shared_ptr<NBRSAP::SAPManager> SAP;
  std::shared_ptr<NBRClient::Console> Console;
  bool ZoomLock = false;
  QAction* cmdGPSActivate = nullptr;

  QDockWidget* wndCatalogWindow = nullptr;
  QDockWidget* wndConsoleWindow = nullptr;
  QDockWidget* wndLayerWindow = nullptr;
  QDockWidget* wndGPSWindow = nullptr;
  QDockWidget* wndQueueWindow = nullptr;
  QDockWidget* wndDetailWindow = nullptr;
  QDockWidget* wndWarningSummaryWindow = nullptr;
  QDockWidget* wndSASummaryWindow = nullptr;
  QDockWidget* wndOutlookSummaryWindow = nullptr;
  QDockWidget* wndMDSummaryWindow = nullptr;
  QDockWidget* wndReportSummaryWindow = nullptr;
  QDockWidget* wndPosTrackSummaryWindow = nullptr;
  QDockWidget* wndWatchSummaryWindow = nullptr;
  QDockWidget* wndObsSummaryWindow = nullptr;
  QMdiSubWindow* wndDocumentWindow = nullptr;

  // The window in the catalog pane, when it is a catalog window.
  CatalogPane* CatalogWindow() const;

  // ---- Documents ----
  // Adds a map window as a document window with the caption and shows it.
  QMdiSubWindow* AddDocument(MapDocument* document, const QString& caption);
  // The map windows in the document area's order.
  std::vector<MapDocument*> MapDocuments() const;
  // The document area as the map fan-out sees it; it makes the windows of opened maps.
  MainFormMapHost& MapHost() const;
  // The GPS simulator behind the "GPSTest" tool.
  GPSSimulator& Simulator() const;

  // ---- The catalog file ----
  const std::string& CatalogPath() const { return catalogFile_->Path(); }
  void CatalogPath(const std::string& path) { catalogFile_->SetPath(path); }
  // The open catalog file, which the catalog pane reads through.
  const std::shared_ptr<CatalogFile>& OpenCatalog() const { return catalogFile_; }
  bool InFullScreen() const { return InFullScreen_; }

  // ---- Command handlers ----
  void cmdFileOpen_Click();
  void cmdFileSave_Click();
  void cmdFileSaveAs_Click();
  void cmdFileCatalogEditor_Click();
  void cmdFileDownloadCatalogs_Click();
  void cmdFileRestartDLE_Click();
  void cmdFileExit_Click();
  void cmdViewMapLegend_Click();
  void cmdViewShowAll_Click();
  void cmdViewHideAll_Click();
  void cmdViewRefresh_Click();
  void cmdViewFullscreen_Click();
  void cmdPosTrackSettings_Click();
  void cmdSettingsApplication_Click();
  void cmdSettingsCustomLayers_Click();
  void cmdSettingsStormTracking_Click();
  void cmdSettingsSAP_Click();
  void cmdWindowTile_Click();
  void cmdWindowNextMap_Click();
  void cmdWindowCloseMap_Click();
  void cmdWindowCloseAll_Click();
  void cmdUpgradesUpdates_Click();
  void cmdHelpGettingStarted_Click();
  void cmdHelpAbout_Click();
  void cmdDownloadAll_Click();
  void cmdPanZoomLock_Click();
  // Shows a settings window modally (the settings dialog on `page`); a console line says so
  // when this build has no such window.
  void ShowSettings(SettingsWindow window, std::int16_t page = 0);
  // Opens a page of the maker's web site.
  void OpenWebPage(const std::string& path);

  // ---- GPS commands ----
  void cmdGPSActivate_Click();
  void cmdGPSAutoCenter_Click();
  void cmdGPSTest_Click();
  void cmdGPSConfigure_Click();

  // ---- Start-up product reload ----
  void LoadStartupDefaults();
  void RefreshStormData();
  void ScheduleDownload(const std::string& ID, std::int16_t minutes);

  // ---- Fan-out to the map windows, map opening and alerts ----
  void MM_OpenMap(const std::shared_ptr<NBRMap::Map>& m);
  void RefreshStormTracking();
  void RefreshPerimeter();
  void RefreshCustomLayers();
  void DeleteCustomLayer(const std::string& name);
  void RefreshActiveMap();
  void ResetActiveMapPosition();
  void DownloadingMap(const std::string& sKey);
  void MapLayers_SimulateItemCheck(const std::string& layerKey);
  // Ticks the row of the layer list and passes it to the active map window.
  void SimulateItemCheck(LayerList& layers, const std::string& layerKey);
  void Window_KeyDown(int KeyCode, int Shift);
  void SAP_OnAlert(std::string& Message, std::string& StormID, std::string& SAType, double& Distance,
                   std::int16_t& Direction, std::string& PerimeterLabel, std::int16_t& StormDirection,
                   std::int16_t& StormSpeed, float& ETA);
  void Console_Output(const std::string& text);
  void DocumentActivated(QMdiSubWindow* document);

 signals:
  // The shut-down asks the floating cards, and later the settings windows, to close.
  void unloadingDetails();
  void unloadingSettings();
  // The window lost the focus: the position card hides.
  void Form_LostFocus();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct CommandSpec;
  static const std::vector<CommandSpec>& CommandTable();
  // Sets GPS, MM, SAP and Console and connects the handlers of their events.
  void InitializeServices();
  void BuildLayout();
  void SizeDocksToWindow();
  void ShowWholeTabCaptions();
  void BuildStatusBar();
  void ConnectCommand(const std::string& key, QAction* action);
  void ToggleView(QAction* command);
  void FollowView(QObject* item, const char* commandKey);
  void SetPaneCommands(bool checked);
  // Writes the catalog pane's tree (the map manager's catalog without a pane).
  CatalogFile::Writer CatalogWriter();
  // The catalog as the user left it, where it holds a tick of theirs in no file yet.
  CatalogFile::Version CatalogVersion();
  // File > Save's question before the catalog shown is saved over a file that could not be read.
  std::function<bool()> OverUnreadableCatalog();
  // A catalog save the user asked for that wrote nothing says why in a box over the window,
  // followed by `then`, what comes of it.
  void TellCatalogNotSaved(const std::string& then = {});
  // Reads the changed catalog file into the pane; open map windows take their maps' settings.
  bool ReadCatalogAgain(const std::string& path);
  bool CatalogTreeCanTake(const std::string& file);
  void ShowLoadedError(const std::string& source);
  // Screen size in twips.
  QRect ScreenTwips() const;
  // The window's state and place as shown, into the settings.
  void StorePlace() const;
  std::filesystem::path ProgramFolder() const;

  Global& global_;
  bool unloaded_ = false;
  std::shared_ptr<CatalogFile> catalogFile_ = std::make_shared<CatalogFile>();
  bool InFullScreen_ = false;
  std::int16_t pendingState_ = 0;
  struct Layout {
    std::vector<bool> panes;
    std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  } SavedLayout;
  std::map<std::string, QLabel*> panels_;
  std::map<std::string, QAction*> bound_;  // commands bound by LoadCommands, by key
  WindowFactories windows_;
  LayerPaneHooks layerPane_;
  QComboBox* styleSelector_ = nullptr;
  QAction* cmdPanStyleSelect = nullptr;
  QAction* cmdPanZoomLock = nullptr;
  QToolBar* barFile = nullptr;
  QToolBar* barGPS = nullptr;
  QToolBar* barMap = nullptr;
  QToolBar* barMisc = nullptr;
  QToolBar* barAnimation = nullptr;
  QToolBar* barPan = nullptr;
  std::vector<Platform::ScopedConnection> connections_;
  // The GPS input, the product reload, the alert handler and the map fan-out.
  struct Services;
  std::shared_ptr<Services> services_;
};

}  // namespace NBRClient
