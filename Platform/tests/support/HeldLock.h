#pragma once
// A shared lock on a file held by another process, as a save under way in another program
// holds one.
#include <sys/types.h>

#include <chrono>
#include <filesystem>

namespace NBRTest {

// The process ends when this does, when the test's process ends however it ends (a time limit's
// kill included), or after `longest` at most: a wait on the lock without a bound fails the test
// instead of hanging it, and no process is left holding the lock.
class HeldLock {
 public:
  HeldLock(const std::filesystem::path& file, std::chrono::seconds longest);
  ~HeldLock();
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  // Whether the other process took the lock.
  bool Held() const { return held_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

}  // namespace NBRTest
