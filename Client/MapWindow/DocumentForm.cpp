// The map window's construction, activation, keys, legend band layout and tear-down.
#include "DocumentForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include <charconv>
#include <iterator>

#include "AppName.h"
#include "ClientContext.h"
#include "Convert.h"
#include "GPSPosition.h"
#include "LaunchTrace.h"
#include "LegendDownload.h"
#include "NamedFont.h"
#include "PlainText.h"
#include "QueueManager.h"
#include "SettingsStore.h"
#include "Text.h"
#include "Twips.h"
#include "Viewer.h"
#include "WindowUtil.h"

namespace NBRClient {

namespace {


// Design sizes of the band's controls, in pixels (twips / 15).
constexpr int kScaleBoxWidth = 3375 / kTwipsPerPixel;
// 375 / 15 gives 25 pixels; SizeLegend makes the band higher when the legend picture needs it.
constexpr int kBandHeight = 375 / kTwipsPerPixel;
constexpr int kLegendWidth = 1575 / kTwipsPerPixel;

// Reflectivity colours of the cell paths, 5 dBZ a step; entry 16 stays black.
constexpr std::array<std::array<int, 3>, 16> kDBZ = {{{204, 204, 153},
                                                     {4, 233, 231},
                                                     {1, 159, 244},
                                                     {3, 0, 244},
                                                     {2, 253, 2},
                                                     {1, 197, 1},
                                                     {0, 142, 0},
                                                     {253, 248, 2},
                                                     {229, 188, 0},
                                                     {253, 149, 0},
                                                     {254, 0, 0},
                                                     {212, 0, 0},
                                                     {188, 0, 0},
                                                     {248, 0, 253},
                                                     {152, 84, 198},
                                                     {253, 253, 253}}};

}  // namespace

// Built on the first call and shared by all windows. The keys must agree with those in BindTools,
// which looks the actions up by them.
const std::vector<DocumentForm::ToolSpec>& DocumentForm::ToolTable() {
  static const std::vector<ToolSpec> table = {
      {"AnimationPlay", "Play", false, "Animation"},
      {"AnimationStop", "Stop", false, "Animation"},
      {"AnimationSpeedDown", "Slower", false, "Animation"},
      {"AnimationSpeedUp", "Faster", false, "Animation"},
      {"MapSelect", "Select", true, "Map"},
      {"MapDrag", "Pan", true, "Map"},
      {"MapZoom", "Zoom", true, "Map"},
      {"MapMeasure", "Measure", true, "Map"},
      {"MapMeasureETA", "Arrival Times...", false, "Map"},
      {"MapZoomDefault", "Default View", false, "Map"},
      {"GPSAutoCenter", "Auto &Center", true, "GPS"},
      {"GPSTest", "&Test Mode", true, "GPS"},
      {"PanUp", "Pan Up", false, "Position"},
      {"PanDown", "Pan Down", false, "Position"},
      {"PanLeft", "Pan Left", false, "Position"},
      {"PanRight", "Pan Right", false, "Position"},
      {"PanZoomIn", "Zoom In", false, "Position"},
      {"PanZoomOut", "Zoom Out", false, "Position"},
      {"PanZoomWayIn", "Zoom Way In", false, "Position"},
      {"PanZoomWayOut", "Zoom Way Out", false, "Position"},
      {"GISAddLocation", "Add Location...", false, nullptr},
      {"GISDeleteLocation", "Delete Location", false, nullptr},
      {"GISDeleteAllLocations", "Delete All Locations", false, nullptr},
      {"GISSetHomeLocation", "Set Home Location", false, nullptr},
      {"GISCreateSAP", "Create Storm Alert Perimeter...", false, nullptr},
      {"GISMeasureDistance", "Measure Distance", false, nullptr},
  };
  return table;
}

// Builds the child widgets, timers and download object first and calls Form_Load last, because
// loading connects to them and may open a map style in GIS at once.
DocumentForm::DocumentForm(Host host, QWidget* parent) : MapDocument(parent), host_(std::move(host)) {
  setObjectName("DocumentForm");
  setWindowTitle("Document");
  // Closing the window unloads it but does not delete it, so pointers to it stay valid until its
  // owner destroys it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAutoFillBackground(true);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setFont(MapKit::NamedFont("Tahoma", 8));
  // Lets the window take focus by click and by Tab; focusInEvent relies on this to activate it.
  setFocusPolicy(Qt::StrongFocus);
  resize(5460 / kTwipsPerPixel, 4725 / kTwipsPerPixel);

  GIS = new MapKit::Viewer(this);
  GIS->setObjectName("GIS");
  // Position 26 and size 337 x 241 pixels; the size is only a start, as Form_Resize fits the map
  // to the window.
  GIS->setGeometry(0, 390 / kTwipsPerPixel, 5055 / kTwipsPerPixel, 3615 / kTwipsPerPixel);

  ScaleBox = new QWidget(this);
  ScaleBox->setObjectName("ScaleBox");
  ScaleBox->setAutoFillBackground(true);
  ScaleBox->setPalette(black);
  ScaleBox->setGeometry(1920 / kTwipsPerPixel, 0, kScaleBoxWidth, kBandHeight);
  const auto scaleLabel = [this](const char* name, const char* text, int x) {
    auto* label = PlainLabel(text, ScaleBox);
    label->setObjectName(name);
    label->setFont(MapKit::NamedFont("Arial", 7));
    label->setStyleSheet("color: white; background: transparent;");
    label->move(x, 12);
    return label;
  };
  ScaleMi = scaleLabel("ScaleMi", "mi", 2);
  // The four marks stand 50 pixels apart, so 10 units of the scale always take 50 pixels of the
  // box.
  Scale0 = scaleLabel("Scale0", "0", 20);
  Scale10 = scaleLabel("Scale10", "10", 70);
  Scale20 = scaleLabel("Scale20", "20", 120);
  Scale30 = scaleLabel("Scale30", "30", 170);

  LegendImage = PlainLabel(this);
  LegendImage->setObjectName("LegendImage");
  LegendImage->setGeometry(0, 0, kLegendWidth, kBandHeight);

  const auto timer = [this](const char* name, int ms) {
    auto* t = new QTimer(this);
    t->setObjectName(name);
    t->setInterval(ms);
    return t;
  };
  RepaintTimer = timer("RepaintTimer", 500);
  // Fires once per start, unlike the three timers below, which repeat until stopped. None of them
  // is started here.
  RepaintTimer->setSingleShot(true);
  // Half a second: a coarse timer would fire up to 25 ms early or late.
  RepaintTimer->setTimerType(Qt::PreciseTimer);
  GPSTimer = timer("GPSTimer", 1000);
  GPSTestTimer = timer("GPSTestTimer", 1000);
  AnimationTimer = timer("AnimationTimer", 100);

  HTTP1 = new LegendDownload(this);
  connect(HTTP1, &LegendDownload::Disconnected, this, [this] { HTTP1_Disconnected(); });

  // Packs each colour with red in the lowest byte: (204, 204, 153) becomes 204 + 256 x 204 + 65536
  // x 153 = 10079436. Qt's own QRgb keeps blue lowest, so these numbers cannot be used as one
  // directly.
  for (std::size_t i = 0; i < kDBZ.size(); ++i)
    mDBZColors[i] = kDBZ[i][0] + 256 * kDBZ[i][1] + 65536 * kDBZ[i][2];

  Form_Load();
}

// The window can be destroyed without having been closed, so the handlers that point back to it
// are dropped here too. After Form_Unload this finds nothing left to do.
DocumentForm::~DocumentForm() {
  connections_.clear();
  DisconnectLayerList();
}

void DocumentForm::DisconnectLayerList() {
  // Zero stands for no connection. Resetting it makes a second call, from the destructor after
  // Form_Unload, do nothing.
  if (MapLayers && itemCheckConnection_) MapLayers->ItemCheck.Disconnect(itemCheckConnection_);
  itemCheckConnection_ = 0;
}

std::string DocumentForm::Setting(const char* section, const char* key, const char* fallback) const {
  return Platform::DefaultSettingsStore().Get(kApp, section, key, fallback);
}

Platform::Date DocumentForm::Now() const {
  // A clock given by the host comes first; otherwise the client's shared clock is used.
  return (host_.Clock ? *host_.Clock : ClientContext::Instance().Clock()).LocalNow();
}

// BindTools must run first, since it sets the style selector read further down. An exception at
// any step is reported and leaves the window open with whatever was set up until then.
void DocumentForm::Form_Load() {
  try {
    BindTools();
    ConnectEvents();
    ConnectExtraTools();
    MapLayers = host_.MapLayers;
    if (MapLayers) {
      itemCheckConnection_ = MapLayers->ItemCheck.Connect([this](const std::string& key) { MapLayers_ItemCheck(key); });
      // The pane may go first when the main window closes.
      if (auto* pane = dynamic_cast<QObject*>(MapLayers))
        connect(pane, &QObject::destroyed, this, [this] {
          // The pane is being destroyed, so DisconnectLayerList must not call into it later.
          // Clearing the pointer and the connection number prevents that.
          MapLayers = nullptr;
          itemCheckConnection_ = 0;
        });
    }
    STM = host_.STM;
    ConnectStormEvents();
    GPS = host_.GPS;
    ConnectMapTools();
    if (cmdPanStyleSelect) {
      std::string path = cmdPanStyleSelect->currentData().toString().toStdString();
      // When the current entry carries no path, the first entry of the list is taken; if that has
      // none either, no style is opened.
      if (path.empty() && cmdPanStyleSelect->count() > 0) path = cmdPanStyleSelect->itemData(0).toString().toStdString();
      if (!path.empty()) {
        LaunchTrace::Mark("style open");
        GIS->Open(path);
        LaunchTrace::Mark("style read");
        // Problems the viewer collected while reading are reported one by one under error 75, and
        // loading goes on, so a style with faults still leaves a usable window.
        for (const std::string& problem : GIS->ProjectErrors())
          ReportError("DocumentForm:Form_Load", Platform::Error(75, "DocumentForm:Form_Load", problem));
      }
    }
  } catch (...) {
    ReportCaught("DocumentForm:Form_Load");
  }
}

// Pairs each tool key with the member that holds its action, so one loop can fill them all. A new
// tool needs a row here and one in ToolTable.
void DocumentForm::BindTools() {
  static const std::pair<const char*, QAction* DocumentForm::*> members[] = {
      {"AnimationPlay", &DocumentForm::cmdAnimationPlay},
      {"AnimationStop", &DocumentForm::cmdAnimationStop},
      {"AnimationSpeedDown", &DocumentForm::cmdAnimationSpeedDown},
      {"AnimationSpeedUp", &DocumentForm::cmdAnimationSpeedUp},
      {"MapSelect", &DocumentForm::cmdMapSelect},
      {"MapDrag", &DocumentForm::cmdMapDrag},
      {"MapZoom", &DocumentForm::cmdMapZoom},
      {"MapMeasure", &DocumentForm::cmdMapMeasure},
      {"MapMeasureETA", &DocumentForm::cmdMapETA},
      {"MapZoomDefault", &DocumentForm::cmdMapZoomDefault},
      {"GPSAutoCenter", &DocumentForm::cmdGPSAutoCenter},
      {"GPSTest", &DocumentForm::cmdGPSTest},
      {"PanUp", &DocumentForm::cmdPanUp},
      {"PanDown", &DocumentForm::cmdPanDown},
      {"PanLeft", &DocumentForm::cmdPanLeft},
      {"PanRight", &DocumentForm::cmdPanRight},
      {"PanZoomIn", &DocumentForm::cmdPanZoomIn},
      {"PanZoomOut", &DocumentForm::cmdPanZoomOut},
      {"PanZoomWayIn", &DocumentForm::cmdPanZoomWayIn},
      {"PanZoomWayOut", &DocumentForm::cmdPanZoomWayOut},
      {"GISAddLocation", &DocumentForm::cmdGISAddLocation},
      {"GISDeleteLocation", &DocumentForm::cmdGISDeleteLocation},
      {"GISDeleteAllLocations", &DocumentForm::cmdGISDeleteAllLocation},
      {"GISSetHomeLocation", &DocumentForm::cmdGISSetHomeLocation},
      {"GISCreateSAP", &DocumentForm::cmdGISCreateSAP},
      {"GISMeasureDistance", &DocumentForm::cmdGISMeasureDistance},
  };
  // A host without a lookup leaves the actions, the style selector and the popup unset, which is
  // why the code using them tests for null.
  if (!host_.FindTool) return;
  for (const auto& [key, member] : members) this->*member = host_.FindTool(key);
  cmdPanStyleSelect = host_.StyleSelector;
  if (host_.FindPopup) mnuGISOptions = host_.FindPopup(kContextMenuKey);
}

// ---- Activation ----

void DocumentForm::ActivateForm() {
  try {
    if (host_.MapWindows)
      for (DocumentForm* window : host_.MapWindows())
        if (window) window->SetActive(false);
    // The window counts as inactive while the catalog node is selected, so anything this selection
    // sets off does not find it active yet.
    SetActive(false);
    if (host_.SelectCatalogNode) host_.SelectCatalogNode(mMapID);
    SetActive(true);
    // A window shown before its map is loaded stores no map; LoadMap activates it again.
    if (!mMapID.empty() && !ShuttingDown())
      Platform::DefaultSettingsStore().Set(kApp, "UserSettings", "LastMap", mMapID);
    // The buttons are set again from this window's own mode, measuring state and animation, as
    // they may still show those of the window active before.
    RefreshToolButtons();
    RefreshAnimationButtons();
    SetMapLayers();
  } catch (...) {
    ReportCaught("DocumentForm:ActivateForm");
  }
}

void DocumentForm::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // An active window is not activated again each time focus returns. An unloaded one must stay
  // inactive, since it has already given up its connections and stored its view.
  if (!bActive() && !unloaded_) ActivateForm();
}

