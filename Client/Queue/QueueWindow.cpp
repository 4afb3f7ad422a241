#include "QueueWindow.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

#include "AppName.h"
#include "AtomicFile.h"
#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "Console.h"
#include "Convert.h"
#include "DownloadController.h"
#include "Error.h"
#include "FileSystemUtil.h"
#include "ListIcons.h"
#include "MapManager.h"
#include "NamedFont.h"
#include "Paths.h"
#include "PlainText.h"
#include "Protocol.h"
#include "RegularFile.h"
#include "QueueManager.h"
#include "SAPManager.h"
#include "SettingsStore.h"
#include "StormProducts.h"
#include "StormTrackingManager.h"
#include "Text.h"
#include "TransferAllowance.h"
#include "Twips.h"

namespace NBRClient {

namespace {

constexpr int kCancelled = 20302;
// A download that ended because its engine went (a restart, or the engine's own end).
bool EndedWithTheEngine(int code) {
  return code == NBRDownload::Protocol::kEngineRestarted || code == NBRDownload::Protocol::kEngineEnded;
}
constexpr int kItemColumn = 0;
constexpr int kNextColumn = 1;
constexpr int kKeyRole = Qt::UserRole;
constexpr int kIconRole = Qt::UserRole + 1;
constexpr std::int64_t kRevertMinutes = 20;
constexpr std::int64_t kStaleMinutes = 30;
constexpr std::int16_t kStrikesToSwitch = 2;  // the switch comes with the strike after this many
// Entries falling due this close together are due at the same moment: the start-up reload
// makes the storm feeds due five seconds after it, the map it opens at once.
constexpr double kSameMomentDays = 10.0 / 86400;


Console* TheConsole() { return ClientContext::Instance().GetConsole(); }

void Line(const std::string& text) {
  if (Console* console = TheConsole()) console->OutputLine(text);
}

void LogCaught(const std::string& source) {
  const Platform::Error error = Platform::AsError(std::current_exception(), source);
  if (Console* console = TheConsole()) console->OutputError(source, error.Number(), error.Description());
}

bool InSet(const std::string& id, std::initializer_list<const char*> set) {
  for (const char* member : set)
    if (id == member) return true;
  return false;
}

// Digits grouped in threes; nothing for 0.
std::string Grouped(std::int64_t value) {
  if (value == 0) return {};
  std::string digits = std::to_string(value < 0 ? -value : value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return (value < 0 ? "-" : "") + digits;
}

// A span of days as two-digit hours of the day and minutes.
std::string HoursMinutes(double days) {
  const auto seconds = static_cast<std::int64_t>(std::llround(days * 86400.0));
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>((seconds / 3600) % 24),
                static_cast<int>((seconds / 60) % 60));
  return text;
}

// The time of day of `since` (24-hour, as the console's lines), with its month and day when
// it is not of the same day as `now`.
std::string SinceText(Platform::Date since, Platform::Date now) {
  const Platform::CivilTime at = Platform::Split(since);
  const Platform::CivilTime today = Platform::Split(now);
  char text[32];
  if (at.year == today.year && at.month == today.month && at.day == today.day)
    std::snprintf(text, sizeof text, "%02d:%02d", at.hour, at.minute);
  else
    std::snprintf(text, sizeof text, "%d/%d %02d:%02d", at.month, at.day, at.hour, at.minute);
  return text;
}

// A loader's words for a feed it refused, as the user is told them: the feed is the one
// downloaded, not the file it landed in.
std::string RefusalReason(const std::string& said, const std::filesystem::path& landed) {
  return Platform::ReplaceAll(said, "\"" + landed.string() + "\"", "the downloaded feed");
}

// A value of an address's query: blanks as "+", everything but letters, digits and "-_.~"
// as "%XX", so no value can add or end a parameter.
std::string FormEncode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

// "PositionReporting" as a number; missing or not a number counts as 0.
double PositionReportingSetting() {
  try {
    return Platform::ToDouble(Platform::DefaultSettingsStore().Get(kApp, "UserSettings", "PositionReporting", "0"));
  } catch (...) {
    return 0.0;
  }
}

}  // namespace

QueueWindow::QueueWindow(Host host, QWidget* parent) : QWidget(parent), host_(std::move(host)) {
  if (!host_.Clock) host_.Clock = &ClientContext::Instance().Clock();
  if (!host_.MonotonicNow) host_.MonotonicNow = [] { return std::chrono::steady_clock::now(); };
  setObjectName("QueueWindow");
  setWindowTitle("Queue");
  setFont(MapKit::NamedFont("Tahoma", 8.25));

  DownloadContainer = new QWidget(this);
  DownloadContainer->setGeometry(Px(120), Px(120), Px(2415), Px(1155));
  DownloadLabel = PlainLabel("Ready to download", DownloadContainer);
  DownloadLabel->move(0, 0);
  DownloadLabel->adjustSize();
  DownloadProgress = new QProgressBar(DownloadContainer);
  DownloadProgress->setRange(0, 100);
  DownloadProgress->setValue(0);
  DownloadProgress->setGeometry(0, Px(240), Px(2415), Px(255));
  DownloadStatusLabel = PlainLabel("Ready", DownloadContainer);
  DownloadStatusLabel->move(0, Px(540));
  DownloadStatusLabel->adjustSize();
  CancelButton_ = new QPushButton("Cancel", DownloadContainer);
  CancelButton_->setGeometry(Px(600), Px(825), Px(1215), Px(300));
  CancelButton_->setEnabled(false);

  QListView = new QTreeWidget(this);
  QListView->setRootIsDecorated(false);
  // Every row is one line of the same font: a changed row is found on the screen at once,
  // not by adding up the heights of the rows above it.
  QListView->setUniformRowHeights(true);
  QListView->setColumnCount(2);
  QListView->setHeaderLabels({"Item", "Next"});
  QListView->headerItem()->setTextAlignment(kNextColumn, Qt::AlignRight | Qt::AlignVCenter);
  QListView->setColumnWidth(kItemColumn, Px(1440));
  QListView->setColumnWidth(kNextColumn, Px(1440));
  // Each column keeps the width the layout gives it; the last one does not stretch.
  QListView->header()->setStretchLastSection(false);
  QListView->setGeometry(0, Px(1320), Px(2535), Px(2175));
  QListView->setSelectionMode(QAbstractItemView::SingleSelection);

  QTimer_ = new QTimer(this);
  QTimer_->setInterval(4000);

  connect(CancelButton_, &QPushButton::clicked, this, [this] { Cancel(); });
  connect(QListView, &QTreeWidget::itemDoubleClicked, this, [this] { DownloadSelected(); });
  connect(QTimer_, &QTimer::timeout, this, [this] { Tick(); });
  QListView->viewport()->installEventFilter(this);
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

  Form_Load();
}

QueueWindow::~QueueWindow() = default;

void QueueWindow::Form_Load() {
  try {
    QFont listFont = QListView->font();
    listFont.setPointSize(SettingNumber("AppSettings", "QueueWindowFontSize", 9));
    QListView->setFont(listFont);
    Allowance();  // a setting the engine refuses too is told at once
  } catch (...) {
    LogCaught("QueueWindow:Form_Load");
  }
  if (host_.Queue) connections_.emplace_back(host_.Queue->OnUpdated, host_.Queue->OnUpdated.Connect([this] { PopulateListView(); }));
  if (host_.DLC) {
    auto& dlc = *host_.DLC;
    connections_.emplace_back(dlc.OnDownloadProgress, dlc.OnDownloadProgress.Connect([this](std::int32_t r, std::int32_t t) {
      DLC_OnDownloadProgress(r, t);
    }));
    connections_.emplace_back(dlc.OnDownloadComplete, dlc.OnDownloadComplete.Connect([this](Platform::Date d) {
      DLC_OnDownloadComplete(d);
    }));
    connections_.emplace_back(dlc.OnNotUpdated, dlc.OnNotUpdated.Connect([this] { DLC_OnNotUpdated(); }));
    // Due downloads held back while the engine started go out as soon as it answers (from
    // the event loop, not inside the controller's reading of the reply).
    connections_.emplace_back(dlc.OnEngineReady, dlc.OnEngineReady.Connect([this] {
      QTimer::singleShot(0, this, [this] { PopulateListView(); });
    }));
    connections_.emplace_back(dlc.OnDownloadError, dlc.OnDownloadError.Connect([this](std::int16_t code, const std::string& text) {
      DLC_OnDownloadError(code, text);
    }));
  }
  // Tools the host does not hand over are the pane's own.
  if (!host_.cmdDownload) host_.cmdDownload = new QAction("Download", this);
  if (!host_.cmdRemoveFromQueue) host_.cmdRemoveFromQueue = new QAction("Remove from Queue", this);
  if (!host_.cmdDownloadPopup) {
    host_.cmdDownloadPopup = new QMenu(this);
    host_.cmdDownloadPopup->addAction(host_.cmdDownload);
    host_.cmdDownloadPopup->addAction(host_.cmdRemoveFromQueue);
  }
  connect(host_.cmdDownload, &QAction::triggered, this, [this] { DownloadSelected(); });
  connect(host_.cmdRemoveFromQueue, &QAction::triggered, this, [this] { RemoveSelected(); });
  PopulateListView();
  QTimer_->start();
}

Platform::Date QueueWindow::Now() const { return host_.Clock->LocalNow(); }

std::int32_t QueueWindow::SettingNumber(const char* section, const char* key, std::int32_t fallback) const {
  const std::string text = Platform::DefaultSettingsStore().Get(kApp, section, key, Platform::FromInteger(fallback));
  // A value that is not a whole number counts as the default.
  try {
    return Platform::ToLong(text);
  } catch (...) {
    return fallback;
  }
}

NBRDownload::TransferAllowance QueueWindow::Allowance() {
  std::vector<std::string> refusals;
  const auto allowance = NBRDownload::TransferAllowance::FromSettings(Platform::DefaultSettingsStore(), &refusals);
  for (const std::string& refusal : refusals)
    if (refusedSettings_.insert(refusal).second)
      if (Console* console = TheConsole()) console->OutputError("Settings", Platform::InvalidArgument, refusal);
  return allowance;
}

std::shared_ptr<NBRMap::Map> QueueWindow::CatalogMap(const std::string& id) const {
  if (!host_.MapManager || !host_.MapManager->MapCollection())
    Platform::Raise(Platform::ObjectNotSet, "QueueWindow", "Object variable or With block variable not set");
  return host_.MapManager->MapCollection()->Item(id);
}

std::string QueueWindow::GetIconKey(const std::string& id) {
  static const std::vector<std::pair<const char*, const char*>> keys = {
      {"STPosTrack", "PosTrack"}, {"STSA", "SA"},         {"STOBS", "Obs"}, {"STReports", "Reports"},
      {"STWarnings", "Warning"},  {"STWatches", "Watch"}, {"STMD", "MD"},   {"STSPC", "Outlook"}};
  for (const auto& [mapId, key] : keys)
    if (id == mapId) return key;
  return "Map";
}

// ---- The list and the scheduler ----

void QueueWindow::PopulateListView() {
  try {
    std::string remembered;
    if (QTreeWidgetItem* selected = QListView->currentItem(); selected && selected->isSelected())
      remembered = selected->data(kItemColumn, kKeyRole).toString().toStdString();
    // The rows are written over, not made anew: a new row for each of a hundred thousand
    // entries at every tick held the window for a second. A value that has not changed
    // costs no repaint.
    QListView->clearSelection();
    QListView->setCurrentItem(nullptr);
    int rows = 0;
    std::string dueId;
    QTreeWidgetItem* dueItem = nullptr;
    bool dueFeed = false;
    bool feedFallingDue = false;
    const Platform::Date now = Now();
    if (host_.Queue) {
      for (const auto& entry : *host_.Queue) {
        if (!entry) continue;
        QTreeWidgetItem* item =
            rows < QListView->topLevelItemCount() ? QListView->topLevelItem(rows) : new QTreeWidgetItem(QListView);
        ++rows;
        item->setData(kItemColumn, kKeyRole, QString::fromStdString(entry->ID));
        if (const QString iconKey = QString::fromStdString(GetIconKey(entry->ID));
            item->data(kItemColumn, kIconRole).toString() != iconKey) {
          item->setData(kItemColumn, kIconRole, iconKey);
          item->setIcon(kItemColumn, ListIcon(iconKey));
        }
        // A product whose feed is refused says so, and since when, until one of its feeds loads.
        const std::string refused = refusedSince_.empty() ? std::string() : RefusedStatus(entry->ID);
        item->setText(kItemColumn, QString::fromStdString(refused.empty() ? entry->Title : entry->Title + ": " + refused));
        item->setTextAlignment(kNextColumn, Qt::AlignRight | Qt::AlignVCenter);
        double remaining = entry->LastUpdated + entry->DownloadInterval / 1440.0 - now;
        const bool overdue = remaining < 0;
        if (overdue) remaining = 0;
        item->setData(kItemColumn, Qt::ForegroundRole, overdue ? QVariant(QBrush(QColor(150, 0, 0))) : QVariant());
        item->setText(kNextColumn, QString::fromStdString(HoursMinutes(remaining)));
        // The first due entry in queue order, but a storm feed due at the same moment before
        // any map: a warning must not wait behind a map on a slow server.
        const bool feed = StormProducts::IsStormProduct(entry->ID);
        if (feed && remaining > 0 && remaining <= kSameMomentDays) feedFallingDue = true;
        const bool waitsForIntro = Intro_ == Intro::Open && entry->ID == "STPosTrack";
        if (remaining == 0 && !dueFeed && (!dueItem || feed) && !waitsForIntro && Downloadable(*entry, now)) {
          dueId = entry->ID;
          dueItem = item;
          dueFeed = feed;
        }
        if (!remembered.empty() && entry->ID == remembered) {
          QListView->setCurrentItem(item);
          item->setSelected(true);
        }
      }
    }
    if (rows == 0) QListView->clear();
    for (int extra = QListView->topLevelItemCount() - 1; extra >= rows; --extra) delete QListView->takeTopLevelItem(extra);
    // A due map waits the few seconds until a feed due with it can go first.
    const bool heldForFeed = !dueFeed && feedFallingDue;
    if (dueItem && !heldForFeed && host_.DLC && host_.DLC->Status() == NBRDownload::DownloadStatus::Ready &&
        !host_.DLC->EngineStarting()) {
      dueItem->setText(kNextColumn, "...");
      dueItem->setForeground(kItemColumn, QColor(0, 150, 0));
      DownloadMap(CatalogMap(dueId));
    }
    UpdateTimePanel();
  } catch (...) {
    LogCaught("QueueWindow:PopulateListView");
  }
}

// An entry that can never be fetched (no catalog map, or an ID that cannot name a file) is
// reported once and waits a whole interval, instead of failing at every tick.
bool QueueWindow::Downloadable(NBRMap::Map& entry, Platform::Date now) {
  std::string problem;
  if (!Platform::IsSafeId(entry.ID))
    problem = "\"" + entry.Title + "\" is not downloaded: its ID \"" + entry.ID + "\" cannot name a file.";
  else if (!CatalogMap(entry.ID))
    problem = "\"" + entry.Title + "\" is not downloaded: the catalog holds no map \"" + entry.ID + "\".";
  if (problem.empty()) return true;
  entry.LastUpdated = now;
  if (reported_.insert(entry.ID + '\n' + entry.Title).second)
    if (Console* console = TheConsole()) console->OutputError("Download", Platform::ObjectNotSet, problem);
  return false;
}

// Once a download has ended and nothing else has started, the labels say so: the pane is
// ready again, and the status keeps the outcome of the last download with its product.
void QueueWindow::ShowIdle() {
  if (!host_.DLC || host_.DLC->Status() != NBRDownload::DownloadStatus::Ready) return;
  static const QString ready = "Ready to download";
  if (DownloadLabel->text() == ready) return;
  const QString outcome = DownloadStatusLabel->text();
  DownloadLabel->setText(ready);
  DownloadLabel->adjustSize();
  DownloadProgress->setValue(0);
  DownloadStatusLabel->setText(QString::fromStdString("Last: " + CurrentTitle_ + ", ") + outcome);
  DownloadStatusLabel->adjustSize();
}

std::string QueueWindow::OversizedFeed(std::int64_t bytes) const {
  if (!StormProducts::IsStormProduct(CurrentMapID_) || bytes <= StormProducts::kMaxFeedBytes) return {};
  return "its feed has " + Grouped(bytes) + " bytes, more than the " + Grouped(StormProducts::kMaxFeedBytes) +
         " bytes a storm feed may have";
}

std::string QueueWindow::RefusedFeedLine(const std::string& title, const std::string& id, const std::string& why) const {
  const std::filesystem::path cacheFile = host_.ProgramFolder / "Cache" / StormProducts::CacheFileName(id);
  std::error_code ec;
  if (!std::filesystem::exists(cacheFile, ec))
    return "\"" + title + "\" is refused, and none was loaded before: " + why + ". Nothing is shown for it, and no " +
           "cache file " + cacheFile.string() + " is written.";
  return "\"" + title + "\" is refused and the one loaded before stays: " + why + ". Its cache file " +
         cacheFile.string() + " is left as it was.";
}

void QueueWindow::MarkRefused(const std::string& id) { refusedSince_.try_emplace(id, Now()); }

std::string QueueWindow::RefusedStatus(const std::string& id) const {
  const auto refused = refusedSince_.find(id);
  return refused == refusedSince_.end() ? std::string() : "Feed refused since " + SinceText(refused->second, Now());
}

void QueueWindow::UpdateTimePanel() {
  if (!host_.TimePanel) return;
  const Platform::CivilTime local = Platform::Split(Now());
  const Platform::CivilTime utc = Platform::Split(host_.Clock->UtcNow());
  const int hour12 = local.hour % 12 == 0 ? 12 : local.hour % 12;
  char text[64];
  std::snprintf(text, sizeof text, "%d:%02d %s ~ %d:%02d UTC", hour12, local.minute, local.hour < 12 ? "AM" : "PM",
                utc.hour, utc.minute);
  host_.TimePanel->setText(text);
}

std::int64_t QueueWindow::SecondsSince(std::chrono::steady_clock::time_point then) const {
  const auto seconds = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
  };
  return seconds(host_.MonotonicNow()) - seconds(then);
}

