#pragma once
// The map document window: one per open catalog map, shown in the main window's tabbed
// document area on the map canvas. It carries the map's cached image over the chosen map
// style, the fixed stack of overlay layers into which the storm overlays draw, and the
// legend and scale band above the map. Every open window holds the same shared tools, storm
// manager and GPS state and receives all their events; `bActive` marks the one that acts.
//
// The members below are the window's data model: the overlays, tools and cards that build
// on this window use them under these names.
#include <QWidget>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Coordinate.h"
#include "DateTime.h"
#include "Extent.h"
#include "Event.h"
#include "FeedCollection.h"
#include "MainServices/LayerList.h"
#include "Map.h"
#include "MapDocument.h"
#include "Point.h"
#include "MapKit/Topology.h"
#include "MapKit/Utils.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTimer;

namespace MapKit {
class Layer;
class VectorLayer;
class Viewer;
}  // namespace MapKit
namespace NBRConfig {
class ConfigurationManager;
class STConfig;
}  // namespace NBRConfig
namespace NBRMap {
class MapManager;
struct Layer;
}
namespace NBRDownload {
class QueueManager;
}
namespace NBRSTManager {
class StormTrackingManager;
}  // namespace NBRSTManager
namespace NBRSAP {
class SAPManager;
struct Perimeter;
}  // namespace NBRSAP

namespace NBRClient {

namespace Overlays {
struct CardPosition;
}
class GPSPosition;
class LegendDownload;
class MyLocationDetail;
class Prompt;

class DocumentForm : public MapDocument {
  Q_OBJECT

 public:
  // One shared tool of the main window: its key in the command registry, its caption, and
  // whether it keeps a checked state. The main window registers these; every map window
  // binds them by key.
  struct ToolSpec {
    const char* key;
    const char* caption;
    bool checkable;
    const char* bar;  // the toolbar that shows it, or nullptr for the context menu
  };
  static const std::vector<ToolSpec>& ToolTable();
  // The key of the map's context menu, which holds the tools without a toolbar.
  static constexpr const char* kContextMenuKey = "GISOptions";

