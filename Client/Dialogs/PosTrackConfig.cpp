/*
 * Runs a frameless, bubble-shaped dialog in which the user edits a position profile: home
 * location, callsign, contact details and avatar. The constructor builds the controls and then
 * fills them from the configuration and the user settings; the first show centres the window and
 * loads the avatar, and later activations load it again. OK, the close button and reject() all go
 * through Save, which stores the fields and accepts, and done() then makes the tracking map due
 * for an update. Avatar downloads finish through signals, sharing a failure flag and a
 * process-wide cache with LoadIcon.
 */
#include "PosTrackConfig.h"

#include <QApplication>
#include <QBitmap>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "AppName.h"
#include "AvatarPicker.h"
#include "Avatars.h"
#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "DateTime.h"
#include "Error.h"
#include "MapManager.h"
#include "PageLayout.h"
#include "PictureDownload.h"
#include "PlainText.h"
#include "Prompt.h"
#include "QueueManager.h"
#include "SettingsInput.h"
#include "SettingsStore.h"
#include "Twips.h"

namespace NBRClient {

namespace {

constexpr int kConfigWidth = 470;
constexpr int kConfigHeight = 500;
constexpr int kPointer = 40;  // height of the bubble's pointer at the bottom left
const QColor kBubble(255, 251, 215);

std::string User(const char* key, const char* fallback = "") {
  return Platform::DefaultSettingsStore().Get(kApp, "UserSettings", key, fallback);
}
void SetUser(const char* key, const QString& value) {
  Platform::DefaultSettingsStore().Set(kApp, "UserSettings", key, value.toStdString());
}

// The bubble: a rounded box with a pointer at the bottom left.
QPainterPath Bubble(int width, int height) {
  const QRectF box(1, 1, width - 2, height - kPointer - 2);
  QPainterPath path;
  path.addRoundedRect(box, 24, 24);
  QPainterPath pointer;
  // The pointer starts 2 pixels inside the box so that the shapes overlap and united() yields a
  // single outline. At a height of 500 the box ends at y = 459, and the pointer runs from 457 down
  // to its tip at 498.
  pointer.moveTo(40, box.bottom() - 2);
  pointer.lineTo(18, height - 2);
  pointer.lineTo(90, box.bottom() - 2);
  pointer.closeSubpath();
  return path.united(pointer);
}

QIcon ClosePicture(bool hot) {
  QPixmap picture(18, 18);
  picture.fill(hot ? QColor(245, 130, 30) : QColor(235, 235, 225));
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(hot ? Qt::white : QColor(120, 120, 120), 2.2));
  p.drawLine(5, 5, 13, 13);
  p.drawLine(13, 5, 5, 13);
  return QIcon(picture);
}

// Blanks are removed before the cut, so leading ones do not use up the allowed length.
QString Trimmed(const QLineEdit* box, int length) { return box->text().trimmed().left(length); }

// The avatar last downloaded in this run, so that activations do not fetch it again.
struct AvatarCache {
  QUrl address;
  std::filesystem::path file;
};
// The static is shared by all instances of the dialog, so a picture fetched in one window serves
// the next one opened.
AvatarCache& Cache() {
  static AvatarCache cache;
  return cache;
}

}  // namespace

// Config and Prompt are required, because Form_Load and Save dereference them; the clock falls
// back to the system's, and the other callbacks are tested where they are used. Raising before
// Build is harmless to http_, as the destructor does not run for an object whose constructor
// threw.
PosTrackConfig::PosTrackConfig(Host host, QWidget* parent) : QDialog(parent), host_(std::move(host)) {
  if (!host_.Config || !host_.Prompt)
    Platform::Raise(Platform::ObjectNotSet, "PosTrackConfig", "The window needs the configuration and a prompt");
  if (!host_.Clock) host_.Clock = &Platform::SystemClock::Instance();
  Build();
  Form_Load();
}

// http_ is a child object, deleted by the base class after this class's members are gone, so a
// running download is stopped here while they still exist.
PosTrackConfig::~PosTrackConfig() { http_->Interrupt(); }