void QueueWindow::Tick() {
  try {
    if (!host_.DLC || host_.DLC->Status() != NBRDownload::DownloadStatus::Busy) {
      PopulateListView();
      ShowIdle();
      return;
    }
    const std::int64_t silence = SecondsSince(LastActivity);
    const std::int32_t connectionTimeout = SettingNumber("AppSettings", "ConnectionTimeout", 90);
    if (silence > connectionTimeout) {
      Line("DLE Connection timeout");
      DownloadStatusLabel->setText("Connection timeout");
      DownloadStatusLabel->adjustSize();
      host_.DLC->CancelDownload();
      return;
    }
    // The engine ends a transfer that takes longer than its size allows; with the connection
    // time-out to spare, the pane gives up one that the engine has not ended.
    const std::int64_t elapsed = SecondsSince(DownloadStarted);
    const auto allowance = Allowance();
    if (allowance.Exceeded(elapsed - connectionTimeout, ReceivedBytes)) {
      Line("Download too slow: " + std::to_string(ReceivedBytes) + " bytes in " + std::to_string(elapsed) +
           " seconds. Given up.");
      DownloadStatusLabel->setText("Download too slow");
      DownloadStatusLabel->adjustSize();
      host_.DLC->CancelDownload();
      // Tried again after a whole interval, also when the engine's answer to the cancel is lost.
      WaitAnInterval(CurrentMapID_);
      return;
    }
    if (silence > SettingNumber("AppSettings", "RebroadcastTimeout", 30)) {
      Line("Rebroadcasting Last Command...");
      host_.DLC->Rebroadcast();
    }
  } catch (...) {
    LogCaught("QueueWindow:QTimer_Timer");
  }
}

