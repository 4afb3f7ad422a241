/*
 * Two sources can switch the pane on: the receiver, through its activate and deactivate events,
 * and the simulator, through its checkable action. Both end in SwitchedOn or SwitchedOff, which
 * start and stop the one-second timer. Each tick runs RefreshGPSValues, which reads the receiver's
 * record and writes the rows by key and the picture by name. The constructor has to build the
 * pictures and controls before Form_Load, because that fills the list and sets the first icon.
 */
#include "GPSWindow.h"

#include <QAction>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

#include "ClientContext.h"
#include "Convert.h"
#include "DateTime.h"
#include "GPSPosition.h"
#include "NamedFont.h"
#include "PlainText.h"
#include "SpeedSamples.h"
#include "Twips.h"
#include "Util.h"

namespace NBRClient {

namespace {

constexpr int kLabelColumn = 0;
constexpr int kValueColumn = 1;
// The key is stored on the label cell, so a row is found without its caption: the row captioned
// "Time" has the key "DateTime".
constexpr int kRowKeyRole = Qt::UserRole;


constexpr int kIconSize = 720;       // twips, square
// Leaves 120 twips between the bottom of the icon (720) and the list. The button's top at 480 lies
// beside the icon, not below it.
constexpr int kListTop = 840;        // twips
constexpr int kLabelWidth = 1000;    // twips
constexpr int kButtonTop = 480;      // twips
constexpr int kButtonMargin = 60;    // twips from the right edge

struct RowSpec {
  const char* key;
  const char* label;
};
// The order here is the order on screen and the order RowKeys returns. The keys must match those
// used in RefreshGPSValues, since SetValue passes over an unknown key without a word.
constexpr RowSpec kRows[] = {
    {"Status", "Status"},       {"Speed", "Speed"},       {"AvgSpeed", "Avg Speed"}, {"Direction", "Direction"},
    {"Satellites", "Satellites"}, {"DateTime", "Time"},   {"Latitude", "Latitude"},  {"Longitude", "Longitude"},
    {"Altitude", "Altitude"},   {"Device", "Device"},
};

QString Text(const std::string& text) { return QString::fromStdString(text); }

// The system's long time format without its time-zone part: the time shown is the client's
// own local time (UTC plus its whole-hour offset), not the machine's zone.
QString LongTimeFormat() {
  QString format = QLocale().timeFormat(QLocale::LongFormat);
  QString kept;
  bool quoted = false;
  // Text between single quotes in a Qt time format is literal, so a "t" inside quotes is kept and
  // an unquoted one, the zone, is dropped. The quotes themselves are copied, or the literal would
  // be read as format letters.
  for (const QChar c : format) {
    if (c == '\'') quoted = !quoted;
    if (!quoted && c == 't') continue;
    kept += c;
  }
  // Trims the blank the zone leaves behind: "HH:mm:ss t" becomes "HH:mm:ss".
  return kept.simplified();
}

// The pictures of the receiver's states: a position mark on a badge of the state's colour.
QPixmap StatusPicture(const QColor& color, int rings, bool centre, bool crossed) {
  const int size = Px(kIconSize);
  QPixmap picture(size, size);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset of 2 pixels on each side keeps the 2-pixel outline within the picture.
  const QRectF badge(2, 2, size - 4, size - 4);
  p.setPen(QPen(color.darker(140), 2));
  p.setBrush(color);
  p.drawEllipse(badge);
  const QPointF c = badge.center();
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
  // Radii grow by a tenth of the size: ring 1 is 0.22 of it and ring 2 is 0.32, both inside the
  // badge. With 0 rings nothing is drawn.
  for (int ring = 1; ring <= rings; ++ring) {
    const double r = size * (0.12 + 0.1 * ring);
    p.drawEllipse(c, r, r);
  }
  // Each arm runs from 0.36 of the size in to 0.1, which leaves a gap around the centre for the
  // dot of radius 0.06.
  const double arm = size * 0.36;
  p.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() - size * 0.1, c.y()));
  p.drawLine(QPointF(c.x() + size * 0.1, c.y()), QPointF(c.x() + arm, c.y()));
  p.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() - size * 0.1));
  p.drawLine(QPointF(c.x(), c.y() + size * 0.1), QPointF(c.x(), c.y() + arm));
  if (centre) {
    p.setBrush(Qt::white);
    p.drawEllipse(c, size * 0.06, size * 0.06);
  }
  if (crossed) {
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
    const double d = size * 0.22;
    p.drawLine(QPointF(c.x() - d, c.y() - d), QPointF(c.x() + d, c.y() + d));
  }
  return picture;
}

}  // namespace

