#pragma once
// Lets the download controller wait for the engine while the client's own events (timers,
// commands, the engine's replies) keep running.
#include <map>
#include <memory>

#include <QSocketNotifier>
#include <QTimer>

#include "EventPump.h"

namespace NBRClient {

class QtEventPump : public NBRDownload::EventPump {
 public:
  ~QtEventPump() override;
  void WaitFor(int fd, std::chrono::milliseconds timeout) override;
  void Watch(int fd, std::function<void()> onReadable) override;
  void Tick(int fd, std::chrono::milliseconds interval, std::function<void()> onTick) override;
  void Unwatch(int fd) override;

 private:
  void StopTicks(int fd);

  std::map<int, std::unique_ptr<QSocketNotifier>> watched_;
  std::map<int, std::unique_ptr<QTimer>> tickers_;
};

}  // namespace NBRClient