void QueueWindow::WaitAnInterval(const std::string& id) {
  if (const auto entry = host_.Queue ? host_.Queue->Item(id) : nullptr) entry->LastUpdated = Now();
}

void QueueWindow::DownloadMap(const std::shared_ptr<NBRMap::Map>& m) {
  bool requested = false;
  try {
    // The map windows closing at shut-down take their maps off the queue, which would start
    // the next one (and its questions) while the client is going away.
    if (host_.ShuttingDown && host_.ShuttingDown()) return;
    if (!m) Platform::Raise(Platform::ObjectNotSet, "QueueWindow:DownloadMap", "Object variable or With block variable not set");
    // No file may be named from an ID that is empty or could leave the folders.
    if (!Platform::IsSafeId(m->ID))
      Platform::Raise(Platform::InvalidArgument, "QueueWindow:DownloadMap",
                      "\"" + m->Title + "\" is not downloaded: its ID \"" + m->ID + "\" cannot name a file");
    CurrentMapID_ = m->ID;
    ExpectedBytes_ = m->Size == 0 ? 1 : m->Size;
    // The position report goes out with a query of its own on a copy; the catalog keeps the
    // feed's bare address, the one a read of the catalog or a settings Apply gives it again.
    NBRMap::Map request = *m;
    if (m->ID == "STPosTrack") {
      // A refused request leaves the labels and the Cancel button as they were.
      if (!PositionReportingAllowed()) return;
      request.URL = PositionReportURL(m->URL);
    }
    CancelButton_->setEnabled(true);
    if (host_.DownloadingMap) host_.DownloadingMap(m->ID);
    CurrentTitle_ = m->Title;
    CurrentURL_ = m->URL;
    DownloadLabel->setText(QString::fromStdString("Downloading " + m->Title + "..."));
    DownloadLabel->adjustSize();
    DownloadProgress->setValue(0);
    DownloadStatusLabel->setText("Requesting download");
    DownloadStatusLabel->adjustSize();
    LastActivity = host_.MonotonicNow();
    DownloadStarted = LastActivity;
    ReceivedBytes = 0;
    Line("Downloading \"" + m->Title + "\"...");
    if (!host_.DLC) Platform::Raise(Platform::ObjectNotSet, "QueueWindow:DownloadMap", "Object variable or With block variable not set");
    requested = true;
    // A storm feed is read whole on this thread: the engine stops one at the feed's cap,
    // before it takes the disk, rather than at its own limit for map pictures.
    host_.DLC->DownloadMap(request, StormProducts::IsStormProduct(m->ID) ? StormProducts::kMaxFeedBytes : 0);
  } catch (...) {
    LogCaught("Download");
    DownloadStatusLabel->setText("Error");
    DownloadStatusLabel->adjustSize();
    // Its engine could not be started: the controller sent nothing and is ready again. The
    // download has ended, with no strike against the data site, and the entry waits its
    // interval while the others go on.
    if (requested && Platform::AsError(std::current_exception(), "Download").Number() == NBRDownload::Protocol::kUnableToStart) {
      CancelButton_->setEnabled(false);
      if (host_.DownloadingMap) host_.DownloadingMap(std::string());  // nothing is downloading
      WaitAnInterval(m->ID);
    }
  }
}

