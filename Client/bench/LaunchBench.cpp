// What a user waits for when the client starts: the release client program is executed on a
// program folder laid out as demo/start lays one out, with the last map's picture and every
// storm product cached (a second start), on a virtual X screen of its own. Times are taken
// from the moment of the exec to the lines the client appends to its launch trace
// (NBR_LAUNCH_TRACE): "System ready.", the first paint of the map window with its picture,
// and the first paint that holds every layer the window ends up with (every cached overlay).
// The baseline is a bare Qt program (BareQtWindow, no project code) that opens one window
// and draws one picture, timed from its exec to the end of its first paint. Each launch pair
// runs the bare program and then the client, so a busy moment touches both; every figure of
// the n-th repetition comes from the n-th pair. One launch before the timed ones lays the
// folder's window layout down and fills the page cache.
//
// The memory figures (resident and proportional, client and engine) are read 10 s after the
// map is drawn, beside the bare program's after the same wait.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "Peers.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

double NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
}

// The programs of the build: beside this one (scripts/bench) or where the tests say.
fs::path BinDir() {
  if (const char* dir = std::getenv("NBR_BIN_DIR")) return dir;
  return fs::read_symlink("/proc/self/exe").parent_path();
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int stdoutFd = -1) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& extra : extraEnv) replaced |= extra.substr(0, extra.find('=')) == name;
    if (!replaced && name != "QT_QPA_PLATFORM") env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (stdoutFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Asks a program to end as a session would, then makes sure.
void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(50ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

// A virtual screen for the whole run.
class VirtualScreen {
 public:
  VirtualScreen() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", nullptr};
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string number;
    char c = 0;
    while (pid_ > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~VirtualScreen() { Stop(pid_); }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct Trace {
  std::vector<std::pair<double, std::string>> lines;  // milliseconds since the exec, text
};

Trace ReadTrace(const fs::path& file, double origin) {
  Trace trace;
  std::istringstream in(Read(file));
  for (std::string line; std::getline(in, line);) {
    const auto blank = line.find(' ');
    if (blank == std::string::npos) continue;
    trace.lines.emplace_back(std::atof(line.substr(0, blank).c_str()) - origin, line.substr(blank + 1));
  }
  return trace;
}

// The layer names of a "map painted ID layer,layer,..." line.
std::set<std::string> PaintedLayers(const std::string& text) {
  std::set<std::string> names;
  const auto at = text.find(' ', std::string("map painted ").size());
  if (at == std::string::npos) return names;
  std::istringstream in(text.substr(at + 1));
  for (std::string name; std::getline(in, name, ',');) names.insert(name);
  return names;
}

// Resident, proportional and anonymous (the program's own: heap, stacks, relocated data).
// The proportional share of a library depends on whatever else on the machine maps it;
// the anonymous figure does not.
struct Memory {
  double rssMb = 0, pssMb = 0, anonMb = 0;
};

Memory MemoryOf(pid_t pid) {
  Memory m;
  std::istringstream in(Read("/proc/" + std::to_string(pid) + "/smaps_rollup"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string key;
    double kb = 0;
    fields >> key >> kb;
    if (key == "Rss:") m.rssMb = kb / 1024;
    if (key == "Pss:") m.pssMb = kb / 1024;
    if (key == "Anonymous:") m.anonMb = kb / 1024;
  }
  return m;
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::istringstream in(Read(task.path() / "children"));
    for (pid_t child = 0; in >> child;) children.push_back(child);
  }
  return children;
}

struct LaunchFigures {
  double bareFirstPaint = 0;
  double ready = 0, firstMap = 0, everyOverlay = 0;
  bool ok = false;
  std::string overlays;  // the layers counted, for the record
  std::string problem;
};

class Launcher {
 public:
  Launcher() {
    char pattern[] = "/tmp/nbrlaunch-XXXXXX";
    if (!mkdtemp(pattern)) return;
    root_ = pattern;
    LayFolder();
  }
  ~Launcher() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }

  std::string Problem() const {
    if (screen_.Display().empty()) return "no virtual screen (Xvfb)";
    if (!fs::exists(BinDir() / "NBRClient")) return "no client program beside the benchmark";
    if (!fs::exists(BinDir() / "BareQtWindow")) return "no BareQtWindow beside the benchmark";
    return root_.empty() ? "no temporary folder" : "";
  }

  // The n-th launch pair, launched when first asked for.
  const LaunchFigures& Pair(std::size_t n) {
    if (!warmedUp_) {
      warmedUp_ = true;
      LaunchClient(nullptr);
    }
    while (pairs_.size() <= n) {
      LaunchFigures f;
      f.bareFirstPaint = LaunchBare(nullptr);
      LaunchClient(&f);
      pairs_.push_back(f);
    }
    return pairs_[n];
  }

  // Memory 10 s after the first paint: the client with its engine, and the bare program.
  void Memories(Memory& client, Memory& engine, Memory& bare) {
    LaunchBare(&bare);
    LaunchFigures ignored;
    LaunchClient(&ignored, &client, &engine);
  }

 private:
  std::vector<std::string> Environment() const {
    return {"DISPLAY=" + screen_.Display(), "XDG_CONFIG_HOME=" + (root_ / "config").string(),
            "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(), "NBR_HOME=" + (root_ / "home").string(),
            "NBR_LAUNCH_TRACE=" + (root_ / "trace").string()};
  }

  // As demo/start lays the folder out, plus what a first run leaves in Cache: the last map's
  // picture and every product, their times moved to now.
  void LayFolder() {
    const fs::path demo = fs::path(NBR_SOURCE_DIR) / "demo";
    const fs::path home = root_ / "home";
    fs::create_directories(home);
    for (const auto& entry : fs::directory_iterator(demo)) {
      const std::string name = entry.path().filename().string();
      if (name == "site" || name == "start" || name == "tests" || name == "CMakeLists.txt" || name == "README.md" ||
          entry.path().extension() == ".py")
        continue;
      fs::copy(entry.path(), home / name, fs::copy_options::recursive);
    }
    for (const char* folder : {"Cache", "Temp", "Legends", "Icons", "Symbols"}) fs::create_directories(home / folder);
    fs::create_directories(root_ / "runtime");
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    const std::string stamp = "python3 '" + (demo / "stamp.py").string() + "' '" + (demo / "site").string() + "' '" +
                              (root_ / "site").string() + "' >/dev/null 2>&1";
    if (std::system(stamp.c_str()) != 0) return;
    for (const auto& feed : fs::directory_iterator(root_ / "site" / "feeds"))
      fs::copy_file(feed.path(), home / "Cache" / feed.path().filename());
    fs::copy_file(demo / "site" / "maps" / "plains.png", home / "Cache" / "DemoPlains_1.jpg");
    // Nothing serves the data site: no download can change the cache between launches.
    std::string config = Read(home / "app.config");
    ReplaceAll(config, "<splash>True</splash>", "<splash>False</splash>");
    ReplaceAll(config, "<udpserverport>8225</udpserverport>", "<udpserverport>" + std::to_string(NBRDownloadTest::FreeUdpPort()) + "</udpserverport>");
    Write(home / "app.config", config);
    std::string settings = "[LayerSettings]\n";
    for (const char* key : {"_Warning", "_Watch", "_SA", "_MD", "_Outlook", "_METAR", "_Report", "_PosTrack"})
      settings += std::string(key) + "=True\n";
    settings += "[UserSettings]\nLastMap=DemoPlains\nGettingStarted=False\n";
    Write(root_ / "config" / "nimbrel" / "Nimbrel 2.5.ini", settings);
  }

  double LaunchBare(Memory* memory) {
    const fs::path trace = root_ / "trace";
    fs::remove(trace);
    const double origin = NowMs();
    const pid_t pid = Spawn({(BinDir() / "BareQtWindow").string(),
                             (fs::path(NBR_SOURCE_DIR) / "demo" / "site" / "maps" / "plains.png").string()},
                            Environment());
    double painted = 0;
    for (const double deadline = origin + 20000; NowMs() < deadline && painted == 0;) {
      std::this_thread::sleep_for(2ms);
      for (const auto& [ms, text] : ReadTrace(trace, origin).lines)
        if (text == "first paint") painted = ms;
    }
    if (memory && painted > 0) {
      std::this_thread::sleep_for(10s);
      *memory = MemoryOf(pid);
    }
    Stop(pid);
    return painted;
  }

  void LaunchClient(LaunchFigures* f, Memory* client = nullptr, Memory* engine = nullptr) {
    const fs::path trace = root_ / "trace";
    fs::remove(trace);
    const double origin = NowMs();
    const pid_t pid = Spawn({(BinDir() / "NBRClient").string(), "--home", (root_ / "home").string()}, Environment());
    // Done when the map has been drawn and nothing new was drawn for 2 s (the overlays follow
    // the map by half a second), or after 30 s.
    Trace seen;
    double lastChange = 0;
    std::size_t lastCount = 0;
    for (const double deadline = origin + 30000; NowMs() < deadline;) {
      std::this_thread::sleep_for(5ms);
      seen = ReadTrace(trace, origin);
      if (seen.lines.size() != lastCount) {
        lastCount = seen.lines.size();
        lastChange = NowMs();
      }
      bool ready = false, map = false;
      for (const auto& [ms, text] : seen.lines) {
        ready |= text == "System ready.";
        map |= text.rfind("map painted ", 0) == 0 && PaintedLayers(text).count("Image1") > 0;
      }
      if (ready && map && NowMs() - lastChange > 2000) break;
    }
    if (client && engine) {
      std::this_thread::sleep_for(10s);
      *client = MemoryOf(pid);
      for (const pid_t child : ChildrenOf(pid)) *engine = MemoryOf(child);
    }
    Stop(pid);
    if (!f) return;
    std::set<std::string> last;
    for (const auto& [ms, text] : seen.lines)
      if (text.rfind("map painted ", 0) == 0) last = PaintedLayers(text);
    for (const auto& [ms, text] : seen.lines) {
      if (text == "System ready." && f->ready == 0) f->ready = ms;
      if (text.rfind("map painted ", 0) != 0) continue;
      const std::set<std::string> layers = PaintedLayers(text);
      if (f->firstMap == 0 && layers.count("Image1")) f->firstMap = ms;
      if (f->everyOverlay == 0 && std::includes(layers.begin(), layers.end(), last.begin(), last.end())) f->everyOverlay = ms;
    }
    for (const std::string& name : last) f->overlays += (f->overlays.empty() ? "" : ",") + name;
    f->ok = f->ready > 0 && f->firstMap > 0 && f->everyOverlay > 0 && f->bareFirstPaint > 0;
    if (!f->ok) f->problem = "the launch did not reach every moment:\n" + Read(trace);
  }

  VirtualScreen screen_;
  fs::path root_;
  bool warmedUp_ = false;
  std::vector<LaunchFigures> pairs_;
};

Launcher& TheLauncher() {
  static Launcher launcher;
  return launcher;
}

// One figure of the n-th launch pair, n counting this benchmark's repetitions.
void Report(benchmark::State& state, double (*figure)(const LaunchFigures&)) {
  static std::map<double (*)(const LaunchFigures&), std::size_t> repetitions;
  Launcher& launcher = TheLauncher();
  if (const std::string problem = launcher.Problem(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  const LaunchFigures& f = launcher.Pair(repetitions[figure]++);
  NBRBench::Steps steps(state);
  for (auto _ : state) {
    if (!f.ok) {
      state.SkipWithError(f.problem.c_str());
      break;
    }
    steps.Add(std::max(figure(f), 0.0) / 1e3);
  }
  state.SetLabel(f.overlays.empty() ? "" : "layers " + f.overlays);
}

void BM_BareQtLaunchToFirstPaint(benchmark::State& state) {
  Report(state, [](const LaunchFigures& f) { return f.bareFirstPaint; });
}
void BM_ClientLaunchToSystemReady(benchmark::State& state) {
  Report(state, [](const LaunchFigures& f) { return f.ready; });
}
void BM_ClientLaunchToFirstMap(benchmark::State& state) {
  Report(state, [](const LaunchFigures& f) { return f.firstMap; });
}
void BM_ClientLaunchToEveryOverlay(benchmark::State& state) {
  Report(state, [](const LaunchFigures& f) { return f.everyOverlay; });
}
void BM_ClientEveryOverlayAfterFirstMap(benchmark::State& state) {
  Report(state, [](const LaunchFigures& f) { return f.everyOverlay - f.firstMap; });
}

BENCHMARK(BM_BareQtLaunchToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ClientLaunchToSystemReady)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ClientLaunchToFirstMap)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ClientLaunchToEveryOverlay)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ClientEveryOverlayAfterFirstMap)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// Resident, proportional and anonymous memory 10 s after the first paint, in MB, as counters; the time
// shown is meaningless.
void BM_MemoryTenSecondsAfterTheMap(benchmark::State& state) {
  Launcher& launcher = TheLauncher();
  if (const std::string problem = launcher.Problem(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  Memory client, engine, bare;
  for (auto _ : state) launcher.Memories(client, engine, bare);
  state.counters["client_rss_MB"] = client.rssMb;
  state.counters["client_pss_MB"] = client.pssMb;
  state.counters["engine_rss_MB"] = engine.rssMb;
  state.counters["engine_pss_MB"] = engine.pssMb;
  state.counters["both_rss_MB"] = client.rssMb + engine.rssMb;
  state.counters["both_pss_MB"] = client.pssMb + engine.pssMb;
  state.counters["bare_rss_MB"] = bare.rssMb;
  state.counters["bare_pss_MB"] = bare.pssMb;
  state.counters["client_anon_MB"] = client.anonMb;
  state.counters["engine_anon_MB"] = engine.anonMb;
  state.counters["both_anon_MB"] = client.anonMb + engine.anonMb;
  state.counters["bare_anon_MB"] = bare.anonMb;
}
BENCHMARK(BM_MemoryTenSecondsAfterTheMap)->Unit(benchmark::kMillisecond)->Iterations(1);

const bool kCompared[] = {
    NBRBench::Compare("launch to the first drawn map (cached, release)", "BM_ClientLaunchToFirstMap",
                      "BM_BareQtLaunchToFirstPaint", "a bare Qt window's launch to its first paint", 2.0),
    NBRBench::Compare("launch to \"System ready.\"", "BM_ClientLaunchToSystemReady", "BM_BareQtLaunchToFirstPaint",
                      "a bare Qt window's launch to its first paint"),
    NBRBench::Compare("launch to every cached overlay drawn", "BM_ClientLaunchToEveryOverlay",
                      "BM_BareQtLaunchToFirstPaint", "a bare Qt window's launch to its first paint"),
    NBRBench::Compare("every overlay after the first map", "BM_ClientEveryOverlayAfterFirstMap",
                      "BM_ClientLaunchToFirstMap", "the launch to the first map", 0, 500),
};

}  // namespace

NBR_BENCH_MAIN();
