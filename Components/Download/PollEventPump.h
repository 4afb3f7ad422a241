#pragma once
// An event pump for hosts without an event loop of their own: it sleeps in poll() on the
// watched sockets and calls their handlers itself.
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
  void Unwatch(int fd) override;

  // Runs the watched handlers until `done` holds or `limit` of real time has passed;
  // true when `done` held.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

 private:
  // Sleeps up to `timeout` on `extra` (when not -1) and the watched sockets, then calls the
  // handlers of those that are readable.
  void PollOnce(int extra, std::chrono::milliseconds timeout);

  std::map<int, std::function<void()>> watched_;
  // Cleared on destruction: a handler may destroy the owner of this pump.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace NBRDownload
