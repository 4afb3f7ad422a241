#pragma once
// A named pipe for a test that must not wait on it. Should the code under test block opening
// it (an open for reading waits for a writer), the guard opens its writing end once a long
// bound has passed, which frees the reader, and records that it had to: the test then fails
// instead of hanging the suite. Code that does not block never meets the bound.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace NBRDownloadTest {

class FifoGuard {
 public:
  explicit FifoGuard(std::filesystem::path fifo) : fifo_(std::move(fifo)) {
    ok_ = ::mkfifo(fifo_.c_str(), 0600) == 0;
  }
  ~FifoGuard() { Disarm(); }
  FifoGuard(const FifoGuard&) = delete;
  FifoGuard& operator=(const FifoGuard&) = delete;

  bool Made() const { return ok_; }

  // Runs `body`; true when it ended without the guard freeing a blocked open of the pipe.
  template <typename Body>
  bool RunsWithoutWaiting(Body&& body) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = false;
      freed_ = false;
    }
    watcher_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (ended_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) return;
      // Keeps freeing readers until the body ends: it may open the pipe more than once.
      freed_ = true;
      while (!done_) {
        lock.unlock();
        const int writer = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
        lock.lock();
        ended_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
      }
    });
    body();
    Disarm();
    std::lock_guard<std::mutex> lock(mutex_);
    return !freed_;
  }

 private:
  void Disarm() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    if (watcher_.joinable()) watcher_.join();
  }

  std::filesystem::path fifo_;
  bool ok_ = false;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = true;
  bool freed_ = false;
  std::thread watcher_;
};

}  // namespace NBRDownloadTest