bool QueueWindow::PositionReportingAllowed() {
  const double reporting = PositionReportingSetting();
  if (Intro_ == Intro::Passed) {
    // Answered already: any value but 0 passes, as it did when the introduction closed.
    Intro_ = Intro::Closed;
    if (reporting != 0) return true;
  }
  if (reporting == 1) return true;
  if (Intro_ == Intro::Open) return false;
  if (!host_.ShowPositionReportingIntro) {
    RefusePositionTracking();
    return false;
  }
  // Modal to the user, not to the queue: the other entries go on downloading while it is open.
  Intro_ = Intro::Open;
  const QPointer<QueueWindow> self(this);
  host_.ShowPositionReportingIntro(this, [self] {
    // From the event loop: an answer given at once must not start a download inside this request.
    if (self) QTimer::singleShot(0, self.data(), [self] { self->PositionReportingAnswered(); });
  });
  return false;
}

void QueueWindow::PositionReportingAnswered() {
  try {
    if (PositionReportingSetting() == 0) {
      Intro_ = Intro::Closed;
      RefusePositionTracking();
      return;
    }
    Intro_ = Intro::Passed;
    // The feed goes now if the controller is free, else at its turn.
    const bool ready =
        host_.DLC && host_.DLC->Status() == NBRDownload::DownloadStatus::Ready && !host_.DLC->EngineStarting();
    if (ready && host_.Queue && host_.Queue->Item("STPosTrack")) DownloadMap(CatalogMap("STPosTrack"));
  } catch (...) {
    LogCaught("QueueWindow:PositionReportingAnswered");
  }
}