  // What the window uses of the rest of the client. Missing pieces are allowed: the step
  // that needs one is skipped.
  struct Host {
    // A shared tool of the main window by key; null when there is none.
    std::function<QAction*(const std::string&)> FindTool;
    // A popup (context menu) of the main window by key; null when there is none.
    std::function<QMenu*(const std::string&)> FindPopup;
    // The map-style selector: item text the file name, item data the project path.
    QComboBox* StyleSelector = nullptr;
    std::shared_ptr<NBRSTManager::StormTrackingManager> STM;
    std::shared_ptr<GPSPosition> GPS;
    std::shared_ptr<NBRMap::MapManager> MapManager;
    std::shared_ptr<NBRDownload::QueueManager> Queue;
    std::shared_ptr<NBRConfig::ConfigurationManager> Config;
    std::filesystem::path ProgramFolder;
    const Platform::Clock* Clock = nullptr;
    // The layer pane's list, once there is one.
    LayerList* MapLayers = nullptr;
    // Every open map window, this one included, in the document area's order.
    std::function<std::vector<DocumentForm*>()> MapWindows;
    // Selects and ticks the catalog node of a map ID; a map without a node changes nothing.
    std::function<void(const std::string&)> SelectCatalogNode;
    // Closes the floating detail cards.
    std::function<void()> UnloadDetailCards;
    // The main window's zoom lock (the "PanZoomLock" tool is on).
    std::function<bool()> ZoomLock;
    // Replaces the text of a status bar panel ("Mouse", "Latitude", "Longitude", "Zoom", "Status").
    std::function<void(const std::string& key, const std::string& text)> SetStatusPanel;
    // The perimeter option to centre the map on a located element.
    std::function<bool()> ZoomCenter;
    // The hover button (centre in screen twips, size in pixels, fill, caption, element key).
    std::function<void(std::int32_t centerX, std::int32_t centerY, std::int16_t width, std::int16_t height,
                       bool filled, const std::string& descriptor, const std::string& elementID)>
        ShowDetailButton;
    // The warning card at a screen position in twips; `topBeforeHeight` still lacks the
    // card's own height, which the card takes off.
    std::function<void(const std::shared_ptr<NBRSTManager::Warning>&, std::int32_t left, std::int32_t topBeforeHeight)>
        ShowWarningCard;
    // The report card, placed like the warning card.
    std::function<void(const std::shared_ptr<NBRSTManager::Report>&, std::int32_t left, std::int32_t topBeforeHeight)>
        ShowReportCard;
    // Questions and modal windows (the location name prompt); none: questions answer No.
    NBRClient::Prompt* Prompt = nullptr;
    // Refills the layer pane's list from the custom layers.
    std::function<void()> PopulateLayers;
    // ---- Perimeters, measuring and GPS ----
    // The alert perimeters drawn as rings and extended from the map.
    std::shared_ptr<NBRSAP::SAPManager> SAP;
    // Shows the perimeter editor modally on a new perimeter; true when the user pressed OK.
    std::function<bool(const std::shared_ptr<NBRSAP::Perimeter>&)> EditPerimeter;
    // Shows the arrival-time speed dialog without modality.
    std::function<void()> ShowETASpeedForm;
    // A uniform random number in [0, 1) for the measure colours; unset, the window seeds
    // its own from the clock.
    std::function<double()> Random;
    // ---- Observation plots and user positions ----
    // The observation and position cards, placed as the warning card is.
    std::function<void(const std::shared_ptr<NBRSTManager::METAR>&, std::int32_t left, std::int32_t topBeforeHeight)>
        ShowObsCard;
    std::function<void(const std::shared_ptr<NBRSTManager::Position>&, std::int32_t left, std::int32_t topBeforeHeight)>
        ShowPositionCard;
    // The program is exiting: the exit stored the active map's view before it closes the
    // windows, and their closing and activation store no map or view.
    std::function<bool()> ShuttingDown;
    // The user changed a setting that the next save of the settings file writes (the home).
    std::function<void()> SettingsChangedByUser;
  };

  // Builds the window (Form_Load): hidden, without a map, until LoadMap.
  explicit DocumentForm(Host host, QWidget* parent = nullptr);
  ~DocumentForm() override;

  // ---- Entry points of the main window ----
  void LoadMap(const std::shared_ptr<NBRMap::Map>& map) override;
  void UpdateMap(const std::shared_ptr<NBRMap::Map>& map) override;
  void RefreshMap() override;
  void RefreshStormTracking() override;
  void RefreshPerimeter() override;
  void RefreshCustomLayers() override;
  void DeleteLayer(const std::string& name) override;
  void LoadLegend() override;
  void ResetLastMapPosition() override;
  void ActivateForm() override;
  void Form_KeyDown(std::int16_t KeyCode, std::int16_t Shift) override;
  void MapLayers_ItemCheck(const std::string& layerKey) override;
  // LastMap and LastExtent; a window without its map stores nothing.
  void StoreLastView() override;

  // ---- Lifecycle and layout ----
  // Console lines, the cards, LastExtent of the active window (unless the exit closes it),
  // the queue entry, the project. Runs once, when the window closes.
  void Form_Unload();
  bool Unloaded() const { return unloaded_; }
  void Form_Resize();
  void SizeLegend();
  void RefreshToolButtons();
  void RefreshAnimationButtons();

