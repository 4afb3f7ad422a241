/*
 * Runs the editor's main window: it builds the menus, bars and panes, opens and saves the catalog
 * with a guard against losing edits, and fetches map pictures. The panes and the previews reach
 * each other through callbacks and map manager events that end here. A download runs on one worker
 * thread that reports back through queued calls; DownloadFinished joins it, caches the picture and
 * has the map manager open the map. Everything else runs on the window's thread.
 */
#include "MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include <map>

#include <QBuffer>
#include <QImageReader>
#include <QMdiArea>

#include <filesystem>

#include "AtomicFile.h"
#include "CatalogWindow.h"
#include "DocumentForm.h"
#include "DownloadDialogForm.h"
#include "Error.h"
#include "Global.h"
#include "MapManager.h"
#include "Paths.h"
#include "PropertiesWindow.h"
#include "Transfer.h"
#include "Twips.h"

namespace NBRCatalogEditor {

namespace {

using NBRClient::kTwipsPerPixel;

constexpr char kCatalogFilter[] = "NBR (*.nbr);;All Files (*)";
constexpr char kLayoutFile[] = "catalog.dsl";
constexpr char kTitle[] = "Nimbrel Catalog Editor";
// A common dialog closed with Cancel raises this error, so the command reports it.
constexpr int kCancelError = 32755;
constexpr long kTimeoutSeconds = 90;
// Downloaded pictures are untrusted: decoding one may not take more memory than this.
constexpr int kPictureLimitMegabytes = 256;

[[noreturn]] void RaiseCancelled() { Platform::Raise(kCancelError, "CommonDialog", "Cancel was selected."); }

}  // namespace

// One row of the tool table. A null menu or bar keeps the tool out of it, while the command itself
// is still registered and can be found by its key.
struct MainForm::CommandSpec {
  const char* key;
  const char* caption;
  const char* menu;  // or nullptr
  const char* bar;   // or nullptr
  QStyle::StandardPixmap picture;
  bool checkable;
};

// Every tool of the docking host in menu order. Tools without a menu or bar exist to be
// looked up by key and do nothing.
const std::vector<MainForm::CommandSpec>& MainForm::CommandTable() {
  constexpr auto none = QStyle::SP_CustomBase;
  // Built on the first call and shared afterwards. Row order decides the order in menus and bars,
  // and the keys must match those used in InitTools, SyncPaneCommand and the popup list.
  static const std::vector<CommandSpec> table = {
      {"FileNew", "New Catalog", "FileMenu", "FileToolBar", QStyle::SP_FileIcon, false},
      {"FileOpen", "Open Catalog...", "FileMenu", "FileToolBar", QStyle::SP_DialogOpenButton, false},
      {"FileSave", "Save Catalog", "FileMenu", "FileToolBar", QStyle::SP_DialogSaveButton, false},
      {"FileSaveAs", "Save Catalog As...", "FileMenu", nullptr, none, false},
      {"FileImport", "Import Catalog...", nullptr, nullptr, none, false},
      {"FileMRU", "(List of Recently Used Files)", nullptr, nullptr, none, false},
      {"FileExit", "Exit", "FileMenu", nullptr, none, false},
      {"EditAddMap", "Add Map", "EditMenu", nullptr, none, false},
      {"EditAddFolder", "Add Folder", "EditMenu", nullptr, none, false},
      {"EditDelete", "Delete Map/Folder", "EditMenu", nullptr, none, false},
      {"ViewCatalog", "Catalog", "ViewMenu", nullptr, none, true},
      {"ViewProperties", "Properties", "ViewMenu", nullptr, none, true},
      {"HelpDoc", "Documentation", "HelpMenu", nullptr, none, false},
      {"MapSelect", "Select", nullptr, "MapToolBar", none, true},
      {"MapDrag", "Pan", nullptr, "MapToolBar", none, true},
      {"MapZoom", "Zoom", nullptr, "MapToolBar", none, true},
      {"Download", "Download Latest", nullptr, nullptr, none, false},
      {"MapEdit", "Edit Map", nullptr, nullptr, none, false},
      {"SettingsApplication", "Application Settings...", nullptr, nullptr, none, false},
      {"WindowTile", "Tile Windows", nullptr, nullptr, none, false},
      {"WindowTab", "Tab Windows", nullptr, nullptr, none, false},
      {"WindowFloat", "Float Windows", nullptr, nullptr, none, false},
      {"WindowList", "(List of Current Windows)", nullptr, nullptr, none, false},
      {"WindowCloseAll", "Close All Windows", nullptr, nullptr, none, false},
      {"HelpQuickstart", "Quickstart Tutorial", nullptr, nullptr, none, false},
      {"HelpAbout", "About Nimbrel...", nullptr, nullptr, none, false},
  };
  return table;
}

MainForm::MainForm(Global& global, QWidget* parent) : QMainWindow(parent), global_(global) {
  setObjectName("MainForm");
  setWindowTitle(kTitle);
  resize(11115 / kTwipsPerPixel, 8970 / kTwipsPerPixel);
  statusBar()->setObjectName("StatusBar");
}

// The worker posts calls to this window through a bare pointer, so it must have ended before the
// window goes. Interrupt comes first to cut the wait short; destroying a thread that is still
// joinable would end the program.
MainForm::~MainForm() {
  if (transfer_) transfer_->Interrupt();
  if (worker_.joinable()) worker_.join();
}

CatalogWindow* MainForm::CatalogForm() const {
  return wndCatalogWindow_ ? dynamic_cast<CatalogWindow*>(wndCatalogWindow_->widget()) : nullptr;
}

PropertiesWindow* MainForm::PropertiesForm() const {
  return wndPropertiesWindow_ ? dynamic_cast<PropertiesWindow*>(wndPropertiesWindow_->widget()) : nullptr;
}

QString MainForm::StatusText() const { return statusBar()->currentMessage(); }
void MainForm::SetStatus(const QString& text) { statusBar()->showMessage(text); }

// Call it from inside a catch block, as it reads the exception being handled. The source is added
// to the text, giving for example "Error saving catalog: Disk full IN MainForm."
void MainForm::ReportCaught(const QString& prefix) {
  const Platform::Error error = Platform::AsError(std::current_exception(), "MainForm");
  QApplication::beep();
  SetStatus(prefix + QString::fromStdString(error.Description()) + " IN " + QString::fromStdString(error.Source()) + ".");
}

// The steps depend on each other: the docking host makes the commands and panes, InitTools
// connects the commands, InitWindows fills the panes, and only then can a catalog be loaded into
// them. A failure ends in the status bar and does not reach Global::Main, which still shows the
// window.
void MainForm::Form_Load() {
  try {
    auto& event = global_.g_MapManager->Events.SelectMap;
    selectMap_ = Platform::ScopedConnection(event, event.Connect([this](const std::shared_ptr<NBRMap::Map>& map) { MM_SelectMap(map); }));
    auto& open = global_.g_MapManager->Events.OpenMap;
    openMap_ = Platform::ScopedConnection(open, open.Connect([this](const std::shared_ptr<NBRMap::Map>& map) { MM_OpenMap(map); }));
    BuildDockingHost();
    InitTools();
    InitWindows();
    if (!global_.CommandLine().empty()) OpenCatalog(global_.CommandLine());
  } catch (...) {
    ReportCaught("Error loading form: ");
  }
}

void MainForm::BuildDockingHost() {
  dsMain_ = std::make_unique<NBRClient::DockingControl>(*this);
  NBRClient::DockingControl& docking = *dsMain_;
  QMenuBar* bar = menuBar();
  bar->setObjectName("MenuBar");
  std::map<std::string, QMenu*> menus;
  for (const auto& [key, caption] : {std::pair{"FileMenu", "&File"}, {"EditMenu", "&Edit"}, {"ViewMenu", "&View"}, {"HelpMenu", "&Help"}}) {
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(key);
    menus[key] = menu;
  }
  docking.AddBar("FileToolBar", "File")->setObjectName("FileToolBar");
  QToolBar* mapBar = docking.AddBar("MapToolBar", "Map");
  mapBar->setObjectName("MapToolBar");
  mapBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (const CommandSpec& spec : CommandTable()) {
    QAction* action = docking.AddCommand(spec.key, spec.caption, spec.checkable);
    if (spec.picture != QStyle::SP_CustomBase) action->setIcon(style()->standardIcon(spec.picture));
    if (spec.menu) {
      if (std::string(spec.key) == "FileExit") menus[spec.menu]->addSeparator();
      menus[spec.menu]->addAction(action);
    }
    if (spec.bar) docking.Bar(spec.bar)->addAction(action);
  }
  // Actions are shared, not copied: Add Map in this popup and in the Edit menu is one object, so
  // disabling it in one place disables it in both.
  downloadPopup_ = docking.AddPopup("DownloadPopup", "Catalog");
  for (const char* key : {"MapEdit", "Download", "EditAddFolder", "EditAddMap", "EditDelete"})
    downloadPopup_->addAction(docking.Command(key));

  command1_ = new QPushButton("Download Preview", this);
  command1_->setObjectName("Command1");
  command1_->setFixedSize(2175 / kTwipsPerPixel, 315 / kTwipsPerPixel + 2);
  docking.Bar("MapToolBar")->addWidget(command1_);
  connect(command1_, &QPushButton::clicked, this, [this] { Command1_Click(); });

  wndCatalogWindow_ = docking.AddPane("CatalogWindow", "Catalog", Qt::LeftDockWidgetArea);
  wndPropertiesWindow_ = docking.AddPane("PropertiesWindow", "Properties", Qt::RightDockWidgetArea);
  for (QDockWidget* pane : {wndCatalogWindow_, wndPropertiesWindow_}) pane->installEventFilter(this);
  resizeDocks({wndCatalogWindow_, wndPropertiesWindow_}, {3645 / kTwipsPerPixel, 3645 / kTwipsPerPixel}, Qt::Horizontal);
  connect(docking.Documents(), &QMdiArea::subWindowActivated, this, [](QMdiSubWindow* window) {
    if (auto* preview = window ? dynamic_cast<DocumentForm*>(window->widget()) : nullptr) preview->Form_Activate();
  });
  // The built-in layout stands until the saved one is read; a missing file keeps it.
  docking.LoadLayout(global_.ProgramFolder() / kLayoutFile);
}

void MainForm::InitTools() {
  const std::pair<const char*, void (MainForm::*)()> tools[] = {
      {"FileNew", &MainForm::cmdFileNew_Click},       {"FileOpen", &MainForm::cmdFileOpen_Click},
      {"FileSave", &MainForm::cmdFileSave_Click},     {"FileSaveAs", &MainForm::cmdFileSaveAs_Click},
      {"FileExit", &MainForm::cmdFileExit_Click},     {"ViewCatalog", &MainForm::cmdViewCatalog_Click},
      {"ViewProperties", &MainForm::cmdViewProperties_Click}, {"HelpDoc", &MainForm::cmdHelpDoc_Click},
  };
  // The handler is copied into the lambda by an init capture, as the loop's binding is gone by the
  // time the command fires.
  for (const auto& [key, handler] : tools)
    connect(dsMain_->Command(key), &QAction::triggered, this, [this, h = handler] { (this->*h)(); });
}

// The panes get callbacks instead of pointers to each other: a folder picked in the catalog
// reaches the grid through SelectFolder, and the grid reaches the catalog through UpdateFolder.
// The callbacks hold this window, which must therefore outlive their use.
void MainForm::InitWindows() {
  CatalogWindow::Host catalogHost;
  catalogHost.SelectFolder = [this](const std::string& key, const std::string& tag) { SelectFolder(key, tag); };
  catalogHost.DownloadMap = [this](const std::shared_ptr<NBRMap::Map>& map) { DownloadMap(map); };
  catalogHost.SetStatus = [this](const QString& text) { SetStatus(text); };
  catalogHost.Command = [this](std::string_view key) { return dsMain_->FindCommand(key); };
  catalogHost.DownloadPopup = dsMain_->Popup("DownloadPopup");
  wndCatalogWindow_->setWidget(new CatalogWindow(global_, std::move(catalogHost), wndCatalogWindow_));

  PropertiesWindow::Host propertiesHost;
  propertiesHost.UpdateFolder = [this](const std::string& key, const std::string& tag) { UpdateFolder(key, tag); };
  wndPropertiesWindow_->setWidget(new PropertiesWindow(global_, std::move(propertiesHost), wndPropertiesWindow_));
  PropertiesForm()->Disable();
  for (QDockWidget* pane : {wndCatalogWindow_, wndPropertiesWindow_}) SyncPaneCommand(pane);
}

// Returns true once the catalog is loaded. On failure the error is reported and the steps after
// the load, such as clearing the changed flag and the selected map, are skipped.
bool MainForm::OpenCatalog(const std::string& file) {
  try {
    // Begun before the load and marked done after it, so a load that throws is not marked as read.
    NBRMap::CatalogStamp::Reading reading = catalog_.StartReading(file);
    CatalogForm()->LoadCatalog(file);
    reading.Done();
    global_.g_CatalogChanged = false;
    // The selected map belonged to the catalog just replaced; keeping it would let Download
    // Preview fetch a map from the former catalog.
    mSelectedMap_.reset();
    PropertiesForm()->ClearProperties();
    PropertiesForm()->Disable();
    return true;
  } catch (...) {
    ReportCaught("Error opening catalog: ");
    return false;
  }
}

// True means the caller may drop the open catalog: nothing was changed, the user answered No, or
// the save succeeded. Cancel, a cancelled save dialog and a failed save all give false, and New,
// Open and closing stop there.
bool MainForm::UnsavedChangesSettled() {
  TakeEditedRow();
  if (!global_.g_CatalogChanged) return true;
  switch (global_.Questions().AskYesNoCancel(this, "Catalog Editor", "Do you want to save changes?")) {
    case EditorPrompt::Answer::Yes: return SaveCatalogAs(" The editor stays open with your changes.");
    case EditorPrompt::Answer::No: return true;
    case EditorPrompt::Answer::Cancel: break;
  }
  return false;
}

void MainForm::cmdFileNew_Click() {
  if (!UnsavedChangesSettled()) return;
  try {
    // An empty path sends the next Save to Save As instead of writing over the former file.
    catalog_.SetPath({});
    mSelectedMap_.reset();
    CatalogForm()->NewCatalog();
    PropertiesForm()->ClearProperties();
  } catch (...) {
    ReportCaught("Error creating new catalog: ");
  }
}

void MainForm::cmdFileOpen_Click() {
  if (!UnsavedChangesSettled()) return;
  std::optional<QString> file;
  try {
    file = global_.Prompt().OpenFileName(this, kCatalogFilter);
    if (!file) RaiseCancelled();
  } catch (...) {
    ReportCaught("Error opening catalog: ");
    return;
  }
  OpenCatalog(file->toStdString());
}

void MainForm::cmdFileSave_Click() { SaveCatalog(); }
void MainForm::cmdFileSaveAs_Click() { SaveCatalogAs(); }

void MainForm::TakeEditedRow() {
  if (PropertiesWindow* grid = PropertiesForm()) grid->TakeEditedRow();
}

// True only when the file was written. Each attempt checks the file on disk, asks if it differs
// from the known version, then writes under a condition tested again at the replacement. Say
// version A was opened and B is found: after a Yes only B may be replaced, and if C appears before
// the write, the next attempt asks about C. The text in whatStays is appended to the messages
// saying that the file was left as it was.
bool MainForm::SaveCatalog(const QString& whatStays) {
  TakeEditedRow();
  // A catalog without a file is given one by SaveCatalogAs, which calls back here with the path
  // set.
  if (catalog_.Path().empty()) return SaveCatalogAs(whatStays);
  // Each version another program saves meanwhile is judged in its turn.
  for (int attempt = 0; attempt < NBRMap::CatalogStamp::kSaveAttempts; ++attempt) {
    if (catalog_.Check() != NBRMap::CatalogStamp::OnDisk::AsKnown) {
      const OverChanged over = AskToWriteOverChanged(whatStays);
      if (over == OverChanged::LeftAsItIs) return false;
      // The file moved on while it was being looked at; starting over uses up one attempt, which
      // keeps the loop finite.
      if (over == OverChanged::AskAgain) continue;
    }
    try {
      // Read anew on each attempt, because the question before it runs events and the catalog may
      // have changed meanwhile.
      const NBRMap::CatalogStructure structure = CatalogForm()->GetStructure();
      // Replaced only while the file is still the one the editor knows or the user chose.
      if (catalog_.Write([&](const std::string& path, const Platform::ReplaceCheck& mayReplace) {
            return global_.g_MapManager->Save(path, structure, mayReplace);
          })) {
        // Cleared after a completed write alone: a refused one returns false, goes round again and
        // leaves the flag as it was.
        global_.g_CatalogChanged = false;
        return true;
      }
    } catch (...) {
      ReportCaught("Error saving catalog: ");
      return false;
    }
  }
  TellLeftAsItWas("The catalog " + QString::fromStdString(catalog_.Path()) +
                  " was changed by another program while it was saved; it is left as it was." + whatStays);
  return false;
}

// Decides what to do with a file another program has changed. The order matters: note the version,
// keep a copy of it, ask, then look once more before accepting, so that a Yes applies to the
// version that was copied and to no later one.
MainForm::OverChanged MainForm::AskToWriteOverChanged(const QString& whatStays) {
  const QString file = QString::fromStdString(catalog_.Path());
  // The version asked about, as read now: only it is copied, and only it is written over.
  const std::optional<Platform::FileState> asked = Platform::StateOf(catalog_.Path());
  if (!asked) return OverChanged::AskAgain;
  const Platform::Aside aside = catalog_.KeepAside(*asked);
  if (aside.ChangedSince) return OverChanged::AskAgain;
  // Without a copy, writing would lose the other program's work, so the user is not even asked.
  if (!aside.Copy) {
    TellLeftAsItWas("The catalog " + file + " was changed by another program and no copy of it could be kept (" +
                    QString::fromStdString(aside.Problem) + "); it is left as it was." + whatStays);
    return OverChanged::LeftAsItIs;
  }
  const QString copy = QString::fromStdString(aside.Copy->filename().string());
  SetStatus("The catalog " + file + " was changed by another program; a copy of it is kept as " + copy + " beside it.");
  if (!global_.Prompt().AskYesNoWithDetail(this, kTitle,
                                           "The catalog " + file + " was changed by another program since the editor "
                                           "opened or saved it. Do you want to write over it?",
                                           "A copy of it as it was read is kept as " + copy + " beside it.")) {
    TellLeftAsItWas("The catalog " + file + " was changed by another program; it is left as it was." + whatStays);
    return OverChanged::LeftAsItIs;
  }
  // The question runs the events: a version saved meanwhile is not the one the user saw.
  if (catalog_.KeepAside(*asked).Copy != aside.Copy) return OverChanged::AskAgain;
  // Makes the version just confirmed the known one, so the write that follows in the same attempt
  // may replace it.
  catalog_.Accept(asked);
  return OverChanged::Write;
}

// The status bar cuts a long sentence at the window's width: the user is told it whole.
void MainForm::TellLeftAsItWas(const QString& text) {
  SetStatus(text);
  global_.Prompt().Inform(this, kTitle, text);
}

// Picks a file and then saves through SaveCatalog, so both commands share the same checks and
// retries. A cancelled dialog counts as a failed save, which is what stops the editor from closing
// when the user backs out here.
bool MainForm::SaveCatalogAs(const QString& whatStays) {
  try {
    const auto file = global_.Questions().SaveFileNameFrom(this, kCatalogFilter, QString::fromStdString(catalog_.Path()));
    if (!file) RaiseCancelled();
    // The user chose the file, whatever it holds now; the open catalog is saved as Save saves
    // it. The chosen file is the editor's only once this save has written it.
    const NBRMap::CatalogStamp::Choice choice = catalog_.Choose(file->toStdString());
    // The choice object lives until this call has returned and so spans every attempt; letting it
    // go earlier would end it before the outcome is known.
    return SaveCatalog(whatStays);
  } catch (...) {
    ReportCaught("Error saving catalog: ");
    return false;
  }
}

void MainForm::cmdFileExit_Click() { close(); }

// Once the changes are settled, saves the layout, stops a running download and closes the
// previews, in that order. After unloaded_ is set, a second close is accepted without asking
// again.
void MainForm::closeEvent(QCloseEvent* event) {
  if (unloaded_) {
    event->accept();
    return;
  }
  // A save that is cancelled or fails keeps the editor open with its changes.
  if (!UnsavedChangesSettled()) {
    event->ignore();
    return;
  }
  try {
    // A layout left as it is was told by its file notice, with the copy kept beside it.
    if (dsMain_) (void)dsMain_->SaveLayout(global_.ProgramFolder() / kLayoutFile);
  } catch (...) {
    // The layout is a convenience: a folder that cannot take it does not keep the editor open.
  }
  // Waits on the window's thread until the transfer has stopped. A finish message already queued
  // may still be delivered later, and DownloadFinished drops it because of unloaded_.
  if (transfer_) transfer_->Interrupt();
  if (worker_.joinable()) worker_.join();
  transfer_.reset();
  EndDownload();
  if (dsMain_)
    for (QMdiSubWindow* document : dsMain_->DocumentWindows()) document->close();
  unloaded_ = true;
  event->accept();
}

void MainForm::TogglePane(const char* command, QDockWidget* pane) {
  dsMain_->Command(command);
  // The tool's tick always tells whether its pane shows, so flipping the pane flips the tick.
  pane->setVisible(pane->isHidden());
  SyncPaneCommand(pane);
}

void MainForm::cmdViewCatalog_Click() {
  try {
    TogglePane("ViewCatalog", wndCatalogWindow_);
  } catch (...) {
    ReportCaught("Error viewing Catalog Window: ");
  }
}

void MainForm::cmdViewProperties_Click() {
  try {
    TogglePane("ViewProperties", wndPropertiesWindow_);
  } catch (...) {
    ReportCaught("Error viewing Properties Window: ");
  }
}

// Uses isHidden, which tells whether the pane itself was hidden, so the ticks are right during
// Form_Load as well, when the main window is not yet on screen and nothing in it is visible.
void MainForm::SyncPaneCommand(QDockWidget* pane) {
  const char* command = pane == wndCatalogWindow_ ? "ViewCatalog" : "ViewProperties";
  if (QAction* action = dsMain_ ? dsMain_->FindCommand(command) : nullptr) {
    // The tick only mirrors the pane here, so signals are held back and nothing answers it as a
    // user's choice.
    const QSignalBlocker quiet(action);
    action->setChecked(!pane->isHidden());
  }
}

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
  // A pane hidden or shown by its own close box or the layout ticks its View command.
  if ((event->type() == QEvent::Hide || event->type() == QEvent::Show) &&
      (watched == wndCatalogWindow_ || watched == wndPropertiesWindow_))
    SyncPaneCommand(static_cast<QDockWidget*>(watched));
  return QMainWindow::eventFilter(watched, event);
}

