/*
 * Draws and drives the shared frame of the floating map cards. A caller sets the left and top in
 * twips, PlaceCard settles the final place and the pointer's corner, and FinishShow brings the
 * card up; SetPicture redraws the bubble and cuts the window to it whenever the corner changes.
 * Events on the controls come in through the event filter: keys go to the host's callback, while
 * clicks end in Do, which hides or unloads the card. The host is a single slot for the process,
 * read at the time of use.
 */
#include "CardFrame.h"

#include <cmath>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "ClientContext.h"
#include "NamedFont.h"
#include "WindowServices/WindowUtil.h"
#include "PlainText.h"

namespace NBRClient {
namespace {

// A local static is built on first use, so the slot is ready even for code that runs during static
// initialization.
CardHost& HostSlot() {
  static CardHost host;
  return host;
}


// Has to stay the same colour as kCardKeyColor, which holds blue in its high byte; if they
// differed, the area around the bubble would not be cut out.
const QColor kKey(0, 0, 255);

// 255 twips give 17 pixels, so the cross runs from 4 to 12. The frame is drawn at size - 1 because
// a one-pixel pen covers one pixel more than the rectangle's width.
QPixmap ClosePicture(bool hot) {
  const int size = CardPx(255);
  QPixmap picture(size, size);
  picture.fill(hot ? QColor(200, 40, 40) : QColor(120, 120, 128));
  QPainter p(&picture);
  p.setPen(QPen(hot ? QColor(255, 255, 255) : QColor(235, 235, 235), 2));
  p.drawLine(4, 4, size - 5, size - 5);
  p.drawLine(size - 5, 4, 4, size - 5);
  p.setPen(QColor(60, 60, 60));
  p.drawRect(0, 0, size - 1, size - 1);
  return picture;
}

}  // namespace

void SetCardHost(CardHost host) { HostSlot() = std::move(host); }
const CardHost& GetCardHost() { return HostSlot(); }

std::filesystem::path CardProgramFolder() {
  const auto& folder = GetCardHost().ProgramFolder;
  return folder.empty() ? ClientContext::Instance().programFolder : folder;
}

std::string PositionsFeedAddress() {
  const auto& feed = GetCardHost().PositionsFeed;
  // Calling an empty std::function throws, so an unset feed is treated like one that returns an
  // empty address.
  std::string address = feed ? feed() : std::string();
  // ".invalid" names no machine (RFC 2606).
  return address.empty() ? "http://positions-feed.invalid/" : address;
}

// For a 3240 x 3450 card on a screen 28800 wide with its top at 0: top 60 is too high, since 60 -
// 105 < 0, and becomes 60 + 3450 + 195 = 3705. Left 27000 would end at 30240, so it becomes 27000
// - 3240 + 450 = 24210, which puts the right edge 225 twips beyond the element, mirroring the
// usual left edge.
CardPlace PlaceCard(double left, double top, double width, double height, const QRectF& screen) {
  // Compared in single precision, as the placement always was.
  CardPlace place{left, top, "DownLeft"};
  // The vertical test runs first because it decides which right-hand picture the horizontal test
  // may choose.
  std::string across = "DownRight";
  if (static_cast<float>(top - 105) < static_cast<float>(screen.top())) {
    place.Picture = "UpLeft";
    place.Top = top + height + 195;
    across = "UpRight";
  }
  if (static_cast<float>(left + width) > static_cast<float>(screen.left() + screen.width())) {
    place.Picture = across;
    place.Left = left - width + 450;
  }
  return place;
}

CardFrame::CardFrame(const Design& design, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), design_(design) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFont(MapKit::NamedFont("Tahoma", 8));
  setFixedSize(CardPx(design_.Width), CardPx(design_.Height));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  PicButtonHot = PlainLabel(this);
  PicButtonHot->setPixmap(ClosePicture(true));
  PicButton = PlainLabel(this);
  PicButton->setPixmap(ClosePicture(false));
  for (QLabel* close : {PicButtonHot, PicButton}) {
    close->setFixedSize(CardPx(255), CardPx(255));
    MoveTo(close, design_.CloseLeft, design_.CloseTop);
    // Without tracking, Qt sends move events just while a button is held, and hovering would not
    // change the picture.
    close->setMouseTracking(true);
    close->installEventFilter(this);
  }
  // The normal picture lies on top of the highlighted one, so hiding it is all that is needed to
  // show the highlight.
  PicButton->raise();
  // Inside this constructor the virtual Background call reaches CardFrame's own version; a derived
  // card's pictures first appear at a later SetPicture.
  SetPicture("DownLeft");
}

