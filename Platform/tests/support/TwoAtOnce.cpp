/*
 * Uses fork() and two pipes as a meeting point for two saves. The hook is set before the fork, so
 * both processes have it; at its first Copy step each writes one byte to the other and blocks
 * until it reads one. Each closes its unused pipe ends and, when done, its own write end, so a
 * peer still waiting reads end of file and goes on. A third pipe carries the child's string back.
 */
#include "TwoAtOnce.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "TestSeams.h"

namespace NBRTest {

TwoAtOnce RunMeetingAtTheCopy(const std::function<void()>& here, const std::function<std::string()>& there) {
  int toChild[2], toParent[2], result[2];
  if (::pipe(toChild) != 0 || ::pipe(toParent) != 0 || ::pipe(result) != 0) throw std::runtime_error("pipe");
  int send = -1, receive = -1;
  bool met = false;
  Platform::SetSaveStepHook([&](Platform::SaveStep step, const std::filesystem::path&) {
    if (step != Platform::SaveStep::Copy || met) return;
    met = true;
    char mark = 'x';
    (void)!::write(send, &mark, 1);
    (void)!::read(receive, &mark, 1);
  });
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(toChild[1]);
    ::close(toParent[0]);
    ::close(result[0]);
    send = toParent[1];
    receive = toChild[0];
    std::string said;
    try {
      said = there();
    } catch (...) {
    }
    ::close(send);  // the other goes on, come to its copy or not
    for (std::size_t at = 0; at < said.size();) {
      const ssize_t put = ::write(result[1], said.data() + at, said.size() - at);
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    ::_exit(0);
  }
  ::close(toChild[0]);
  ::close(toParent[1]);
  ::close(result[1]);
  send = toChild[1];
  receive = toParent[0];
  TwoAtOnce run;
  try {
    here();
  } catch (...) {
  }
  ::close(send);
  char buffer[4096];
  // Drained before waitpid: a child with more text than the pipe holds would block in write and
  // never exit.
  for (ssize_t n; (n = ::read(result[0], buffer, sizeof buffer)) > 0;) run.there.append(buffer, static_cast<std::size_t>(n));
  ::close(result[0]);
  ::close(receive);
  if (child > 0) ::waitpid(child, nullptr, 0);
  // The hook refers to locals of this function, so it is cleared before they go.
  Platform::SetSaveStepHook({});
  run.met = met;
  return run;
}

}  // namespace NBRTest