void MainForm::cmdHelpDoc_Click() {
  try {
    global_.Questions().OpenDocument(QString::fromStdString((global_.AppPath() / "documentation.pdf").string()));
  } catch (...) {
    // The help document is optional: nothing to report.
  }
}

void MainForm::Command1_Click() {
  if (!mSelectedMap_) {
    global_.Prompt().Inform(this, kTitle, "Please select a map first.");
    return;
  }
  DownloadMap(mSelectedMap_);
}

void MainForm::MM_SelectMap(const std::shared_ptr<NBRMap::Map>& map) { mSelectedMap_ = map; }

// Hands the catalog's choice of folder to the grid. The pane is found by its key and its content
// by type, so a missing or different pane makes this a silent no-op.
void MainForm::SelectFolder(const std::string& sKey, const std::string& sTag) {
  for (QDockWidget* pane : dsMain_->Panes())
    if (NBRClient::DockingControl::Key(pane) == "PropertiesWindow")
      if (auto* form = dynamic_cast<PropertiesWindow*>(pane->widget())) form->SelectFolder(sKey, sTag);
}

void MainForm::UpdateFolder(const std::string& sKey, const std::string& sTag) {
  for (QDockWidget* pane : dsMain_->Panes())
    if (NBRClient::DockingControl::Key(pane) == "CatalogWindow")
      if (auto* form = dynamic_cast<CatalogWindow*>(pane->widget())) form->UpdateFolder(sKey, sTag);
}

