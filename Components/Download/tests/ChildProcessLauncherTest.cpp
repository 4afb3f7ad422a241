// Ending processes: only the launcher's own, not yet reaped children can be hit.
#include "ChildProcessLauncher.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "Envelope.h"
#include "Error.h"
#include "Peers.h"

extern char** environ;

using NBRDownload::ChildProcessLauncher;
using namespace NBRDownloadTest;

namespace {

pid_t SpawnSleeper() {
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("600"), nullptr};
  posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ);
  return pid;
}

TEST(ChildProcessLauncherTest, EndsOnlyItsOwnChildrenAndEachOnce) {
  const pid_t stranger = SpawnSleeper();
  ASSERT_GT(stranger, 0);
  TempFolder home;
  WriteAppConfig(home.Path(), "127.0.0.1", FreeUdpPort());
  {
    ChildProcessLauncher launcher;
    launcher.Kill(stranger);  // not started by it: left alone
    EXPECT_EQ(kill(stranger, 0), 0);

    const std::int32_t engine = launcher.Start(EngineProgram(), home.Path(), NBRDownload::Envelope::NewSecret());
    EXPECT_EQ(kill(engine, 0), 0);
    launcher.Kill(engine);
    EXPECT_EQ(kill(engine, 0), -1);  // ended and reaped
    EXPECT_EQ(errno, ESRCH);
    launcher.Kill(engine);  // a second time, whoever holds that id by now, nothing happens
  }
  EXPECT_EQ(kill(stranger, 0), 0);
  kill(stranger, SIGKILL);
  waitpid(stranger, nullptr, 0);
}

// Stands in for an engine that says it will not serve and then does not end when its input
// closes (a stopped or hung one would not either).
std::filesystem::path StubbornEngine(const std::filesystem::path& folder) {
  const std::filesystem::path program = folder / "stubborn-engine";
  WriteFile(program, "#!/bin/sh\necho 'port in use' >&0\nexec sleep 600\n");
  chmod(program.c_str(), 0700);
  return program;
}

std::string ReportOf(ChildProcessLauncher& launcher, std::int32_t engine) {
  std::string report;
  for (int i = 0; i < 1000 && report.empty(); ++i) {
    report = launcher.Report(engine);
    if (report.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return report;
}

bool Gone(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

// Stands in for an engine that says it will not serve and, once its input closes, takes a
// moment before it leaves `mark` and ends by itself.
std::filesystem::path SlowToEndEngine(const std::filesystem::path& folder, const std::filesystem::path& mark) {
  const std::filesystem::path program = folder / "slow-to-end-engine";
  WriteFile(program, "#!/bin/sh\necho 'port in use' >&0\ncat >/dev/null\nsleep 0.2\ntouch '" + mark.string() + "'\n");
  chmod(program.c_str(), 0700);
  return program;
}

// A refused engine is let go at once: it is given a moment to end by itself, one that has
// not ended within a second is killed, and none is left behind, not even as a zombie.
TEST(ChildProcessLauncherTest, AReleasedEngineEndsByItselfOrIsKilledAndIsReaped) {
  TempFolder home;
  const std::filesystem::path mark = home.Path() / "ended by itself";
  const struct {
    const char* name;
    std::filesystem::path program;
    bool endsByItself;
  } cases[] = {{"one that takes a moment", SlowToEndEngine(home.Path(), mark), true},
               {"one that does not end", StubbornEngine(home.Path()), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(mark);
    ChildProcessLauncher launcher;
    const std::int32_t engine = launcher.Start(c.program, home.Path(), NBRDownload::Envelope::NewSecret());
    EXPECT_EQ(ReportOf(launcher, engine), "port in use");
    launcher.Release(engine);
    EXPECT_TRUE(Gone(engine));
    EXPECT_EQ(std::filesystem::exists(mark), c.endsByItself);
  }
}

// An engine that ends unasked turns its descriptor readable; it is then reaped, saying how it
// ended, and forgotten: no zombie, and nothing more to kill.
TEST(ChildProcessLauncherTest, AnEngineThatEndsByItselfIsReapedSayingHow) {
  TempFolder home;
  WriteAppConfig(home.Path(), "127.0.0.1", FreeUdpPort());
  const std::filesystem::path exits = home.Path() / "exits";
  WriteFile(exits, "#!/bin/sh\nread secret\nexit 3\n");
  chmod(exits.c_str(), 0700);
  const struct {
    const char* name;
    std::filesystem::path program;
    int signal;  // sent by the test, 0 for none
    const char* how;
  } cases[] = {{"the real engine, killed", EngineProgram(), SIGKILL, "signal 9 (SIGKILL)"},
               {"the real engine, terminated", EngineProgram(), SIGTERM, "signal 15 (SIGTERM)"},
               {"one that exits", exits, 0, "exit status 3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChildProcessLauncher launcher;
    const std::int32_t engine = launcher.Start(c.program, home.Path(), NBRDownload::Envelope::NewSecret());
    const int ended = launcher.EndDescriptor(engine);
    ASSERT_GE(ended, 0);
    EXPECT_EQ(launcher.EndDescriptor(engine), ended);  // one for the child
    if (c.signal != 0) {
      EXPECT_FALSE(ReportOf(launcher, engine).empty());  // serving
      EXPECT_EQ(launcher.ReapEnded(engine), "");  // not ended: left alone
      EXPECT_FALSE(Gone(engine));
      kill(engine, c.signal);
    }
    pollfd p{ended, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 30000), 1);
    EXPECT_EQ(launcher.ReapEnded(engine), c.how);
    EXPECT_TRUE(Gone(engine));  // reaped, not a zombie
    EXPECT_EQ(launcher.EndDescriptor(engine), -1);
    EXPECT_EQ(launcher.ReapEnded(engine), "");
  }
}

// An engine asked to end gets its input closed and is not waited for: the descriptor turns
// readable once it has ended, and Kill then reaps it; one that does not end is killed.
TEST(ChildProcessLauncherTest, AnEngineAskedToEndSaysWhenItHasEnded) {
  TempFolder home;
  WriteAppConfig(home.Path(), "127.0.0.1", FreeUdpPort());
  const struct {
    const char* name;
    bool endsByItself;
  } cases[] = {{"the real engine", true}, {"one that does not end", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChildProcessLauncher launcher;
    const std::filesystem::path program = c.endsByItself ? EngineProgram() : StubbornEngine(home.Path());
    const std::int32_t engine = launcher.Start(program, home.Path(), NBRDownload::Envelope::NewSecret());
    EXPECT_FALSE(ReportOf(launcher, engine).empty());  // listening, or refusing
    const int ended = launcher.AskToEnd(engine);
    ASSERT_GE(ended, 0);
    EXPECT_EQ(launcher.AskToEnd(engine), ended);  // asked once
    pollfd p{ended, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, c.endsByItself ? 30000 : 300), c.endsByItself ? 1 : 0);
    EXPECT_FALSE(Gone(engine));  // not reaped before Kill
    launcher.Kill(engine);
    EXPECT_TRUE(Gone(engine));
    EXPECT_EQ(launcher.AskToEnd(engine), -1);
  }
}

TEST(ChildProcessLauncherTest, MissingProgramIsAnError) {
  ChildProcessLauncher launcher;
  try {
    launcher.Start("/nonexistent/NBRDLE", "/tmp", NBRDownload::Envelope::NewSecret());
    FAIL() << "no error";
  } catch (const Platform::Error& e) {
    EXPECT_NE(e.Description().find("/nonexistent/NBRDLE"), std::string::npos);
  }
}

}  // namespace