CardFrame::~CardFrame() = default;

// The twips are kept unrounded and converted just for the move, so Left() returns exactly what was
// set.
void CardFrame::SetLeft(double left) {
  left_ = left;
  Relocate();
}

void CardFrame::SetTop(double top) {
  top_ = top;
  Relocate();
}

void CardFrame::Relocate() { move(CardPx(left_), CardPx(top_)); }

// Replaces Left and Top with the final place, so the caller must set both again before another
// call; otherwise the card's moved position would be taken for the element's.
void CardFrame::PlaceCard() {
  // The screen that holds the element: the card's lower left corner lies 225 twips left of
  // and 150 twips below it.
  const QPoint element(CardPx(left_ + 225), CardPx(top_ + design_.Height - 150));
  QScreen* screen = QGuiApplication::screenAt(element);
  // screenAt returns null for a point that lies on no screen, such as an element dragged past the
  // edge.
  if (!screen) screen = QGuiApplication::primaryScreen();
  QRectF area(0, 0, 1e9, 1e9);
  if (screen) {
    const QRect a = screen->availableGeometry();
    area = QRectF(a.x() * kCardTwipsPerPixel, a.y() * kCardTwipsPerPixel, a.width() * kCardTwipsPerPixel,
                  a.height() * kCardTwipsPerPixel);
  }
  // The qualified name is needed because the member function of the same name hides the free one.
  const CardPlace place = NBRClient::PlaceCard(left_, top_, design_.Width, design_.Height, area);
  left_ = place.Left;
  top_ = place.Top;
  Relocate();
  SetPicture(place.Picture);
}

void CardFrame::SetPicture(const std::string& key) {
  picture_ = key;
  // Drawn at the widget's current size, so the fixed size has to be set before the first call;
  // painting then just copies the stored picture.
  background_ = Background(key);
  update();
  // The shape follows the picture: every key-coloured pixel is cut out.
  Util::MakeWindowTransparent(this, kCardKeyColor, static_cast<std::int16_t>(design_.Alpha),
                              Util::kColorKey | Util::kAlpha);
}

void CardFrame::FinishShow() {
  // The card may have been hidden while the pointer was over the close picture, which leaves the
  // normal one invisible.
  PicButton->setVisible(true);
  update();
  show();
  raise();
  activateWindow();
}

void CardFrame::HideCard() { hide(); }

void CardFrame::UnloadCard() {
  // A second call before the deferred deletion must not raise the signal again.
  if (unloading_) return;
  unloading_ = true;
  // Raised before the object goes, so that SingleCard empties its pointer and its next Get() makes
  // a new card instead of returning this one.
  emit unloading();
  hide();
  // Deletion waits for the event loop because the call can come from this card's own event
  // handler.
  deleteLater();
}

// The property is a mark that eventFilter reads. A control may be given both marks: Qt keeps one
// installation of the same filter, so its events are still handled once.
void CardFrame::HideOnClick(QWidget* control) {
  control->setProperty("nbrCardClick", true);
  control->installEventFilter(this);
}

void CardFrame::ShowCloseOnMove(QWidget* control) {
  control->setProperty("nbrCardMove", true);
  control->setMouseTracking(true);
  control->installEventFilter(this);
}

QLabel* CardFrame::MakeLabel(const QString& text, double left, double top, double width, double height,
                             double points, bool bold) {
  auto* label = PlainLabel(text, this);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setAutoFillBackground(false);
  label->setFont(MapKit::NamedFont("Tahoma", points, bold));
  if (width > 0) {
    label->setFixedSize(CardPx(width), CardPx(height));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A label higher than 300 twips, 20 pixels, is taken to hold more than one line.
    label->setWordWrap(height > 300);
  } else {
    label->adjustSize();
  }
  MoveTo(label, left, top);
  label->installEventFilter(this);
  return label;
}

void CardFrame::SetText(QLabel* label, const std::string& text) {
  label->setText(QString::fromStdString(text));
  // A fixed size makes the minimum and maximum widths equal, which is how such labels are
  // recognised and left alone.
  if (label->minimumWidth() != label->maximumWidth()) label->adjustSize();
}