void QueueWindow::RefusePositionTracking() {
  Line("Cannot download Position Tracking without enabling Position Reporting.");
  if (host_.Queue && host_.Queue->Item("STPosTrack")) host_.Queue->Remove("STPosTrack");
}

std::string QueueWindow::PositionReportURL(const std::string& base) const {
  auto& settings = Platform::DefaultSettingsStore();
  const auto user = [&settings](const char* key, const char* fallback = "") {
    return settings.Get(kApp, "UserSettings", key, fallback);
  };
  std::string id, label;
  double lat = 0, lon = 0;
  std::int16_t icon = 0;
  if (host_.Config) {
    id = host_.Config->AppConfig->UserIdentifier;
    label = host_.Config->GPSConfig->HomeLabel;
    lat = host_.Config->GPSConfig->HomeLatitude;
    lon = host_.Config->GPSConfig->HomeLongitude;
    icon = host_.Config->GPSConfig->HomeIcon;
  }
  std::string direction = "-1";
  if (host_.GPSActive && host_.GPSActive() && host_.GPS) {
    const GPSFix fix = host_.GPS();
    lat = fix.latitude;
    lon = fix.longitude;
    direction = Platform::FromSingle(fix.Direction);
  }
  const std::pair<const char*, std::string> fields[] = {
      {"id", id},
      {"lat", Platform::FromDouble(lat)},
      {"lon", Platform::FromDouble(lon)},
      {"dir", direction},
      {"label", label},
      {"comment", user("PositionComment")},
      {"icon", Platform::FromInteger(icon)},
      {"groupcode", user("PositionGroupCode", "0")},
      {"iconurl", user("PositionIconURL")},
      {"email", user("PositionEmail")},
      {"websiteurl", user("PositionWebsite")},
      {"webcamurl", user("PositionWebcam")},
      {"msn_id", user("PositionMSNID")},
      {"frequencies", user("PositionFrequencies")},
  };
  std::string query;
  for (const auto& [name, value] : fields) query += (query.empty() ? "?" : "&") + std::string(name) + "=" + FormEncode(value);
  return base + query;
}

void QueueWindow::DLC_OnDownloadProgress(std::int32_t lReceived, std::int32_t lTotal) {
  try {
    const std::int32_t total = lTotal == 0 ? lReceived : lTotal;
    const double percent = total == 0 ? 0.0 : static_cast<double>(lReceived) / total * 100.0;
    DownloadProgress->setValue(std::clamp(static_cast<int>(percent), 0, 100));
    DownloadStatusLabel->setText(QString::fromStdString("Receiving " + std::to_string(lReceived) + " of " + std::to_string(total)));
    DownloadStatusLabel->adjustSize();
    ExpectedBytes_ = total;
    LastActivity = host_.MonotonicNow();
    ReceivedBytes = lReceived;
  } catch (...) {
    LogCaught("QueueWindow:DLC_OnDownloadProgress");
  }
}

// ---- Commands ----

void QueueWindow::Beep() {
  if (host_.Beep)
    host_.Beep();
  else
    QApplication::beep();
}

void QueueWindow::DownloadSelected() {
  try {
    QTreeWidgetItem* selected = QListView->currentItem();
    if (!selected || !selected->isSelected()) return;
    if (!host_.DLC || host_.DLC->Status() != NBRDownload::DownloadStatus::Ready || host_.DLC->EngineStarting()) {
      Beep();
      return;
    }
    const std::string key = selected->data(kItemColumn, kKeyRole).toString().toStdString();
    static const std::vector<std::pair<const char*, const char*>> families = {
        {"STWatches", "_Watch"}, {"STWarnings", "_Warning"}, {"STSA", "_SA"},          {"STMD", "_MD"},
        {"STSPC", "_Outlook"},   {"STOBS", "_METAR"},        {"STReports", "_Report"}, {"STPosTrack", "_PosTrack"}};
    for (const auto& [id, family] : families)
      if (key == id && host_.MapLayers_SimulateItemCheck) host_.MapLayers_SimulateItemCheck(family);
    selected->setText(kNextColumn, "...");
    DownloadMap(CatalogMap(key));
  } catch (...) {
    LogCaught("QueueWindow:cmdDownload_Click");
  }
}

