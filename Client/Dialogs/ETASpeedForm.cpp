/*
 * Lays out a small modeless dialog from design coordinates in twips, draws its two pictures in
 * code, and passes a speed and a check box between the controls and the settings store. The
 * constructor measures the texts first, derives one horizontal scale from them, places the
 * controls with it and then calls Form_Load, which needs the controls made and the dialog's final
 * size. OKButton_Click writes the same two settings that Form_Load reads; Cancel closes without
 * writing. The store is the only way out for the values, so nothing is returned to the caller.
 */
#include "ETASpeedForm.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "AppName.h"
#include "ClientContext.h"
#include "Convert.h"
#include "NamedFont.h"
#include "PageLayout.h"
#include "SettingsInput.h"
#include "SettingsStore.h"
#include "Twips.h"

namespace NBRClient {

namespace {


// A design rectangle in twips, widened by `scale` where the font's text needs more room.
QRect Twips(int left, int top, int width, int height, double scale = 1) {
  // Only left and width take the scale, since a wider font must not push the rows apart. The casts
  // cut off fractions of a pixel.
  return {static_cast<int>(left * scale / kTwipsPerPixel), top / kTwipsPerPixel,
          static_cast<int>(width * scale / kTwipsPerPixel), height / kTwipsPerPixel};
}

// A small clock face: the dialog's own picture of an arrival time.
QPixmap ClockPicture(int size) {
  // The hands show three o'clock. At size 16 the face is 13 across, centred on (8, 8), with hands
  // 5.12 up and 3.84 to the right. The inset of 1.5 keeps the pen's stroke inside the picture.
  QPixmap picture(size, size);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF face(1.5, 1.5, size - 3, size - 3);
  p.setPen(QPen(QColor(40, 40, 40), 1.5));
  p.setBrush(QColor(250, 250, 235));
  p.drawEllipse(face);
  const QPointF c = face.center();
  p.drawLine(c, c + QPointF(0, -size * 0.32));
  p.drawLine(c, c + QPointF(size * 0.24, 0));
  return picture;
}

// A road running to a marked destination: the picture beside the speed.
QPixmap RoadPicture(int width, int height) {
  // Everything is a fraction of the size, with the horizon at 55% of the height, so the picture
  // follows the widened label. Only the marker's radius and the pens are fixed.
  QPixmap picture(width, height);
  picture.fill(QColor(200, 225, 245));
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(QRectF(0, height * 0.55, width, height * 0.45), QColor(120, 170, 90));
  // The corners run round the outline, bottom edge first; in a crossed order the road would fill
  // as two triangles. It narrows from half the width to 6% at the horizon.
  QPolygonF road({QPointF(width * 0.25, height), QPointF(width * 0.75, height), QPointF(width * 0.53, height * 0.55),
                  QPointF(width * 0.47, height * 0.55)});
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(70, 70, 70));
  p.drawPolygon(road);
  p.setPen(QPen(QColor(250, 220, 60), 2, Qt::DashLine));
  p.drawLine(QPointF(width * 0.5, height), QPointF(width * 0.5, height * 0.57));
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(220, 30, 30));
  p.drawEllipse(QPointF(width * 0.5, height * 0.42), 5, 5);
  p.drawLine(QPointF(width * 0.5, height * 0.47), QPointF(width * 0.5, height * 0.55));
  return picture;
}

}  // namespace

