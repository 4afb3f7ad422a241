// The resolver stand-in preloaded into a real program: a listed name gets its answers in turn,
// "none" and "silent" as a resolver gives them, any other name the real resolver's answer.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "Peers.h"

extern char** environ;

using namespace NBRDownloadTest;
namespace fs = std::filesystem;

namespace {

// Prints for each name the addresses and ports its look-up gives, or "unknown".
constexpr const char* kAsk = R"(
import socket, sys
for name in sys.argv[1:]:
    try:
        found = socket.getaddrinfo(name, 8080, type=socket.SOCK_STREAM)
        print(name, " ".join(sorted(f"{a[4][0]}:{a[4][1]}" for a in found)), flush=True)
    except socket.gaierror as e:
        print(name, "unknown" if e.errno == socket.EAI_NONAME else e, flush=True)
)";

// Python with the stand-in preloaded, asking for `names`; its output goes to `out`.
class Asking {
 public:
  Asking(const ResolverStandIn& resolver, const std::vector<std::string>& names, const fs::path& out) {
    std::vector<std::string> env;
    // Inherited values of the two variables are dropped before the new ones go in, since a name
    // listed twice leaves it open which one the child reads. The lengths 11 and 17 include the
    // "=", so a longer name with the same beginning stays.
    for (char** e = environ; *e != nullptr; ++e)
      if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 && std::strncmp(*e, "NBR_TEST_RESOLVE=", 17) != 0) env.push_back(*e);
    env.push_back("LD_PRELOAD=" + ResolverStandIn::Module());
    env.push_back("NBR_TEST_RESOLVE=" + resolver.File().string());
    std::vector<std::string> argv = {fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", "-c", kAsk};
    argv.insert(argv.end(), names.begin(), names.end());
    // These pointers lead into the strings of argv and env, so both lists must be complete by now:
    // a later push_back could move the strings.
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    for (auto& e : env) envp.push_back(e.data());
    args.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // Ends a child that still runs, such as one stuck in a silent look-up, and reaps it so that no
  // zombie is left.
  ~Asking() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  Asking(const Asking&) = delete;
  Asking& operator=(const Asking&) = delete;
  bool Started() const { return pid_ > 0; }
  // Whether it ended within `limit`.
  bool EndsWithin(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        // Once reaped, the process number may be given to another process, so the destructor must
        // no longer signal it.
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace

TEST(ResolverStandInTest, AListedNameGetsItsAnswersInTurnAndOthersTheRealResolvers) {
  TempFolder folder;
  ResolverStandIn resolver(folder.Path());
  resolver.Answer("feed.test", {"127.0.0.2", "127.0.0.1,::1"});
  resolver.Answer("gone.test", {"none"});
  const fs::path out = folder.Path() / "out";
  Asking child(resolver, {"feed.test", "FEED.Test", "feed.test", "gone.test", "localhost"}, out);
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.EndsWithin(std::chrono::seconds(60)));
  const std::string said = ReadFile(out);
  const std::string listed =
      "feed.test 127.0.0.2:8080\nFEED.Test 127.0.0.1:8080 ::1:8080\nfeed.test 127.0.0.1:8080 ::1:8080\ngone.test unknown\n";
  ASSERT_EQ(said.substr(0, listed.size()), listed) << said;
  const std::string real = said.substr(listed.size());
  EXPECT_TRUE(real.find("localhost 127.0.0.1:8080") == 0 || real.find("localhost ::1:8080") == 0) << real;
  // FEED.Test counts as feed.test, hence 3; a name that is not listed leaves no record.
  EXPECT_EQ(resolver.TimesAsked("feed.test"), 3);
  EXPECT_EQ(resolver.TimesAsked("gone.test"), 1);
  EXPECT_EQ(resolver.TimesAsked("localhost"), 0);
}

TEST(ResolverStandInTest, ASilentNameIsNeverAnswered) {
  TempFolder folder;
  ResolverStandIn resolver(folder.Path());
  resolver.Answer("quiet.test", {"silent"});
  const fs::path out = folder.Path() / "out";
  Asking child(resolver, {"quiet.test"}, out);
  ASSERT_TRUE(child.Started());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Waits for the look-up to be recorded, so that the second measured below is spent inside it and
  // not in starting Python.
  while (resolver.TimesAsked("quiet.test") == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(resolver.TimesAsked("quiet.test"), 1);
  EXPECT_FALSE(child.EndsWithin(std::chrono::seconds(1)));
  // The script flushes a line after each look-up, even a failed one, so an empty file means that
  // the look-up has not returned.
  EXPECT_EQ(ReadFile(out), "");
}