const std::vector<std::string>& GPSWindow::RowKeys() {
  // Built once on the first call; the returned reference stays valid until the program ends.
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> all;
    for (const RowSpec& row : kRows) all.emplace_back(row.key);
    return all;
  }();
  return keys;
}

GPSWindow::GPSWindow(Host host, QWidget* parent) : QWidget(parent), host_(std::move(host)) {
  setObjectName("GPSWindow");
  setWindowTitle("GPS");
  setFont(MapKit::NamedFont("Tahoma", 8.25));
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::Base, Qt::white);
  setPalette(white);

  // These names are what StatusIcon returns, plus "Disabled", which Form_Load and SwitchedOff set
  // directly. A name that is not in this map leaves the icon as it was.
  GPSImageList = {
      {"Disabled", StatusPicture(QColor(0x9a, 0x9a, 0x9a), 0, false, true)},
      {"Connecting", StatusPicture(QColor(0xe0, 0x9a, 0x10), 1, false, false)},
      {"NoFix", StatusPicture(QColor(0xc8, 0x30, 0x2c), 0, false, false)},
      {"2DFix", StatusPicture(QColor(0x7c, 0xb3, 0x42), 1, true, false)},
      {"3DFix", StatusPicture(QColor(0x2e, 0x8b, 0x3e), 2, true, false)},
  };

  IconImage_ = PlainLabel(this);
  IconImage_->setObjectName("IconImage");
  IconImage_->setFixedSize(Px(kIconSize), Px(kIconSize));
  IconImage_->setCursor(Qt::PointingHandCursor);
  IconImage_->installEventFilter(this);

  GPSSettingsButton_ = new QPushButton("Settings", this);
  GPSSettingsButton_->setObjectName("GPSSettingsButton");
  QFont small = GPSSettingsButton_->font();
  small.setPointSizeF(6.75);
  GPSSettingsButton_->setFont(small);
  const QFontMetrics smallMetrics(small);
  GPSSettingsButton_->setFixedSize(smallMetrics.horizontalAdvance("Settings") + 16, smallMetrics.height() + 8);
  GPSSettingsButton_->hide();

  GPSListView_ = new QTreeWidget(this);
  GPSListView_->setObjectName("GPSListView");
  GPSListView_->setColumnCount(2);
  GPSListView_->setHeaderLabels({"Label", "Value"});
  GPSListView_->setHeaderHidden(true);
  GPSListView_->setRootIsDecorated(false);
  GPSListView_->setFrameShape(QFrame::NoFrame);
  // Clicks never leave a row selected.
  GPSListView_->setSelectionMode(QAbstractItemView::NoSelection);
  GPSListView_->setFocusPolicy(Qt::NoFocus);
  GPSListView_->header()->setStretchLastSection(true);

  GPSTimer_ = new QTimer(this);
  GPSTimer_->setInterval(1000);

  connect(GPSTimer_, &QTimer::timeout, this, [this] { GPSTimer_Timer(); });
  connect(GPSSettingsButton_, &QPushButton::clicked, this, [this] { GPSSettingsButton_Click(); });
  // The search is recursive, so the list's inner widgets are watched too; a control created after
  // this loop is not. Installing the filter on the icon a second time does not make it run twice.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

  Form_Load();
}

GPSWindow::~GPSWindow() = default;

// Rows come first, so that an event arriving after the connections are made finds them. The
// connections are held in a member because their handlers use this window.
void GPSWindow::Form_Load() {
  BuildGPSRows();
  if (host_.GPS) {
    GPSPosition& gps = *host_.GPS;
    connections_.emplace_back(gps.OnActivate, gps.OnActivate.Connect([this] { GPS_OnActivate(); }));
    connections_.emplace_back(gps.OnDeactivate, gps.OnDeactivate.Connect([this] { GPS_OnDeactivate(); }));
  }
  // QAction sends triggered when the user or trigger() activates it, not when setChecked changes
  // the tick, so a tick set by code alone does not reach cmdGPSTest_Click.
  if (host_.cmdGPSTest)
    connect(host_.cmdGPSTest, &QAction::triggered, this, [this](bool checked) { cmdGPSTest_Click(checked); });
  SetIcon("Disabled");
}

