/*
 * Lists the fixed layer families first and the user's custom layers after them, and turns ticks
 * and menu commands into downloads and layer changes. A tick by the user goes from itemChanged to
 * LayerListView_ItemCheck, which may queue a product through UpdateQueue, and is then raised to
 * listeners as ItemCheck. LayerListView_RightClick records the chosen row, which the remove and
 * settings commands rely on later. Custom layers are changed in the map manager's collection, then
 * saved, and PopulateLayers rebuilds the rows from it. DownloadingMap and EndMarking swap a row's
 * caption while its product downloads.
 */
#include "LayerWindow.h"

#include <QAction>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AppName.h"
#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "Convert.h"
#include "CustomLayersAgreement.h"
#include "DownloadController.h"
#include "Error.h"
#include "MapManager.h"
#include "ProductIcons.h"
#include "Prompt.h"
#include "QueueEntry.h"
#include "QueueManager.h"
#include "SettingsStore.h"
#include "Text.h"

namespace NBRClient {

namespace {

// Holds a family's fixed key or a custom layer's title. Rows are looked up by it and not by
// caption, because a caption reads "Downloading..." for a while.
constexpr int kLayerKeyRole = Qt::UserRole;
constexpr int kIconRole = Qt::UserRole + 1;

struct Product {
  const char* row;
  const char* map;
};
// Pairs a row with the map ID it downloads. "_GPS" and "_SAP" have no entry, so ticking them
// queues nothing.
constexpr Product kProducts[] = {
    {"_PosTrack", "STPosTrack"}, {"_SA", "STSA"},       {"_METAR", "STOBS"}, {"_Report", "STReports"},
    {"_Warning", "STWarnings"},  {"_Watch", "STWatches"}, {"_MD", "STMD"},     {"_Outlook", "STSPC"},
};

// The fallback serves twice: as the default handed to the store, and as the result when the stored
// text cannot be read as a Boolean.
bool StoredTick(const char* key, bool fallback) {
  const std::string text =
      Platform::DefaultSettingsStore().Get(kApp, "LayerSettings", key, fallback ? "True" : "False");
  try {
    return Platform::ToBoolean(text);
  } catch (...) {
    return fallback;
  }
}

}  // namespace

// The order is the order on screen. LayerListView_RightClick subtracts this list's size to number
// the custom layers, so their rows must follow these.
const std::vector<LayerWindow::FamilyRow>& LayerWindow::FamilyRows() {
  static const std::vector<FamilyRow> rows = {
      {"_GPS", "GPS", "GPS"},
      {"_SAP", "Storm Alert Perimeter", "SAP"},
      {"_PosTrack", "Position Tracking", "PosTrack"},
      {"_SA", "Storm Attributes", "SA"},
      {"_METAR", "Surface Observations", "Obs"},
      {"_Report", "Storm Reports", "Reports"},
      {"_Warning", "Warnings", "Warning"},
      {"_Watch", "Watches", "Watch"},
      {"_MD", "Mesoscale Discussions", "MD"},
      {"_Outlook", "Convective Outlooks", "Outlook"},
  };
  return rows;
}

// An empty result means there is nothing to download, as for "_GPS", "_SAP" and custom layers; the
// callers test for it.
std::string LayerWindow::ProductOf(const std::string& rowKey) {
  for (const Product& p : kProducts)
    if (rowKey == p.row) return p.map;
  return {};
}

LayerWindow::LayerWindow(Host host, QWidget* parent) : QWidget(parent), host_(std::move(host)) {
  setObjectName("LayerWindow");
  setWindowTitle("Layers");
  LayerListView = new QTreeWidget(this);
  LayerListView->setObjectName("LayerListView");
  LayerListView->setColumnCount(1);
  LayerListView->setHeaderLabels({"Layer"});
  LayerListView->setRootIsDecorated(false);
  LayerListView->setContextMenuPolicy(Qt::CustomContextMenu);
  LayerListView->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(LayerListView);

  QFont font = LayerListView->font();
  try {
    // A stored size that is not a number falls back to 9 points.
    font.setPointSize(Platform::ToInteger(Platform::DefaultSettingsStore().Get(kApp, "AppSettings", "LayerWindowFontSize", "9")));
  } catch (...) {
    font.setPointSize(9);
  }
  LayerListView->setFont(font);

  // Filled before itemChanged is connected, so the first fill is not taken for ticks by the user.
  PopulateLayers();
  // Qt sends itemChanged for a new caption or colour as well as for a tick, so code that changes a
  // row must block the list's signals or set filling_. This pane acts first; the listeners of
  // ItemCheck hear afterwards.
  connect(LayerListView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    if (filling_ || !item) return;
    const std::string key = item->data(0, kLayerKeyRole).toString().toStdString();
    LayerListView_ItemCheck(key);
    ItemCheck.Raise(key);
  });
  connect(LayerListView, &QWidget::customContextMenuRequested, this, [this] { LayerListView_RightClick(); });
  // Ties a menu action to its handler. A missing action is skipped, and an exception is reported
  // under the handler's name instead of escaping into Qt.
  const auto on = [this](QAction* tool, void (LayerWindow::*handler)(), const char* source) {
    if (!tool) return;
    connect(tool, &QAction::triggered, this, [this, handler, source] {
      try {
        (this->*handler)();
      } catch (...) {
        ReportCaught(source);
      }
    });
  };
  on(host_.cmdLayerAdd, &LayerWindow::cmdLayerAdd_Click, "LayerWindow:cmdLayerAdd_Click");
  on(host_.cmdLayerRemove, &LayerWindow::cmdLayerRemove_Click, "LayerWindow:cmdLayerRemove_Click");
  on(host_.cmdLayerSettings, &LayerWindow::cmdLayerSettings_Click, "LayerWindow:cmdLayerSettings_Click");
  on(host_.cmdLayerUpdate, &LayerWindow::cmdLayerUpdate_Click, "LayerWindow:cmdLayerUpdate_Click");
  // Completion, no update and error all end the marking, so a row does not keep "Downloading..."
  // after any of these.
  if (host_.DLC) {
    auto& dlc = *host_.DLC;
    connections_.emplace_back(dlc.OnDownloadComplete, dlc.OnDownloadComplete.Connect([this](Platform::Date) { EndMarking(); }));
    connections_.emplace_back(dlc.OnNotUpdated, dlc.OnNotUpdated.Connect([this] { EndMarking(); }));
    connections_.emplace_back(dlc.OnDownloadError,
                              dlc.OnDownloadError.Connect([this](std::int16_t, const std::string&) { EndMarking(); }));
  }
}