// Has to run before Form_Load, which writes straight into the fields created here. Controls added
// to the grid become children of the dialog; the two close buttons stay out of it and are placed
// by resizeEvent.
void PosTrackConfig::Build() {
  setObjectName("PosTrackConfig");
  setWindowTitle("Position Tracking Settings");
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(kConfigWidth, kConfigHeight);
  // Without tracking, moves arrive only while a button is held, and mouseMoveEvent could not bring
  // the plain close button back when the pointer leaves it.
  setMouseTracking(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kBubble);
  setPalette(palette);

  auto* grid = new QGridLayout(this);
  // The bottom margin includes the pointer's height, 40 + 14 = 54, to keep the controls within the
  // rounded box.
  grid->setContentsMargins(20, 14, 20, kPointer + 14);
  grid->setVerticalSpacing(4);

  tracking_ = PageLayout::Named<QCheckBox>("PositionTrackingCheck", "Enable Position Tracking");
  QFont bold = tracking_->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 9.75 / 8.25);
  tracking_->setFont(bold);
  // This is kBubble in hex (255, 251, 215), so the two have to change together.
  tracking_->setStyleSheet("background: #FFFBD7;");
  grid->addWidget(tracking_, 0, 0, 1, 3, Qt::AlignLeft);

  // The two buttons lie on the same spot. close_ is on top and hides when the pointer reaches it,
  // which uncovers closeHot_; that is why the click is connected to closeHot_.
  closeHot_ = PageLayout::Named<QToolButton>("PicButtonHot");
  close_ = PageLayout::Named<QToolButton>("PicButton");
  closeHot_->setIcon(ClosePicture(true));
  close_->setIcon(ClosePicture(false));
  for (QToolButton* b : {closeHot_, close_}) {
    b->setIconSize(QSize(18, 18));
    b->setFixedSize(20, 20);
    b->setAutoRaise(true);
    b->setStyleSheet("border: none;");
    b->setParent(this);
  }
  close_->setMouseTracking(true);
  close_->installEventFilter(this);
  close_->raise();
  connect(closeHot_, &QToolButton::clicked, this, [this] { Save(); });

  avatar_ = PageLayout::Named<QToolButton>("AvatarButton");
  avatar_->setText("Avatar");
  QFont avatarFont = avatar_->font();
  avatarFont.setBold(true);
  avatar_->setFont(avatarFont);
  avatar_->setIconSize(QSize(48, 48));
  avatar_->setFixedSize(64, 64);
  grid->addWidget(avatar_, 1, 0, 4, 1, Qt::AlignTop);
  connect(avatar_, &QToolButton::clicked, this, [this] { AvatarButton_Click(); });

  auto box = [](const char* name) { return PageLayout::Named<QLineEdit>(name); };
  auto caption = [](const char* text) { return PlainLabel(text); };
  callsign_ = box("CallsignText");
  comment_ = box("CommentText");
  grid->addWidget(caption("Callsign:"), 1, 1, 1, 2);
  grid->addWidget(callsign_, 2, 1, 1, 2);
  grid->addWidget(caption("Comment:"), 3, 1, 1, 2);
  grid->addWidget(comment_, 4, 1, 1, 2);

  auto* home = PageLayout::Named<QLabel>("Label1", "Home Location (when GPS is inactive):");
  home->setFont(avatarFont);
  grid->addWidget(home, 5, 0, 1, 3);
  lat_ = box("LatText");
  lon_ = box("LonText");
  grid->addWidget(caption("Latitude:"), 6, 1);
  grid->addWidget(caption("Longitude:"), 6, 2);
  grid->addWidget(lat_, 7, 1);
  grid->addWidget(lon_, 7, 2);
  gps_ = PageLayout::Named<QPushButton>("GPSButton", "Use current GPS location");
  gps_->setEnabled(false);
  city_ = PageLayout::Named<QPushButton>("CityButton", "Pick city from list");
  grid->addWidget(gps_, 8, 1);
  grid->addWidget(city_, 8, 2);
  connect(gps_, &QPushButton::clicked, this, [this] { GPSButton_Click(); });
  connect(city_, &QPushButton::clicked, this, [this] { CityButton_Click(); });

  frequencies_ = box("FrequenciesText");
  groupCode_ = box("GroupCodeText");
  msnId_ = box("MSN_IDText");
  webcam_ = box("WebcamText");
  email_ = box("EmailText");
  website_ = box("WebsiteText");
  const std::pair<const char*, QLineEdit*> columns[][2] = {
      {{"Monitoring (eg, HAM frequencies):", frequencies_}, {"Private Group Code (optional):", groupCode_}},
      {{"MSN Messenger ID:", msnId_}, {"Webcam URL:", webcam_}},
      {{"Email Address:", email_}, {"Website URL:", website_}},
  };
  int row = 9;
  // Each pair takes two grid rows, captions above fields. The first field spans grid columns 0 and
  // 1 and the second sits in column 2; starting at row 9, three pairs leave OK on row 15.
  for (const auto& pair : columns) {
    for (int column = 0; column < 2; ++column) {
      const int at = column == 0 ? 0 : 2;
      const int span = column == 0 ? 2 : 1;
      grid->addWidget(caption(pair[column].first), row, at, 1, span);
      grid->addWidget(pair[column].second, row + 1, at, 1, span);
    }
    row += 2;
  }
  ok_ = PageLayout::Named<QPushButton>("OKButton", "OK");
  ok_->setAutoDefault(false);
  grid->addWidget(ok_, row, 2, Qt::AlignRight);
  grid->setRowStretch(row, 1);
  connect(ok_, &QPushButton::clicked, this, [this] { Save(); });

  http_ = new PictureDownload({kMaxAvatarBytes, kAvatarTimeoutMs, kMaxAvatarPixels}, this);
  // The flag tells HTTP1_Disconnected that the transfer it sees ending has failed, so it must be
  // set before that signal is handled.
  connect(http_, &PictureDownload::Error, this, [this](int code, const QString& why) {
    avatarFailed_ = true;
    ReportError("PosTrackConfig:HTTP", Platform::Error(code, "PosTrackConfig:HTTP", why.toStdString()));
  });
  connect(http_, &PictureDownload::Disconnected, this, [this](int) { HTTP1_Disconnected(); });
}

