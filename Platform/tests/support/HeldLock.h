#pragma once
// A lock on a file held by another process: a shared one, as a save under way in another
// program holds one, or an exclusive one (the file made where it is absent), as another
// session, or another user, may hold a folder's claim.
#include <sys/types.h>

#include <chrono>
#include <filesystem>

namespace NBRTest {

// The process ends when this does, when the test's process ends however it ends (a time limit's
// kill included), or after `longest` at most: a wait on the lock without a bound fails the test
// instead of hanging it, and no process is left holding the lock.
class HeldLock {
 public:
  HeldLock(const std::filesystem::path& file, std::chrono::seconds longest, bool exclusive = false);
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