void DocumentForm::RefreshToolButtons() {
  // All three are cleared before the current one is checked, so a viewer mode outside select, drag
  // and zoom leaves none of them checked. Measuring is tracked apart from the mode and can be
  // checked beside one of them.
  for (QAction* tool : {cmdMapDrag, cmdMapSelect, cmdMapZoom})
    if (tool) tool->setChecked(false);
  if (cmdMapMeasure) cmdMapMeasure->setChecked(mMeasuring);
  QAction* current = nullptr;
  switch (GIS->Mode()) {
    case MapKit::XgisSelect: current = cmdMapSelect; break;
    case MapKit::XgisDrag: current = cmdMapDrag; break;
    case MapKit::XgisZoom: current = cmdMapZoom; break;
    default: break;
  }
  if (current) current->setChecked(true);
}

void DocumentForm::RefreshAnimationButtons() {
  if (mAnimationLoaded) {
    // The one button shows what a click would do next: pause while the timer runs, play while the
    // loaded animation rests.
    SetAnimationImage(AnimationTimer->isActive() ? "pause" : "play");
    if (cmdAnimationStop) cmdAnimationStop->setEnabled(true);
  } else {
    SetAnimationImage("play");
    if (cmdAnimationStop) cmdAnimationStop->setEnabled(false);
  }
}

