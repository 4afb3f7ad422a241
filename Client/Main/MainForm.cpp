/*
 * Builds the client's main window, restores its saved layout, binds its commands, and saves the
 * session when it closes. The constructor makes bars, menus, popups and panes from tables of
 * string keys. Initialize then restores the stored place and layout, connects the commands, fills
 * the panes and shows the window, in that order, because each stage looks up by key what an
 * earlier one made. Clicks run through the handlers chosen in ConnectCommand, while pane and
 * toolbar visibility flows back into the View commands' ticks. Closing ends in Form_Unload, which
 * saves view, catalog, layers, settings and layout before it releases the shared components.
 */
#include "MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QMenuBar>
#include <QScreen>
#include <QTabBar>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <limits>

#include "AboutForm.h"
#include "AppName.h"
#include "CatalogPane.h"
#include "CatalogWindowPane.h"
#include "DocumentForm.h"
#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "Console.h"
#include "ConsoleWindow.h"
#include "DownloadController.h"
#include "EngineFolderLock.h"
#include "ErrorController.h"
#include "EarlyBackingStore.h"
#include "FileSystemUtil.h"
#include "GettingStartedForm.h"
#include "LaunchTrace.h"
#include "Global.h"
#include "MapManager.h"
#include "PlaceholderPane.h"
#include "PlainText.h"
#include "LayerPane.h"
#include "QueuePane.h"
#include "ProgramVersion.h"
#include "Prompt.h"
#include "QueueManager.h"
#include "SAPManager.h"
#include "SettingsStore.h"
#include "StartSettings.h"
#include "Target.h"
#include "Text.h"
#include "Twips.h"

