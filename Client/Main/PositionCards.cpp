#include "PositionCards.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include "MainForm.h"
#include "Panels/PositionCard.h"
#include "Panels/WebcamCard.h"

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
        PositionCard* card = SingleCard<PositionCard>::IfLoaded();
        QWidget* active = QApplication::activeWindow();
        if (card && active != form_ && !qobject_cast<CardFrame*>(active)) card->HideCard();
      });
    return false;
  }

 private:
  QWidget* form_;
};

// Once per main window: the cards go with the others, and leave with the focus.
void Wire(MainForm& form) {
  static QPointer<MainForm> wired;
  if (wired == &form) return;
  wired = &form;
  QObject::connect(&form, &MainForm::unloadingDetails, [] {
    SingleCard<PositionCard>::Unload();
    SingleCard<WebcamCard>::Unload();
  });
  form.installEventFilter(new FocusWatch(&form));
}

}  // namespace

void ShowPositionCard(MainForm& form, const std::shared_ptr<NBRSTManager::Position>& position, std::int32_t left,
                      std::int32_t topBeforeHeight) {
  if (!position) return;
  Wire(form);
  PositionCard& card = SingleCard<PositionCard>::Get();
  card.SetLeft(left);
  card.SetTop(topBeforeHeight - card.Height());
  card.ShowPosition(*position);
}

}  // namespace NBRClient