void CardFrame::MoveTo(QWidget* control, double left, double top) { control->move(CardPx(left), CardPx(top)); }

void CardFrame::SetColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

QPixmap CardFrame::Background(const std::string& key) const { return DrawBubble(size(), key); }

// For "DownLeft" at 216 x 230 pixels the tip is (1, 228) and the wedge runs to (35, 222) and (7,
// 194), both inside the body, so that the two shapes join.
QPixmap CardFrame::DrawBubble(const QSize& size, const std::string& key) {
  QPixmap picture(size);
  picture.fill(kKey);
  QPainter p(&picture);
  // No smoothing: blended edge pixels would be near the key colour and show as a blue fringe.
  p.setRenderHint(QPainter::Antialiasing, false);
  const int w = size.width();
  const int h = size.height();
  const bool up = key.rfind("Up", 0) == 0;
  const bool right = key.find("Right") != std::string::npos;
  const QRect body(3, 3, w - 7, h - 7);
  QPainterPath shape;
  shape.addRoundedRect(body, 14, 14);
  // The pointer: a wedge from the body to the corner that faces the element.
  const QPoint tip(right ? w - 2 : 1, up ? 1 : h - 2);
  const int sx = right ? -1 : 1;
  const int sy = up ? 1 : -1;
  QPolygon wedge;
  wedge << tip << QPoint(tip.x() + sx * 34, tip.y() + sy * 6) << QPoint(tip.x() + sx * 6, tip.y() + sy * 34);
  QPainterPath pointer;
  pointer.addPolygon(wedge);
  pointer.closeSubpath();
  // Uniting the paths gives one outline, without a border line where the pointer meets the body.
  shape = shape.united(pointer);
  QLinearGradient fill(0, 0, 0, h);
  fill.setColorAt(0, QColor(252, 252, 246));
  fill.setColorAt(0.8, QColor(226, 230, 238));
  fill.setColorAt(1, QColor(196, 204, 218));
  p.setPen(QPen(QColor(70, 80, 96), 2));
  p.setBrush(fill);
  p.drawPath(shape);
  // A dark foot for the small light captions at the bottom.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(64, 72, 92));
  // The clip keeps the foot inside the bubble; painted over the key colour, its corners would no
  // longer be cut out.
  p.setClipPath(shape);
  p.drawRect(QRect(0, h - 18, w, 18));
  return picture;
}

void CardFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, background_);
}

void CardFrame::keyPressEvent(QKeyEvent* event) {
  // Every key goes to the map; none reaches the card's controls.
  const CardHost& host = GetCardHost();
  if (host.Window_KeyDown) host.Window_KeyDown(event->key(), static_cast<int>(event->modifiers()));
  // Accepting the event keeps Qt from passing the key on to a parent widget.
  event->accept();
}

void CardFrame::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Do(design_.Background);
}

void CardFrame::mouseMoveEvent(QMouseEvent*) {
  if (design_.BackgroundMoveShowsClose) PicButton->setVisible(true);
}

// Returning true ends the event here; false lets the control handle it as usual.
bool CardFrame::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      keyPressEvent(static_cast<QKeyEvent*>(event));
      return true;
    case QEvent::MouseMove:
      if (watched == PicButton) {
        PicButton->setVisible(false);
        return true;
      }
      // Swallowed so that the move does not travel on to the card, whose mouseMoveEvent could
      // bring the normal picture back over the highlight.
      if (watched == PicButtonHot) return true;
      if (watched->property("nbrCardMove").toBool()) {
        PicButton->setVisible(true);
      }
      return false;
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
      if (watched == PicButtonHot) {
        // The hook runs while the card is still shown and loaded.
        BeforeClose();
        Do(design_.CloseHot);
        return true;
      }
      if (watched->property("nbrCardClick").toBool()) {
        // A marked control hides the card whatever the design says about background clicks.
        Do(Click::Hide);
        return true;
      }
      return false;
    default:
      return false;
  }
}

// Click::None matches neither test, so such a click does nothing.
void CardFrame::Do(Click click) {
  if (click == Click::Hide) HideCard();
  if (click == Click::Unload) UnloadCard();
}

}  // namespace NBRClient