// ---- Keys ----

void DocumentForm::Form_KeyDown(std::int16_t KeyCode, std::int16_t) {
  // The shift state is not looked at, so a code acts the same with or without modifiers. The mode
  // has to be set before RefreshToolButtons, which reads it back from the viewer.
  switch (KeyCode) {
    case 80:  // P
      GIS->SetMode(MapKit::XgisDrag);
      RefreshToolButtons();
      break;
    case 83:  // S
      GIS->SetMode(MapKit::XgisSelect);
      RefreshToolButtons();
      break;
    case 90:  // Z
      GIS->SetMode(MapKit::XgisZoom);
      RefreshToolButtons();
      break;
    case 187:  // "="
      cmdPanZoomIn_Click();
      break;
    case 189:  // "-"
      cmdPanZoomOut_Click();
      break;
    default: break;
  }
}

void DocumentForm::keyPressEvent(QKeyEvent* event) {
  const int code = Util::KeyCodeOf(event->key());
  // Zero means the key has no code here; the base class then ignores the event, so the parent
  // widget can have it. A key with a code counts as handled even when Form_KeyDown has no case for
  // it.
  if (code == 0) {
    QWidget::keyPressEvent(event);
    return;
  }
  // Exceptions must not pass through Qt's event delivery, so they end here as a report.
  try {
    Form_KeyDown(static_cast<std::int16_t>(code), Util::ShiftOf(event->modifiers()));
  } catch (...) {
    ReportCaught("DocumentForm:Form_KeyDown");
  }
}

