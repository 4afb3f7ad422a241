/*
 * Builds and runs the frame that the summary panes share. User clicks come in through eventFilter
 * or the list's clicked signal, turn into the selected row's tag and go to the storm tracking
 * manager; a selection made elsewhere comes in through Selected, which highlights the row by its
 * index. Rebuild replaces the rows behind the sorter, so model rows and shown rows can differ once
 * a column is sorted, and the mapping calls convert between them. The Center and Details actions
 * may be shared by several panes: bActive decides which pane centers, popupOwner which one opens
 * details.
 */
#include "SummaryWindow.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeView>
#include <QUrl>

#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "NamedFont.h"
#include "PlainText.h"
#include "Prompt.h"
#include "StormTrackingManager.h"
#include "Twips.h"
#include "Util.h"

namespace NBRClient {
namespace {

constexpr int kNoDataTop = 525 / kTwipsPerPixel;
constexpr int kNoDataWidth = 3375 / kTwipsPerPixel;
constexpr char kStormPredictionCenter[] = "https://www.spc.noaa.gov";

// Every live summary pane, for the one-active-pane rule.
std::vector<SummaryWindow*>& LivePanes() {
  // A static inside the function is built on first use, so it exists before the first pane
  // registers. The constructor adds each pane and the destructor removes it, since Form_Activate
  // writes through these pointers.
  static std::vector<SummaryWindow*> panes;
  return panes;
}

// The pane that opened the shared popup last: Details acts for it alone.
SummaryWindow* popupOwner = nullptr;

QFont ListFont(bool bold) { return MapKit::NamedFont("Tahoma", 8.25, bold); }

}  // namespace

// The kind is kept by reference, so the object passed in must outlive the pane.
SummaryWindow::SummaryWindow(const Kind& kind, Host host, QWidget* parent)
    : QWidget(parent), host_(std::move(host)), kind_(kind) {
  setObjectName(kind_.FormName);
  setWindowFlags(windowFlags() | Qt::Tool);

  QStringList captions;
  for (const Column& column : kind_.Columns) captions << QString::fromUtf8(column.caption);
  model_ = new SummaryModel(captions, this);
  model_->SetIconSuffix(QString::fromLatin1(kind_.IconSuffix));
  sorter_ = new SummarySortModel(this);
  sorter_->setSourceModel(model_);
  // The sorter sorts again after a model reset, so a rebuild keeps the column and order the user
  // chose.
  sorter_->setDynamicSortFilter(true);

  list_ = new QTreeView(this);
  // A FormName of "SASummaryWindow" names the list "SAListView".
  list_->setObjectName(QString::fromUtf8(kind_.FormName).replace("SummaryWindow", "ListView"));
  list_->setRootIsDecorated(false);
  list_->setItemsExpandable(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setFont(ListFont(false));
  list_->setModel(sorter_);
  // The selected row stays highlighted while the list has not the focus, as a map selection
  // leaves it.
  QPalette palette = list_->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  // Base and text are set together, so the text stays readable on white whatever colors the system
  // palette has.
  if (kind_.WhiteBackground) {
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
  }
  list_->setPalette(palette);

  QHeaderView* header = list_->header();
  header->setStretchLastSection(false);
  // A minimum of 0 lets a column with 0 twips take no width at all.
  header->setMinimumSectionSize(0);
  header->setSectionsClickable(true);
  header->setSectionsMovable(false);
  for (int i = 0; i < static_cast<int>(kind_.Columns.size()); ++i)
    header->resizeSection(i, kind_.Columns[static_cast<size_t>(i)].twips / kTwipsPerPixel);
  connect(header, &QHeaderView::sectionClicked, this, [this](int k) { ColumnClick(k); });

  noData_ = PlainLabel(QString::fromUtf8(kind_.NoDataText), this);
  noData_->setObjectName("NoDataTextBox");
  noData_->setFont(ListFont(true));
  noData_->setEnabled(false);
  noData_->setTextInteractionFlags(Qt::NoTextInteraction);
  noData_->setAlignment(Qt::AlignCenter);
  // The label grows beyond its usual width when the text needs more room, so a long text is not
  // cut off.
  noData_->setGeometry(0, kNoDataTop, std::max(kNoDataWidth, noData_->sizeHint().width()), noData_->sizeHint().height());
  noData_->hide();

  // Shared actions from the host are used when given. Each pane connects to them, so one click on
  // a shared action runs the handler of every live pane, and the handlers themselves must pick out
  // the pane that is meant.
  center_ = host_.cmdSummaryCenter ? host_.cmdSummaryCenter : new QAction("Center", this);
  details_ = host_.cmdSummaryDetails ? host_.cmdSummaryDetails : new QAction("Details", this);
  popup_ = host_.SummaryWindowPopup;
  if (!popup_) {
    popup_ = new QMenu(this);
    popup_->addAction(center_);
    popup_->addAction(details_);
  }
  connect(center_, &QAction::triggered, this, [this] { cmdSummaryCenter_Click(); });
  connect(details_, &QAction::triggered, this, [this] { cmdSummaryDetails_Click(); });

  // Both need the filter: keys and focus events go to the list itself, mouse events to its
  // viewport.
  list_->installEventFilter(this);
  list_->viewport()->installEventFilter(this);
  if (!kind_.SelectsOnRelease)
    connect(list_, &QAbstractItemView::clicked, this, [this](const QModelIndex&) {
      const std::string tag = SelectedTag();
      if (!tag.empty()) SelectItem(tag);
    });

  LivePanes().push_back(this);
}

SummaryWindow::~SummaryWindow() {
  auto& panes = LivePanes();
  panes.erase(std::remove(panes.begin(), panes.end(), this), panes.end());
  // Otherwise the pointer would go on naming a destroyed pane.
  if (popupOwner == this) popupOwner = nullptr;
}

// ---- Activation and keys ----

void SummaryWindow::Form_Activate() {
  // Clearing every pane first leaves this one as the only active pane, the one
  // cmdSummaryCenter_Click acts for.
  for (SummaryWindow* pane : LivePanes()) pane->bActive = false;
  bActive = true;
}

void SummaryWindow::keyPressEvent(QKeyEvent* event) {
  if (host_.Window_KeyDown) host_.Window_KeyDown(event->key(), static_cast<int>(event->modifiers()));
  event->accept();
}

bool SummaryWindow::eventFilter(QObject* watched, QEvent* event) {
  // Handlers below may throw, and an exception must not travel through Qt's event dispatch. After
  // a caught error the event still goes on to the base class at the end.
  try {
    switch (event->type()) {
      case QEvent::KeyPress:
        // Every key acts on the map: the list never moves its selection by key.
        if (watched == list_) {
          keyPressEvent(static_cast<QKeyEvent*>(event));
          return true;
        }
        break;
      case QEvent::FocusIn:
        if (watched == list_) Form_Activate();
        break;
      case QEvent::MouseButtonPress:
        // A press activates the pane even when its list already has the focus and no FocusIn
        // arrives.
        if (watched == list_->viewport()) Form_Activate();
        break;
      case QEvent::MouseButtonRelease:
        if (watched == list_->viewport()) {
          const auto* mouse = static_cast<QMouseEvent*>(event);
          if (mouse->button() == Qt::RightButton) {
            // The press of this same click has already made the pane active, so Center finds
            // bActive set when it is chosen from the popup.
            ShowPopup(mouse->globalPosition().toPoint());
          } else if (mouse->button() == Qt::LeftButton && kind_.SelectsOnRelease) {
            // After the view has taken the press's selection.
            const bool handled = QWidget::eventFilter(watched, event);
            const std::string tag = SelectedTag();
            if (!tag.empty()) SelectItem(tag);
            return handled;
          }
        }
        break;
      case QEvent::MouseButtonDblClick:
        if (watched == list_->viewport() && kind_.HasDetails &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
          DblClick();
        break;
      default:
        break;
    }
  } catch (...) {
    ReportCaught(std::string(kind_.FormName) + ":Event");
  }
  return QWidget::eventFilter(watched, event);
}

void SummaryWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the list, so it is fitted to the pane here. The no-data label is centered by
  // width and must follow too.
  list_->setGeometry(rect());
  PlaceNoData();
}

// ---- Popup and its commands ----

void SummaryWindow::ShowPopup(const QPoint& screen) {
  popupOwner = this;
  // Set before the popup shows, so it shows this pane's state.
  details_->setEnabled(kind_.HasDetails);
  center_->setEnabled(true);
  popup_->popup(screen);
}

void SummaryWindow::cmdSummaryCenter_Click() {
  try {
    // With a shared action this handler runs in each pane; all but the active one stop here.
    if (!bActive || !host_.StormTracking) return;
    const std::string tag = SelectedTag();
    if (tag.empty()) return;
    host_.StormTracking->ZoomAndCenter(tag, kind_.CenterZoom);
    host_.StormTracking->SelectItem(tag);
  } catch (...) {
    ReportCaught(std::string(kind_.FormName) + ":cmdSummaryCenter_Click");
  }
}

void SummaryWindow::cmdSummaryDetails_Click() {
  try {
    if (!kind_.HasDetails || popupOwner != this) return;
    // Without a PaneSelected callback this test is skipped and the popup owner alone decides.
    if (host_.PaneSelected && !host_.PaneSelected()) return;
    DblClick();
  } catch (...) {
    ReportCaught(std::string(kind_.FormName) + ":cmdSummaryDetails_Click");
  }
}

// ---- Selection ----

void SummaryWindow::SelectItem(const std::string& tag) {
  try {
    if (host_.StormTracking) host_.StormTracking->SelectItem(tag);
  } catch (...) {
    ReportCaught(std::string(kind_.FormName) + ":SelectItem");
  }
}

bool SummaryWindow::Selected(const std::string& index) {
  const int row = model_->RowOfKey(index);
  if (row < 0) return false;
  // The model row must be mapped to its place in the sorted list before the view can use it.
  // Setting the selection from code emits no clicked signal, so the choice is not sent back to the
  // storm tracking manager.
  const QModelIndex shown = sorter_->mapFromSource(model_->index(row, 0));
  list_->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  list_->scrollTo(shown);
  if (host_.SelectPane) host_.SelectPane();
  return true;
}

int SummaryWindow::SelectedRow() const {
  const QModelIndexList rows = list_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return -1;
  // Mapped back to a model row, because Model()->Row expects the unsorted position.
  return sorter_->mapToSource(rows.first()).row();
}

std::string SummaryWindow::SelectedTag() const {
  const int row = SelectedRow();
  return row < 0 ? std::string() : model_->Row(row).Tag;
}

QString SummaryWindow::ShownText(int row, int column) const {
  return sorter_->index(row, column).data(Qt::DisplayRole).toString();
}

int SummaryWindow::ShownRowCount() const { return sorter_->rowCount(); }

// ---- Sorting ----

void SummaryWindow::ColumnClick(int k) {
  // sorted_ is needed because sortKey_ starts at 0: without it the first click on column 0 would
  // count as a second one and sort descending. Clicks on columns 0, 0, 2 give ascending,
  // descending, ascending.
  if (sorted_ && k == sortKey_)
    sortOrder_ = sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  else
    sortOrder_ = Qt::AscendingOrder;
  sortKey_ = k;
  sorted_ = true;
  list_->header()->setSortIndicatorShown(true);
  list_->header()->setSortIndicator(k, sortOrder_);
  sorter_->sort(k, sortOrder_);
}

// ---- Rebuild ----

SummaryRow SummaryWindow::NewRow(const std::string& index) const {
  // The plain index becomes the row's key, which Selected looks up, while the tag puts the kind
  // word before it for the storm tracking manager: kind word "AB" and index "7" give "AB:7".
  return model_->NewRow(index, std::string(kind_.KindWord) + ":" + index);
}

void SummaryWindow::Rebuild(std::int32_t count, const std::function<void(std::vector<SummaryRow>&)>& fill,
                            const std::function<std::string()>& caption,
                            const std::function<std::string()>& errorSource) {
  std::vector<SummaryRow> rows;
  // A negative count is raised to 0, since its cast to size_t would ask for an enormous
  // reservation.
  rows.reserve(static_cast<size_t>(std::max(count, 0)));
  bool shown = false;
  try {
    // The label follows the count passed in, not the number of rows that fill really adds.
    ShowNoData(count <= 0);
    fill(rows);
    model_->Reset(std::move(rows));
    // From here on only the caption can fail, and the catch block must then leave the new rows
    // alone, as the local vector has been moved away.
    shown = true;
    if (host_.SetCaption) host_.SetCaption(caption());
  } catch (...) {
    ReportCaught(errorSource());
    // The rows made before the error are listed.
    if (!shown) model_->Reset(std::move(rows));
  }
}

std::string SummaryWindow::CountCaption(const char* title, Platform::Date time, std::int32_t count,
                                        const char* noun) {
  return std::string(title) + " (" + Util::FormatLocalTime(time) + ", " + std::to_string(count) + " " + noun + ")";
}

void SummaryWindow::ShowNoData(bool show) {
  noData_->setVisible(show);
  if (show) {
    noData_->raise();
    PlaceNoData();
  }
}

void SummaryWindow::PlaceNoData() {
  // A pane 400 pixels wide with a label of 200 puts the label at x = 100. The top is fixed and
  // does not depend on the height.
  noData_->move((width() - noData_->width()) / 2, kNoDataTop);
}

// ---- Shared values ----

SummaryWindow::GPSFix SummaryWindow::UserPosition() const {
  // Both callbacks must be set and the GPS active. Without them and without a configuration the
  // result is latitude 0, longitude 0.
  if (host_.GPSActive && host_.GPS && host_.GPSActive()) return host_.GPS();
  GPSFix home;
  if (host_.Config) {
    home.latitude = host_.Config->GPSConfig->HomeLatitude;
    home.longitude = host_.Config->GPSConfig->HomeLongitude;
  }
  return home;
}

void SummaryWindow::OpenLink(const QUrl& url, const std::function<void(const std::string&)>& open) {
  // Checked as the text that is opened, so that what is checked is what opens.
  const QString text = url.toString(QUrl::FullyEncoded);
  if (url.isValid() && IsWebAddress(text) && open) open(text.toStdString());
}

QUrl SummaryWindow::MakerPage(const std::string& site, const QString& path) {
  QUrl url(QString::fromStdString(site), QUrl::StrictMode);
  // The site's own path is kept in front: a site path of "/a" and a path of "/b" give "/a/b".
  // setPath takes decoded text, so a "?" in it is encoded as part of the path and starts no query.
  url.setPath(url.path() + path);
  return url;
}

QUrl SummaryWindow::StormPredictionCenterPage(const QString& path) {
  QUrl url(QString::fromLatin1(kStormPredictionCenter));
  url.setPath(path);
  return url;
}

double SummaryWindow::NumberOf(const std::string& text) {
  bool number = false;
  // The whole text must be a number: "12.5" gives 12.5, while "12 mph" and an empty text give NaN
  // and so sort as text.
  const double value = QString::fromStdString(text).toDouble(&number);
  return number ? value : std::nan("");
}

QString SummaryWindow::Pad(const QString& text, int n) {
  // With n = 5, "12" becomes three blanks and "12", while "123456" loses its front and becomes
  // "23456". Equal widths make digits compare correctly as text.
  const QString padded = QString(n, QLatin1Char(' ')) + text;
  return padded.right(n);
}

}  // namespace NBRClient
