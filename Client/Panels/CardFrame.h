#pragma once
// The frame every floating map card shares: a frameless tool window, one per process, cut to
// its bubble picture by the key colour and drawn at the card's opacity; placed beside the
// element so that it stays on the screen; the close pair in its upper right corner; clicks
// that hide or unload it; keys pressed on it go to the active map window.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include "DateTime.h"
#include "SummaryWindow.h"

class QLabel;

namespace NBRSTManager {
class StormTrackingManager;
}

namespace NBRClient {

// Pixels of this colour (0x00BBGGRR: pure blue) are cut out of cards and the hover button.
inline constexpr std::int32_t kCardKeyColor = 0x00FF0000;
// Card positions and sizes are screen twips; the project counts 15 per pixel.
inline constexpr double kCardTwipsPerPixel = 15;
// Pixels of a card length in twips, to the nearest.
inline int CardPx(double twips) { return static_cast<int>(std::lround(twips / kCardTwipsPerPixel)); }

// What the cards and the hover button use of the rest of the client. One per process, set by
// the main window before the first card shows; empty callbacks are skipped.
struct CardHost {
  std::shared_ptr<NBRSTManager::StormTrackingManager> StormTracking;
  // Hands a key (Qt key code, modifier mask) to the active map window.
  std::function<void(int, int)> Window_KeyDown;
  // Opens an http or https address in the browser.
  std::function<void(const std::string&)> OpenURL;
  // The maker's web site, without a trailing "/".
  std::string WebSite;
  // The program folder (its Icons and Temp folders).
  std::filesystem::path ProgramFolder;
  // Where distances are measured from: the GPS fix while it is active, else home.
  std::function<SummaryWindow::GPSFix()> UserPosition;
  const Platform::Clock* Clock = nullptr;
  // The address the positions feed is downloaded from (the catalog's position tracking
  // product): the pictures of other users' positions are named by that site.
  std::function<std::string()> PositionsFeed;
};
void SetCardHost(CardHost host);
const CardHost& GetCardHost();
// The host's program folder, else the client's.
std::filesystem::path CardProgramFolder();
// What named the pictures of other users' positions: the host's positions feed address; where
// it knows none, an address of no machine, so that such a picture is still judged as named by
// a site elsewhere and may not lead to this machine.
std::string PositionsFeedAddress();

// Where a card goes: its position in screen twips and the background picture set last
// ("DownLeft", "DownRight", "UpLeft" or "UpRight": the corner its pointer reaches from).
struct CardPlace {
  double Left = 0;
  double Top = 0;
  std::string Picture;
};

// Keeps a card of `width` x `height` twips, set by its caller at `left`, `top`, on the screen
// whose available area (twips) is `screen`: a card that would reach above 105 twips from the
// top of that area drops below the element, and one that would pass its right edge moves to
// the element's left.
CardPlace PlaceCard(double left, double top, double width, double height, const QRectF& screen);

class CardFrame : public QWidget {
  Q_OBJECT

 public:
  // What a click does.
  enum class Click { None, Hide, Unload };

  // The look and the clicks that set one card apart; sizes and places in twips.
  struct Design {
    double Width = 3240;
    double Height = 3450;
    int Alpha = 225;
    double CloseLeft = 2880;
    double CloseTop = 360;
    Click Background = Click::Hide;  // a click on the card's own background
    Click CloseHot = Click::Hide;    // a click on the highlighted close picture
    bool BackgroundMoveShowsClose = true;  // a move over the background brings back PicButton
  };

  explicit CardFrame(const Design& design, QWidget* parent = nullptr);
  ~CardFrame() override;

  // ---- Position, in screen twips ----
  double Left() const { return left_; }
  double Top() const { return top_; }
  double Width() const { return design_.Width; }
  double Height() const { return design_.Height; }
  void SetLeft(double left);
  void SetTop(double top);

  // Places the card on the screen at its element (the caller set Left and Top) and sets the
  // matching background.
  void PlaceCard();
  // The key of the background picture set last.
  const std::string& PictureKey() const { return picture_; }

  // The common end of a Show procedure: the normal close picture, repaint, show.
  void FinishShow();
  // Hides the card; it keeps its contents and position.
  void HideCard();
  // Hides and destroys the card; the next use makes it afresh.
  void UnloadCard();

  // ---- Controls ----
  QLabel* PicButton = nullptr;
  QLabel* PicButtonHot = nullptr;

  // A click on `control` hides the card.
  void HideOnClick(QWidget* control);
  // A mouse move over `control` brings back the normal close picture.
  void ShowCloseOnMove(QWidget* control);
  // A label of the card's look: transparent, plain text, Tahoma at `points`, at (left, top)
  // twips; `width` > 0 fixes its size (twips), else it follows its text.
  QLabel* MakeLabel(const QString& text, double left, double top, double width = 0, double height = 0,
                    double points = 8.25, bool bold = false);
  // Sets a label's text; a label without a fixed size follows it.
  static void SetText(QLabel* label, const std::string& text);
  // Moves a control to (left, top) twips.
  static void MoveTo(QWidget* control, double left, double top);
  // A label's text colour.
  static void SetColor(QLabel* label, const QColor& color);
  // Runs one step of a Show procedure: a step that fails is skipped, silently.
  template <typename Step>
  static void Try(Step&& step) {
    try {
      step();
    } catch (...) {
    }
  }

  // The four backgrounds, keyed as PictureKey; a card may draw its own set.
  virtual QPixmap Background(const std::string& key) const;
  // The bubble picture of the cards: `size` pixels of the key colour with a bubble whose
  // pointer reaches toward the corner named by `key`.
  static QPixmap DrawBubble(const QSize& size, const std::string& key);

 signals:
  // Raised once, when UnloadCard starts.
  void unloading();

 protected:
  // Runs before a click on the highlighted close picture closes the card.
  virtual void BeforeClose() {}
  // The background picture is set: the window's shape follows it.
  void SetPicture(const std::string& key);

  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Do(Click click);
  void Relocate();

  Design design_;
  double left_ = 0;
  double top_ = 0;
  std::string picture_;
  QPixmap background_;
  bool unloading_ = false;
};

// The one instance of a card: made on first use, destroyed by its unloading.
template <typename Card>
class SingleCard {
 public:
  static Card& Get() {
    QPointer<Card>& card = Slot();
    if (!card) {
      card = new Card();
      QObject::connect(card.data(), &CardFrame::unloading, [] { Slot().clear(); });
    }
    return *card;
  }
  static bool Loaded() { return !Slot().isNull(); }
  static Card* IfLoaded() { return Slot().data(); }
  static void Unload() {
    if (Card* card = Slot().data()) card->UnloadCard();
  }

 private:
  static QPointer<Card>& Slot() {
    static QPointer<Card> card;
    return card;
  }
};

}  // namespace NBRClient