// Checks the request, shows the dialog and starts the worker; the call returns while the transfer
// runs. A failed check raises and ends in the status bar before any thread exists.
void MainForm::DownloadMap(const std::shared_ptr<NBRMap::Map>& map) {
  if (!map) return;
  try {
    // The thread stays joinable until it is joined, even if its transfer has already ended, so a
    // second download cannot start before DownloadFinished has wrapped up the first.
    if (worker_.joinable())
      Platform::Raise(Platform::InvalidArgument, "MainForm.DownloadMap", "A download is already running.");
    SetStatus("Preparing to download...");
    // The ID becomes a file name under Temp and Cache, so it is checked before a path is built
    // from it.
    if (!Platform::IsSafeId(map->ID))
      Platform::Raise(Platform::InvalidArgument, "MainForm.DownloadMap", "The map ID \"" + map->ID + "\" cannot name a file.");
    const std::string scheme = NBRDLE::Transfer::SchemeOf(map->URL);
    if (scheme != "http:" && scheme != "https:")
      Platform::Raise(Platform::InvalidArgument, "MainForm.DownloadMap",
                      "Only http and https addresses can be downloaded (\"" + map->URL + "\").");
    NBRDLE::TransferRequest request;
    request.URL = map->URL;
    request.Protocols = "http,https";
    // CacheFile builds this same path to find the download; change both together.
    request.Target = global_.AppPath() / "Temp" / map->ID;
    std::filesystem::create_directories(request.Target.parent_path());
    request.Username = map->Username;  // sent only when both are set
    request.Password = map->Password;
    request.HeaderLines = NBRDLE::Transfer::HeaderLinesOf(map->Headers);
    request.TimeoutSeconds = kTimeoutSeconds;
    request.Proxy = NBRDownload::ConfiguredProxy(global_.g_ConfigurationManager->ConnConfig.get());

    mCancelDownload = false;
    if (!downloadDialog_) downloadDialog_ = new DownloadDialogForm([this] { CancelDownload(); }, this);
    downloadDialog_->StartDownload();
    // The worker reports through queued calls; the window outlives it (it joins it).
    MainForm* self = this;
    transfer_ = std::make_shared<NBRDLE::Transfer>(std::move(request), [self](std::int64_t received, std::int64_t total) {
      // Widgets may be touched on the window's thread alone, so the worker's progress callback
      // just posts its numbers there. With 512 of 2048 bytes received, the bar then gets 512 * 100
      // / 2048 = 25 percent.
      QMetaObject::invokeMethod(self, [self, received, total] {
        const QString text = QString("Downloading... %1 Bytes").arg(received);
        self->SetStatus(text);
        if (!self->downloadDialog_) return;
        self->downloadDialog_->SetStatus(text);
        // Without a length the bar cannot tell how far the transfer is.
        if (total > 0) self->downloadDialog_->SetProgress(static_cast<int>(received * 100 / total));
      }, Qt::QueuedConnection);
    });
    SetStatus("Connecting to server...");
    downloadDialog_->SetStatus("Connecting to server...");
    // The thread holds its own references to the transfer and the map, so both outlast a reset of
    // transfer_ or a catalog that is replaced during the download.
    worker_ = std::thread([self, transfer = transfer_, map] {
      const NBRDLE::TransferResult result = transfer->Run();
      QMetaObject::invokeMethod(self, [self, result, map] { self->DownloadFinished(result, map); }, Qt::QueuedConnection);
    });
  } catch (...) {
    const Platform::Error error = Platform::AsError(std::current_exception(), "MainForm.DownloadMap");
    QApplication::beep();
    SetStatus("Error downloading map: " + QString::fromStdString(error.Description()));
  }
}