ETASpeedForm::ETASpeedForm(QWidget* owner) : QDialog(owner), owner_(owner) {
  setObjectName("ETASpeedForm");
  setWindowTitle("Estimated Time of Arrival");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(false);
  setFont(MapKit::NamedFont("Tahoma", 8));

  auto* caption = PageLayout::Named<QLabel>("C", "Calculate times of arrival when using the Distance Tool", this);
  auto* label1 = PageLayout::Named<QLabel>("Label1", "Enter your average speed", this);
  speed_ = PageLayout::Named<QLineEdit>("SpeedText", this);
  auto* label2 = PageLayout::Named<QLabel>("Label2", "m.p.h.", this);
  gpsSpeed_ = PageLayout::Named<QCheckBox>("GPSSpeedCheck", "Use GPS speed when active", this);
  ok_ = PageLayout::Named<QPushButton>("OKButton", "&OK", this);
  cancel_ = PageLayout::Named<QPushButton>("CancelButton", "&Cancel", this);
  auto* image1 = PageLayout::Named<QLabel>("Image1", this);
  auto* image2 = PageLayout::Named<QLabel>("Image2", this);

  // The design's widths fit its font; a wider font widens the whole dialog alike.
  double scale = 1;
  // Keeps the largest ratio of needed to designed width, with two pixels to spare. A text needing
  // 4504.5 twips where 4095 were designed gives 1.1, and the dialog becomes 5775 twips wide
  // instead of 5250. Starting from 1, the scale never shrinks the design.
  const auto fit = [&](QWidget* control, int designWidth) {
    scale = std::max(scale, (control->sizeHint().width() + 2.0) * kTwipsPerPixel / designWidth);
  };
  fit(caption, 4095);
  fit(label1, 1935);
  fit(label2, 615);
  fit(gpsSpeed_, 2535);
  setFixedSize(static_cast<int>(5250 * scale / kTwipsPerPixel), 1950 / kTwipsPerPixel);

  caption->setGeometry(Twips(240, 120, 4095, 255, scale));
  label1->setGeometry(Twips(240, 480, 1935, 255, scale));
  speed_->setGeometry(Twips(2280, 450, 855, 300, scale));
  label2->setGeometry(Twips(3240, 480, 615, 255, scale));
  gpsSpeed_->setGeometry(Twips(240, 960, 2535, 255, scale));
  ok_->setGeometry(Twips(1320, 1320, 1215, 375, scale));
  ok_->setDefault(true);
  cancel_->setGeometry(Twips(2640, 1320, 1215, 375, scale));
  image1->setGeometry(Twips(4320, 120, 240, 240, scale));
  // The clock moves with the scale but keeps its square size, because ClockPicture takes the width
  // for both sides.
  image1->resize(240 / kTwipsPerPixel, 240 / kTwipsPerPixel);
  image1->setPixmap(ClockPicture(image1->width()));
  image2->setGeometry(Twips(3960, 480, 1155, 1215, scale));
  image2->setFrameShape(QFrame::Box);
  // Two pixels less each way leave room for the box frame around the picture.
  image2->setPixmap(RoadPicture(image2->width() - 2, image2->height() - 2));
  image2->setAlignment(Qt::AlignCenter);

  connect(ok_, &QPushButton::clicked, this, [this] { OKButton_Click(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  Form_Load();
}

ETASpeedForm::~ETASpeedForm() = default;

void ETASpeedForm::Form_Load() {
  try {
    if (owner_) {
      // Centres on the owner's outer frame: an owner at left 100 and 1000 wide puts a dialog 350
      // wide at 100 + 500 - 175 = 425. Without an owner the position is left to the window system.
      const QRect main = owner_->frameGeometry();
      move(main.left() + main.width() / 2 - width() / 2, main.top() + main.height() / 2 - height() / 2);
    }
    const std::string stored = Platform::DefaultSettingsStore().Get(kApp, "UserSettings", "ETASpeed", "");
    // Stored with "."; shown as the user writes numbers.
    speed_->setText(Platform::IsNumeric(stored) ? SettingsInput::FromNumber(Platform::ToDouble(stored), 7)
                                                : QString::fromStdString(stored));
    const std::string useGPS = Platform::DefaultSettingsStore().Get(kApp, "UserSettings", "UseGPSAverage", "0");
    // A setting that was never stored reads as "0" and leaves the box unticked; any other whole
    // number than zero ticks it.
    gpsSpeed_->setChecked(Platform::ToInteger(useGPS) != 0);
    speed_->selectAll();
  } catch (...) {
    ReportCaught("ETASpeedForm:Form_Load");
  }
}

void ETASpeedForm::OKButton_Click() {
  try {
    auto& settings = Platform::DefaultSettingsStore();
    // Text that is no number leaves the stored speed as it was. The range test must come before
    // the cast, as converting a double beyond the range of a float is undefined: 1e39 is passed
    // over, and so is a NaN, which fails the comparison.
    const std::optional<double> speed = SettingsInput::ReadNumber(speed_->text());
    // The distance tool reads the speed as a single; one it cannot hold is no speed.
    if (speed && std::fabs(*speed) <= FLT_MAX)
      settings.Set(kApp, "UserSettings", "ETASpeed", Platform::FromSingle(static_cast<float>(*speed)));
    settings.Set(kApp, "UserSettings", "UseGPSAverage", gpsSpeed_->isChecked() ? "1" : "0");
  } catch (...) {
    ReportCaught("ETASpeedForm:OKButton_Click");
  }
  // Outside the try, so the dialog closes even when saving failed and was reported.
  accept();
}

}  // namespace NBRClient