void QueueWindow::RemoveSelected() {
  try {
    QTreeWidgetItem* selected = QListView->currentItem();
    if (!selected || !selected->isSelected()) return;
    const std::string key = selected->data(kItemColumn, kKeyRole).toString().toStdString();
    const bool ready = !host_.DLC || host_.DLC->Status() == NBRDownload::DownloadStatus::Ready;
    if (!ready && key == CurrentMapID_) {
      Beep();
      return;
    }
    if (host_.Queue && host_.Queue->Item(key)) host_.Queue->Remove(key);
  } catch (...) {
    LogCaught("QueueWindow:cmdRemoveFromQueue_Click");
  }
}

void QueueWindow::Cancel() {
  try {
    if (host_.DLC) host_.DLC->CancelDownload();
  } catch (...) {
    LogCaught("QueueWindow:CancelButton_Click");
  }
}

// ---- Final replies ----

bool QueueWindow::AddressStillHolds() {
  std::shared_ptr<NBRMap::Map> m;
  try {
    m = CatalogMap(CurrentMapID_);
  } catch (...) {
  }
  if (m && m->URL == CurrentURL_) return true;
  // The catalog was read again while the download ran: what the old address sent is not the
  // map's now, and its time would go out as If-Modified-Since to the new address.
  try {
    Line("Download of \"" + CurrentTitle_ + "\" dropped: the catalog no longer has it at that address.");
    Line("");
    DownloadStatusLabel->setText("Address changed");
    DownloadStatusLabel->adjustSize();
    CancelButton_->setEnabled(false);
    if (const auto entry = host_.Queue ? host_.Queue->Item(CurrentMapID_) : nullptr)
      entry->LastUpdated = Platform::AddTo(Platform::DateUnit::Minute, -entry->DownloadInterval, Now());
    PopulateListView();
  } catch (...) {
    LogCaught("QueueWindow:AddressStillHolds");
  }
  return false;
}

void QueueWindow::DLC_OnDownloadComplete(Platform::Date dLastUpdated) {
  if (!host_.DLC || host_.DLC->Status() != NBRDownload::DownloadStatus::Busy) return;
  if (!AddressStillHolds()) return;
  engineEndedOn_.clear();  // a try that ended well: the next end of an engine is not a loop
  const char* source = "QueueWindow:DLC_OnDownloadComplete";
  const auto step = [source](const std::function<void()>& body) {
    try {
      body();
    } catch (...) {
      LogCaught(source);
    }
  };
  step([this] {
    DownloadStatusLabel->setText("Download complete");
    DownloadStatusLabel->adjustSize();
    DownloadProgress->setValue(100);
  });
  step([this] {
    ExpectedBytes_ = LandedBytes();
    Line("Download complete. " + Grouped(ExpectedBytes_) + " bytes.");
  });
  step([this] {
    if (UsingSecondarySite_) {
      const std::int64_t left = kRevertMinutes - Platform::BoundariesCrossed(Platform::DateUnit::Minute, SecondarySince, Now());
      Line("[Downloading From Secondary Site. Will Revert in " + std::to_string(left) + " Minutes.]");
    }
  });
  step([] { Line(""); });
  step([this] { CancelButton_->setEnabled(false); });
  step([this, dLastUpdated] {
    const auto m = CatalogMap(CurrentMapID_);
    if (!m) Platform::Raise(Platform::ObjectNotSet, "QueueWindow", "Object variable or With block variable not set");
    m->LastUpdated = dLastUpdated;
    m->Size = ExpectedBytes_;
  });
  step([this] {
    const auto entry = host_.Queue ? host_.Queue->Item(CurrentMapID_) : nullptr;
    if (!entry) Platform::Raise(Platform::ObjectNotSet, "QueueWindow", "Object variable or With block variable not set");
    entry->LastUpdated = Now();
  });
  step([this] { CacheFile(); });
  step([this] { PopulateListView(); });
}

std::int32_t QueueWindow::LandedBytes() const {
  std::error_code absent;
  const auto size = std::filesystem::file_size(host_.ProgramFolder / "Temp" / CurrentMapID_, absent);
  const std::int64_t bytes = absent ? ReceivedBytes : static_cast<std::int64_t>(size);
  return static_cast<std::int32_t>(std::min<std::int64_t>(bytes, std::numeric_limits<std::int32_t>::max()));
}