  // ---- Layers and the base map ----
  void LoadAllLayers();
  // Every picture of the map (the base image, each animation frame) lies directly above the
  // top outlook layer, under every layer made after it, whatever was added or removed since.
  void PlaceOverOutlooks(MapKit::Layer& picture);
  void LoadPerimeterLayers();
  // A layer family's stored switch; a value that is no Boolean text counts as the default.
  static bool StoredLayerVisibility(const char* key, bool fallback);
  void LoadCustomLayers();
  void LoadCustomLayer(const NBRMap::Layer& entry);
  void RecalcGPSCenterBox();
  void SetMapLayers();
  void ParseMapFilter(const std::string& Filter);
  // The stored view; text that gives no view ShowableView allows is reported and the map's
  // own extent is shown instead.
  MapKit::Extent ExtentFromText(const std::string& Text) const;
  // The one rule for a view, held by the restore and by navigation alike: any view the window
  // can show, however far out, as the settings keep it; not one with a corner that is no
  // number, inside out, or without width or height.
  bool ShowableView(const MapKit::Extent& view) const;
  // The view as the settings keep it: "XMin,YMin,XMax,YMax".
  static std::string ExtentToText(const MapKit::Extent& extent);
  // The legend's file name under Legends for its address: the part after the last "/"
  // without query or fragment, only [A-Za-z0-9._-] kept; empty when nothing safe is left.
  static std::string LegendFileName(const std::string& address);

  // ---- Navigation and mouse ----
  void cmdMapSelect_Click();
  void cmdMapDrag_Click();
  void cmdMapZoom_Click();
  void cmdMapZoomDefault_Click();
  void cmdPanUp_Click();
  void cmdPanDown_Click();
  void cmdPanLeft_Click();
  void cmdPanRight_Click();
  void cmdPanZoomIn_Click();
  void cmdPanZoomOut_Click();
  void cmdPanZoomWayIn_Click();
  void cmdPanZoomWayOut_Click();
  void cmdPanStyleSelect_Click();
  // "dx,dy": a fifth of the visible width and height, in degrees.
  std::string GetScrollOffset() const;
  void SyncZoomLockedExtent(const MapKit::Extent& extent);
  // The screen position of the window's area, in twips.
  MapKit::Point GetWindowScreenOrigin() const;
  // Where a card goes beside the map point `at`, in screen twips.
  Overlays::CardPosition CardPlaceAt(const MapKit::Point& at) const;
  void RefreshScale();
  // Zooms by 1.2 per wheel notch (120), about the map point under the mouse.
  void MouseWheel(std::int32_t keys, std::int32_t delta, std::int32_t x, std::int32_t y);
  void GIS_OnMouseDown(int Button, int Shift, std::int32_t X, std::int32_t Y);
  void GIS_OnMouseMove(int Shift, std::int32_t X, std::int32_t Y);
  void GIS_OnMouseUp(int Button, int Shift, std::int32_t X, std::int32_t Y);
  void GIS_OnAfterPaint();
  void TracePaintedLayers();
  void RepaintTimer_Timer();
  // Of other tools: the distance tool's click and the storm elements under the mouse.
  void MeasureDistance(const MapKit::Point& point);
  void HoverStormElement(const MapKit::Point& point);
  void SelectStormElementAt(const MapKit::Point& point);