void PosTrackConfig::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Only the bubble is part of the window, on any desktop.
  QBitmap mask(size());
  // Pixels left at color0 are cut from the window and those drawn in color1 stay. The painter has
  // to end before the bitmap is used as a mask.
  mask.fill(Qt::color0);
  QPainter p(&mask);
  p.setBrush(Qt::color1);
  p.setPen(Qt::color1);
  p.drawPath(Bubble(width(), height()));
  p.end();
  setMask(mask);
  // At a width of 470 both 20-pixel buttons land at x = 430.
  for (QToolButton* b : {closeHot_, close_}) b->move(width() - 20 - b->width(), 14);
}

void PosTrackConfig::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // This colour fills the corners outside the bubble, which the mask cuts away. Both use Bubble(),
  // so the drawn outline and the window's shape agree.
  p.fillRect(rect(), QColor(0, 0, 255));
  p.setPen(QPen(Qt::black, 1.5));
  p.setBrush(kBubble);
  p.drawPath(Bubble(width(), height()));
}

void PosTrackConfig::Form_Load() {
  const auto& gps = *host_.Config->GPSConfig;
  lat_->setText(SettingsInput::FromNumber(gps.HomeLatitude));
  lon_->setText(SettingsInput::FromNumber(gps.HomeLongitude));
  callsign_->setText(QString::fromStdString(gps.HomeLabel));
  const auto reporting = SettingsInput::ReadNumber(QString::fromStdString(User("PositionReporting", "0")));
  // Only a stored number equal to 1 ticks the box; 0, another number or text that does not read as
  // a number leaves it clear.
  tracking_->setChecked(reporting && *reporting == 1);
  comment_->setText(QString::fromStdString(User("PositionComment")));
  // The default matches Save, which writes "0" for an empty group code.
  groupCode_->setText(QString::fromStdString(User("PositionGroupCode", "0")));
  frequencies_->setText(QString::fromStdString(User("PositionFrequencies")));
  msnId_->setText(QString::fromStdString(User("PositionMSNID")));
  email_->setText(QString::fromStdString(User("PositionEmail")));
  website_->setText(QString::fromStdString(User("PositionWebsite")));
  webcam_->setText(QString::fromStdString(User("PositionWebcam")));
  // The receiver is asked once, at load; the button does not follow later changes.
  gps_->setEnabled(host_.GPSActive && host_.GPSActive());
}

