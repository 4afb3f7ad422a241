/*
 * Forks a child that takes an flock and sleeps with it, while the parent learns the outcome over a
 * pipe. The constructor returns once the child has answered or ended; the destructor kills and
 * reaps it, which frees the lock.
 */
#include "HeldLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace NBRTest {

HeldLock::HeldLock(const std::filesystem::path& file, std::chrono::seconds longest, bool exclusive) {
  int ready[2];
  if (::pipe(ready) != 0) return;
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    // Ended with the test however the test ends, and in any case after `longest`.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before the prctl call sends no signal any more; the changed parent id
    // shows it.
    if (::getppid() != parent) ::_exit(1);
    ::alarm(static_cast<unsigned>(longest.count()));
    ::close(ready[0]);
    const int fd = exclusive ? ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)
                             : ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const char said = fd >= 0 && ::flock(fd, exclusive ? LOCK_EX : LOCK_SH) == 0 ? 'y' : 'n';
    if (::write(ready[1], &said, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char said = 'n';
  // A child that ended without an answer counts as not holding the lock.
  if (pid_ > 0 && ::read(ready[0], &said, 1) != 1) said = 'n';
  ::close(ready[0]);
  held_ = said == 'y';
}

HeldLock::~HeldLock() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace NBRTest
