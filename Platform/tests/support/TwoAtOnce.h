#pragma once
// Two sessions of one program folder whose saves come to a copy beside the same file at the
// same moment: each is held at its first copy until the other has come to its own, so that
// they meet there by their steps, not by timing.
#include <functional>
#include <string>

namespace NBRTest {

struct TwoAtOnce {
  bool met = false;   // this process came to its copy
  std::string there;  // what `there` gave, from the child
};

// Runs `here` in this process and `there` in a child process fork() makes, at once, each held
// at its first copy until the other has come to its own (or has ended without one).
TwoAtOnce RunMeetingAtTheCopy(const std::function<void()>& here, const std::function<std::string()>& there);

}  // namespace NBRTest