// Runs on the window's thread after the worker's last step, so the join hardly waits; it also lets
// the next download start.
void MainForm::DownloadFinished(const NBRDLE::TransferResult& result, const std::shared_ptr<NBRMap::Map>& map) {
  if (worker_.joinable()) worker_.join();
  if (unloaded_) return;
  transfer_.reset();
  EndDownload();
  if (result.Result != NBRDLE::TransferResult::Outcome::Complete) {
    QApplication::beep();
    SetStatus("Error downloading map: " + QString::fromStdString(result.Description));
    return;
  }
  SetStatus("Download complete.");
  try {
    CacheFile(*map);
  } catch (...) {
    const Platform::Error error = Platform::AsError(std::current_exception(), "MainForm.CacheFile");
    QApplication::beep();
    SetStatus("Error caching map: " + QString::fromStdString(error.Description()));
  }
  // Reached even when caching failed, so the map is opened in either case.
  global_.g_MapManager->OpenMap(map->ID);
}

// Asks the transfer to stop and leaves the rest to DownloadFinished, which joins the worker and
// releases the transfer.
void MainForm::CancelDownload() {
  mCancelDownload = true;
  if (transfer_) transfer_->Interrupt();
}

void MainForm::EndDownload() {
  if (downloadDialog_) downloadDialog_->EndDownload();
}