// ---- Layout ----

void DocumentForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Form_Resize();
}

void DocumentForm::Form_Resize() {
  try {
    // The map first gets the whole window. With the legend on, which is the default, SizeLegend
    // then takes the band's height off again.
    GIS->resize(width(), height());
    if (Platform::ToBoolean(Setting("UserSettings", "ViewMapLegend", "1"))) SizeLegend();
    KeepStartView();
  } catch (...) {
  }
  // Set outside the try block, so a repaint is marked as due even when the layout failed.
  mRepaintPending = true;
}

// Places the scale box and the legend picture in a band along the top and gives the map the height
// that is left. Form_Resize must have set the map's width before, as only its height and top
// change here.
void DocumentForm::SizeLegend() {
  try {
    WriteLine("Sizing Legend...");
    ScaleBox->show();
    LegendImage->show();
    int band = ScaleBox->height();
    // The scale box sits at the right edge if both fit. In a window 400 wide, with a box of 225
    // and a legend of 105, 70 pixels remain and the box goes to 175. At 320 wide nothing remains,
    // so it goes to 107, two pixels after the legend, and is cut off at the right.
    if (width() - ScaleBox->width() - LegendImage->width() > 0)
      ScaleBox->move(width() - ScaleBox->width(), ScaleBox->y());
    else
      ScaleBox->move(LegendImage->width() + 30 / kTwipsPerPixel, ScaleBox->y());
    if (!LegendImage->pixmap().isNull()) {
      // A picture 40 high in a band of 25 raises the band to 41 and centres the scale box at (41 -
      // 25) / 2 = 8. A picture 20 high keeps the band and moves to 25 - 20 - 1 = 4, one pixel
      // above its lower edge.
      if (LegendImage->height() > band) {
        band = LegendImage->height() + 1;  // 15 twips
        ScaleBox->move(ScaleBox->x(), (band - ScaleBox->height()) / 2);
      } else {
        LegendImage->move(LegendImage->x(), band - LegendImage->height() - 1);
      }
    }
    // The lower bound of 0 avoids a negative height when the window is lower than the band.
    GIS->setGeometry(GIS->x(), band, GIS->width(), std::max(0, height() - band));
  } catch (...) {
    ReportCaught("DocumentForm:SizeLegend");
  }
}

