/*
 * Ties socket descriptors to Qt's event loop, with at most one notifier and one timer kept for
 * each. WaitFor blocks its caller in a nested loop in which other handlers still run, so Watch,
 * Tick or Unwatch may be called during the wait.
 */
#include "QtEventPump.h"

#include <QEventLoop>
#include <QTimer>

namespace NBRClient {

QtEventPump::~QtEventPump() = default;

void QtEventPump::WaitFor(int fd, std::chrono::milliseconds timeout) {
  QEventLoop loop;
  QSocketNotifier readable(static_cast<qintptr>(fd), QSocketNotifier::Read);
  QObject::connect(&readable, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
  // With the loop as its context, a timer still pending when the socket wins is dropped along with
  // the loop.
  QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
  // The watching notifier would take the datagram away from the waiting controller.
  const auto it = watched_.find(fd);
  const bool wasEnabled = it != watched_.end() && it->second->isEnabled();
  if (wasEnabled) it->second->setEnabled(false);
  // Clicks and key presses stay queued until the wait is over.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  // Looked up again because a handler may have unwatched fd during the loop, which leaves the
  // first iterator invalid. A notifier that was already off stays off.
  if (const auto again = watched_.find(fd); wasEnabled && again != watched_.end()) again->second->setEnabled(true);
}

void QtEventPump::Watch(int fd, std::function<void()> onReadable) {
  auto notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(fd), QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [onReadable = std::move(onReadable)] { onReadable(); });
  watched_[fd] = std::move(notifier);
}

void QtEventPump::Tick(int fd, std::chrono::milliseconds interval, std::function<void()> onTick) {
  // Ends the earlier timer for this descriptor, so a second call replaces the interval and the
  // callback.
  StopTicks(fd);
  auto timer = std::make_unique<QTimer>();
  QObject::connect(timer.get(), &QTimer::timeout, [onTick = std::move(onTick)] { onTick(); });
  timer->start(interval);
  tickers_[fd] = std::move(timer);
}

void QtEventPump::Unwatch(int fd) {
  watched_.erase(fd);
  StopTicks(fd);
}

void QtEventPump::StopTicks(int fd) {
  // Possibly inside the timer's own signal: let Qt delete it afterwards.
  if (const auto it = tickers_.find(fd); it != tickers_.end()) {
    it->second->stop();
    // Ownership is released before the erase, which would otherwise delete the timer at once.
    it->second.release()->deleteLater();
    tickers_.erase(it);
  }
}

}  // namespace NBRClient