// Turns the raw download into a JPEG kept in two places: for the ID roads it reads Temp/roads and
// writes Temp/roads.jpg and Cache/roads_1.jpg. A missing download is passed over; a picture that
// cannot be read, converted or written raises.
void MainForm::CacheFile(const NBRMap::Map& map) {
  constexpr const char* source = "MainForm.CacheFile";
  if (!Platform::IsSafeId(map.ID))
    Platform::Raise(Platform::InvalidArgument, source, "The map ID \"" + map.ID + "\" cannot name a file.");
  const std::filesystem::path downloaded = global_.AppPath() / "Temp" / map.ID;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(downloaded, ec)) return;
  QImageReader reader(QString::fromStdString(downloaded.string()));
  reader.setDecideFormatFromContent(true);
  reader.setAllocationLimit(kPictureLimitMegabytes);
  const QImage picture = reader.read();
  if (picture.isNull()) Platform::Raise(481, source, "Invalid picture: " + reader.errorString().toStdString());
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  // Encoded in memory first, so a failed conversion touches neither file and both get the same
  // bytes.
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, "JPG")) Platform::Raise(481, source, "The picture could not be converted to JPEG.");
  // A view into jpeg, which must stay unchanged until both writes are done.
  const std::string_view bytes(jpeg.constData(), static_cast<std::size_t>(jpeg.size()));
  // No checks: each is written or raised.
  static_cast<void>(Platform::WriteFileAtomically(downloaded.string() + ".jpg", bytes));
  // The client may be reading frame 1: it is replaced whole, never written in place.
  const std::filesystem::path cache = global_.AppPath() / "Cache";
  std::filesystem::create_directories(cache);
  static_cast<void>(Platform::WriteFileAtomically(cache / (map.ID + "_1.jpg"), bytes));
}

