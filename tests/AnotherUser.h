#pragma once
// Runs a piece of a test as another user, in a child process: what a user who cannot read a
// file of the superuser's meets. Only the superuser can become another user; the caller skips
// otherwise.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace NBRTest {

inline constexpr uid_t kNobody = 65534;

// The exit status of `body` run as `user` (its return value), or -1 when the child could not
// become that user or did not end normally.
inline int RunAsUser(uid_t user, const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0)
      ::_exit(255);
    int status = 254;
    try {
      status = body();
    } catch (...) {
    }
    ::_exit(status);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

}  // namespace NBRTest