void GPSWindow::BuildGPSRows() {
  GPSListView_->clear();
  QFont bold = GPSListView_->font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  labelWidth_ = Px(kLabelWidth);
  for (const RowSpec& row : kRows) {
    auto* item = new QTreeWidgetItem(GPSListView_, QStringList{row.label, QString()});
    item->setData(kLabelColumn, kRowKeyRole, QString::fromUtf8(row.key));
    item->setFont(kLabelColumn, bold);
    // Wider than its design where the font needs it, so that no label is cut.
    labelWidth_ = std::max(labelWidth_, metrics.horizontalAdvance(QString::fromUtf8(row.label)) + 12);
  }
  // The width is kept in labelWidth_ because resizeEvent applies it again.
  GPSListView_->setColumnWidth(kLabelColumn, labelWidth_);
}

QTreeWidgetItem* GPSWindow::Row(const std::string& key) const {
  const QString wanted = Text(key);
  for (int i = 0; i < GPSListView_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = GPSListView_->topLevelItem(i);
    if (item->data(kLabelColumn, kRowKeyRole).toString() == wanted) return item;
  }
  return nullptr;
}

QString GPSWindow::Value(const std::string& key) const {
  const QTreeWidgetItem* item = Row(key);
  return item ? item->text(kValueColumn) : QString();
}

void GPSWindow::SetValue(const std::string& key, const QString& text) {
  if (QTreeWidgetItem* item = Row(key)) item->setText(kValueColumn, text);
}

// The picture and iconKey_ change together or not at all. An empty key, as StatusIcon gives for an
// unknown status, therefore keeps both.
void GPSWindow::SetIcon(const QString& key) {
  const auto it = GPSImageList.find(key);
  if (it == GPSImageList.end()) return;
  IconImage_->setPixmap(it->second);
  iconKey_ = key;
}

QString GPSWindow::StatusText(int status, double latitude, double longitude) {
  switch (status) {
    case GPSPosition::kError: return "Error accessing device";
    case GPSPosition::kInactive: return "GPS Inactive";
    case GPSPosition::kConnecting: return latitude != 0 && longitude != 0 ? "Weak Signal" : "Connecting...";
    case GPSPosition::kConnected: return "Connected";
    case GPSPosition::kFix2D: return "2-D Fix";
    case GPSPosition::kFix3D: return "3-D Fix";
    default: return {};
  }
}

// An inactive receiver gives "NoFix" here, not "Disabled", so a caller that wants the grey picture
// must set it after a refresh.
QString GPSWindow::StatusIcon(int status) {
  switch (status) {
    case GPSPosition::kError:
    case GPSPosition::kInactive: return "NoFix";
    case GPSPosition::kConnecting:
    case GPSPosition::kConnected: return "Connecting";
    case GPSPosition::kFix2D: return "2DFix";
    case GPSPosition::kFix3D: return "3DFix";
    default: return {};
  }
}

void GPSWindow::RefreshGPSValues() {
  if (!host_.GPS) return;
  const GPSPosition& gps = *host_.GPS;
  // Each value on its own: one that cannot be shown keeps its last text and the rest go on.
  const auto step = [](auto&& fill) {
    try {
      fill();
    } catch (...) {
    }
  };
  step([&] { SetValue("Speed", Text(Util::FormatMph(Platform::ToInteger(static_cast<double>(gps.Speed()))))); });
  step([&] {
    SetValue("AvgSpeed", Text(Util::FormatMph(Platform::ToInteger(static_cast<double>(Util::GetGPSAverageSpeed(gps))))));
  });
  step([&] {
    SetValue("Direction", Text(Util::FormatDirection(Platform::ToInteger(static_cast<double>(gps.Direction())))));
  });
  step([&] { SetValue("Latitude", Text(Util::FormatLatitude(gps.latitude()))); });
  step([&] { SetValue("Longitude", Text(Util::FormatLongitude(gps.longitude()))); });
  step([&] {
    // Rounds down, also below zero: 1234.7 shows "1234 ft" and -0.5 shows "-1 ft". Infinity or NaN
    // throws, which the step swallows, so the previous altitude stays.
    const double feet = std::floor(gps.Altitude());
    if (!std::isfinite(feet)) throw Platform::Error(6, "GPSWindow", "Overflow");
    SetValue("Altitude", QString::number(feet, 'f', 0) + " ft");
  });
  step([&] {
    SetValue("Satellites",
             QString::number(gps.SatellitesLocked()) + " / " + QString::number(gps.SatellitesInView()) + " Locked");
  });
  step([&] {
    // A missing time clears the row, unlike a value that fails, which keeps its last text.
    if (gps.DateTime() == GPSPosition::kNoTime) {
      SetValue("DateTime", {});
      return;
    }
    const Platform::CivilTime t = Platform::Split(Util::ToLocalTime(gps.DateTime()));
    SetValue("DateTime", QLocale().toString(QTime(t.hour, t.minute, t.second), LongTimeFormat()));
  });
  step([&] {
    // Read once, so that the text, the icon and the button follow the same status.
    const int status = gps.Status();
    SetValue("Status", StatusText(status, gps.latitude(), gps.longitude()));
    SetIcon(StatusIcon(status));
    // The button is only shown here; hiding it is left to SwitchedOn and SwitchedOff.
    if (status == GPSPosition::kError) GPSSettingsButton_->show();
  });
  step([&] { SetValue("Device", Text(gps.Description())); });
}

