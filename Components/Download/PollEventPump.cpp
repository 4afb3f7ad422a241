#include "PollEventPump.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace NBRDownload {

void PollEventPump::WaitFor(int fd, std::chrono::milliseconds timeout) { PollOnce(fd, timeout); }

void PollEventPump::Watch(int fd, std::function<void()> onReadable) { watched_[fd] = std::move(onReadable); }

void PollEventPump::Tick(int fd, std::chrono::milliseconds interval, std::function<void()> onTick) {
  tickers_[fd] = Ticker{interval, std::chrono::steady_clock::now() + interval, std::move(onTick)};
}

void PollEventPump::Unwatch(int fd) {
  watched_.erase(fd);
  tickers_.erase(fd);
}

void PollEventPump::RunDueTicks() {
  const std::shared_ptr<bool> alive = alive_;
  std::vector<int> due;
  const auto now = std::chrono::steady_clock::now();
  for (const auto& [fd, ticker] : tickers_)
    if (ticker.Due <= now) due.push_back(fd);
  for (const int fd : due) {
    if (!*alive) return;
    // A tick may end its own or another's ticks: look it up afresh each time.
    const auto it = tickers_.find(fd);
    if (it == tickers_.end()) continue;
    it->second.Due = now + it->second.Interval;
    const std::function<void()> onTick = it->second.OnTick;
    onTick();
  }
}

void PollEventPump::PollOnce(int extra, std::chrono::milliseconds timeout) {
  std::vector<pollfd> fds;
  if (extra >= 0) fds.push_back(pollfd{extra, POLLIN, 0});
  for (const auto& [fd, handler] : watched_)
    if (fd != extra) fds.push_back(pollfd{fd, POLLIN, 0});
  for (const auto& [fd, ticker] : tickers_)
    timeout = std::min(timeout, std::chrono::ceil<std::chrono::milliseconds>(ticker.Due - std::chrono::steady_clock::now()));
  const int ms = static_cast<int>(std::clamp<long long>(timeout.count(), 0, 1 << 30));
  int rc = 0;
  do {
    rc = poll(fds.data(), fds.size(), ms);
  } while (rc < 0 && errno == EINTR);
  const std::shared_ptr<bool> alive = alive_;
  for (const pollfd& p : fds) {
    if (rc <= 0 || !*alive) break;
    // An error report waits to be taken as well (a port that hears only its peer).
    if ((p.revents & (POLLIN | POLLERR)) == 0) continue;
    // A handler may unwatch or destroy what it watches: look it up afresh each time.
    const auto it = watched_.find(p.fd);
    if (it == watched_.end()) continue;
    const std::function<void()> handler = it->second;
    handler();
  }
  // After the handlers, so that a tick sees what has just arrived.
  if (*alive) RunDueTicks();
}

bool PollEventPump::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    PollOnce(-1, std::min(left, std::chrono::milliseconds(200)));
  }
  return true;
}

}  // namespace NBRDownload
