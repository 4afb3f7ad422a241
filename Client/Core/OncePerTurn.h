#pragma once
// A step run once at the event loop's next turn, however often it is asked for before then:
// a window fed thousands of console lines in one turn updates itself once, not once a line.
#include <functional>
#include <memory>
#include <utility>

#include <QObject>

namespace NBRClient {

class OncePerTurn {
 public:
  // The step runs on `context`'s thread, and not at all once `context` or this is gone.
  OncePerTurn(QObject* context, std::function<void()> step) : context_(context), step_(std::move(step)) {}
  OncePerTurn(const OncePerTurn&) = delete;
  OncePerTurn& operator=(const OncePerTurn&) = delete;

  void Ask() {
    if (asked_) return;
    asked_ = true;
    QMetaObject::invokeMethod(
        context_, [this, alive = std::weak_ptr<int>(alive_)] { if (alive.lock()) RunNow(); }, Qt::QueuedConnection);
  }
  // Runs the step now when it is due: a reader that needs what is gathered before the turn ends.
  void RunNow() {
    if (!asked_) return;
    asked_ = false;
    step_();
  }

 private:
  QObject* context_;
  std::function<void()> step_;
  bool asked_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace NBRClient
