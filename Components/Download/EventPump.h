#pragma once
// The seam through which the download controller waits without freezing its host. The
// client hands in a pump that runs its own event loop (timers, commands and the engine's
// replies keep being handled during a wait); a host without an event loop uses
// PollEventPump. A pump sleeps while nothing happens: it never spins.
//
// A Qt host implements it with a QSocketNotifier on `fd` and a single-shot QTimer of
// `timeout`, running a nested QEventLoop until either fires; Watch keeps a QSocketNotifier
// that calls `onReadable` from the main loop, and Tick a QTimer.
#include <chrono>
#include <functional>

namespace NBRDownload {

class EventPump {
 public:
  virtual ~EventPump() = default;
  // Handles the host's pending events, sleeping until `fd` is readable, `timeout` has
  // passed or the host has handled something; returns at the latest after `timeout`.
  virtual void WaitFor(int fd, std::chrono::milliseconds timeout) = 0;
  // Calls `onReadable` whenever `fd` has data while no wait runs (from the host's loop).
  virtual void Watch(int fd, std::function<void()> onReadable) = 0;
  // Calls `onTick` about every `interval` (also during a wait) until Unwatch(fd): the
  // controller notices with it that the engine has gone quiet.
  virtual void Tick(int fd, std::chrono::milliseconds interval, std::function<void()> onTick) = 0;
  // Ends the watch and the ticks of `fd`.
  virtual void Unwatch(int fd) = 0;
};

}  // namespace NBRDownload