void QueueWindow::CacheFile() {
  const std::string id = CurrentMapID_;
  const std::string source = "QueueWindow:CacheFile:" + id;
  const auto step = [&source](const std::function<void()>& body) {
    try {
      body();
    } catch (...) {
      LogCaught(source);
    }
  };
  const std::filesystem::path temp = host_.ProgramFolder / "Temp";
  const std::filesystem::path cache = host_.ProgramFolder / "Cache";
  std::shared_ptr<NBRMap::Map> m;
  step([&] {
    m = CatalogMap(id);
    if (!m) Platform::Raise(Platform::ObjectNotSet, "QueueWindow", "Object variable or With block variable not set");
    Line("Unpacking \"" + m->Title + "\"...");
  });
  const std::string cacheName = StormProducts::CacheFileName(id);
  std::string refusal;  // why a storm feed was not loaded
  if (!cacheName.empty()) {
    const std::filesystem::path file = cache / cacheName;
    const std::filesystem::path landed = temp / id;
    auto& st = *host_.StormTracking;
    // The feed is loaded where it landed and takes the cache's place, whole, only once it has
    // loaded: whatever happens in between, the cache holds the last whole product, the one
    // the next start reloads. A feed that does not load (too large, not well-formed, holding
    // more than its product may) leaves the product loaded before. Where nothing landed the
    // copy fails, and the product is loaded from the cache as it is.
    std::error_code absent;
    const bool arrived = std::filesystem::exists(landed, absent);
    if (!arrived) step([&] { Platform::Raise(53, "QueueWindow", "File not found: " + landed.string()); });
    const auto load = [&](void (NBRSTManager::StormTrackingManager::*loader)(const std::string&)) {
      try {
        std::error_code ec;
        const auto size = std::filesystem::file_size(arrived ? landed : file, ec);
        if (const std::string oversized = OversizedFeed(ec ? 0 : static_cast<std::int64_t>(size)); !oversized.empty()) {
          if (arrived) std::filesystem::remove(landed, ec);
          Platform::Raise(Platform::InvalidArgument, "QueueWindow", oversized);
        }
        (st.*loader)((arrived ? landed : file).string());
      } catch (...) {
        const Platform::Error error = Platform::AsError(std::current_exception(), source);
        refusal = RefusalReason(error.Description(), landed);
        if (Console* console = TheConsole()) console->OutputError(source, error.Number(), refusal);
        MarkRefused(id);
        return;
      }
      refusedSince_.erase(id);
      if (arrived)
        step([&] { static_cast<void>(Platform::WriteFileAtomically(file, Platform::ReadRegularFile(landed))); });
    };
    // After a feed that did not load too: the product the manager holds is scanned again.
    const auto scan = [&](const std::function<void()>& body) {
      step([] { Line("Scanning Perimeter..."); });
      step([&] {
        if (!host_.SAP) Platform::Raise(Platform::ObjectNotSet, "QueueWindow", "Object variable or With block variable not set");
        body();
      });
    };
    if (id == "STWatches") {
      load(&NBRSTManager::StormTrackingManager::LoadWatches);
      scan([&] { host_.SAP->ScanWatch(st.WatchCollection()); });
    } else if (id == "STWarnings") {
      load(&NBRSTManager::StormTrackingManager::LoadWarnings);
      scan([&] { host_.SAP->ScanWarning(st.WarningCollection()); });
    } else if (id == "STSA") {
      load(&NBRSTManager::StormTrackingManager::LoadStormAttributes);
      scan([&] { host_.SAP->ScanStormAttributes(st.StormAttributeCollection()); });
    } else if (id == "STMD") {
      load(&NBRSTManager::StormTrackingManager::LoadMD);
      scan([&] { host_.SAP->ScanMD(st.MDCollection()); });
    } else if (id == "STSPC") {
      load(&NBRSTManager::StormTrackingManager::LoadOutlooks);
      scan([&] { host_.SAP->ScanOutlook(st.OutlookCollection()); });
    } else if (id == "STOBS") {
      load(&NBRSTManager::StormTrackingManager::LoadMETAR);
      scan([&] { host_.SAP->ScanMETAR(st.METARCollection()); });
    } else if (id == "STReports") {
      load(&NBRSTManager::StormTrackingManager::LoadReports);
    } else if (id == "STPosTrack") {
      load(&NBRSTManager::StormTrackingManager::LoadPositions);
    }
  } else {
    step([] { Line("Reordering maps..."); });
    step([&] {
      if (!m) Platform::Raise(Platform::ObjectNotSet, "QueueWindow", "Object variable or With block variable not set");
      FileSystemUtil::Reorder(*m);
    });
    step([&] {
      if (!host_.MapManager) Platform::Raise(Platform::ObjectNotSet, "QueueWindow", "Object variable or With block variable not set");
      host_.MapManager->OpenMap(id);
    });
  }
  step([this] { StrikeCount_ = 0; });
  step([this] {
    if (UsingSecondarySite_ && Platform::BoundariesCrossed(Platform::DateUnit::Minute, SecondarySince, Now()) > kRevertMinutes)
      RevertToPrimarySite();
  });
  step([&] {
    Line("Unpack complete.");
    if (!refusal.empty()) {
      // Told last, so that the status line keeps it.
      DownloadStatusLabel->setText(QString::fromStdString(RefusedStatus(id)));
      DownloadStatusLabel->adjustSize();
      Line(RefusedFeedLine(m ? m->Title : id, id, refusal));
    }
    Line("");
  });
}

void QueueWindow::DLC_OnNotUpdated() {
  if (!AddressStillHolds()) return;
  engineEndedOn_.clear();
  try {
    DownloadProgress->setValue(100);
    // The site has no newer feed than the one refused: the product is still the one loaded
    // before, and the pane goes on saying so.
    const std::string refused = RefusedStatus(CurrentMapID_);
    DownloadStatusLabel->setText(refused.empty() ? QString("Not updated") : QString::fromStdString(refused));
    DownloadStatusLabel->adjustSize();
    Line("Not updated.");
    Line("");
    CancelButton_->setEnabled(false);
    const auto entry = host_.Queue ? host_.Queue->Item(CurrentMapID_) : nullptr;
    if (!entry) Platform::Raise(Platform::ObjectNotSet, "QueueWindow", "Object variable or With block variable not set");
    entry->LastUpdated = Now();
    if (!StormProducts::IsStormProduct(CurrentMapID_) && host_.MapManager) host_.MapManager->OpenMap(CurrentMapID_);
    if (!UsingSecondarySite_ && InSet(CurrentMapID_, {"STSA", "STWarnings", "STWatches", "STMD"})) {
      const auto m = CatalogMap(CurrentMapID_);
      if (!m) Platform::Raise(Platform::ObjectNotSet, "QueueWindow", "Object variable or With block variable not set");
      if (Platform::BoundariesCrossed(Platform::DateUnit::Minute, m->LastUpdated, Now()) > kStaleMinutes) {
        ++StrikeCount_;
        Line("Primary Data Feeds > 30 Minutes Old, Strike #" + std::to_string(StrikeCount_));
        if (StrikeCount_ > kStrikesToSwitch) SwitchToSecondarySite();
      }
    }
    // The map window opened above may have taken its time.
    entry->LastUpdated = Now();
    PopulateListView();
  } catch (...) {
    LogCaught("QueueWindow:DLC_OnNotUpdated");
  }
}

