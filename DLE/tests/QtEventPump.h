#pragma once
// An event pump over the Qt event loop, as a Qt host hands one to the download controller:
// a wait runs a nested event loop until the socket has data or the time is up, so timers,
// input and the host's other sockets keep being served meanwhile.
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

#include "EventPump.h"

class QtEventPump final : public NBRDownload::EventPump {
 public:
  ~QtEventPump() override {
    for (auto& [fd, notifier] : watched_) delete notifier;
    for (auto& [fd, timer] : tickers_) delete timer;
  }

  void WaitFor(int fd, std::chrono::milliseconds timeout) override {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeout);
    // One notifier per socket: reuse the watching one when there is one.
    QSocketNotifier* notifier = nullptr;
    std::optional<QSocketNotifier> own;
    if (auto it = watched_.find(fd); it != watched_.end()) {
      notifier = it->second;
    } else {
      notifier = &own.emplace(fd, QSocketNotifier::Read);
    }
    QObject::connect(notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    loop.exec();
  }

  void Watch(int fd, std::function<void()> onReadable) override {
    Unwatch(fd);
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onReadable] { onReadable(); });
    watched_[fd] = notifier;
  }

  void Tick(int fd, std::chrono::milliseconds interval, std::function<void()> onTick) override {
    StopTicks(fd);
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [onTick] { onTick(); });
    timer->start(interval);
    tickers_[fd] = timer;
  }

  void Unwatch(int fd) override {
    if (auto it = watched_.find(fd); it != watched_.end()) {
      // Possibly inside the notifier's own signal: let Qt delete it afterwards.
      it->second->setEnabled(false);
      it->second->deleteLater();
      watched_.erase(it);
    }
    StopTicks(fd);
  }

 private:
  void StopTicks(int fd) {
    if (auto it = tickers_.find(fd); it != tickers_.end()) {
      it->second->stop();
      it->second->deleteLater();
      tickers_.erase(it);
    }
  }

  std::map<int, QSocketNotifier*> watched_;
  std::map<int, QTimer*> tickers_;
};
