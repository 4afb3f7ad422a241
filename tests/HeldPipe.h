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
#include <mutex>
#include <stdexcept>
#include <thread>

namespace NBRTest {

class HeldPipe {
 public:
  explicit HeldPipe(std::filesystem::path path, std::chrono::milliseconds patience = std::chrono::seconds(5))
      : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path_.string());
    watcher_ = std::thread([this, patience] { Watch(patience); });
  }
  ~HeldPipe() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    stopped_.notify_all();
    watcher_.join();
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  HeldPipe(const HeldPipe&) = delete;
  HeldPipe& operator=(const HeldPipe&) = delete;

  // How many times a reader was waiting on the pipe and had to be freed.
  int Released() const { return released_; }

 private:
  void Watch(std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    if (stopped_.wait_for(lock, patience, [this] { return stop_; })) return;
    // A writer's open succeeds only while someone has the pipe open for reading; closing it
    // again gives that reader the end of the file.
    while (!stopped_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stop_; })) {
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        ++released_;
        ::close(fd);
      }
    }
  }

  std::filesystem::path path_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::atomic<int> released_{0};
  std::thread watcher_;
};

// A named pipe nobody reads, put where a file is written: opening it to write waits for a
// reader. Should the code under test do so, the pipe gets a reader after a while, which stays
// and takes all that is written, so the test fails on what came instead of hanging.
class UnreadPipe {
 public:
  explicit UnreadPipe(std::filesystem::path path, std::chrono::milliseconds patience = std::chrono::seconds(5))
      : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path_.string());
    watcher_ = std::thread([this, patience] { Watch(patience); });
  }
  ~UnreadPipe() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    stopped_.notify_all();
    watcher_.join();
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    if (reader_ >= 0) ::close(reader_);
  }
  UnreadPipe(const UnreadPipe&) = delete;
  UnreadPipe& operator=(const UnreadPipe&) = delete;

  // How many bytes were written into the pipe: none unless a writer was let through.
  std::size_t Written() {
    std::lock_guard lock(mutex_);
    Drain();
    return written_;
  }

 private:
  void Watch(std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    if (stopped_.wait_for(lock, patience, [this] { return stop_; })) return;
    // Kept open to the end: a writer let through never meets a pipe without a reader.
    reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (!stopped_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stop_; })) Drain();
  }
  // Takes what waits in the pipe; the mutex is held.
  void Drain() {
    if (reader_ < 0) return;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(reader_, buffer, sizeof buffer)) > 0) written_ += static_cast<std::size_t>(got);
  }

  std::filesystem::path path_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  int reader_ = -1;
  std::size_t written_ = 0;
  std::thread watcher_;
};

}  // namespace NBRTest