bool GPSWindow::SimulatorOn() const { return host_.cmdGPSTest && host_.cmdGPSTest->isChecked(); }
bool GPSWindow::ReceiverOn() const { return host_.GPS && host_.GPS->Active(); }

// The order matters: the refresh sets the icon from the status and may show the button, and the
// lines after it override both. "Connecting" then stands until a later refresh, normally the first
// tick a second on.
void GPSWindow::SwitchedOn() {
  RefreshGPSValues();
  SetIcon("Connecting");
  GPSTimer_->start();
  GPSSettingsButton_->hide();
}

// The refresh must come before the hiding and the "Disabled" picture, because for a switched-off
// receiver it would put "NoFix" in its place and might show the button again.
void GPSWindow::SwitchedOff(bool otherSourceOn) {
  RefreshGPSValues();
  GPSSettingsButton_->hide();
  // While the other source still writes the record the pane goes on showing it.
  if (otherSourceOn) return;
  SetIcon("Disabled");
  GPSTimer_->stop();
}

void GPSWindow::GPS_OnActivate() { SwitchedOn(); }

void GPSWindow::GPS_OnDeactivate() {
  SwitchedOff(SimulatorOn());
  // A receiver that failed to open is switched off first and marked as failed after: show
  // the failure and the Settings button once the switch has finished.
  QTimer::singleShot(0, this, [this] {
    // The state is tested again because the receiver may have been switched on in the meantime.
    // With this window as the timer's context, the call is dropped if the window is destroyed
    // first.
    if (host_.GPS && !host_.GPS->Active() && host_.GPS->Status() == GPSPosition::kError) RefreshGPSValues();
  });
}

// Like GPS_OnDeactivate, passes on whether the other source is still running, so switching one off
// does not stop the timer for both.
void GPSWindow::cmdGPSTest_Click(bool checked) {
  if (checked)
    SwitchedOn();
  else
    SwitchedOff(ReceiverOn());
}

void GPSWindow::GPSTimer_Timer() { RefreshGPSValues(); }

// Only asks the host to switch the receiver; the pane itself changes when the receiver's event
// comes back. Exceptions are caught so that none escapes into Qt's event handling.
void GPSWindow::IconImage_Click() {
  try {
    if (host_.cmdGPSActivate_Click) host_.cmdGPSActivate_Click();
  } catch (...) {
    ReportCaught("GPSWindow:IconImage_Click");
  }
}

void GPSWindow::GPSSettingsButton_Click() {
  try {
    if (host_.ShowGPSSettings) host_.ShowGPSSettings();
  } catch (...) {
    ReportCaught("GPSWindow:GPSSettingsButton_Click");
  }
}

void GPSWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  IconImage_->move((width() - IconImage_->width()) / 2, 0);
  // A pane shorter than the list's top gets a list of height 0 instead of a negative one.
  GPSListView_->setGeometry(0, Px(kListTop), width(), std::max(0, height() - Px(kListTop)));
  GPSSettingsButton_->move(width() - GPSSettingsButton_->width() - Px(kButtonMargin), Px(kButtonTop));
  GPSListView_->setColumnWidth(kLabelColumn, labelWidth_);
}

void GPSWindow::keyPressEvent(QKeyEvent* event) {
  try {
    if (host_.Window_KeyDown) host_.Window_KeyDown(event->key(), static_cast<int>(event->modifiers()));
  } catch (...) {
    ReportCaught("GPSWindow:Form_KeyDown");
  }
  // Accepted even without a callback, so Qt does not pass the key on to the parent widget.
  event->accept();
}

bool GPSWindow::eventFilter(QObject* watched, QEvent* event) {
  // The pane sees keys before its controls and hands them to the active map window.
  if (event->type() == QEvent::KeyPress) {
    keyPressEvent(static_cast<QKeyEvent*>(event));
    return true;
  }
  // Only a left-button release inside the picture counts as a click; one dragged off it, or made
  // with another button, goes on to the default handling.
  if (watched == IconImage_ && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && IconImage_->rect().contains(mouse->position().toPoint())) {
      IconImage_Click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace NBRClient
