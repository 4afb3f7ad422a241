#include "ChildProcessLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Error.h"
#include "RegularFile.h"

extern char** environ;

namespace NBRDownload {

namespace {
constexpr char kLauncherSource[] = "NBRDownload.ChildProcessLauncher";

// True when the child has ended (and is reaped now).
bool Reaped(pid_t pid) {
  int status = 0;
  pid_t rc = 0;
  do {
    rc = waitpid(pid, &status, WNOHANG);
  } while (rc < 0 && errno == EINTR);
  return rc == pid || (rc < 0 && errno == ECHILD);
}

void KillAndReap(pid_t pid) {
  if (Reaped(pid)) return;
  kill(pid, SIGKILL);  // also ends a stopped process
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// "exit status N" or "signal N (SIGNAME)", from a wait status.
std::string HowItEnded(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  const int signal = WTERMSIG(status);
  const char* name = sigabbrev_np(signal);
  return "signal " + std::to_string(signal) + (name ? " (SIG" + std::string(name) + ")" : std::string());
}

// Why `program` could not be run. For a script whose interpreter is missing the system says
// "No such file or directory" as if the script itself were; that interpreter is named then.
std::string WhyNotRun(const std::string& program, int error) {
  const std::string told = std::strerror(error);
  std::string notRegular;
  const int fd = error == ENOENT ? Platform::OpenRegularFile(program, O_RDONLY, notRegular) : -1;
  if (fd < 0) return told;
  char head[256];  // no more of a script's first line counts when it is run
  ssize_t got = 0;
  while ((got = read(fd, head, sizeof head)) < 0 && errno == EINTR) {
  }
  close(fd);
  const std::string line(head, got > 0 ? static_cast<size_t>(got) : 0);
  if (line.rfind("#!", 0) != 0) return told;
  // As the system reads it: blanks after "#!", then the name up to a blank or the line's end.
  const size_t from = line.find_first_not_of(" \t", 2);
  if (from == std::string::npos || line[from] == '\n') return told;
  const std::string interpreter = line.substr(from, line.find_first_of(std::string(" \t\n\0", 4), from) - from);
  std::error_code ec;
  if (std::filesystem::exists(interpreter, ec) || ec) return told;
  return "the interpreter '" + interpreter + "' named on the first line of '" + program + "' does not exist";
}

// A child whose input is closed ends by itself; one that has not within a second is ended.
void AwaitOrKill(pid_t pid) {
  for (int i = 0; i < 100 && !Reaped(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  KillAndReap(pid);
}
}  // namespace

ChildProcessLauncher::~ChildProcessLauncher() {
  for (const auto& [pid, input] : children_) close(input);
  for (const auto& [pid, ended] : endings_) close(ended);
  for (const auto& [pid, input] : children_) AwaitOrKill(pid);
}

std::int32_t ChildProcessLauncher::Start(const std::filesystem::path& program, const std::filesystem::path& programFolder,
                                         const std::string& secret) {
  int pair[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    Platform::Raise(Platform::InvalidArgument, kLauncherSource, std::string("cannot create the engine's input: ") + std::strerror(errno));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
  const std::string programText = program.string();
  const std::string folderText = programFolder.string();
  std::vector<char*> argv = {const_cast<char*>(programText.c_str()), const_cast<char*>("--home"),
                             const_cast<char*>(folderText.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, programText.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pair[1]);
  if (rc != 0) {
    close(pair[0]);
    Platform::Raise(Platform::InvalidArgument, kLauncherSource, "cannot run " + programText + ": " + WhyNotRun(programText, rc));
  }
  const std::string line = secret + "\n";
  // The engine may already have failed; its closed end must not kill the client.
  if (send(pair[0], line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    // It will not answer; the controller reports that as a failed start.
  }
  children_[pid] = pair[0];
  return pid;
}

std::string ChildProcessLauncher::Report(std::int32_t processId) {
  const auto it = children_.find(processId);
  if (it == children_.end()) return {};
  std::string report;
  char buffer[256];
  while (report.size() < 4096) {
    const ssize_t got = recv(it->second, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) ended_.insert(processId);
    if (got <= 0) break;
    report.append(buffer, static_cast<size_t>(got));
  }
  while (!report.empty() && (report.back() == '\n' || report.back() == '\r')) report.pop_back();
  return report;
}

int ChildProcessLauncher::ReportDescriptor(std::int32_t processId) {
  const auto it = children_.find(processId);
  if (it == children_.end() || ended_.count(processId) != 0) return -1;
  return it->second;
}

void ChildProcessLauncher::Kill(std::int32_t processId) { End(processId, KillAndReap); }

void ChildProcessLauncher::Release(std::int32_t processId) { End(processId, AwaitOrKill); }

int ChildProcessLauncher::EndingOf(std::int32_t processId) {
  if (children_.count(processId) == 0) return -1;
  if (const auto made = endings_.find(processId); made != endings_.end()) return made->second;
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, processId, 0));
  if (ended >= 0) endings_[processId] = ended;
  return ended;
}

int ChildProcessLauncher::AskToEnd(std::int32_t processId) {
  const int ended = EndingOf(processId);
  if (ended < 0) return -1;
  // The engine ends when its input does; the descriptor stays open until the child is reaped.
  shutdown(children_[processId], SHUT_WR);
  return ended;
}

int ChildProcessLauncher::EndDescriptor(std::int32_t processId) { return EndingOf(processId); }

std::string ChildProcessLauncher::ReapEnded(std::int32_t processId) {
  const auto it = children_.find(processId);
  if (it == children_.end()) return {};
  int status = 0;
  pid_t rc = 0;
  do {
    rc = waitpid(it->first, &status, WNOHANG);
  } while (rc < 0 && errno == EINTR);
  if (rc == 0) return {};
  const std::string how = rc == it->first ? HowItEnded(status) : "an end nobody saw (" + std::string(std::strerror(errno)) + ")";
  Forget(it);
  return how;
}

void ChildProcessLauncher::End(std::int32_t processId, void (*reap)(pid_t)) {
  const auto it = children_.find(processId);
  if (it == children_.end()) return;
  const pid_t pid = it->first;
  Forget(it);  // its input closes first: a child given a moment ends by itself
  reap(pid);
}

void ChildProcessLauncher::Forget(std::map<std::int32_t, int>::iterator child) {
  const std::int32_t processId = child->first;
  close(child->second);
  if (const auto made = endings_.find(processId); made != endings_.end()) {
    close(made->second);
    endings_.erase(made);
  }
  children_.erase(child);
  ended_.erase(processId);
}

}  // namespace NBRDownload