void QueueWindow::DLC_OnDownloadError(std::int16_t iErrorCode, const std::string& sDescription) {
  // Each step on its own, without a message: the reply itself has already been shown.
  const auto step = [](const std::function<void()>& body) {
    try {
      body();
    } catch (...) {
    }
  };
  if (iErrorCode != kCancelled && !AddressStillHolds()) return;
  if (iErrorCode == kCancelled) {
    step([this] {
      DownloadStatusLabel->setText("Canceled");
      DownloadStatusLabel->adjustSize();
    });
    step([] {
      Line("Download canceled.");
      Line("");
    });
  } else if (iErrorCode == NBRDownload::Protocol::kTooLarge && StormProducts::IsStormProduct(CurrentMapID_)) {
    // Stopped by the engine at the feed's cap: the feed is refused, and says nothing of an outage.
    step([this] {
      MarkRefused(CurrentMapID_);
      Line(RefusedFeedLine(CurrentTitle_, CurrentMapID_,
                           "its feed is more than the " + Grouped(StormProducts::kMaxFeedBytes) +
                               " bytes a storm feed may have"));
      DownloadStatusLabel->setText("Feed too large");
      DownloadStatusLabel->adjustSize();
    });
  } else {
    step([&] {
      if (Console* console = TheConsole()) console->OutputError("Download", iErrorCode, sDescription);
    });
    step([&] {
      DownloadStatusLabel->setText(QString::fromStdString(sDescription));
      DownloadStatusLabel->adjustSize();
    });
    step([this, iErrorCode] {
      // A reply lost between the client and its engine, or a restart or the end of the
      // engine, says nothing about the data site.
      if (iErrorCode == NBRDownload::Protocol::kReplyLost || EndedWithTheEngine(iErrorCode)) return;
      if (!UsingSecondarySite_ &&
          InSet(CurrentMapID_, {"STWarnings", "STSA", "STWatches", "STSPC", "STMD", "STPosTrack"})) {
        ++StrikeCount_;
        Line("Primary Data Feeds Outage Detected, Strike #" + std::to_string(StrikeCount_));
        if (StrikeCount_ > kStrikesToSwitch) SwitchToSecondarySite();
      }
    });
  }
  step([this] { CancelButton_->setEnabled(false); });
  step([this, iErrorCode] {
    // A download the engine's restart or end ended is due again at once; but one whose try
    // before ended with the engine too waits its interval: an engine that falls over on it
    // would start again and again.
    const bool endedAgain = iErrorCode == NBRDownload::Protocol::kEngineEnded && engineEndedOn_ == CurrentMapID_;
    engineEndedOn_ = iErrorCode == NBRDownload::Protocol::kEngineEnded ? CurrentMapID_ : std::string();
    if (EndedWithTheEngine(iErrorCode) && !endedAgain) return;
    WaitAnInterval(CurrentMapID_);
  });
  step([this] { PopulateListView(); });
}

// ---- Data-site failover ----

void QueueWindow::SwitchToSecondarySite() {
  if (UsingSecondarySite_) return;
  Beep();
  Line("********** Primary Data Feeds Outage Detected, Accessing Secondary Site **********");
  Line("");
  SecondarySince = Now();
  if (host_.LoadDataFeedURLs) host_.LoadDataFeedURLs("2", host_.Queue.get());
  UsingSecondarySite_ = true;
}

void QueueWindow::RevertToPrimarySite() {
  Beep();
  Line("********** Backup Time Limit Reached, Reverting to Primary Data Site **********");
  Line("");
  UsingSecondarySite_ = false;
  StrikeCount_ = 0;
  if (host_.LoadDataFeedURLs) host_.LoadDataFeedURLs("", host_.Queue.get());
}

// ---- Layout and input ----

void QueueWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = width();
  QListView->setGeometry(0, QListView->y(), w, std::max(0, height() - QListView->y()));
  LayOutColumns();
  const int containerWidth = std::max(0, w - Px(150));
  DownloadContainer->setGeometry((w - containerWidth) / 2, DownloadContainer->y(), containerWidth, DownloadContainer->height());
  DownloadProgress->resize(containerWidth, DownloadProgress->height());
  DownloadLabel->resize(containerWidth, DownloadLabel->height());
  DownloadStatusLabel->resize(containerWidth, DownloadStatusLabel->height());
  CancelButton_->move((containerWidth - CancelButton_->width()) / 2, CancelButton_->y());
}

// "Item" takes 70 % and "Next" 30 % of the pane's width less 60 twips. While the vertical
// scroll bar narrows the list, "Item" gives up the difference, so that the right-aligned
// times stay in view.
void QueueWindow::LayOutColumns() {
  const int shared = std::max(0, width() - Px(60));
  const int next = static_cast<int>(shared * 0.3);
  const int item = std::min(static_cast<int>(shared * 0.7), std::max(0, QListView->viewport()->width() - next));
  QListView->setColumnWidth(kItemColumn, item);
  QListView->setColumnWidth(kNextColumn, next);
}

void QueueWindow::keyPressEvent(QKeyEvent* event) {
  if (host_.Window_KeyDown) host_.Window_KeyDown(event->key(), static_cast<int>(event->modifiers()));
  event->accept();
}

bool QueueWindow::eventFilter(QObject* watched, QEvent* event) {
  // The pane sees keys before its controls and hands them to the active map window.
  if (event->type() == QEvent::KeyPress) {
    keyPressEvent(static_cast<QKeyEvent*>(event));
    return true;
  }
  if (watched == QListView->viewport() && event->type() == QEvent::Resize) LayOutColumns();
  if (watched == QListView->viewport() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    if (host_.cmdDownloadPopup) host_.cmdDownloadPopup->popup(QCursor::pos());
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace NBRClient
