// Ending processes: only the launcher's own, not yet reaped children can be hit.
#include "ChildProcessLauncher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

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
