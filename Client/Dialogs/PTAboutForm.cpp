/*
 * Shows a fixed-size introduction to position tracking, with text, a tick box and a button on the
 * right and a painted sample map on the left. The constructor places the controls at absolute
 * positions and paintEvent draws behind them from the same size constants, so a change to one side
 * means checking the other. Pressing the button stores the tick, opens the profile through the
 * callback if ticked, and then closes the dialog.
 */
#include "PTAboutForm.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

#include "AppName.h"
#include "ClientContext.h"
#include "NamedFont.h"
#include "PageLayout.h"
#include "SettingsStore.h"
#include "Twips.h"

namespace NBRClient {

namespace {

constexpr int kAboutWidth = 8745 / kTwipsPerPixel;
constexpr int kAboutHeight = 5445 / kTwipsPerPixel;

// The label comes back without a parent, so the caller has to call setParent, which also hands
// over ownership. Its translucent background lets the painted fade show through behind the words.
QLabel* Text(const char* name, const QString& text, double points, bool bold = false, const QString& face = "Tahoma") {
  auto* label = PageLayout::Named<QLabel>(name, text);
  label->setFont(MapKit::NamedFont(face, points, bold));
  label->setWordWrap(true);
  label->setAttribute(Qt::WA_TranslucentBackground);
  return label;
}

}  // namespace

PTAboutForm::PTAboutForm(std::function<void(QWidget*)> showProfile, QWidget* parent)
    : QDialog(parent), showProfile_(std::move(showProfile)) {
  setObjectName("PTAboutForm");
  // No caption of its own; the title bar the desktop gives it names the program.
  setWindowTitle(kProgramName);
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(kAboutWidth, kAboutHeight);
  setFont(MapKit::NamedFont("Tahoma", 8.25));

  const int left = kAboutWidth * 45 / 100;
  const int textWidth = kAboutWidth - left - 16;
  auto* title = Text("Label1", "Position Tracking", 26.25, false, "Impact");
  // One line, as tall as the face that draws it (a stand-in for Impact may be larger).
  title->setWordWrap(false);
  // A font height of 40 gives 44, so 52 wins; a height of 56 gives 60. At 52 the title ends at y =
  // 68, clear of the text that starts at 80.
  title->setGeometry(left, 16, kAboutWidth - left - 8, std::max(52, QFontMetrics(title->font()).height() + 4));
  title->setParent(this);
  auto* about = Text("Label2",
                     "Position Tracking is a feature that allows you to share your GPS or Home position with other "
                     "Nimbrel users.",
                     9.75);
  about->setParent(this);
  about->setGeometry(left, 80, textWidth, 70);
  auto* seen = Text("Label3", "Active users may be seen over weather maps as shown to the left.", 9.75);
  seen->setParent(this);
  seen->setGeometry(left, 160, textWidth, 50);
  tracking_ = PageLayout::Named<QCheckBox>("PositionTrackingCheck", "Enable Position Tracking", this);
  tracking_->setFont(MapKit::NamedFont("Tahoma", 9.75, true));
  tracking_->setStyleSheet("background: white;");
  // The product's own choice: the introduction offers the feature switched on.
  tracking_->setChecked(true);
  tracking_->setGeometry(left, 230, textWidth, 26);
  command1_ = PageLayout::Named<QPushButton>("Command1", "Edit Profile >>", this);
  // Sized before it is moved, since the position is worked out from the final width and height.
  command1_->resize(command1_->sizeHint().expandedTo(QSize(110, 26)));
  command1_->move(kAboutWidth - command1_->width() - 16, kAboutHeight - command1_->height() - 16);
  connect(command1_, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

PTAboutForm::~PTAboutForm() = default;

// Failures while storing or in the profile are reported here, and accept() stands outside the try
// block so that the dialog closes either way.
void PTAboutForm::Command1_Click() {
  try {
    const bool on = tracking_->isChecked();
    Platform::DefaultSettingsStore().Set("Nimbrel 2.5", "UserSettings", "PositionReporting", on ? "1" : "0");
    if (on && showProfile_) showProfile_(this);
  } catch (...) {
    ReportCaught("PTAboutForm:Command1_Click");
  }
  accept();
}

void PTAboutForm::paintEvent(QPaintEvent*) {
  // A radar map with other users' positions at the left, fading to white where the text is.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), Qt::white);
  const QRect map(0, 0, kAboutWidth * 55 / 100, kAboutHeight);
  p.fillRect(map, QColor(40, 60, 40));
  p.setPen(QPen(QColor(200, 200, 200), 1));
  p.drawLine(map.left() + 30, 0, map.left() + 90, map.height());
  p.drawLine(0, map.height() / 2, map.width(), map.height() / 2 - 20);
  // Later entries paint over earlier ones: the first three nest as green, yellow and red, the red
  // at x 95 to 135 inside the yellow at 70 to 160.
  const struct {
    QRectF area;
    QColor colour;
  } echoes[] = {{{40, 60, 160, 110}, QColor(30, 170, 40)},   {{70, 80, 90, 70}, QColor(240, 220, 40)},
                {{95, 95, 40, 35}, QColor(220, 40, 30)},     {{150, 200, 110, 80}, QColor(30, 150, 40)},
                {{180, 215, 50, 40}, QColor(230, 200, 40)}};
  p.setPen(Qt::NoPen);
  for (const auto& echo : echoes) {
    p.setBrush(echo.colour);
    p.drawEllipse(echo.area);
  }
  const struct {
    QPointF at;
    const char* label;
  } users[] = {{{60, 50}, "KD5ABC - chasing"}, {{150, 170}, "Storm Spotter 7"}, {{90, 280}, "N0XYZ - on I-35"}};
  QFont small = font();
  small.setPointSizeF(7.5);
  p.setFont(small);
  for (const auto& user : users) {
    p.setBrush(QColor(40, 90, 230));
    p.setPen(QPen(Qt::white, 1));
    p.drawPolygon(QPolygonF({user.at + QPointF(0, -7), user.at + QPointF(6, 5), user.at + QPointF(-6, 5)}));
    p.setPen(Qt::white);
    p.drawText(user.at + QPointF(9, 4), user.label);
  }
  // Drawn last so that it covers the map and its labels. White grows from nothing at about 30% of
  // the window's width to solid at 55%; where the text begins, at 45%, it is about 60% opaque.
  QLinearGradient fade(map.width() * 0.55, 0, map.width(), 0);
  fade.setColorAt(0, QColor(255, 255, 255, 0));
  fade.setColorAt(1, QColor(255, 255, 255, 255));
  p.fillRect(map, fade);
}

}  // namespace NBRClient