// Centring happens on the first show alone, so a window the user has dragged is not moved back.
// With an owner at x = 100 that is 1000 wide, a 470-wide dialog goes to 100 + 500 - 235 = 365.
void PosTrackConfig::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!loaded_) {
    loaded_ = true;
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) {
      const QRect around = owner->frameGeometry();
      move(around.left() + around.width() / 2 - width() / 2, around.top() + around.height() / 2 - height() / 2);
    }
    LoadIcon();
  }
}

// Activation changes before the first show are ignored through loaded_. Coming back to the window
// also retries a download that failed, since a failure is not cached.
void PosTrackConfig::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && loaded_) LoadIcon();
}

// ---- The avatar ----

void PosTrackConfig::ShowAvatar(const QString& key) {
  avatarShown_ = key;
  const QPixmap picture = Avatars::ByKey(key, 48);
  avatar_->setIcon(picture.isNull() ? QIcon() : QIcon(picture));
  avatar_->setToolButtonStyle(picture.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
  avatar_->repaint();
}

// The download target and the file ShowCustomAvatar reads both come from here, which keeps them
// the same.
std::filesystem::path PosTrackConfig::AvatarFile() const {
  return PictureDownload::TempFile(host_.ProgramFolder, host_.Config->AppConfig->UserIdentifier, "_icon");
}

// HomeIcon from 0 to kCount - 1 picks a built-in picture and -1 the user's own web address; any
// other value is reset to 0 in the configuration itself. The custom case may return with the
// download still running, and HTTP1_Disconnected then finishes the job.
void PosTrackConfig::LoadIcon() {
  try {
    auto& gps = *host_.Config->GPSConfig;
    if (gps.HomeIcon >= 0 && gps.HomeIcon < Avatars::kCount) {
      ShowAvatar("Icon" + QString::number(gps.HomeIcon));
    } else if (gps.HomeIcon == -1) {
      ShowAvatar("Loading");
      const std::string stored = User("PositionIconURL");
      const auto address = PictureDownload::WebAddress(QString::fromStdString(stored));
      if (!address)
        Platform::Raise(Platform::InvalidArgument, "PosTrackConfig:LoadIcon",
                        "The avatar address \"" + stored + "\" is not an http or https address.");
      // A second activation during the same download must not restart it; the button goes on
      // showing "Loading".
      if (Busy() && http_->Address() == *address) return;
      const std::filesystem::path file = AvatarFile();
      std::error_code ec;
      // The file is checked as well because it may have been deleted since it was cached. The
      // error_code form reports a failed check as false instead of throwing.
      if (Cache().address == *address && Cache().file == file && std::filesystem::is_regular_file(file, ec)) {
        ShowCustomAvatar();
        return;
      }
      // Cleared before the transfer starts, or an earlier failure would make HTTP1_Disconnected
      // discard the new picture.
      avatarFailed_ = false;
      // The user typed the address: no remote source named it.
      http_->Get(*address, file, /*namedBy=*/{});
    } else {
      gps.HomeIcon = 0;
      ShowAvatar("Icon0");
    }
  } catch (...) {
    ReportCaught("PosTrackConfig:LoadIcon");
    ShowAvatar("Error");
  }
}

void PosTrackConfig::HTTP1_Disconnected() {
  try {
    // The failure is on the console already; the button shows its caption.
    if (avatarFailed_) {
      ShowAvatar("");
      return;
    }
    // Cached before the picture is decoded, so a file that turns out to be unreadable is not
    // fetched again on each activation.
    Cache() = {http_->Address(), http_->Target()};
    ShowCustomAvatar();
  } catch (...) {
    ReportCaught("PosTrackConfig:HTTP1_Disconnected");
    ShowAvatar("Error");
  }
}

// A file that cannot be loaded as a picture leaves the caption showing. Scaling keeps the
// proportions, so a 96 by 48 picture becomes 48 by 24.
void PosTrackConfig::ShowCustomAvatar() {
  const QImage picture = PictureDownload::LoadPicture(AvatarFile(), kMaxAvatarPixels);
  if (picture.isNull()) {
    ShowAvatar("");
    return;
  }
  avatarShown_ = "Custom";
  avatar_->setIcon(QIcon(QPixmap::fromImage(picture.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
  avatar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  avatar_->repaint();
}

bool PosTrackConfig::Busy() const { return http_->Busy(); }

// Fills the two text boxes and nothing more; the configuration changes in Save. Without a fix, the
// typed values stay.
void PosTrackConfig::GPSButton_Click() {
  try {
    if (!host_.GPS) return;
    if (const auto fix = host_.GPS()) {
      lat_->setText(SettingsInput::FromNumber(fix->first));
      lon_->setText(SettingsInput::FromNumber(fix->second));
    }
  } catch (...) {
  }
}

void PosTrackConfig::CityButton_Click() {
  try {
    if (!host_.ShowCityPicker) return;
    const QRect here = frameGeometry();
    // Beside the bubble, level with its bottom (the picker is about 300 pixels high).
    host_.ShowCityPicker(this, QPoint(here.right() + 1, here.bottom() - 300), [this](const QString& lat, const QString& lon) {
      lat_->setText(lat);
      lon_->setText(lon);
    });
  } catch (...) {
    ReportCaught("PosTrackConfig:CityButton_Click");
  }
}

void PosTrackConfig::AvatarButton_Click() {
  try {
    AvatarPicker picker(host_.Config, this);
    const QRect here = frameGeometry();
    // The picker's bottom edge meets the dialog's middle: with top 100, height 500 and a picker
    // 200 high, it starts at 150 and ends at 350.
    picker.move(here.left() + here.width() - 450 / kTwipsPerPixel, here.top() + here.height() / 2 - picker.height());
    host_.Prompt->ShowModal(picker);
    // Runs however the picker was closed, to show whatever avatar the configuration now names.
    LoadIcon();
  } catch (...) {
    ReportCaught("PosTrackConfig:AvatarButton_Click");
  }
}

// ---- Moving and closing ----

void PosTrackConfig::mousePressEvent(QMouseEvent* event) {
  dragging_ = true;
  dragFrom_ = event->globalPosition().toPoint();
}

// Dragging adds the distance since the last event, so dragFrom_ has to advance each time. Global
// coordinates are needed because the window itself moves under the pointer: from (500, 300) to
// (510, 305) shifts it by (10, 5).
void PosTrackConfig::mouseMoveEvent(QMouseEvent* event) {
  close_->setVisible(true);
  if (!dragging_) return;
  const QPoint now = event->globalPosition().toPoint();
  move(pos() + now - dragFrom_);
  dragFrom_ = now;
}

void PosTrackConfig::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

// Hides the plain button to reveal the hot one beneath; mouseMoveEvent shows it again. The event
// is still passed on.
bool PosTrackConfig::eventFilter(QObject* watched, QEvent* event) {
  if (watched == close_ && (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove)) close_->setVisible(false);
  return QDialog::eventFilter(watched, event);
}

// Escape and a window close request arrive here in Qt, so they store the fields like OK does, and
// a refused save keeps the window open.
void PosTrackConfig::reject() { Save(); }

// Returns true once everything is stored and the dialog accepted. Coordinates are checked and
// stored only while tracking is ticked; otherwise edits to them are dropped and the remaining
// fields are still saved. The checks come before the first write, so refused coordinates leave the
// stored profile as it was.
bool PosTrackConfig::Save() {
  saveError_ = 0;
  try {
    http_->Interrupt();
    if (tracking_->isChecked()) {
      const auto lat = SettingsInput::ReadNumber(lat_->text());
      const auto lon = SettingsInput::ReadNumber(lon_->text());
      // Raising leaves for the catch block below, which keeps the number in saveError_. The checks
      // depend on this not returning, as the lines after the first one dereference lat and lon.
      const auto refuse = [this](const QString& message, std::int32_t number, const char* description) {
        host_.Prompt->Inform(this, kProgramName, message);
        lat_->setFocus();
        Platform::Raise(number, "Save", description);
      };
      if (!lat || !lon) refuse("Values must be in decimal format.", -123, "Latitude or Longitude not in decimal format.");
      // Either value being zero is enough to refuse, so latitude 45 with longitude 0 is turned
      // down.
      if (*lat == 0 || *lon == 0) refuse("Latitude/Longitude must not equal 0", -124, "Latitude or Longitude equals 0.");
      // The limits themselves are allowed: 90 and -180 pass, 90.1 does not.
      if (*lat < -90 || *lat > 90 || *lon < -180 || *lon > 180)
        refuse("Latitude and/or Longitude is out of range. Please re-enter in decimal-degree format.", -124,
               "Latitude or Longitude out of range.");
      // What was checked is what is stored.
      host_.Config->GPSConfig->HomeLatitude = *lat;
      host_.Config->GPSConfig->HomeLongitude = *lon;
    }
    // The callsign and the comment are cut to 50 characters but keep their blanks, unlike the
    // fields that go through Trimmed.
    host_.Config->GPSConfig->HomeLabel = callsign_->text().left(50).toStdString();
    SetUser("PositionReporting", tracking_->isChecked() ? "1" : "0");
    SetUser("PositionComment", comment_->text().left(50));
    if (Trimmed(groupCode_, 50).isEmpty()) groupCode_->setText("0");
    SetUser("PositionGroupCode", Trimmed(groupCode_, 50));
    SetUser("PositionFrequencies", Trimmed(frequencies_, 50));
    SetUser("PositionMSNID", Trimmed(msnId_, 50));
    SetUser("PositionEmail", Trimmed(email_, 50));
    SetUser("PositionWebsite", Trimmed(website_, 255));
    SetUser("PositionWebcam", Trimmed(webcam_, 255));
    accept();
    return true;
  } catch (...) {
    // The checks have told the user already; the window stays open.
    saveError_ = Platform::AsError(std::current_exception(), "Save").Number();
    return false;
  }
}

// accept() ends here, so the unload step runs before the dialog closes.
void PosTrackConfig::done(int result) {
  Form_Unload();
  QDialog::done(result);
}

// The flag limits this work to one run per dialog. A missing manager, queue, map or queue entry
// simply ends it, as there is nothing to bring forward.
void PosTrackConfig::Form_Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  http_->Interrupt();
  try {
    // The new profile goes out at the queue's next tick.
    if (!host_.MapManager || !host_.Queue || !host_.MapManager->MapCollection()) return;
    const auto map = host_.MapManager->MapCollection()->Item("STPosTrack");
    if (!map) return;
    const auto entry = host_.Queue->Item(map->ID);
    if (!entry) return;
    // Dating the last update one full interval back makes the entry due now: with an interval of 5
    // at 12:00 it becomes 11:55.
    entry->LastUpdated = Platform::AddTo(Platform::DateUnit::Minute, -map->DownloadInterval, host_.Clock->LocalNow());
  } catch (...) {
    ReportCaught("PosTrackConfig:Form_Unload");
  }
}

}  // namespace NBRClient
