#pragma once
// An event pump for hosts without an event loop of their own: it sleeps in poll() on the
// watched sockets and calls their handlers itself, and its ticks when they are due.
#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "EventPump.h"

namespace NBRDownload {

class PollEventPump final : public EventPump {
 public:
  PollEventPump() = default;
  PollEventPump(const PollEventPump&) = delete;
  PollEventPump& operator=(const PollEventPump&) = delete;
  ~PollEventPump() override { *alive_ = false; }

  void WaitFor(int fd, std::chrono::milliseconds timeout) override;
  void Watch(int fd, std::function<void()> onReadable) override;
  void Tick(int fd, std::chrono::milliseconds interval, std::function<void()> onTick) override;
  void Unwatch(int fd) override;

  // Runs the watched handlers until `done` holds or `limit` of real time has passed;
  // true when `done` held.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

 private:
  struct Ticker {
    std::chrono::milliseconds Interval;
    std::chrono::steady_clock::time_point Due;
    std::function<void()> OnTick;
  };

  // Sleeps up to `timeout` (less when a tick is due sooner) on `extra` (when not -1) and
  // the watched sockets, then calls the handlers of those that are readable and the ticks
  // that are due.
  void PollOnce(int extra, std::chrono::milliseconds timeout);
  void RunDueTicks();

  std::map<int, std::function<void()>> watched_;
  std::map<int, Ticker> tickers_;
  // Cleared on destruction: a handler may destroy the owner of this pump.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace NBRDownload
