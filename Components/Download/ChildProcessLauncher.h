#pragma once
// Starts the engine as a child process of the client. The secret travels on the child's
// standard input, a socket that stays open as long as the launcher lives: the engine reads
// the secret from it and ends when it closes, so the engine never outlives the client.
// Only children that are not yet reaped can be ended, so a reused process id is never hit.
#include <sys/types.h>

#include <map>
#include <set>

#include "EngineLauncher.h"

namespace NBRDownload {

class ChildProcessLauncher final : public EngineLauncher {
 public:
  ChildProcessLauncher() = default;
  ChildProcessLauncher(const ChildProcessLauncher&) = delete;
  ChildProcessLauncher& operator=(const ChildProcessLauncher&) = delete;
  // Closes every child's input (they end) and reaps them.
  ~ChildProcessLauncher() override;

  std::int32_t Start(const std::filesystem::path& program, const std::filesystem::path& programFolder,
                     const std::string& secret) override;
  void Kill(std::int32_t processId) override;
  void Release(std::int32_t processId) override;
  int AskToEnd(std::int32_t processId) override;
  int EndDescriptor(std::int32_t processId) override;
  std::string ReapEnded(std::int32_t processId) override;
  std::string Report(std::int32_t processId) override;
  int ReportDescriptor(std::int32_t processId) override;

 private:
  // Closes the child's input, reaps it in the given way and forgets it.
  void End(std::int32_t processId, void (*reap)(pid_t));
  // The child's descriptor of its end, made at the first call; -1 when the system has none.
  int EndingOf(std::int32_t processId);
  // Closes the child's input and the descriptor of its end and forgets it.
  void Forget(std::map<std::int32_t, int>::iterator child);

  // Live children by process id, with the client's end of each one's input.
  std::map<std::int32_t, int> children_;
  // Children with a descriptor (pidfd) that turns readable once each has ended: those asked
  // to end, and those whose end is watched. Closed when the child is reaped.
  std::map<std::int32_t, int> endings_;
  // Children whose input has ended: their descriptor would be readable for ever.
  std::set<std::int32_t> ended_;
};

}  // namespace NBRDownload