  // ---- Storm products (drawn by the storm overlays) ----
  void STM_OnWarningUpdate(const std::shared_ptr<NBRSTManager::WarningCollection>& WC);
  void STM_OnWatchUpdate(const std::shared_ptr<NBRSTManager::WatchCollection>& WC);
  void STM_OnMDUpdate(const std::shared_ptr<NBRSTManager::MDCollection>& WC);
  void STM_OnOutlookUpdate(const std::shared_ptr<NBRSTManager::OutlookCollection>& WC);
  void STM_OnStormAttributesUpdate(const std::shared_ptr<NBRSTManager::StormAttributeCollection>& WC);
  void STM_OnMETARUpdate(const std::shared_ptr<NBRSTManager::METARCollection>& WC);
  void STM_OnReportUpdate(const std::shared_ptr<NBRSTManager::ReportCollection>& WC);
  void STM_OnPositionUpdate(const std::shared_ptr<NBRSTManager::PositionCollection>& WC);
  // Selections act in the active window only.
  void STM_OnWarningSelected(const std::shared_ptr<NBRSTManager::Warning>& W);
  void STM_OnWatchSelected(const std::shared_ptr<NBRSTManager::Watch>& W);
  void STM_OnMDSelected(const std::shared_ptr<NBRSTManager::MD>& W);
  void STM_OnOutlookSelected(const std::shared_ptr<NBRSTManager::Outlook>& W);
  // ---- Observation plots and user positions ----
  void STM_OnMETARSelected(const std::shared_ptr<NBRSTManager::METAR>& W);
  void STM_OnPositionSelected(const std::shared_ptr<NBRSTManager::Position>& W);
  // Empties a storm layer and gives it the fields Index, Type and Name; never fails.
  void PrepareStormLayer(const std::string& LayerName);
  // Brings a point of the active window's view into focus (centres it when the perimeter
  // option asks); a point on or beyond the view's border changes nothing.
  void LocateShape(const MapKit::Point& Point);
  void ClearSelectedCellPath();
  // ---- Storm cells and storm reports ----
  void STM_OnStormAttributesSelected(const std::shared_ptr<NBRSTManager::StormAttribute>& W);
  void STM_OnReportSelected(const std::shared_ptr<NBRSTManager::Report>& W);
  // Makes W the window's selected cell and rebuilds its projected path in _SAPath.
  void DrawSAPath(const std::shared_ptr<NBRSTManager::StormAttribute>& W);
  // The storm-tracking styles of the configuration the window was given.
  std::shared_ptr<NBRConfig::STConfig> StormStyles() const;
  // ---- Zoom and centre ----
  // Every open window, active or not, moves to the centre and zoom a pane asked for.
  void STM_OnZoomAndCenter(double CenterLat, double CenterLon, std::int32_t ZoomLevel);
  // ---- Perimeters, measuring and GPS ----
  // One label point of a ring (no marker), centred on the point.
  void AddRingLabel(const std::string& text, std::int32_t fontColor, std::int32_t labelColor, double latitude,
                    double longitude, MapKit::VectorLayer& layer);
  // One ring of `radius` degrees of great-circle arc: a wide under-ring and the ring on it.
  void AddRangeRing(const MapKit::Point& center, double radius, std::int32_t ringColor, std::int32_t underColor,
                    std::int16_t topWidth, std::int16_t underWidth, MapKit::VectorLayer& layer);
  void cmdGISCreateSAP_Click();
  void cmdMapMeasure_Click();
  void cmdGISMeasureDistance_Click();
  void cmdMapETA_Click();
  void ResetMeasure();
  // The second label line of a point `miles` along the line at `speed` mph: a carriage
  // return and the arrival time; empty without a speed or beyond 32 bits of minutes.
  static std::string ArrivalText(double miles, float speed, Platform::Date now);
  // The GPS display (started by LoadMap while the receiver or simulator runs).
  void GPS_OnActivate();
  void GPS_OnDeactivate();
  void UpdateGPS();
  void GIS_OnZoomChange();
  void GPSTimer_Timer();
  void GPSTestTimer_Timer();
  void cmdGPSTest_Click();
  // The trail keeps this many newest points (a day at one fix a second).
  static constexpr int kMaxTrailPoints = 86400;
  // mMeasureLastPoint holds a point: the line has begun.
  bool mHasMeasurePoint = false;

  // ---- Controls ----
  MapKit::Viewer* GIS = nullptr;
  QWidget* ScaleBox = nullptr;
  QLabel* ScaleMi = nullptr;
  QLabel* Scale0 = nullptr;
  QLabel* Scale10 = nullptr;
  QLabel* Scale20 = nullptr;
  QLabel* Scale30 = nullptr;
  QLabel* LegendImage = nullptr;
  QTimer* RepaintTimer = nullptr;
  QTimer* GPSTimer = nullptr;
  QTimer* GPSTestTimer = nullptr;
  QTimer* AnimationTimer = nullptr;
  LegendDownload* HTTP1 = nullptr;

  // ---- Shared objects ----
  std::shared_ptr<NBRSTManager::StormTrackingManager> STM;
  std::shared_ptr<GPSPosition> GPS;
  LayerList* MapLayers = nullptr;

