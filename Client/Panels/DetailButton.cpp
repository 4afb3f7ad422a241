/*
 * Shows a small frameless window over the map in two timed phases and turns a click on it into a
 * storm element selection. ShowButton lays out the window, keeps the element's id and starts
 * Timer1; the first tick reveals the caption and the second hides the window. Positions are kept
 * in twips and converted to pixels for placing and painting. A left click or a loss of activation
 * ends the cycle early by stopping the timer and hiding.
 */
#include "DetailButton.h"

#include <cmath>

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "CardFrame.h"
#include "NamedFont.h"
#include "WindowServices/WindowUtil.h"
#include "PlainText.h"
#include "StormTrackingManager.h"

namespace NBRClient {
namespace {

// The length of one phase: 2.5 s without the caption, then 2.5 s with it, so an undisturbed button
// stays up for about 5 s.
constexpr int kTickMs = 2500;

QRect PxRect(const QRect& twips) { return {CardPx(twips.x()), CardPx(twips.y()), CardPx(twips.width()), CardPx(twips.height())}; }

}  // namespace

DetailButton::DetailButton()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
  // Shown without activation: the map keeps the keyboard while the mouse moves over it.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  resize(CardPx(1860), CardPx(900));
  DescriptorLabel = PlainLabel(this);
  DescriptorLabel->setFont(MapKit::NamedFont("Tahoma", 8.25, true));
  DescriptorLabel->setFrameShape(QFrame::Box);
  DescriptorLabel->setLineWidth(1);
  DescriptorLabel->setAutoFillBackground(true);
  QPalette palette = DescriptorLabel->palette();
  palette.setColor(QPalette::Window, QColor(255, 255, 128));
  palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
  DescriptorLabel->setPalette(palette);
  DescriptorLabel->hide();
  // A press the label leaves unhandled would pass on to this widget, where the left button counts
  // as a click; the filter swallows it first.
  DescriptorLabel->installEventFilter(this);
  Timer1 = new QTimer(this);
  Timer1->setInterval(kTickMs);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
}

namespace {
// A QPointer turns null when its widget is deleted elsewhere, so Instance then makes a new button
// instead of returning a dangling one.
QPointer<DetailButton>& Slot() {
  static QPointer<DetailButton> button;
  return button;
}
}  // namespace

DetailButton& DetailButton::Instance() {
  if (!Slot()) Slot() = new DetailButton();
  return *Slot();
}

void DetailButton::Unload() {
  delete Slot().data();
  Slot().clear();
}

std::chrono::system_clock::time_point DetailButton::Now() const {
  const Platform::Clock* clock = GetCardHost().Clock;
  return clock ? clock->Now() : Platform::SystemClock::Instance().Now();
}

void DetailButton::ShowButton(std::int32_t centerX, std::int32_t centerY, std::int16_t buttonWidth,
                              std::int16_t buttonHeight, bool blnFill, const std::string& descriptor,
                              const std::string& ElementID) {
  elementID_ = ElementID;
  Timer1->stop();
  const int w = static_cast<int>(std::nearbyint(buttonWidth * kCardTwipsPerPixel));
  const int h = static_cast<int>(std::nearbyint(buttonHeight * kCardTwipsPerPixel));
  DescriptorLabel->setText(QString::fromStdString(" " + descriptor + " "));
  DescriptorLabel->hide();
  DescriptorLabel->adjustSize();
  const int lw = static_cast<int>(DescriptorLabel->width() * kCardTwipsPerPixel);
  const int lh = static_cast<int>(DescriptorLabel->height() * kCardTwipsPerPixel);
  const int width = lw + w;
  // The extra 30 twips leave room for the second rectangle, which sits 15 twips lower than the
  // first.
  const int height = lh + h + 30;
  DescriptorLabel->move(CardPx(w), 0);
  shape1_ = QRect(0, lh, w, h);
  shape2_ = QRect(15, lh + 15, w, h);
  filled_ = blnFill;
  // width - lw is just w, so the rectangle rather than the whole window is centred on centerX.
  // With w 600, lw 900 and centerX 5000, left is 4700: the rectangle spans 4700 to 5300 and the
  // caption starts at 5300.
  const double left = centerX - (width - lw) / 2.0;
  const double top = centerY - (height - lh) / 2.0;
  window_ = QRect(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)), width, height);
  setGeometry(CardPx(left), CardPx(top), CardPx(width), CardPx(height));
  Reshape();
  show();
  Timer1->start();
  nextTick_ = Now() + std::chrono::milliseconds(kTickMs);
}

void DetailButton::Timer1_Timer() {
  if (DescriptorLabel->isHidden()) {
    DescriptorLabel->show();
    Reshape();
    // Steps on from the planned time, not from the clock, so a late tick does not shift the
    // reported schedule.
    nextTick_ += std::chrono::milliseconds(kTickMs);
    return;
  }
  DescriptorLabel->hide();
  Timer1->stop();
  hide();
}

void DetailButton::Button_Click() {
  try {
    if (const auto& stm = GetCardHost().StormTracking) stm->SelectItem(elementID_);
  } catch (...) {
    // An element that is gone, or none: the click only hides the button.
  }
  Timer1->stop();
  hide();
}

void DetailButton::Reshape() {
  update();
  // Only the drawn parts take clicks; the inside of a hollow rectangle reaches the map.
  Util::MakeWindowTransparent(this, kCardKeyColor, 255, Util::kColorKey | Util::kAlpha);
}

void DetailButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Reshape keys out kCardKeyColor, so this fill has to be that same colour for the hollow parts
  // to vanish.
  p.fillRect(rect(), QColor(0, 0, 255));
  const auto draw = [&p](const QRect& r, const QColor& border, const QBrush& fill) {
    p.setPen(border);
    p.setBrush(fill);
    const QRect px = PxRect(r);
    // A fifth of the shorter side, but at least 2: a 30 x 20 pixel rectangle gets 4, an 8 x 6 one
    // gets 2 instead of 1.
    const int radius = std::max(2, std::min(px.width(), px.height()) / 5);
    p.drawRoundedRect(px.adjusted(0, 0, -1, -1), radius, radius);
  };
  draw(shape2_, QColor(64, 64, 64), Qt::NoBrush);
  draw(shape1_, QColor(255, 255, 128), filled_ ? QBrush(QColor(192, 0, 0)) : QBrush(Qt::NoBrush));
}

void DetailButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Button_Click();
}

void DetailButton::keyPressEvent(QKeyEvent* event) {
  const CardHost& host = GetCardHost();
  if (host.Window_KeyDown) host.Window_KeyDown(event->key(), static_cast<int>(event->modifiers()));
  event->accept();
}

void DetailButton::changeEvent(QEvent* event) {
  // ActivationChange arrives on gaining activation as well as on losing it; the isActiveWindow
  // test picks out the loss.
  if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) {
    Timer1->stop();
    hide();
  }
  QWidget::changeEvent(event);
}

bool DetailButton::eventFilter(QObject* watched, QEvent* event) {
  // A click on the caption does nothing.
  if (watched == DescriptorLabel && event->type() == QEvent::MouseButtonPress) return true;
  return QWidget::eventFilter(watched, event);
}

}  // namespace NBRClient
