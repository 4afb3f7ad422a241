#pragma once
// Named pipes put where files should be, for the tests that show a program never opens one.
// Opening a pipe for reading waits for a writer that never comes; should the code under test
// do so, the pipe frees it after a while and counts it, so the test fails instead of hanging.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace NBRTest {

// A named pipe and a watcher that, after `patience`, frees whatever the code under test waits
// on and then does `Step` every 20 ms (under the lock) until the pipe goes.
class WatchedPipe {
 public:
  WatchedPipe(const WatchedPipe&) = delete;
  WatchedPipe& operator=(const WatchedPipe&) = delete;

 protected:
  explicit WatchedPipe(std::filesystem::path path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path_.string());
  }
  ~WatchedPipe() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  // Started by the class that gives the steps, once it is whole.
  void StartWatching(std::chrono::milliseconds patience, std::function<void()> begin, std::function<void()> step) {
    watcher_ = std::thread([this, patience, begin = std::move(begin), step = std::move(step)] {
      std::unique_lock lock(mutex_);
      if (stopped_.wait_for(lock, patience, [this] { return stop_; })) return;
      begin();
      while (!stopped_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stop_; })) step();
    });
  }
  // Stopped by that class before its own members go.
  void StopWatching() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    stopped_.notify_all();
    if (watcher_.joinable()) watcher_.join();
  }

  std::filesystem::path path_;
  std::mutex mutex_;

 private:
  std::condition_variable stopped_;
  bool stop_ = false;
  std::thread watcher_;
};

class HeldPipe : public WatchedPipe {
 public:
  explicit HeldPipe(std::filesystem::path path, std::chrono::milliseconds patience = std::chrono::seconds(5))
      : WatchedPipe(std::move(path)) {
    // A writer's open succeeds only while someone has the pipe open for reading; closing it
    // again gives that reader the end of the file.
    StartWatching(patience, [] {}, [this] {
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        ++released_;
        ::close(fd);
      }
    });
  }
  ~HeldPipe() { StopWatching(); }

  // How many times a reader was waiting on the pipe and had to be freed.
  int Released() const { return released_; }

 private:
  std::atomic<int> released_{0};
};

// A named pipe nobody reads, put where a file is written: opening it to write waits for a
// reader. Should the code under test do so, the pipe gets a reader after a while, which stays
// and takes all that is written, so the test fails on what came instead of hanging.
class UnreadPipe : public WatchedPipe {
 public:
  explicit UnreadPipe(std::filesystem::path path, std::chrono::milliseconds patience = std::chrono::seconds(5))
      : WatchedPipe(std::move(path)) {
    // Kept open to the end: a writer let through never meets a pipe without a reader.
    StartWatching(patience, [this] { reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); },
                  [this] { Drain(); });
  }
  ~UnreadPipe() {
    StopWatching();
    if (reader_ >= 0) ::close(reader_);
  }

  // How many bytes were written into the pipe: none unless a writer was let through.
  std::size_t Written() {
    std::lock_guard lock(mutex_);
    Drain();
    return written_;
  }

 private:
  // Takes what waits in the pipe; the mutex is held.
  void Drain() {
    if (reader_ < 0) return;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(reader_, buffer, sizeof buffer)) > 0) written_ += static_cast<std::size_t>(got);
  }

  int reader_ = -1;
  std::size_t written_ = 0;
};

}  // namespace NBRTest
