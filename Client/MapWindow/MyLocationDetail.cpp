/*
 * Runs a naming dialog that ends in one of two ways and leaves the outcome in LocationName and
 * DeleteLocation. Return in the text box leads through ConfirmName() to accept(); a click on the
 * button, or a call of reject(), leads through Discard(). The children's mouse events pass through
 * eventFilter(), which swaps the button pictures by showing or hiding the upper label.
 */
#include "MyLocationDetail.h"

#include "PlainText.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include "NamedFont.h"
#include "Twips.h"

namespace NBRClient {

namespace {

// Drawn with opacity 225 of 255; the corners outside the rounded panel are see-through.
constexpr double kOpacity = 225.0 / 255.0;

// The discard button's picture: a cross in a disc, grey or (highlighted) red.
QPixmap DiscardPicture(const QColor& disc) {
  const int size = Px(255);
  QPixmap picture(size, size);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255), 1));
  p.setBrush(disc);
  // The half-pixel inset keeps the one-pixel outline, centred on its path, inside the picture.
  p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
  // The cross spans the middle 36 percent: a size of 17 gives a = 5.44 and b = 11.56.
  const double a = size * 0.32, b = size - a;
  p.drawLine(QPointF(a, a), QPointF(b, b));
  p.drawLine(QPointF(a, b), QPointF(b, a));
  return picture;
}

}  // namespace

MyLocationDetail::MyLocationDetail(QWidget* parent) : QDialog(parent) {
  setObjectName("MyLocationDetail");
  // No border, title bar or close box, and no entry in the task bar.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowOpacity(kOpacity);
  setFixedSize(Px(3750), Px(1050));
  setMouseTracking(true);

  Label1 = PlainLabel("Please identify this location:", this);
  Label1->setObjectName("Label1");
  Label1->setFont(MapKit::NamedFont("Tahoma", 8, true));
  Label1->setStyleSheet("color: white; background: transparent;");
  Label1->setGeometry(Px(120), Px(120), Px(3135), Px(255));

  LocationNameText = new QLineEdit(this);
  LocationNameText->setObjectName("LocationNameText");
  LocationNameText->setFont(MapKit::NamedFont("Tahoma", 8));
  LocationNameText->setGeometry(Px(120), Px(360), Px(3495), Px(300));
  LocationNameText->installEventFilter(this);
  connect(LocationNameText, &QLineEdit::returnPressed, this, [this] { ConfirmName(); });

  PicButtonHot = PlainLabel(this);
  PicButtonHot->setObjectName("PicButtonHot");
  PicButtonHot->setPixmap(DiscardPicture(QColor(200, 30, 30)));
  PicButtonHot->setGeometry(Px(3360), Px(75), Px(255), Px(255));
  PicButtonHot->setCursor(Qt::PointingHandCursor);
  PicButtonHot->installEventFilter(this);

  PicButton = PlainLabel(this);
  PicButton->setObjectName("PicButton");
  PicButton->setPixmap(DiscardPicture(QColor(110, 110, 120)));
  PicButton->setGeometry(PicButtonHot->geometry());
  PicButton->installEventFilter(this);
  // Must stay on top: the lower label gets the mouse only while this one is hidden.
  PicButton->raise();
}

void MyLocationDetail::ConfirmName() {
  LocationName = LocationNameText->text().toStdString();
  // Cleared before closing, since an earlier discard may have left it true.
  DeleteLocation = false;
  accept();
}

void MyLocationDetail::Discard() {
  DeleteLocation = true;
  // The base class is named because a plain reject() would come back here without end.
  QDialog::reject();
}

void MyLocationDetail::reject() { Discard(); }

bool MyLocationDetail::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) {
    if (watched == LocationNameText) PicButton->show();
    if (watched == PicButton) PicButton->hide();
  }
  // Acts on release of the left button; returning true ends the event here, while others go on to
  // QDialog.
  if (watched == PicButtonHot && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    Discard();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Covers a highlight left behind when the mouse last went out of the window.
void MyLocationDetail::enterEvent(QEnterEvent* event) {
  PicButton->show();
  QDialog::enterEvent(event);
}

void MyLocationDetail::keyPressEvent(QKeyEvent* event) {
  // Escape has no meaning; Enter belongs to the text box.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // QDialog would answer Escape with reject(), which here discards the location.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// A discard click closes the prompt with PicButton hidden, so each showing brings it back. The
// typed text is not touched here.
void MyLocationDetail::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  PicButton->show();
  LocationNameText->setFocus();
}

void MyLocationDetail::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 0, height());
  fill.setColorAt(0, QColor(46, 62, 92));
  fill.setColorAt(1, QColor(18, 26, 44));
  QPainterPath panel;
  // Outside this path nothing is painted, which leaves the corners transparent.
  panel.addRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 8, 8);
  p.fillPath(panel, fill);
  p.setPen(QPen(QColor(200, 210, 230), 1));
  p.drawPath(panel);
}

}  // namespace NBRClient