  // ---- Shared tools (one member per key of ToolTable) ----
  QAction* cmdAnimationPlay = nullptr;
  QAction* cmdAnimationStop = nullptr;
  QAction* cmdAnimationSpeedDown = nullptr;
  QAction* cmdAnimationSpeedUp = nullptr;
  QAction* cmdMapSelect = nullptr;
  QAction* cmdMapDrag = nullptr;
  QAction* cmdMapZoom = nullptr;
  QAction* cmdMapMeasure = nullptr;
  QAction* cmdMapETA = nullptr;
  QAction* cmdMapZoomDefault = nullptr;
  QAction* cmdGPSAutoCenter = nullptr;
  QAction* cmdGPSTest = nullptr;
  QAction* cmdPanUp = nullptr;
  QAction* cmdPanDown = nullptr;
  QAction* cmdPanLeft = nullptr;
  QAction* cmdPanRight = nullptr;
  QAction* cmdPanZoomIn = nullptr;
  QAction* cmdPanZoomOut = nullptr;
  QAction* cmdPanZoomWayIn = nullptr;
  QAction* cmdPanZoomWayOut = nullptr;
  QComboBox* cmdPanStyleSelect = nullptr;
  QMenu* mnuGISOptions = nullptr;
  QAction* cmdGISAddLocation = nullptr;
  QAction* cmdGISDeleteLocation = nullptr;
  QAction* cmdGISDeleteAllLocation = nullptr;
  QAction* cmdGISSetHomeLocation = nullptr;
  QAction* cmdGISCreateSAP = nullptr;
  QAction* cmdGISMeasureDistance = nullptr;

  // ---- Module variables ----
  std::shared_ptr<NBRMap::Map> mMap;
  std::string mMapID;
  MapKit::Utils mGISUtils;
  MapKit::Topology mTopology;
  std::vector<std::string> mFilterZones;
  std::int16_t mFrameCount = 0;
  std::int16_t mCurrentFrame = 0;
  bool mAnimationLoaded = false;
  std::shared_ptr<MapKit::Layer> mAnimationLayer;
  bool mRepaintPending = false;
  std::optional<MapKit::Extent> mStartView;  // the view a map opened with, while it holds
  std::string mTracedLayers;  // the painted layers last written to the launch trace
  bool mMouseDown = false;
  std::int32_t mMouseDownX = 0;
  std::int32_t mMouseDownY = 0;
  bool mZoomDrag = false;
  std::int32_t mLastMouseX = 0;
  std::int32_t mLastMouseY = 0;
  std::int32_t mMenuPointX = 0;
  std::int32_t mMenuPointY = 0;
  bool mMeasuring = false;
  MapKit::Point mMeasureLastPoint;
  double mMeasureDistance = 0;  // statute miles
  std::int32_t mMeasureLabelUid = 0;
  std::int32_t mGPSArrowUid = 0;
  std::int32_t mGPSArrowShadowUid = 0;
  std::int32_t mGPSRingUid = 0;
  std::int32_t mGPSRingShadowUid = 0;
  std::int32_t mGPSTrailUid = 0;
  std::array<std::shared_ptr<NBRSTManager::Coordinate>, 2> mGPSCenterBox;
  double mLastGPSLatitude = 0;
  double mLastGPSLongitude = 0;
  std::array<std::int32_t, 17> mDBZColors{};
  std::string mSelectedCellKey;
  double mHoverLatitude = 0;
  double mHoverLongitude = 0;
  std::string mHoverName;

  // ---- Animation, custom layers and user locations ----
  void cmdAnimationPlay_Click();
  void cmdAnimationStop_Click();
  void cmdAnimationSpeedDown_Click();
  void cmdAnimationSpeedUp_Click();
  void AnimationTimer_Timer();
  void LoadAnimationLayers();
  void UnloadAnimationLayers();
  // The slower tool stops here; the timer's interval in ms.
  static constexpr int kMaxAnimationInterval = 2000;
  void cmdGISAddLocation_Click();
  void cmdGISDeleteLocation_Click();
  void cmdGISDeleteAllLocation_Click();
  void cmdGISSetHomeLocation_Click();
  // The name prompt of the add command (made on first use).
  MyLocationDetail& LocationPrompt();
  // Longest name kept: the Name field's width in bytes, cut between whole characters.
  static std::string FitLocationName(const std::string& name);

