#include "PositionCards.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include "MainForm.h"
#include "Panels/PositionCard.h"

namespace NBRClient {
namespace {

// Hides the position card once neither the main window nor a card is the active window
// (a card takes the focus when it shows).
class FocusWatch : public QObject {
 public:
  explicit FocusWatch(QWidget* form) : QObject(form), form_(form) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowDeactivate)
      // The window that takes the focus is known only once the switch is done.
      QTimer::singleShot(0, this, [this] {
        PositionDetail* card = SingleCard<PositionDetail>::IfLoaded();
        QWidget* active = QApplication::activeWindow();
        if (card && active != form_ && !qobject_cast<CardFrame*>(active)) card->HideCard();
      });
    return false;
  }

 private:
  QWidget* form_;
};

// Once per main window: the position card leaves with the focus. (The main window's card
// wiring unloads it with the other cards.)
void WatchFocus(MainForm& form) {
  if (form.property("nbrPositionCardFocus").toBool()) return;
  form.setProperty("nbrPositionCardFocus", true);
  form.installEventFilter(new FocusWatch(&form));
}

}  // namespace

void ShowPositionCard(MainForm& form, const std::shared_ptr<NBRSTManager::Position>& position, std::int32_t left,
                      std::int32_t topBeforeHeight) {
  if (!position) return;
  WatchFocus(form);
  PositionDetail& card = SingleCard<PositionDetail>::Get();
  card.SetLeft(left);
  card.SetTop(topBeforeHeight - card.Height());
  card.ShowPosition(*position);
}

}  // namespace NBRClient