namespace NBRClient {

namespace {

// In Qt's filter format two semicolons separate the entries, and the brackets hold the patterns.
// The open and the save dialog of the catalog share this text.
constexpr char kCatalogFilter[] = "NBR (*.nbr);;All Files (*)";

Platform::SettingsStore& Settings() { return Platform::DefaultSettingsStore(); }

// The pane each View command shows and hides, and the bar each toolbar command does.
struct ViewTarget {
  // Matched exactly, case included, by FindViewTarget, so it must be spelled as the key in
  // CommandTable.
  const char* command;
  // A row names either a pane or a bar. ToggleView goes to the bar without testing it when this is
  // null, so a row with neither would hand a null key to the bar lookup.
  const char* pane;  // or nullptr
  const char* bar;   // or nullptr
  // True where the main window is activated again after the switch, whether the pane was shown or
  // hidden.
  bool focusAfter;
};
constexpr ViewTarget kViewTargets[] = {
    {"ViewCatalog", "CatalogWindow", nullptr, false},
    {"ViewGPS", "GPSWindow", nullptr, true},
    {"ViewDetail", "DetailWindow", nullptr, true},
    {"ViewConsole", "ConsoleWindow", nullptr, false},
    {"ViewQueue", "QueueWindow", nullptr, false},
    {"ViewLayer", "LayerWindow", nullptr, true},
    {"ViewSASummary", "SASummaryWindow", nullptr, false},
    {"ViewObsSummary", "ObsSummaryWindow", nullptr, false},
    {"ViewOutlookSummary", "OutlookSummaryWindow", nullptr, false},
    {"ViewMDSummary", "MDSummaryWindow", nullptr, false},
    {"ViewReportSummary", "ReportSummaryWindow", nullptr, false},
    {"ViewPosTrackSummary", "PosTrackSummaryWindow", nullptr, false},
    {"ViewWarningSummary", "WarningSummaryWindow", nullptr, false},
    {"ViewWatchSummary", "WatchSummaryWindow", nullptr, false},
    {"ViewFileToolbar", nullptr, "File", false},
    {"ViewGPSToolbar", nullptr, "GPS", false},
    {"ViewMapToolbar", nullptr, "Map", false},
    {"ViewMiscToolbar", nullptr, "Misc", false},
    {"ViewPositionToolbar", nullptr, "Position", false},
    {"ViewAnimationToolbar", nullptr, "Animation", false},
};

// Returns a pointer into the constant table, so it stays valid for the whole run, or nullptr for a
// command that switches no pane or bar. BuildLayout also uses the result as a plain yes or no, to
// decide which commands start ticked.
const ViewTarget* FindViewTarget(const std::string& command) {
  for (const ViewTarget& target : kViewTargets)
    if (command == target.command) return &target;
  return nullptr;
}

// The pane rows: key, caption, the View command that must be enabled for its window to be
// made (empty: always), where it docks.
struct PaneSpec {
  // Also looked up with at() in the member table of LoadForms, which throws on a key it does not
  // hold. A new row here needs an entry there too.
  const char* key;
  const char* caption;
  // Must be an empty string rather than null where there is no condition, since LoadForms reads
  // its first character.
  const char* condition;
  Qt::DockWidgetArea area;
};
// The order matters to BuildLayout: the first row of an area becomes the pane the later ones are
// split from or tabbed with. The first bottom row, the console, is also the tab that starts in
// front.
constexpr PaneSpec kPanes[] = {
    {"CatalogWindow", "Download Catalog", "", Qt::LeftDockWidgetArea},
    {"ConsoleWindow", "Console", "", Qt::BottomDockWidgetArea},
    {"LayerWindow", "Layers", "", Qt::LeftDockWidgetArea},
    {"GPSWindow", "GPS", "", Qt::RightDockWidgetArea},
    {"QueueWindow", "Queue", "", Qt::BottomDockWidgetArea},
    {"DetailWindow", "Detail", "", Qt::RightDockWidgetArea},
    {"WarningSummaryWindow", "Warning Summary", "", Qt::BottomDockWidgetArea},
    {"SASummaryWindow", "Storm Attributes", "ViewSASummary", Qt::BottomDockWidgetArea},
    {"OutlookSummaryWindow", "Convective Outlooks", "ViewOutlookSummary", Qt::BottomDockWidgetArea},
    {"MDSummaryWindow", "Mesoscale Discussions", "ViewMDSummary", Qt::BottomDockWidgetArea},
    {"ReportSummaryWindow", "Storm Reports", "ViewReportSummary", Qt::BottomDockWidgetArea},
    {"PosTrackSummaryWindow", "Position Tracking", "ViewPosTrackSummary", Qt::BottomDockWidgetArea},
    {"WatchSummaryWindow", "Watch Summary", "ViewWatchSummary", Qt::BottomDockWidgetArea},
    {"ObsSummaryWindow", "Surface Observations", "ViewObsSummary", Qt::BottomDockWidgetArea},
};
// A pane of the layout that no window of this program fills; Show All leaves it alone.
constexpr char kAprsPane[] = "APRSSummaryWindow";

// The panes' popups and the shared commands in each; every pane that holds a command gets
// its clicks, so one "Download" runs the queue's and the catalog's handlers.
struct PopupSpec {
  const char* key;
  std::vector<const char*> commands;
};
// The commands named here are looked up, not created, so they must be in CommandTable. "Download"
// stands in two popups and is one shared action in both.
const std::vector<PopupSpec>& PopupTable() {
  static const std::vector<PopupSpec> table = {
      {"DownloadPopup", {"Download", "RemoveFromQueue"}},
      {"CatalogWindowPopup", {"OpenMap", "AddToQueue", "Download", "EditMapProperties"}},
      {"MapLayersOptions", {"LayerUpdate", "LayerAdd", "LayerRemove", "LayerSettings"}},
      {"SummaryWindowPopup", {"SummaryCenter", "SummaryDetails"}},
  };
  return table;
}

// The commands whose ticks Show All and Hide All set in one go. They match the pane rows of
// kViewTargets; the toolbar commands are left out, so those two commands do not touch the
// toolbars' ticks.
constexpr const char* kPaneCommands[] = {
    "ViewCatalog",       "ViewConsole",        "ViewDetail",          "ViewGPS",
    "ViewLayer",         "ViewQueue",          "ViewWarningSummary",  "ViewWatchSummary",
    "ViewSASummary",     "ViewMDSummary",      "ViewOutlookSummary",  "ViewObsSummary",
    "ViewReportSummary", "ViewPosTrackSummary"};

// Limits a value to the 16-bit range instead of letting the cast wrap: 40000 becomes 32767 and
// -40000 becomes -32768. The parameter is wide so that a caller can multiply first and clamp
// afterwards.
std::int16_t ClampInt16(long long value) {
  return static_cast<std::int16_t>(std::clamp<long long>(value, std::numeric_limits<std::int16_t>::min(),
                                                         std::numeric_limits<std::int16_t>::max()));
}
// The same for 32-bit fields; the caller has to widen before it multiplies, or the overflow
// happens before the clamp can see it.
std::int32_t ClampInt32(long long value) {
  return static_cast<std::int32_t>(std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(),
                                                         std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// One row per command. The key ties the action to its handler in ConnectCommand, to its View
// target and to the saved settings of the layout, so renaming one means changing every table that
// names it.
struct MainForm::CommandSpec {
  const char* key;
  const char* text;
  bool checkable;
  // The menu's caption doubles as its identity: rows with the same text land in the same menu.
  // Null means no menu.
  const char* menu;
  // Key of a toolbar that BuildLayout has already added, or null for none.
  const char* bar;
};

// Every command of the default layout, in the order LoadCommands binds them; the last two
// are bound separately.
const std::vector<MainForm::CommandSpec>& MainForm::CommandTable() {
  // Row order is what the user sees: a menu is created when its caption first turns up, and items
  // and buttons follow in the order of the rows. PanStyleSelect and PanZoomLock must stay the last
  // two, because the loop in LoadCommands stops before them.
  static const std::vector<CommandSpec> table = {
      {"FileOpen", "&Open Catalog...", false, "&File", "File"},
      {"FileSave", "&Save Catalog", false, "&File", "File"},
      {"FileSaveAs", "Save Catalog &As...", false, "&File", nullptr},
      {"FileCatalogEditor", "Catalog &Editor...", false, "&File", "File"},
      {"FileDownloadCatalogs", "&Download Catalogs...", false, "&File", nullptr},
      {"FileRestartDLE", "&Restart Download Engine", false, "&File", nullptr},
      {"FileExit", "E&xit", false, "&File", nullptr},
      {"ViewMapLegend", "Map &Legend", true, "&View", "Map"},
      {"ViewCatalog", "Download &Catalog", true, "&View", nullptr},
      {"ViewGPS", "&GPS", true, "&View", nullptr},
      {"ViewDetail", "&Detail", true, "&View", nullptr},
      {"ViewConsole", "C&onsole", true, "&View", nullptr},
      {"ViewQueue", "&Queue", true, "&View", nullptr},
      {"ViewLayer", "&Layers", true, "&View", nullptr},
      {"ViewSASummary", "Storm Attributes", true, "&View", nullptr},
      {"ViewObsSummary", "Surface Observations", true, "&View", nullptr},
      {"ViewOutlookSummary", "Convective Outlooks", true, "&View", nullptr},
      {"ViewMDSummary", "Mesoscale Discussions", true, "&View", nullptr},
      {"ViewReportSummary", "Storm Reports", true, "&View", nullptr},
      {"ViewPosTrackSummary", "Position Tracking", true, "&View", nullptr},
      {"ViewWarningSummary", "Warning Summary", true, "&View", nullptr},
      {"ViewWatchSummary", "Watch Summary", true, "&View", nullptr},
      {"ViewShowAll", "Show &All", false, "&View", nullptr},
      {"ViewHideAll", "&Hide All", false, "&View", nullptr},
      {"ViewRefresh", "&Refresh", false, "&View", "Map"},
      {"ViewFullscreen", "&Full Screen", true, "&View", "Map"},
      {"ViewFileToolbar", "File Toolbar", true, "&View", nullptr},
      {"ViewGPSToolbar", "GPS Toolbar", true, "&View", nullptr},
      {"ViewMapToolbar", "Map Toolbar", true, "&View", nullptr},
      {"ViewMiscToolbar", "Misc Toolbar", true, "&View", nullptr},
      {"ViewPositionToolbar", "Position Toolbar", true, "&View", nullptr},
      {"ViewAnimationToolbar", "Animation Toolbar", true, "&View", nullptr},
      {"GPSActivate", "&Activate GPS", true, "&GPS", "GPS"},
      {"GPSAutoCenter", "Auto &Center", true, "&GPS", "GPS"},
      {"GPSTest", "&Test Mode", true, "&GPS", "GPS"},
      {"GPSConfigure", "&Configure GPS...", false, "&GPS", "GPS"},
      {"PosTrackSettings", "&Position Tracking...", false, "&Settings", nullptr},
      {"SettingsApplication", "&Application Settings...", false, "&Settings", "Misc"},
      {"SettingsCustomLayers", "&Custom Layers...", false, "&Settings", nullptr},
      {"SettingsStormTracking", "&Storm Tracking...", false, "&Settings", "Misc"},
      {"SettingsSAP", "Storm Alert &Perimeters...", false, "&Settings", "Misc"},
      {"WindowTile", "&Tile", false, "&Window", nullptr},
      {"WindowNextMap", "&Next Map", false, "&Window", nullptr},
      {"WindowCloseMap", "&Close Map", false, "&Window", nullptr},
      {"WindowCloseAll", "Close &All", false, "&Window", nullptr},
      {"UpgradesUpdates", "Check for &Updates...", false, "&Upgrades", nullptr},
      {"UpgradesLayers", "&Layers...", false, "&Upgrades", nullptr},
      {"UpgradesStyles", "&Styles...", false, "&Upgrades", nullptr},
      {"UpgradesSite", "Upgrades &Site...", false, "&Upgrades", nullptr},
      {"HelpGettingStarted", "&Getting Started...", false, "&Help", nullptr},
      {"HelpDoc", "&Documentation...", false, "&Help", nullptr},
      {"HelpAbout", "&About Nimbrel...", false, "&Help", nullptr},
      {"HelpSupport", "&Support...", false, "&Help", nullptr},
      {"HelpWebsite", "&Website...", false, "&Help", nullptr},
      // The panes' shared commands: no menu or bar of their own, they sit in the panes' popups.
      {"Download", "&Download Now", false, nullptr, nullptr},
      {"RemoveFromQueue", "&Remove from Queue", false, nullptr, nullptr},
      {"OpenMap", "&Open Map", false, nullptr, nullptr},
      {"AddToQueue", "&Add to Queue", false, nullptr, nullptr},
      {"EditMapProperties", "Map &Properties...", false, nullptr, nullptr},
      {"LayerUpdate", "&Update Now", false, nullptr, nullptr},
      {"LayerAdd", "&Add Layer...", false, nullptr, nullptr},
      {"LayerRemove", "&Remove Layer", false, nullptr, nullptr},
      {"LayerSettings", "&Settings...", false, nullptr, nullptr},
      {"SummaryCenter", "&Center", false, nullptr, nullptr},
      {"SummaryDetails", "&Details...", false, nullptr, nullptr},
      {"DownloadAll", "Download &All", false, nullptr, "Misc"},
      {"PanStyleSelect", "Map Style", false, nullptr, nullptr},
      {"PanZoomLock", "Zoom &Lock", true, nullptr, "Position"},
  };
  return table;
}

const std::vector<std::string>& MainForm::PaneKeys() {
  // Built once, on the first call, from kPanes. The APRS pane is not among the keys, as it has no
  // row there.
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    for (const PaneSpec& pane : kPanes) k.emplace_back(pane.key);
    return k;
  }();
  return keys;
}

// Makes the window's parts without reading any settings or showing anything; that waits for
// Initialize. The callback given to the catalog file captures this form, which is why both the
// destructor and Form_Unload end the following.
MainForm::MainForm(Global& global, QWidget* parent)
    : QMainWindow(parent), dsMain(*this), global_(global), windows_(global.Windows()) {
  setObjectName("MainForm");
  BuildLayout();
  BuildStatusBar();
  catalogFile_->Follow([this](const std::string& path) { return ReadCatalogAgain(path); });
}

MainForm::~MainForm() {
  // Comes first, so that no change of the catalog file can call into a form that is half
  // destroyed.
  catalogFile_->StopFollowing();
  connections_.clear();
  // The document area outlives this part of the window while the base class tears down.
  dsMain.Documents()->disconnect(this);
}

Prompt& MainForm::prompt() const { return global_.Prompt(); }

std::filesystem::path MainForm::ProgramFolder() const { return global_.ProgramFolder(); }

// The layout that a fresh program folder starts with; client.dsl then restores the user's.
void MainForm::BuildLayout() {
  // The bars have to exist before the command loop, which looks them up by key to add its buttons.
  for (const char* bar : {"File", "GPS", "Map", "Misc", "Animation", "Position"}) dsMain.AddBar(bar, bar);
  std::map<std::string, QMenu*> menus;
  for (const CommandSpec& spec : CommandTable()) {
    QAction* action = nullptr;
    // The map style is chosen from a combo box, so a widget action carries the box into the
    // Position bar. The plain command is still made under the same key, for the lookup in
    // LoadCommands, but its row names no menu or bar and it shows nowhere.
    if (std::string(spec.key) == "PanStyleSelect") {
      auto* selector = new QWidgetAction(this);
      styleSelector_ = new QComboBox(this);
      styleSelector_->setObjectName("PanStyleSelect");
      styleSelector_->setMinimumContentsLength(18);
      styleSelector_->setToolTip(spec.text);
      selector->setDefaultWidget(styleSelector_);
      action = dsMain.AddCommand(spec.key, spec.text);
      dsMain.Bar("Position")->addAction(selector);
    } else {
      action = dsMain.AddCommand(spec.key, spec.text, spec.checkable);
    }
    if (spec.menu) {
      // A reference into the map: the first use of a caption yields a null pointer, and the menu
      // created on the next line is stored through it for the rows that follow.
      QMenu*& menu = menus[spec.menu];
      if (!menu) menu = menuBar()->addMenu(spec.menu);
      menu->addAction(action);
      if (std::string(spec.key) == "FileExit" || std::string(spec.key) == "ViewHideAll") menu->addSeparator();
    }
    if (spec.bar) dsMain.Bar(spec.bar)->addAction(action);
    // Panes and toolbars start shown, so their commands start ticked.
    if (FindViewTarget(spec.key) || std::string(spec.key) == "ViewMapLegend") action->setChecked(true);
  }
  // Runs after the command loop, since the popups take the actions made there rather than new
  // ones.
  for (const PopupSpec& spec : PopupTable()) {
    QMenu* popup = dsMain.AddPopup(spec.key, spec.key);
    for (const char* command : spec.commands) popup->addAction(dsMain.Command(command));
  }
  // The map windows' shared tools: their toolbars, and the map's context menu for the rest.
  QMenu* mapMenu = dsMain.AddPopup(DocumentForm::kContextMenuKey, "Map");
  for (const DocumentForm::ToolSpec& spec : DocumentForm::ToolTable()) {
    QAction* tool = dsMain.FindCommand(spec.key);
    // A tool whose key is already a command shares that action, so one tick and one click serve
    // both places. Its bar is then left alone, because the button was placed, if at all, by the
    // command's own row.
    if (!tool) {
      tool = dsMain.AddCommand(spec.key, spec.caption, spec.checkable);
      if (spec.bar) dsMain.Bar(spec.bar)->addAction(tool);
    }
    // Tools without a bar are reached through the map's context menu, whether their action was new
    // or shared.
    if (!spec.bar) mapMenu->addAction(tool);
  }
  QDockWidget* first = nullptr;
  QDockWidget* firstBottom = nullptr;
  QDockWidget* firstRight = nullptr;
  for (const PaneSpec& spec : kPanes) {
    QDockWidget* pane = dsMain.AddPane(spec.key, spec.caption, spec.area);
    // A reference to the variable of the pane's own area, so the assignment below sets the right
    // one of the three. Any area that is neither left nor bottom counts as right. On the left, the
    // vertical split puts the layer pane below the catalog.
    QDockWidget*& group = spec.area == Qt::LeftDockWidgetArea     ? first
                          : spec.area == Qt::BottomDockWidgetArea ? firstBottom
                                                                  : firstRight;
    // The catalog and layer panes sit side by side; the rest share tabs.
    if (!group)
      group = pane;
    else if (spec.area == Qt::LeftDockWidgetArea)
      splitDockWidget(group, pane, Qt::Vertical);
    else
      tabifyDockWidget(group, pane);
  }
  // Added outside kPanes, so LoadForms makes no window for it and PaneKeys does not list it. The
  // loop above has set firstBottom by now, since the table has bottom rows.
  QDockWidget* aprs = dsMain.AddPane(kAprsPane, "APRS Summary", Qt::BottomDockWidgetArea);
  tabifyDockWidget(firstBottom, aprs);
  aprs->hide();
  // Brings the console's tab to the front, as it was the first bottom pane.
  if (firstBottom) firstBottom->raise();
}

// A first start's dock sizes, from the window's own size: side panes wide enough for their
// values, and a bottom dock that shows about ten rows of a list under its tabs. A saved
// layout (client.dsl) keeps the user's sizes instead.
void MainForm::SizeDocksToWindow() {
  const QSize window = size();
  // 17 % of the width, held between 200 and 360 pixels: a window 1600 wide gives 272, one of 1000
  // would give 170 and gets 200, one of 2400 would give 408 and gets 360.
  const int side = std::clamp(window.width() * 17 / 100, 200, 360);
  // 30 % of the height, held between 180 and 360 pixels: 900 gives 270, while 500 would give 150
  // and gets 180.
  const int bottom = std::clamp(window.height() * 30 / 100, 180, 360);
  // Each area is sized through its pane in view (the others share its tabs or its column).
  const auto shown = [this](Qt::DockWidgetArea area) -> QDockWidget* {
    // A pane counts as visible only once the main window itself is shown, so Initialize calls this
    // after the show. An area with no docked pane in view yields nullptr and is skipped.
    for (QDockWidget* pane : dsMain.Panes())
      if (dockWidgetArea(pane) == area && pane->isVisible() && !pane->isFloating()) return pane;
    return nullptr;
  };
  for (const Qt::DockWidgetArea area : {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea})
    if (QDockWidget* pane = shown(area)) resizeDocks({pane}, {side}, Qt::Horizontal);
  if (QDockWidget* pane = shown(Qt::BottomDockWidgetArea)) resizeDocks({pane}, {bottom}, Qt::Vertical);
}

// Ten panes share the bottom tabs: cut to a letter or two their captions say nothing, so the
// tabs keep their whole captions and scroll instead.
void MainForm::ShowWholeTabCaptions() {
  // Looks at direct children only, where Qt keeps the tab bars of docked panes. Tab bars deeper
  // down, inside a pane or the document area, keep their own behaviour.
  for (QTabBar* tabs : findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly)) {
    tabs->setElideMode(Qt::ElideNone);
    tabs->setUsesScrollButtons(true);
  }
}

// Makes one framed label per panel and files it under its key, so that other code can set the text
// through Panel.
void MainForm::BuildStatusBar() {
  StatusBar = statusBar();
  struct PanelSpec {
    const char* key;
    const char* tip;
    const char* text;
    // Share of the spare width: Status takes four parts to one for most others, and Zoom with 0
    // stays at its minimum.
    int stretch;
  };
  const PanelSpec panels[] = {{"Mouse", "Mouse Coordinates", "", 1}, {"Latitude", "", "", 1},
                              {"Longitude", "", "", 1},              {"Zoom", "Zoom Factor", "", 0},
                              {"Status", "", "Ready", 4},            {"Time", "", "", 1}};
  for (const PanelSpec& spec : panels) {
    auto* label = PlainLabel(spec.text, StatusBar);
    label->setObjectName(spec.key);
    label->setToolTip(spec.tip);
    label->setMinimumWidth(80);
    label->setFrameShape(QFrame::StyledPanel);
    // Routes the label's mouse events through eventFilter below, which is how a double click on a
    // panel is noticed.
    label->installEventFilter(this);
    StatusBar->addPermanentWidget(label, spec.stretch);
    panels_[spec.key] = label;
  }
}

// Gives nullptr for a key that has no panel, so callers with a doubtful key must test the result.
QLabel* MainForm::Panel(const std::string& key) const {
  const auto it = panels_.find(key);
  return it == panels_.end() ? nullptr : it->second;
}

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
  // A double click on any status bar panel shows or hides the console.
  if (event->type() == QEvent::MouseButtonDblClick && qobject_cast<QLabel*>(watched) &&
      watched->parent() == StatusBar) {
    // Trigger flips the command's tick and fires it like a click, so ToggleView does the actual
    // showing. Before LoadCommands has run there is no binding, and the double click is swallowed
    // without effect.
    if (const auto it = bound_.find("ViewConsole"); it != bound_.end()) it->second->trigger();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// Gives the size of the window's screen in twips, with the origin set to 0, 0 whatever the
// screen's place on the desktop. Without any screen it assumes 1024 by 768 pixels.
QRect MainForm::ScreenTwips() const {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect pixels = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  return {0, 0, pixels.width() * kTwipsPerPixel, pixels.height() * kTwipsPerPixel};
}

// Copies the window's state and rectangle into the configuration in memory; the file is written
// later, by the Configuration step of Form_Unload. Without a configuration it does nothing.
void MainForm::StorePlace() const {
  const auto& config = global_.g_ConfigurationManager;
  if (!config) return;
  auto& app = *config->AppConfig;
  // Minimised is tested first in the choice below, so a maximised window that was then minimised
  // is stored as 1. Full screen counts as maximised and is stored as 2.
  const bool minimised = isMinimized() || windowState().testFlag(Qt::WindowMinimized);
  const bool maximised = isMaximized() || isFullScreen();
  app.FormWindowState = minimised ? 1 : maximised ? 2 : 0;
  // The rectangle is taken over only from a normal window. In the other states the fields keep the
  // last normal rectangle, which is what a later start needs to restore.
  if (app.FormWindowState == 0) {
    // A window far out on a large desktop must not wrap around in the 16-bit fields.
    const QRect g = geometry();
    // Widened before the multiplication, so the product is exact when it reaches the clamp.
    app.FormLeft = ClampInt16(static_cast<long long>(g.x()) * kTwipsPerPixel);
    app.FormTop = ClampInt16(static_cast<long long>(g.y()) * kTwipsPerPixel);
    app.FormWidth = ClampInt32(static_cast<long long>(g.width()) * kTwipsPerPixel);
    app.FormHeight = ClampInt32(static_cast<long long>(g.height()) * kTwipsPerPixel);
  }
}

// ---- Start-up ----

bool MainForm::Initialize() {
  try {
    const auto& config = global_.g_ConfigurationManager;
    const auto& app = config->AppConfig;
    setWindowTitle(QString::fromStdString("Nimbrel " + global_.g_EditionName + " " + ProgramVersion::MajorMinor()));
    WriteLine("Setting components... ");
    InitializeServices();

    // The window rectangle, in twips; a first run centres 97 % x 92 % of the screen.
    if (app->FormLeft == 0 && app->FormTop == 0 && app->FormWidth == 0 && app->FormHeight == 0) {
      // Worked in twips: a screen of 28800 by 16200 gives a window of 27936 by 14904. Left is then
      // 864 / 2 = 432, and top is 1296 / 2 - 300 = 348, a little above the true centre.
      const QRect screen = ScreenTwips();
      app->FormWidth = static_cast<std::int32_t>(0.97 * screen.width());
      app->FormHeight = static_cast<std::int32_t>(0.92 * screen.height());
      app->FormLeft = ClampInt16(std::lrint((screen.width() - app->FormWidth) / 2.0));
      app->FormTop = ClampInt16(std::lrint((screen.height() - app->FormHeight) / 2.0 - 300));
    }
    // A stored size smaller than one pixel would divide down to 0, so width and height are kept at
    // 1 or more.
    setGeometry(app->FormLeft / kTwipsPerPixel, app->FormTop / kTwipsPerPixel,
                std::max(1, app->FormWidth / kTwipsPerPixel), std::max(1, app->FormHeight / kTwipsPerPixel));
    // Held back until the panes are filled; the switch further down shows the window in this
    // state.
    pendingState_ = app->FormWindowState;

    WriteLine("Loading interface... ");
    // Remembered because a restored layout brings the user's own dock sizes, which
    // SizeDocksToWindow must not overwrite.
    const bool layoutRestored = dsMain.LoadLayout(ProgramFolder() / "client.dsl");

    WriteLine("Executing LoadCommands... ");
    LoadCommands();

    // The layer switches of the products.
    auto& settings = Settings();
    // Reads one switch of the LayerSettings section. A missing key counts as off, and so does any
    // text other than "true" in whatever case.
    const auto layer = [&](const char* key) {
      return Platform::EqualsIgnoreCase(settings.Get(kApp, "LayerSettings", key, "False"), "True");
    };
    const auto& st = config->STConfig;
    st->MDConfig->Checked = layer("_MD");
    st->METARConfig->Checked = layer("_METAR");
    st->OutlookConfig->Checked = layer("_Outlook");
    st->StormAttributesConfig->Checked = layer("_SA");
    st->WarningConfig->Checked = layer("_Warning");
    st->WatchConfig->Checked = layer("_Watch");
    // Position tracking and storm reports have no Checked field set here; their switches are
    // copied as text into the StormTracking section instead.
    settings.Set(kApp, "StormTracking", "PosTrackChecked", settings.Get(kApp, "LayerSettings", "_PosTrack", "False"));
    settings.Set(kApp, "StormTracking", "StormReportsChecked", settings.Get(kApp, "LayerSettings", "_Report", "False"));

    WriteLine("Executing LoadForms... ");
    LaunchTrace::Mark("commands bound");
    // Needs the bound commands: a pane with a condition is skipped when its View command is
    // disabled.
    LoadForms();
    LaunchTrace::Mark("panes made");

    catalogFile_->SetPath(config->DefaultCatalogFile());
    catalogFile_->KeepAsideIfRefused();
    Queue = global_.g_QueueManager;
    g_Target = std::make_shared<Target>();

    // A stored state other than 1 or 2 falls to the normal show.
    switch (pendingState_) {
      case 1: showMinimized(); break;
      case 2: showMaximized(); break;
      default: show(); break;
    }
    // Has to follow the show, since the sizing looks for panes that are visible.
    if (!layoutRestored) SizeDocksToWindow();
    ShowWholeTabCaptions();
    // The X server makes its copy of the window's picture while the map loads.
    PrepareBackingStore(*this);

    // A store without this key counts as a first run. The flag is cleared after the tutorial call
    // has returned, so if that call throws, the next start tries again.
    if (Platform::EqualsIgnoreCase(settings.Get(kApp, "UserSettings", "GettingStarted", "True"), "True")) {
      WriteLine("First Run, loading Getting Started Tutorial...");
      cmdHelpGettingStarted_Click();
      settings.Set(kApp, "UserSettings", "GettingStarted", "False");
    }
    // The start's own values (the window's place as shown, the time zone) are no change of the
    // user's: the exit stores the place the window took, which the screen may have made other
    // than the one asked for.
    StorePlace();
    config->TakeAsUnchanged();
    return true;
  } catch (...) {
    ReportCaught("MainForm:Initialize:");
    prompt().Inform(this, "Nimbrel", "Error occurred while loading. Please re-install if problem persists.");
    return false;
  }
}

// ---- Shut-down ----

void MainForm::closeEvent(QCloseEvent* event) {
  Form_Unload();
  event->accept();
}

void MainForm::changeEvent(QEvent* event) {
  // Qt's own handling goes first. Of the two tests below, losing activation emits Form_LostFocus,
  // and gaining it looks for changes of the catalog file; unloaded_ stops the second one once
  // shut-down has begun.
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) emit Form_LostFocus();
  // Back from another program, the catalog editor perhaps: what it saved is taken up.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !unloaded_) catalogFile_->TakeUpChanges();
}

// Runs the whole shut-down once, in an order the steps depend on. View and geometry are taken
// while the window is still up, the catalog and the settings are saved while the components exist,
// and only then are documents closed and components released.
void MainForm::Form_Unload() {
  if (unloaded_) return;
  // Set before any work, so that a second close event arriving while the steps run returns at
  // once.
  unloaded_ = true;
  global_.CloseDialogs();
  // The tree is about to be saved and taken down, so it must not be read anew from the file in
  // between.
  catalogFile_->StopFollowing();
  // Each step is trapped on its own: one that fails must not cost the saves after it.
  const auto step = [](const char* name, const std::function<void()>& body) {
    try {
      body();
    } catch (...) {
      ReportCaught(std::string("MainForm:Form_Unload:") + name);
    }
  };
  // A copy of the pointer, taken once and captured by value, so the steps do not depend on the
  // global's member still being set.
  const auto config = global_.g_ConfigurationManager;
  step("Unload", [] { WriteLine("Unloading Main Form..."); });
  // The map the user has in front of them, as shown: the closes below make other windows
  // active one after the other, hidden, and store nothing.
  step("LastView", [this] {
    // Stores the first active document and stops there. If no map is active, the last stored view
    // stays as it was.
    for (MapDocument* document : MapDocuments()) {
      if (!document->bActive()) continue;
      document->StoreLastView();
      return;
    }
  });
  step("Detail", [this] { emit unloadingDetails(); });
  // Before Hide, while the window still has its state on screen, and before Configuration, which
  // writes these fields to the file.
  step("Geometry", [this] { StorePlace(); });
  step("Hide", [this] { hide(); });
  // Has to precede Configuration, as it may change DefaultCatalog, and Release, as the writer
  // needs the map manager and the catalog pane.
  step("Catalog", [this, config] {
    // The user's name for the catalog stays while it names the catalog open now.
    if (config && config->DefaultCatalogFile() != CatalogPath()) config->AppConfig->DefaultCatalog = CatalogPath();
    // Nobody is left to ask: a save that wrote nothing is told by its file notice, which names
    // the copy kept beside the file.
    if (!CatalogPath().empty()) (void)catalogFile_->SaveOrKeepBeside(CatalogWriter(), CatalogVersion());
  });
  step("ClearCache", [this, config] {
    if (!config || !config->AppConfig->ClearCacheOnExit) return;
    WriteLine("Clearing cache...");
    // Our own engine's part files may go; another engine's are its downloads in progress.
    const auto& engines = global_.g_DownloadController;
    const std::filesystem::path root = ProgramFolder();
    FileSystemUtil::ClearTempFolders(engines ? engines->AnotherEngineServes(root) : NBRDownload::AnotherEngineServes(root, 0));
    WriteLine("Ready.");
  });
  // A session with no custom-layers file has none to save. Nobody is left to ask: a file that
  // did not load whole is left as it is, and a save that wrote nothing is told by its file
  // notice, which names the copy it kept beside the file.
  step("CustomLayers", [this, config] {
    if (global_.g_MapManager && config && !config->LayerConfig->Filepath.empty())
      (void)global_.g_MapManager->SaveCustomLayersUnasked(config->CustomLayersFile());
  });
  step("Configuration", [config] {
    if (!config) return;
    // The start settings are told of a save only when Save reported success.
    const std::filesystem::path folder(config->AppConfig->AppPath);
    if (config->Save((folder / "app.config").string())) StartSettings::ProgramSaved(folder);
  });
  // Written while the panes still exist under their keys, and before the documents are closed.
  step("Layout", [this] { (void)dsMain.SaveLayout(ProgramFolder() / "client.dsl"); });
  step("Documents", [this] {
    // The map inside is closed first, so that it gets its own close event, and its frame after it.
    for (QMdiSubWindow* document : dsMain.DocumentWindows()) {
      if (document->widget()) document->widget()->close();
      document->close();
    }
  });
  step("Complete", [] {
    WriteLine("Unload complete.");
    WriteLine("");
    WriteLine("Shutting down...\r\n\r\n");
    WriteLine("");
    WriteLine("");
  });
  step("Settings", [this] { emit unloadingSettings(); });
  connections_.clear();
  // Last, because the steps above still use these components. The form drops its own references
  // before it asks the global object to release the shared ones.
  step("Release", [this] {
    services_.reset();
    GPS.reset();
    MM.reset();
    SAP.reset();
    Console.reset();
    Queue.reset();
    global_.ReleaseComponents();
  });
}

// Returns the function with which the catalog file writes itself. The pane and the map manager are
// looked up when it is called, not when it is made, so it writes the state at the moment of
// saving.
CatalogFile::Writer MainForm::CatalogWriter() {
  return [this](const std::string& path, const Platform::ReplaceCheck& mayReplace) {
    CatalogPane* catalog = CatalogWindow();
    // The tree's structure is preferred because it carries what the user sees. Without a catalog
    // pane the structure is rebuilt from the map manager's XML.
    const NBRMap::CatalogStructure structure =
        catalog ? catalog->GetStructure()
                : NBRMap::CatalogStructure::FromXml(global_.g_MapManager ? global_.g_MapManager->ToXML() : std::string());
    if (!global_.g_MapManager) Platform::Raise(Platform::ObjectNotSet, "MainForm", "Object variable not set");
    // A false from Save is passed on to the catalog file, and the pane is then not told that its
    // structure was written.
    if (!global_.g_MapManager->Save(path, structure, mayReplace)) return false;
    if (catalog) catalog->Written(structure);
    return true;
  };
}

// Gives the catalog's text as it stands now, or nothing when there is no catalog pane, no tick of
// the user's in it, or no map manager. Form_Unload hands it to SaveOrKeepBeside.
CatalogFile::Version MainForm::CatalogVersion() {
  return [this]() -> std::optional<std::string> {
    const CatalogPane* catalog = CatalogWindow();
    if (!catalog || !catalog->HoldsUsersTicks() || !global_.g_MapManager) return std::nullopt;
    return global_.g_MapManager->CatalogText(catalog->GetStructure());
  };
}

// Called when the catalog file was changed from outside. Returns false, with the open maps
// untouched, when there is no catalog pane or the pane does not take the file.
bool MainForm::ReadCatalogAgain(const std::string& path) {
  CatalogPane* catalog = CatalogWindow();
  if (!catalog || !catalog->ReadCatalogAgain(path)) return false;
  // After the tree, the open maps are opened anew by their tags. A map whose tag is not in the
  // collection now keeps its window as it is.
  const auto& maps = global_.g_MapManager->MapCollection();
  for (MapDocument* document : MapDocuments())
    if (maps && maps->Item(document->Tag())) global_.g_MapManager->OpenMap(document->Tag());
  return true;
}

// ---- Bindings ----

void MainForm::LoadCommands() {
  try {
    const auto& table = CommandTable();
    // Written as i + 2 < size rather than i < size - 2, since the size is unsigned and the
    // subtraction would wrap on a table of fewer than two rows.
    for (std::size_t i = 0; i + 2 < table.size(); ++i) {
      QAction* action = dsMain.Command(table[i].key);
      ConnectCommand(table[i].key, action);
    }
    barFile = dsMain.Bar("File");
    barGPS = dsMain.Bar("GPS");
    barMap = dsMain.Bar("Map");
    barMisc = dsMain.Bar("Misc");
    barAnimation = dsMain.Bar("Animation");
    barPan = dsMain.Bar("Position");
    // From here the toolbar ticks follow the bars, also when a bar is closed from its own context
    // menu.
    FollowView(barFile, "ViewFileToolbar");
    FollowView(barGPS, "ViewGPSToolbar");
    FollowView(barMap, "ViewMapToolbar");
    FollowView(barMisc, "ViewMiscToolbar");
    FollowView(barPan, "ViewPositionToolbar");
    FollowView(barAnimation, "ViewAnimationToolbar");
    // GPS starts off in each session, whatever state the actions had. Setting the tick does not
    // emit triggered, so no GPS handler runs.
    for (const char* key : {"GPSActivate", "GPSAutoCenter", "GPSTest"}) dsMain.Command(key)->setChecked(false);
    cmdPanStyleSelect = dsMain.Command("PanStyleSelect");
    cmdPanZoomLock = dsMain.Command("PanZoomLock");
    ConnectCommand("PanZoomLock", cmdPanZoomLock);
    // Takes the starting value from the tick; after this the click handler keeps the two equal.
    ZoomLock = cmdPanZoomLock->isChecked();
    LoadMapStyles();
  } catch (...) {
    ReportCaught("LoadCommands");
  }
}

// Picks the handler for one command from three places in turn: web pages, member functions, then
// View targets. The action is recorded in bound_ in every case, also when no handler is found.
void MainForm::ConnectCommand(const std::string& key, QAction* action) {
  bound_[key] = action;
  if (key == "GPSActivate") cmdGPSActivate = action;
  std::function<void()> handler;
  // Built on the first call and shared by the later ones; it holds member pointers, so it does not
  // tie a handler to one form.
  static const std::map<std::string, void (MainForm::*)()> handlers = {
      {"FileOpen", &MainForm::cmdFileOpen_Click},
      {"FileSave", &MainForm::cmdFileSave_Click},
      {"FileSaveAs", &MainForm::cmdFileSaveAs_Click},
      {"FileCatalogEditor", &MainForm::cmdFileCatalogEditor_Click},
      {"FileDownloadCatalogs", &MainForm::cmdFileDownloadCatalogs_Click},
      {"FileRestartDLE", &MainForm::cmdFileRestartDLE_Click},
      {"FileExit", &MainForm::cmdFileExit_Click},
      {"ViewMapLegend", &MainForm::cmdViewMapLegend_Click},
      {"ViewShowAll", &MainForm::cmdViewShowAll_Click},
      {"ViewHideAll", &MainForm::cmdViewHideAll_Click},
      {"ViewRefresh", &MainForm::cmdViewRefresh_Click},
      {"ViewFullscreen", &MainForm::cmdViewFullscreen_Click},
      {"GPSActivate", &MainForm::cmdGPSActivate_Click},
      {"GPSAutoCenter", &MainForm::cmdGPSAutoCenter_Click},
      {"GPSTest", &MainForm::cmdGPSTest_Click},
      {"GPSConfigure", &MainForm::cmdGPSConfigure_Click},
      {"PosTrackSettings", &MainForm::cmdPosTrackSettings_Click},
      {"SettingsApplication", &MainForm::cmdSettingsApplication_Click},
      {"SettingsCustomLayers", &MainForm::cmdSettingsCustomLayers_Click},
      {"SettingsStormTracking", &MainForm::cmdSettingsStormTracking_Click},
      {"SettingsSAP", &MainForm::cmdSettingsSAP_Click},
      {"WindowTile", &MainForm::cmdWindowTile_Click},
      {"WindowNextMap", &MainForm::cmdWindowNextMap_Click},
      {"WindowCloseMap", &MainForm::cmdWindowCloseMap_Click},
      {"WindowCloseAll", &MainForm::cmdWindowCloseAll_Click},
      {"UpgradesUpdates", &MainForm::cmdUpgradesUpdates_Click},
      {"HelpGettingStarted", &MainForm::cmdHelpGettingStarted_Click},
      {"HelpAbout", &MainForm::cmdHelpAbout_Click},
      {"DownloadAll", &MainForm::cmdDownloadAll_Click},
      {"PanZoomLock", &MainForm::cmdPanZoomLock_Click},
  };
  // Looked up before the handlers, so FileDownloadCatalogs, which is in both tables, is served
  // from here. Paths are relative to the program's web site and begin with a slash.
  static const std::map<std::string, std::string> pages = {
      {"FileDownloadCatalogs", "/download_catalogs.aspx"}, {"UpgradesLayers", "/app/upgradeslayers.asp"},
      {"UpgradesStyles", "/app/upgradesstyles.asp"},       {"UpgradesSite", "/app/upgrades.asp"},
      {"HelpDoc", "/app/documentation.asp"},               {"HelpSupport", "/support.aspx"},
      {"HelpWebsite", "/"},
  };
  if (const auto it = pages.find(key); it != pages.end())
    handler = [this, path = it->second] { OpenWebPage(path); };
  else if (const auto h = handlers.find(key); h != handlers.end())
    handler = [this, method = h->second] { (this->*method)(); };
  else if (const ViewTarget* target = FindViewTarget(key)) {
    // The action is captured rather than its state, because the new tick has to be read at the
    // click.
    handler = [this, action] { ToggleView(action); };
    if (target->pane) {
      // The pane member follows the layout; the command follows the pane.
      QDockWidget* pane = dsMain.Pane(target->pane);
      FollowView(pane, target->command);
    }
  }
  // Commands such as Download or LayerAdd have no entry here; they belong to the panes, which
  // attach their own handlers to the shared action.
  if (!handler) return;
  // Listens to triggered, which a click or trigger() emits but setChecked does not, so ticks set
  // by code cannot start a handler. The catch keeps exceptions from escaping into Qt's event loop.
  connect(action, &QAction::triggered, this, [handler, key] {
    try {
      handler();
    } catch (...) {
      ReportCaught("MainForm:cmd" + key + "_Click");
    }
  });
}

// A View command shows or hides its pane or toolbar by its new checked state.
void MainForm::ToggleView(QAction* command) {
  const ViewTarget* target = FindViewTarget(DockingControl::Key(command));
  if (!target) return;
  // Qt has already flipped the tick when triggered arrives, so this is the state the user asked
  // for.
  const bool show = command->isChecked();
  if (target->pane) {
    QDockWidget* pane = dsMain.Pane(target->pane);
    pane->setVisible(show);
    // A pane in a tab group may be shown and still lie behind another tab; raising brings it to
    // the front.
    if (show) pane->raise();
  } else {
    dsMain.Bar(target->bar)->setVisible(show);
  }
  if (target->focusAfter) activateWindow();
}

// Keeps the command's tick in step when the pane or toolbar is shown or closed by other means.
void MainForm::FollowView(QObject* item, const char* commandKey) {
  QAction* command = dsMain.FindCommand(commandKey);
  QAction* toggle = nullptr;
  if (auto* pane = qobject_cast<QDockWidget*>(item)) toggle = pane->toggleViewAction();
  if (auto* bar = qobject_cast<QToolBar*>(item)) toggle = bar->toggleViewAction();
  if (!command || !toggle) return;
  // Both actions change only ticks here: setChecked emits toggled, not triggered, so ToggleView is
  // not run again. With the command as context, the connection ends when the command is destroyed.
  connect(toggle, &QAction::toggled, command, [command](bool visible) { command->setChecked(visible); });
}

// Fills the style box from the .ttkgp files of the data folder, in name order, and selects the
// saved one.
void MainForm::LoadMapStyles() {
  try {
    styleSelector_->clear();
    const std::string saved = Settings().Get(kApp, "UserSettings", "MapStyle", "Color Relief.ttkgp");
    const QDir data(QString::fromStdString((ProgramFolder() / "data").string()));
    const QStringList files = data.entryList({"*.ttkgp"}, QDir::Files, QDir::Name);
    // Stays -1 when the saved style is not among the files, which leaves the box with nothing
    // selected.
    int current = -1;
    for (const QString& file : files) {
      if (file == "catalog.ttkgp") continue;
      // The file name is shown and the full path is kept as the item's data.
      styleSelector_->addItem(file, data.absoluteFilePath(file));
      // The index comes from the box's count, not from the position in the folder, because
      // catalog.ttkgp is skipped. With catalog.ttkgp followed by relief.ttkgp, relief is the
      // second file but item 0.
      if (file.compare(QString::fromStdString(saved), Qt::CaseInsensitive) == 0) current = styleSelector_->count() - 1;
    }
    styleSelector_->setCurrentIndex(current);
  } catch (...) {
    ReportCaught("LoadMapStyles");
  }
}

// Puts a window into each pane and sets the matching member pointer. An exception ends the loop,
// so the panes after the failing one stay empty.
void MainForm::LoadForms() {
  try {
    for (const PaneSpec& spec : kPanes) {
      QDockWidget* pane = dsMain.Pane(spec.key);
      QDockWidget** member = nullptr;
      static const std::map<std::string, QDockWidget* MainForm::*> members = {
          {"CatalogWindow", &MainForm::wndCatalogWindow},
          {"ConsoleWindow", &MainForm::wndConsoleWindow},
          {"LayerWindow", &MainForm::wndLayerWindow},
          {"GPSWindow", &MainForm::wndGPSWindow},
          {"QueueWindow", &MainForm::wndQueueWindow},
          {"DetailWindow", &MainForm::wndDetailWindow},
          {"WarningSummaryWindow", &MainForm::wndWarningSummaryWindow},
          {"SASummaryWindow", &MainForm::wndSASummaryWindow},
          {"OutlookSummaryWindow", &MainForm::wndOutlookSummaryWindow},
          {"MDSummaryWindow", &MainForm::wndMDSummaryWindow},
          {"ReportSummaryWindow", &MainForm::wndReportSummaryWindow},
          {"PosTrackSummaryWindow", &MainForm::wndPosTrackSummaryWindow},
          {"WatchSummaryWindow", &MainForm::wndWatchSummaryWindow},
          {"ObsSummaryWindow", &MainForm::wndObsSummaryWindow},
      };
      member = &(this->*members.at(spec.key));
      // A disabled View command means its window is not made at all. The pane is hidden and its
      // member is not set, so users of these members must allow for null.
      if (*spec.condition && !dsMain.Command(spec.condition)->isEnabled()) {
        pane->hide();
        continue;
      }
      QWidget* window = nullptr;
      // A maker registered in windows_ comes first, then the built-in windows whose components
      // exist, then a placeholder with the caption. Without a map manager, for instance, the
      // catalog pane gets the placeholder.
      if (const auto it = windows_.Panes.find(spec.key); it != windows_.Panes.end() && it->second)
        window = it->second(*this);
      else if (std::string(spec.key) == "ConsoleWindow" && global_.g_ErrorController)
        window = new ConsoleWindow(global_.g_ErrorController->GetConsole());
      else if (std::string(spec.key) == "CatalogWindow" && global_.g_MapManager)
        window = MakeCatalogWindow(*this);
      else if (std::string(spec.key) == "QueueWindow" && global_.g_DownloadController)
        window = MakeQueueWindow(*this);
      else if (std::string(spec.key) == "LayerWindow")
        window = MakeLayerWindow(*this);
      else
        window = new PlaceholderPane(QString::fromUtf8(spec.caption));
      *member = pane;
      // The dock pane becomes the parent of the window and destroys it along with itself.
      pane->setWidget(window);
      // Keys pressed in the console are handed on to the form's own key handler.
      if (std::string(spec.key) == "ConsoleWindow")
        if (auto* console = qobject_cast<ConsoleWindow*>(window))
          connect(console, &ConsoleWindow::keyDown, this,
                  [this](int key, Qt::KeyboardModifiers shift) { Window_KeyDown(key, static_cast<int>(shift)); });
      // The summary panes get their titles from the table again, after the layout was loaded; the
      // six panes named here keep the title they have.
      if (std::string(spec.key) != "CatalogWindow" && std::string(spec.key) != "ConsoleWindow" &&
          std::string(spec.key) != "LayerWindow" && std::string(spec.key) != "GPSWindow" &&
          std::string(spec.key) != "QueueWindow" && std::string(spec.key) != "DetailWindow")
        pane->setWindowTitle(QString::fromUtf8(spec.caption));
    }
  } catch (...) {
    ReportCaught("LoadForms");
  }
}

// Gives nullptr while the pane member is unset and also when the pane holds something else, such
// as the placeholder. Callers have to allow for a session without a catalog tree.
CatalogPane* MainForm::CatalogWindow() const {
  return wndCatalogWindow ? dynamic_cast<CatalogPane*>(wndCatalogWindow->widget()) : nullptr;
}

// ---- Documents ----

QMdiSubWindow* MainForm::AddDocument(MapDocument* document, const QString& caption) {
  QMdiSubWindow* window = dsMain.Documents()->addSubWindow(document);
  // Closing the window deletes it together with the document inside, so a MapDocument pointer must
  // not be kept beyond a close.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(caption);
  window->show();
  return window;
}

// Builds a new list on each call, in the order of the document windows, and leaves out windows
// that hold no map.
std::vector<MapDocument*> MainForm::MapDocuments() const {
  std::vector<MapDocument*> documents;
  for (QMdiSubWindow* window : dsMain.DocumentWindows())
    if (auto* document = qobject_cast<MapDocument*>(window->widget())) documents.push_back(document);
  return documents;
}

// ---- File commands ----

void MainForm::cmdFileOpen_Click() {
  try {
    const std::optional<QString> file = prompt().OpenFileName(this, kCatalogFilter);
    // A cancelled dialog takes the error path: the exception goes straight to the catch below, so
    // nothing after this line runs.
    if (!file) Platform::Raise(32755, "FileOpen", "Cancel was selected.");
    // Everything from here on changes the session, so the check has to stay ahead of the unticking
    // and the closing.
    if (!CatalogTreeCanTake(file->toStdString())) return;
    if (CatalogPane* catalog = CatalogWindow()) catalog->UncheckAll();
    cmdWindowCloseAll_Click();
    if (CatalogPane* catalog = CatalogWindow()) {
      // A refused file leaves the old tree, which goes on saving to its own file.
      catalog->LoadCatalog(file->toStdString());
    } else {
      // Without a tree there is nothing to load into; the new path is still what later saves write
      // to.
      catalogFile_->SetPath(file->toStdString());
    }
  } catch (...) {
    ReportCaught("FileOpen");
  }
}

// Read on its own first: a file the catalog tree cannot take is refused before the open
// catalog is unticked and its windows closed, so that the old catalog goes on as it was.
bool MainForm::CatalogTreeCanTake(const std::string& file) {
  try {
    // The result is thrown away; what counts is whether reading it throws. LoadCatalog reads the
    // file again afterwards.
    NBRMap::ReadCatalogForTree(file);
    return true;
  } catch (...) {
    ReportCaught("Load Catalog");
    return false;
  }
}

void MainForm::cmdFileSaveAs_Click() {
  try {
    const std::optional<QString> file = prompt().SaveFileName(this, kCatalogFilter);
    if (!file) Platform::Raise(32755, "FileSaveAs", "Cancel was selected.");
    // The last argument is the question to put to the user, should the file in the way be one that
    // could not be read.
    if (!catalogFile_->SaveAs(file->toStdString(), CatalogWriter(), OverUnreadableCatalog())) TellCatalogNotSaved();
  } catch (...) {
    ReportCaught("FileSaveAs");
  }
}

void MainForm::TellCatalogNotSaved(const std::string& then) {
  // An empty text means there is no failure to tell of, so a false from a save can also pass
  // without a message.
  if (catalogFile_->NotSaved().empty()) return;
  prompt().Warn(this, "Nimbrel", QString::fromStdString(catalogFile_->NotSaved() + then));
}

// Returns the question as a function, so that it is asked only if the save calls for it. Path and
// kept copy are read at that time, and a yes permits the overwriting.
std::function<bool()> MainForm::OverUnreadableCatalog() {
  return [this] {
    const QString question =
        QString::fromStdString("The catalog " + CatalogPath() + " could not be read. Save the catalog shown over it?");
    const std::optional<std::filesystem::path>& copy = catalogFile_->RefusedCopy();
    // The detail about a copy is added only when one was in fact kept.
    if (!copy) return prompt().AskYesNo(this, "Nimbrel", question);
    return prompt().AskYesNoWithDetail(
        this, "Nimbrel", question,
        QString::fromStdString("A copy of it as it was read is kept as " + copy->filename().string() + " beside it."));
  };
}

// Without a path, Save asks for one and the catalog is written once; a cancelled dialog
// writes nothing.
void MainForm::cmdFileSave_Click() {
  try {
    if (CatalogPath().empty()) {
      cmdFileSaveAs_Click();
      return;
    }
    if (!catalogFile_->Save(CatalogWriter(), OverUnreadableCatalog())) TellCatalogNotSaved();
  } catch (...) {
    ReportCaught("FileSave");
  }
}

void MainForm::cmdFileCatalogEditor_Click() {
  WriteLine("Launching Catalog Editor...");
  // The editor opens what the user sees, and what it saves keeps the ticks made here.
  try {
    // Saved without the overwrite question. A save that fails does not stop the launch: the user
    // is told, and the editor opens the file as it is on disk.
    if (!CatalogPath().empty() && !catalogFile_->Save(CatalogWriter()))
      TellCatalogNotSaved(" The Catalog Editor opens the file as it is, without the changes made here.");
  } catch (...) {
    ReportCaught("MainForm:cmdFileCatalogEditor_Click");
  }
  // The editor is looked for beside this client's own program file.
  const QString editor = QCoreApplication::applicationDirPath() + "/NBRCatalogEditor";
  // The editor reads the same program folder's settings as this client.
  QStringList arguments{"--home", QString::fromStdString(global_.ProgramFolder().string())};
  // With no catalog open, the path is left out and the editor gets only the program folder.
  if (!CatalogPath().empty()) arguments << QString::fromStdString(CatalogPath());
  if (!prompt().StartProgram(editor, arguments))
    ReportError("MainForm:cmdFileCatalogEditor_Click", Platform::Error(53, "MainForm:cmdFileCatalogEditor_Click",
                                                                       "File not found: " + editor.toStdString()));
  WriteLine("Ready.");
}

void MainForm::cmdFileRestartDLE_Click() { global_.RestartEngine(); }

// Goes through closeEvent, so the exit command and the window's close button share one shut-down.
void MainForm::cmdFileExit_Click() { close(); }

// The click itself is served by the page table in ConnectCommand, which is searched first; the
// path there and this one have to stay equal.
void MainForm::cmdFileDownloadCatalogs_Click() { OpenWebPage("/download_catalogs.aspx"); }

void MainForm::OpenWebPage(const std::string& path) {
  prompt().OpenUrl(QString::fromStdString(global_.WebSite() + path));
}

// ---- View commands ----

void MainForm::cmdViewMapLegend_Click() {
  // Throws if the command was not bound; the catch around the handler in ConnectCommand reports
  // it.
  QAction* command = bound_.at("ViewMapLegend");
  // Stored as 1 or 0, unlike the True and False of other switches in this section. It is stored
  // before the open maps load their legends.
  Settings().Set(kApp, "UserSettings", "ViewMapLegend", command->isChecked() ? "1" : "0");
  for (MapDocument* document : MapDocuments()) document->LoadLegend();
}

// Sets ticks without running the commands, since setChecked emits no triggered. The caller has to
// show or hide the panes itself.
void MainForm::SetPaneCommands(bool checked) {
  for (const char* key : kPaneCommands)
    if (const auto it = bound_.find(key); it != bound_.end()) it->second->setChecked(checked);
}

void MainForm::cmdViewShowAll_Click() {
  for (QDockWidget* pane : dsMain.Panes())
    if (!Platform::EqualsIgnoreCase(DockingControl::Key(pane), kAprsPane)) pane->show();
  SetPaneCommands(true);
}

void MainForm::cmdViewHideAll_Click() {
  // Hides the APRS pane as well, which Show All then does not bring back.
  for (QDockWidget* pane : dsMain.Panes()) pane->hide();
  SetPaneCommands(false);
}

void MainForm::cmdViewRefresh_Click() {
  // Refreshes the first active map and returns. An error while refreshing is dropped without a
  // report.
  for (MapDocument* document : MapDocuments()) {
    if (!document->bActive()) continue;
    try {
      document->RefreshMap();
    } catch (...) {
    }
    return;
  }
}

void MainForm::cmdViewFullscreen_Click() {
  try {
    QAction* command = dsMain.FindCommand("ViewFullscreen");
    // InFullScreen_ decides the direction, not the command's tick, which is then set to agree at
    // the end of either branch.
    if (!InFullScreen_) {
      // A maximised or minimised window comes back as a normal one with its normal rectangle.
      const QRect g = isMaximized() || isMinimized() ? normalGeometry() : geometry();
      if (isMaximized() || isMinimized()) showNormal();
      const auto& panes = dsMain.Panes();
      // Visibility is saved by position in the pane list, so the list must keep its order until
      // full screen ends.
      SavedLayout.panes.assign(panes.size(), false);
      for (std::size_t i = 0; i < panes.size(); ++i) {
        // Asks whether the pane was itself hidden, which is independent of whether its parent
        // window is on screen.
        SavedLayout.panes[i] = !panes[i]->isHidden();
        panes[i]->hide();
      }
      // Kept in twips like the stored place. Multiplying and later dividing by the same factor
      // gives back the exact pixels.
      SavedLayout.Left = g.x() * kTwipsPerPixel;
      SavedLayout.Top = g.y() * kTwipsPerPixel;
      SavedLayout.Width = g.width() * kTwipsPerPixel;
      SavedLayout.Height = g.height() * kTwipsPerPixel;
      showFullScreen();
      ResetActiveMapPosition();
      // Set after the window has changed, so an exception on the way leaves the flag saying that
      // full screen was not entered.
      InFullScreen_ = true;
      if (command) command->setChecked(true);
    } else {
      // The window has to leave full screen before its saved rectangle is applied.
      showNormal();
      const auto& panes = dsMain.Panes();
      // The second bound covers a pane list that has grown since; extra panes stay as they are.
      for (std::size_t i = 0; i < panes.size() && i < SavedLayout.panes.size(); ++i)
        panes[i]->setVisible(SavedLayout.panes[i]);
      setGeometry(SavedLayout.Left / kTwipsPerPixel, SavedLayout.Top / kTwipsPerPixel,
                  SavedLayout.Width / kTwipsPerPixel, SavedLayout.Height / kTwipsPerPixel);
      ResetActiveMapPosition();
      InFullScreen_ = false;
      if (command) command->setChecked(false);
    }
  } catch (...) {
    ReportCaught("MainForm:cmdViewFullscreen_Click");
  }
}

// ---- Settings commands ----

void MainForm::ShowSettings(SettingsWindow window, std::int16_t page) {
  // A window registered in windows_ is opened with the page passed through unchanged. Otherwise a
  // line on the console says which one is missing, and at() requires each SettingsWindow value
  // used to have a name below.
  const auto it = windows_.Settings.find(window);
  if (it != windows_.Settings.end() && it->second) {
    it->second(*this, page);
    return;
  }
  static const std::map<SettingsWindow, const char*> names = {
      {SettingsWindow::Config, "The settings dialog"},
      {SettingsWindow::SAP, "The perimeter list"},
      {SettingsWindow::CustomLayers, "The custom layer list"},
      {SettingsWindow::PosTrack, "The position tracking profile"},
  };
  WriteLine(std::string(names.at(window)) + " is not built yet.");
}

void MainForm::cmdPosTrackSettings_Click() { ShowSettings(SettingsWindow::PosTrack); }
void MainForm::cmdSettingsApplication_Click() {
  WriteLine("Opening Configuration...");
  ShowSettings(SettingsWindow::Config, 0);
  WriteLine("Ready.");
}
void MainForm::cmdSettingsCustomLayers_Click() { ShowSettings(SettingsWindow::CustomLayers); }
void MainForm::cmdSettingsStormTracking_Click() { ShowSettings(SettingsWindow::Config, 6); }
void MainForm::cmdSettingsSAP_Click() { ShowSettings(SettingsWindow::SAP); }

// ---- Window commands ----

void MainForm::cmdWindowCloseAll_Click() {
  try {
    // Closes the document windows one by one. Errors are dropped here, so opening another catalog
    // goes on after this call.
    for (QMdiSubWindow* document : dsMain.DocumentWindows())
      if (document->widget()) document->close();
  } catch (...) {
  }
}

void MainForm::cmdWindowCloseMap_Click() {
  if (QMdiSubWindow* active = dsMain.Documents()->activeSubWindow()) active->close();
}

void MainForm::cmdWindowNextMap_Click() {
  const QList<QMdiSubWindow*> documents = dsMain.DocumentWindows();
  const int n = static_cast<int>(documents.size());
  if (n < 2) return;
  // The position serves directly as the index of the next map, which works when it counts from
  // one. With three maps and the second active, 2 picks the third; with the third active, 3
  // exceeds 2 and wraps to 0.
  int i = dsMain.ActiveDocumentPosition();
  if (i > n - 1) i = 0;
  dsMain.Documents()->setActiveSubWindow(documents[i]);
}

// Up to four maps two by two over the whole document area; they follow its size, and the
// area returns to tabs when fewer than two are left.
void MainForm::cmdWindowTile_Click() {
  try {
    dsMain.TileDocuments();
  } catch (...) {
  }
}

// ---- Upgrades and help ----

void MainForm::cmdUpgradesUpdates_Click() { global_.CheckUpdates(true); }

void MainForm::cmdHelpGettingStarted_Click() {
  // The form lives on the stack, so ShowModal must not return before it is closed.
  GettingStartedForm form(global_.g_EditionName, ProgramFolder(), this);
  // Centred over the main window: with the window at x 100 and 1000 wide, a form 600 wide goes to
  // 100 + 400 / 2 = 300.
  form.move(geometry().x() + (width() - form.width()) / 2, geometry().y() + (height() - form.height()) / 2);
  prompt().ShowModal(form);
}

void MainForm::cmdHelpAbout_Click() {
  AboutForm form(global_.g_EditionName, QString::fromStdString(global_.WebSite()), prompt(), this);
  prompt().ShowModal(form);
}

void MainForm::cmdDownloadAll_Click() {
  auto& settings = Settings();
  // The setting is True just for the call to RefreshStormData and is then put back. The old value
  // returns in normal spelling: "true" becomes "True", and any other text becomes "False".
  const std::string before = settings.Get(kApp, "UserSettings", "DownloadAtStartup", "False");
  settings.Set(kApp, "UserSettings", "DownloadAtStartup", "True");
  RefreshStormData();
  settings.Set(kApp, "UserSettings", "DownloadAtStartup", Platform::EqualsIgnoreCase(before, "True") ? "True" : "False");
}

// The member is null until LoadCommands has set it; the lock then counts as off.
void MainForm::cmdPanZoomLock_Click() { ZoomLock = cmdPanZoomLock && cmdPanZoomLock->isChecked(); }

}  // namespace NBRClient