// Clearing here lets go of the download handlers, which use this window, before its other members
// are destroyed.
LayerWindow::~LayerWindow() { connections_.clear(); }

Platform::Date LayerWindow::Now() const {
  return (host_.Clock ? *host_.Clock : ClientContext::Instance().Clock()).LocalNow();
}

// The match is exact, including case; null when there is no such row.
QTreeWidgetItem* LayerWindow::Item(const std::string& key) const {
  for (int i = 0; i < LayerListView->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = LayerListView->topLevelItem(i);
    if (item->data(0, kLayerKeyRole).toString().toStdString() == key) return item;
  }
  return nullptr;
}

bool LayerWindow::Checked(const std::string& key) const {
  const QTreeWidgetItem* item = Item(key);
  if (!item) Platform::Raise(Platform::InvalidArgument, "LayerWindow", "Invalid procedure call or argument: no row \"" + key + "\"");
  return item->checkState(0) == Qt::Checked;
}

// Ticks set by the program raise no item events.
void LayerWindow::SetChecked(const std::string& key, bool checked) {
  QTreeWidgetItem* item = Item(key);
  if (!item) Platform::Raise(Platform::InvalidArgument, "LayerWindow", "Invalid procedure call or argument: no row \"" + key + "\"");
  // Blocks the list widget's signals, not those of its model, so the view still repaints. A caller
  // that wants the effect of a tick must call LayerListView_ItemCheck itself, as
  // cmdLayerUpdate_Click does.
  const QSignalBlocker quiet(LayerListView);
  item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// Covers every row, the custom layers included, but changes only the ticks shown: the layers'
// IsActive and the stored settings stay as they are.
void LayerWindow::UncheckAll() {
  const QSignalBlocker quiet(LayerListView);
  for (int i = 0; i < LayerListView->topLevelItemCount(); ++i) LayerListView->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}

void LayerWindow::PopulateLayers() {
  filling_ = true;
  const QSignalBlocker quiet(LayerListView);
  try {
    LayerListView->clear();
    // The rebuilt row gets its own caption, so there is no marking left to undo.
    marked_.clear();
    const auto add = [this](const std::string& key, const std::string& caption, const char* icon, bool ticked) {
      auto* item = new QTreeWidgetItem(LayerListView, {QString::fromStdString(caption)});
      item->setData(0, kLayerKeyRole, QString::fromStdString(key));
      item->setData(0, kIconRole, QString(icon));
      item->setIcon(0, ProductIcon(QString(icon)));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    };
    // "_GPS" starts ticked whatever is stored; "_SAP" is ticked unless the store says otherwise,
    // and the other families are unticked unless it says so.
    for (const FamilyRow& row : FamilyRows())
      add(row.key, row.caption, row.icon, std::string(row.key) == "_GPS" || StoredTick(row.key, std::string(row.key) == "_SAP"));
    if (host_.MapManager && host_.MapManager->LayerCollection()) {
      for (const auto& layer : *host_.MapManager->LayerCollection()) {
        if (!layer) continue;
        // A title that names another row would switch that row's layers: passed over.
        if (Item(layer->Title) || LayerList::IsReservedTitle(layer->Title)) {
          // The layer stays in the collection and only gets no row. Of two layers with the same
          // title, the first is listed and the second is reported here.
          ReportError("LayerWindow:PopulateLayers",
                      Platform::Error(457, "LayerWindow:PopulateLayers",
                                      "This key is already associated with an element of this collection: \"" +
                                          layer->Title + "\""));
          continue;
        }
        add(layer->Title, layer->Title, "Layer", layer->IsActive);
      }
    }
  } catch (...) {
    ReportCaught("LayerWindow:PopulateLayers");
  }
  // Reached after a failure too, since the catch above does not leave the method; otherwise later
  // ticks by the user would be ignored.
  filling_ = false;
}

void LayerWindow::LayerListView_ItemCheck(const std::string& key) {
  try {
    // Unticking ends here: it neither takes the product out of the queue nor changes a setting.
    if (!Checked(key)) return;
    const std::string product = ProductOf(key);
    if (product.empty()) return;
    // Comes before the configuration is tested, so the product is queued even when there is no
    // storm tracking configuration to record the tick in.
    UpdateQueue(product);
    if (!host_.Config || !host_.Config->STConfig) return;
    const auto& st = *host_.Config->STConfig;
    auto& settings = Platform::DefaultSettingsStore();
    // Position tracking and storm reports go straight into the settings store; the other products
    // set a flag on their configuration object.
    if (key == "_PosTrack") settings.Set(kApp, "StormTracking", "PosTrackChecked", "True");
    else if (key == "_Report") settings.Set(kApp, "StormTracking", "StormReportsChecked", "True");
    else if (key == "_SA") st.StormAttributesConfig->Checked = true;
    else if (key == "_METAR") st.METARConfig->Checked = true;
    else if (key == "_Warning") st.WarningConfig->Checked = true;
    else if (key == "_Watch") st.WatchConfig->Checked = true;
    else if (key == "_MD") st.MDConfig->Checked = true;
    else if (key == "_Outlook") st.OutlookConfig->Checked = true;
  } catch (...) {
    ReportCaught("LayerWindow:LayerListView_ItemCheck:" + key);
  }
}

void LayerWindow::UpdateQueue(const std::string& ID) {
  try {
    if (!host_.Queue || !host_.MapManager) return;
    // An entry already queued is left untouched, so ticking a row again neither adds a second one
    // nor changes when it is due.
    if (host_.Queue->Item(ID)) return;
    const auto catalog = host_.MapManager->MapCollection() ? host_.MapManager->MapCollection()->Item(ID) : nullptr;
    if (!catalog)
      Platform::Raise(Platform::ObjectNotSet, "LayerWindow:UpdateQueue", "Object variable or With block variable not set");
    // A product without a download address is never queued.
    if (catalog->URL.empty() || catalog->URL.find('\\') != std::string::npos) {
      // An address with a backslash, as in a Windows path, counts as no download address too.
      WriteLine("\"" + catalog->Title + "\" has no download address; it is not queued.");
      return;
    }
    // Due at once: the queue's next tick finds it.
    host_.Queue->Add(
        NBRDownload::MakeQueueEntry(*catalog, Platform::AddTo(Platform::DateUnit::Minute, -catalog->DownloadInterval, Now())),
        ID);
    if (host_.SelectCatalogNode) host_.SelectCatalogNode(ID);
  } catch (...) {
    ReportCaught("LayerWindow:UpdateQueue");
  }
}

// Moves only an entry that is already queued; without one it does nothing, since adding is the
// work of UpdateQueue.
void LayerWindow::DownloadNow(const std::string& ID) {
  try {
    if (!host_.Queue || !host_.MapManager) return;
    const auto entry = host_.Queue->Item(ID);
    if (!entry) return;
    const auto catalog = host_.MapManager->MapCollection()->Item(ID);
    if (!catalog)
      Platform::Raise(Platform::ObjectNotSet, "LayerWindow:DownloadNow", "Object variable or With block variable not set");
    // Dates the last update one full interval back: with an interval of 5 minutes at 12:00 it
    // becomes 11:55, so the entry is due now.
    entry->LastUpdated = Platform::AddTo(Platform::DateUnit::Minute, -catalog->DownloadInterval, Now());
  } catch (...) {
    ReportCaught("LayerWindow:DownloadNow");
  }
}

void LayerWindow::cmdLayerUpdate_Click() {
  try {
    QTreeWidgetItem* item = LayerListView->currentItem();
    if (!item) return;
    const std::string key = item->data(0, kLayerKeyRole).toString().toStdString();
    // An unticked row is ticked and handled as if the user had ticked it, which queues its
    // product. A row already ticked has its queued entry made due instead.
    if (item->checkState(0) != Qt::Checked) {
      SetChecked(key, true);
      LayerListView_ItemCheck(key);  // this pane's own handling only
      return;
    }
    if (const std::string product = ProductOf(key); !product.empty()) DownloadNow(product);
  } catch (...) {
    ReportCaught("LayerWindow:cmdLayerUpdate_Click");
  }
}

// Both commands call this after changing the collection. A "No" leaves the file alone, and the
// title heads the question as well as any message about the save.
void LayerWindow::SaveCustomLayers(const QString& title) {
  try {
    if (!host_.MapManager || !host_.Config || !host_.Config->LayerConfig) return;
    // The change stays for the session either way.
    if (MayWriteCustomLayers(host_.Prompt, this, title, *host_.MapManager, "are not in the layer list",
                             "saving the change made here writes"))
      (void)SaveToldIn(host_.Prompt, this, title,
                       [this] { return host_.MapManager->SaveCustomLayers(host_.Config->CustomLayersFile()); });
  } catch (...) {
    ReportCaught("LayerWindow:SaveCustomLayers");
  }
}

void LayerWindow::cmdLayerAdd_Click() {
  if (!host_.MapManager || !host_.MapManager->LayerCollection()) return;
  auto& layers = *host_.MapManager->LayerCollection();
  auto layer = std::make_shared<NBRMap::Layer>();
  layer->IsActive = true;
  // The layer joins the collection before it is edited, so each way out that gives it up must
  // remove it again. Positions count from 1, so Count() is the position of the newest.
  layers.Add(layer);
  if (host_.EditCustomLayer) host_.EditCustomLayer(*layers.Item(layers.Count()));
  const auto added = layers.Item(layers.Count());
  // Without a title or a file path the addition counts as given up; nothing is saved and no
  // message appears.
  if (added->Title.empty() || added->Filepath.empty()) {
    layers.Remove(layers.Count());
    return;
  }
  // A title of a fixed row or layer would switch or delete that layer instead.
  bool taken = LayerList::IsReservedTitle(added->Title);
  // Stops short of the last position, which is the new layer itself: with 3 layers it compares 1
  // and 2. Case is ignored, so "Roads" clashes with "roads".
  for (std::int32_t i = 1; i < layers.Count() && !taken; ++i)
    taken = Platform::EqualsIgnoreCase(layers.Item(i)->Title, added->Title);
  if (taken) {
    layers.Remove(layers.Count());
    ReportError("LayerWindow:cmdLayerAdd_Click",
                Platform::Error(457, "LayerWindow:cmdLayerAdd_Click",
                                "The layer title \"" + added->Title + "\" is taken; choose another."));
    return;
  }
  // The save comes before the rebuild, and the rebuild happens whether or not the user agreed to
  // the save.
  SaveCustomLayers("Add Layer");
  PopulateLayers();
  if (host_.RefreshActiveMap) host_.RefreshActiveMap();
}

void LayerWindow::cmdLayerRemove_Click() {
  // The title is set by a right click on a custom layer and cleared by one on any other row, so a
  // family cannot be removed.
  if (!host_.MapManager || !host_.MapManager->LayerCollection() || chosenTitle_.empty()) return;
  auto& layers = *host_.MapManager->LayerCollection();
  // The layer chosen by its title: another may have taken its position meanwhile.
  std::int32_t position = 0;
  for (std::int32_t i = 1; i <= layers.Count(); ++i)
    if (layers.Item(i)->Title == chosenTitle_) position = i;
  if (position == 0) return;
  const std::string title = layers.Item(position)->Title;
  // Without a dialog to ask with, the answer counts as no and the layer stays.
  if (!host_.AskYesNoCancel || !host_.AskYesNoCancel("Remove Layer", "Are you sure you want to remove \"" + title + "\"?"))
    return;
  // The host hears of the deletion while the layer is still in the collection.
  if (host_.DeleteCustomLayer) host_.DeleteCustomLayer(title);
  layers.Remove(position);
  SaveCustomLayers("Remove Layer");
  PopulateLayers();
}

void LayerWindow::cmdLayerSettings_Click() {
  // A dialog that throws is dropped without a report, as the catch is empty.
  const auto step = [](const std::function<void()>& body) {
    try {
      body();
    } catch (...) {
    }
  };
  static const std::pair<const char*, std::int16_t> pages[] = {{"_GPS", 3},      {"_SA", 17},    {"_METAR", 37},
                                                               {"_Warning", 8},  {"_Watch", 12}, {"_MD", 22},
                                                               {"_Outlook", 31}};
  for (const auto& [key, page] : pages)
    if (chosen_ == key) {
      // The page is copied into a capture of its own, because a structured binding cannot be
      // captured directly before C++20.
      step([&, page = page] {
        if (host_.ShowSettingsPage) host_.ShowSettingsPage(page);
      });
      return;
    }
  if (chosen_ == "_PosTrack") return step([&] {
      if (host_.ShowPosTrackConfig) host_.ShowPosTrackConfig();
    });
  if (chosen_ == "_SAP") return step([&] {
      if (host_.ShowSAPConfig) host_.ShowSAPConfig();
    });
  // Storm reports have no settings. What is left is a custom layer, for which chosen_ holds a
  // number, so the search below goes by title.
  if (chosen_.empty() || chosen_ == "_Report" || chosenTitle_.empty()) return;
  step([&] {
    if (!host_.MapManager || !host_.EditCustomLayer) return;
    for (const auto& layer : *host_.MapManager->LayerCollection())
      if (layer && layer->Title == chosenTitle_) return host_.EditCustomLayer(*layer);
  });
}

void LayerWindow::LayerListView_RightClick() {
  const auto enable = [](QAction* tool, bool on) {
    if (tool) tool->setEnabled(on);
  };
  // Starts from the state for no row, with only Add enabled; the kind of row then enables the
  // rest.
  enable(host_.cmdLayerSettings, false);
  enable(host_.cmdLayerAdd, true);
  enable(host_.cmdLayerRemove, false);
  enable(host_.cmdLayerUpdate, false);
  // Cleared even when no row is current, so that Remove cannot act on the layer of an earlier
  // click.
  chosenTitle_.clear();
  if (QTreeWidgetItem* item = LayerListView->currentItem()) {
    const std::string key = item->data(0, kLayerKeyRole).toString().toStdString();
    chosen_ = key;
    enable(host_.cmdLayerSettings, true);
    bool family = false;
    // Tells "_GPS" and "_SAP", which have no product, from custom layers; these two get only the
    // settings command.
    for (const FamilyRow& row : FamilyRows()) family = family || key == row.key;
    if (key == "_Report") {
      enable(host_.cmdLayerUpdate, true);
      enable(host_.cmdLayerSettings, false);
    } else if (!ProductOf(key).empty()) {
      enable(host_.cmdLayerUpdate, true);
    } else if (!family) {
      // The custom layer's number in the list, counted from 1: at row index 12, after ten
      // families, it is 12 + 1 - 10 = 3.
      chosen_ = std::to_string(LayerListView->indexOfTopLevelItem(item) + 1 - static_cast<int>(FamilyRows().size()));
      chosenTitle_ = key;
      enable(host_.cmdLayerRemove, true);
    }
  }
  // popup returns at once, so the commands run later and must find the choice in chosen_ and
  // chosenTitle_.
  if (host_.MapLayersOptions) host_.MapLayersOptions->popup(QCursor::pos());
}

void LayerWindow::DownloadingMap(const std::string& sKey) {
  // Restores the previous row first, because only one caption is kept. A key that belongs to no
  // product thus just ends the marking.
  EndMarking();
  for (const Product& p : kProducts) {
    if (sKey != p.map) continue;
    QTreeWidgetItem* item = Item(p.row);
    if (!item) return;
    // Without the blocker the new colour and caption would reach the itemChanged handler and pass
    // for a tick.
    const QSignalBlocker quiet(LayerListView);
    marked_ = p.row;
    savedCaption_ = item->text(0);
    item->setForeground(0, Qt::blue);
    item->setText(0, "Downloading...");
    return;
  }
}

// Does nothing when no row is marked, so the download events may call it at any time. The row is
// found by key, since PopulateLayers deletes the items and a kept pointer would dangle.
void LayerWindow::EndMarking() {
  if (marked_.empty()) return;
  if (QTreeWidgetItem* item = Item(marked_)) {
    const QSignalBlocker quiet(LayerListView);
    item->setText(0, savedCaption_);
    item->setForeground(0, Qt::black);
  }
  marked_.clear();
}

void LayerWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayerListView->setColumnWidth(0, LayerListView->viewport()->width());
}

bool LayerWindow::eventFilter(QObject* watched, QEvent* event) {
  // Arrow keys and the space bar therefore neither move the current row nor toggle a tick; the key
  // goes to the host's callback, and is swallowed when there is none.
  if (watched == LayerListView && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (host_.Window_KeyDown) host_.Window_KeyDown(key->key(), static_cast<int>(key->modifiers()));
    return true;  // the list does not see the key
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace NBRClient