// ---- Tear-down ----

void DocumentForm::closeEvent(QCloseEvent* event) {
  Form_Unload();
  event->accept();
}

void DocumentForm::Form_Unload() {
  // The unload runs once. The flag is set before the work starts, so a repeated close or a focus
  // event arriving meanwhile does not begin it again or activate the window, and an unload that
  // failed halfway is not retried.
  if (unloaded_) return;
  unloaded_ = true;
  try {
    WriteLine("Unloading \"" + (mMap ? mMap->Title : std::string()) + "\"...");
    // The window's timers end with it; a GPS simulator it ran stops here.
    for (QTimer* t : {RepaintTimer, GPSTimer, GPSTestTimer, AnimationTimer}) t->stop();
    HTTP1->Cancel();
    // The pointers are only forgotten, not deleted, because the actions come from the host. Code
    // that still runs afterwards sees null and leaves the buttons alone.
    cmdAnimationPlay = cmdAnimationStop = cmdAnimationSpeedDown = cmdAnimationSpeedUp = nullptr;
    cmdMapDrag = cmdMapSelect = cmdMapZoom = cmdMapMeasure = nullptr;
    // The handlers go before the references to the storm and GPS objects are released.
    connections_.clear();
    DisconnectLayerList();
    STM.reset();
    GPS.reset();
    if (host_.UnloadDetailCards) host_.UnloadDetailCards();
    // Must come before GIS->Close(), because the view is read from the viewer. Only the active
    // window stores it, and not during shutdown.
    if (bActive() && !ShuttingDown()) StoreLastView();
    // The queue is asked first, so a map without an entry is not removed.
    if (host_.Queue && !mMapID.empty() && host_.Queue->Item(mMapID)) host_.Queue->Remove(mMapID);
    GIS->Close();
    WriteLine("Unload complete.");
    WriteLine("");
  } catch (...) {
    ReportCaught("DocumentForm:Form_Unload");
  }
}

void DocumentForm::StoreLastView() {
  // A window without a map leaves the last stored map and view as they are.
  if (mMapID.empty()) return;
  auto& settings = Platform::DefaultSettingsStore();
  settings.Set(kApp, "UserSettings", "LastMap", mMapID);
  settings.Set(kApp, "UserSettings", "LastExtent", ExtentToText(GIS->VisibleExtent()));
}

// A host that gives no callback counts as still running.
bool DocumentForm::ShuttingDown() const { return host_.ShuttingDown && host_.ShuttingDown(); }

// Each corner in the fewest digits that read back as the same number, so that the next start
// shows the very view the user left, however far in.
std::string DocumentForm::ExtentToText(const MapKit::Extent& extent) {
  std::string text;
  // The order is XMin, YMin, XMax, YMax, for example "-98.5,30.25,-96,32". to_chars ignores the
  // locale and writes a point as the decimal sign, so the comma can only be a separator.
  for (const double corner : {extent.XMin, extent.YMin, extent.XMax, extent.YMax}) {
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out and
    // the error code needs no check.
    char digits[32];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), corner);
    if (!text.empty()) text += ',';
    text.append(digits, written.ptr);
  }
  return text;
}

}  // namespace NBRClient