// Built afresh from the open windows on each call. The pointers are borrowed, so use them at once
// and do not keep them past the closing of a window.
std::vector<DocumentForm*> MainForm::Previews() const {
  std::vector<DocumentForm*> previews;
  if (!dsMain_) return previews;
  for (QMdiSubWindow* window : dsMain_->DocumentWindows())
    if (auto* preview = dynamic_cast<DocumentForm*>(window->widget())) previews.push_back(preview);
  return previews;
}

DocumentForm* MainForm::Preview(const std::string& id) const {
  for (DocumentForm* preview : Previews())
    if (preview->Tag == id) return preview;
  return nullptr;
}

// Keeps one preview per map: an open one is refreshed and brought to the front, otherwise a new
// one is made. A null map raises and is reported like any other failure.
void MainForm::MM_OpenMap(const std::shared_ptr<NBRMap::Map>& map) {
  try {
    if (!map) Platform::Raise(Platform::ObjectNotSet, "MainForm.MM_OpenMap", "The catalog holds no such map.");
    for (QMdiSubWindow* window : dsMain_->DocumentWindows()) {
      auto* preview = dynamic_cast<DocumentForm*>(window->widget());
      if (!preview || preview->Tag != map->ID) continue;
      preview->UpdateMap(map);
      dsMain_->Documents()->setActiveSubWindow(window);
      return;
    }
    DocumentForm::Host host;
    host.Command = [this](std::string_view key) { return dsMain_->FindCommand(key); };
    host.SetStatus = [this](const QString& text) { SetStatus(text); };
    host.Previews = [this] { return Previews(); };
    auto* preview = new DocumentForm(global_, std::move(host));
    preview->Tag = map->ID;
    // Loaded before it is shown, so that its activation selects its map.
    preview->LoadMap(map);
    QMdiSubWindow* window = dsMain_->Documents()->addSubWindow(preview);
    window->setWindowTitle(QString::fromStdString(map->Title));
    // Showing the window activates it, which runs the subWindowActivated handler set up in
    // BuildDockingHost.
    window->show();
  } catch (...) {
    const Platform::Error error = Platform::AsError(std::current_exception(), "MainForm.MM_OpenMap");
    QApplication::beep();
    SetStatus("Error opening map: " + QString::fromStdString(error.Description()));
  }
}

}  // namespace NBRCatalogEditor
