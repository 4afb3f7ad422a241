#pragma once
// A save, or the read that settles an interrupted one, stopped right before its Nth step as a
// kill there stops it: in a child process that ends there (a real kill), or in this process
// with the folder put back as it was at that step once the work has run on (the same files on
// disk, without a process per stop). KillAndStopLeaveTheSame shows the two leave the same.
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace NBRTest {

// How the work ended: right before its `stopAt`th step, or at its end.
struct Stop {
  bool stopped = false;
  std::string at;  // the step it stopped at and the file the step was about
};

// The work in a child process that ends right before its `stopAt`th step. A work that raises
// before it is a failure of the test.
Stop KilledAt(int stopAt, const std::function<void()>& work);

// The work in this process; everything under `folder` is put back as it was right before the
// `stopAt`th step (names, bytes, links, modes, times, marks), as a kill there would leave it.
// A work that raises before that step is a failure of the test; one that raises after it is
// the work a kill would not have run.
Stop StoppedAt(int stopAt, const std::function<void()>& work, const std::filesystem::path& folder);

// For each step in turn, from the first until the work runs to its end: the folder as `ready`
// laid it once (put back as it was before each), `stop` runs the work stopped at that step,
// `check` looks at what it left.
void AtEachStep(const std::filesystem::path& folder, const std::function<void()>& ready,
                const std::function<Stop(int step)>& stop, const std::function<void(const Stop&)>& check);

// Everything under the folder, by name under it, as two runs of one save compare: a file's
// bytes, a link's target, "folder"; beside each name not a link its mode and extended
// attributes, and a file's other names (hard links); the random tail of each hidden name of a save (a
// temporary's, and that of the old file kept beside it) given as its number in the order of
// the names without it, and the folder's own name as "<folder>", in the names and the bytes.
std::map<std::string, std::string> Comparable(const std::filesystem::path& folder);
// The text with the random tail of each hidden name of a save in it left out.
std::string WithoutTail(const std::string& text);

}  // namespace NBRTest