  // What the window was given; tests and late-bound panes may fill in pieces.
  Host& host() { return host_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void Form_Load();
  void BindTools();
  void ConnectEvents();
  // A shared tool's click runs the handler; its errors go to the console under the source.
  void ConnectTool(QAction* tool, void (DocumentForm::*handler)(), const char* source);
  // The storm manager's update and selection events.
  void ConnectStormEvents();
  void DisconnectLayerList();
  // The tools, timers and receiver events of the perimeters, measuring and GPS.
  void ConnectMapTools();
  double Rnd();
  // Pan by the step text's shares of the view.
  void Pan(int xSign, int ySign);
  void ZoomBy(double factor, const char* panelPrefix);
  // Runs one step of the user's pan or zoom (tools, mouse, wheel); a step that leaves a view
  // ShowableView does not allow is taken back.
  void MoveView(const std::function<void()>& step);
  void StatusPanel(const std::string& key, const std::string& text) const;
  std::string ZoomText(const char* prefix = "Zoom: ") const;
  void HTTP1_Disconnected();
  // The image layer of the base map at the path, with the map's zones, transparency and
  // georeference as LoadMap and UpdateMap give them.
  std::shared_ptr<MapKit::Layer> NewImageLayer(const std::string& path);
  // Shows the extent; a refused one (no width or height) leaves a sane view.
  void ShowExtent(const MapKit::Extent& extent);
  // The view a map opens with holds until the user moves or zooms the map: the window gets
  // its final size (tiled, maximised, laid out once shown) only after the map was loaded, and
  // each resize before then shows that view whole again. Views set by the program (the GPS
  // following its fix, a zoom lock copying the active window's view) keep it held.
  void HoldStartView(const MapKit::Extent& extent);
  void KeepStartView();
  // The user's own navigation (a zoom or pan command, the wheel, a drag or zoom with the
  // mouse, zoom and centre on a storm element): the view is theirs from here on.
  void UserNavigated() { mStartView.reset(); }
  MapKit::Extent GeoreferenceExtent() const;
  bool ShuttingDown() const;
  std::string Setting(const char* section, const char* key, const char* fallback) const;
  Platform::Date Now() const;

  // ---- Animation, custom layers and user locations ----
  void ConnectExtraTools();
  void SetAnimationImage(const char* key);
  // The play command's steps without the active-window test.
  void PlayAnimation();
  // Stops and unloads the frames before Image1 is replaced; returns 0 stopped, 1 paused,
  // 2 playing, for ResumeAnimation after the replacement.
  int SuspendAnimation();
  void ResumeAnimation(int state);
  void DetachLocationsLayer();
  void ReattachLocationsLayer();
  // Runs a location command between the detach and the re-attach; the re-attach runs
  // whatever the command did, and errors go to the console under the command's source.
  void RunLocationCommand(const char* source, const std::function<void()>& command);
  std::shared_ptr<MapKit::Layer> CreateLocationsLayer();
  // Where the set at `shp` is waited for (LocationSet::Waiting: files to come, a record to go,
  // or files still being written), reads it again once they are there, of one save and whole:
  // in place of the layer shown, or as the window's custom layer.
  void ReadLocationsAgainOnceWhole(const std::string& shp);
  MyLocationDetail* myLocationDetail_ = nullptr;  // a child of the window

  Host host_;
  // A failing follow-up is reported once until it succeeds again.
  bool repaintFailureReported_ = false;
  bool unloaded_ = false;
  std::vector<Platform::ScopedConnection> connections_;
  std::uint64_t itemCheckConnection_ = 0;
  std::mt19937 random_;
  bool randomSeeded_ = false;
};

}  // namespace NBRClient
