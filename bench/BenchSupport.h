#pragma once
// What every benchmark program shares: each figure of the project is read beside a baseline
// measured in the same run (the bare library call, or the simplest way of doing the same
// work), so a slower machine or a busy one moves both. After the runs, each comparison is
// printed as one line of min / median times and one line of the ratios (of the minimums,
// which a busy machine disturbs least, and of the medians).
//
//   NBRBench::Compare("warnings feed, 5,000 polygons", "BM_WarningsLoad", "BM_WarningsParse",
//                     "the bare pugixml parse", 3.0);
//   NBRBench::Goal("zoom step: the window thread's part", "BM_ZoomWindowThread", 16);  // no baseline
//   NBR_BENCH_MAIN();   // or NBRBench::Run(argc, argv) from a main of the program's own
//
// A goal in milliseconds is a limit on every step the user waits for (a frame), so it is
// judged on the slowest single step of every repetition, never on an average: a benchmark
// with such a goal times each step through NBRBench::Steps (below), and one that does not is
// reported as not judged. The mean and median per step stay in the output for information.
//
// Min and median need repetitions: scripts/bench passes --benchmark_repetitions; a single
// run shows its one figure as both. --benchmark_report_aggregates_only and
// --benchmark_display_aggregates_only shorten the console output only: the figures still
// come from every repetition. Each program prints the load average at its start and end
// beside its figures: a figure is only comparable with another taken at a like load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace NBRBench {

// The test run (CTest, label bench) sets NBR_BENCH_SIZE=test in each benchmark's environment:
// a benchmark whose full size takes minutes under the sanitizers then runs at a size of its
// own that still shows its rule, in seconds. scripts/bench, and a benchmark started by hand,
// run the full size. Read at registration, so that the names can carry the size:
//
//   const int kMaps = NBRBench::Sized(150000, 15000);
inline constexpr const char* kSizeVariable = "NBR_BENCH_SIZE";

inline bool AtTestRunSize() {
  const char* size = std::getenv(kSizeVariable);
  return size && std::strcmp(size, "test") == 0;
}

// `full`, or `testRun` where the test run asks for its size.
inline int Sized(int full, int testRun) { return AtTestRunSize() ? testRun : full; }

// A count with its digits grouped in threes by commas, as the titles show it: "150,000".
inline std::string Grouped(long long count) {
  std::string digits = std::to_string(count < 0 ? -count : count);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return (count < 0 ? "-" : "") + digits;
}

// The name of the counter that carries a benchmark's slowest step, in milliseconds.
inline constexpr const char* kSlowestStep = "slowest_ms";

// Times the steps of one benchmark and keeps the slowest, for a goal every step must meet.
// Register the benchmark with ->UseManualTime(): each step's seconds become part of its
// iteration's time (several steps in one iteration add up), so the mean per iteration is
// still shown, and the slowest step is left on the run as the counter "slowest_ms".
//
//   void BM_ZoomStep(benchmark::State& state) {
//     NBRBench::Steps steps(state);
//     for (auto _ : state) {
//       steps.Time([&] { ZoomOnce(); });   // or: steps.Add(seconds) for a step timed by hand
//     }
//   }
//   BENCHMARK(BM_ZoomStep)->UseManualTime()->Unit(benchmark::kMillisecond);
//   const bool kGoals = NBRBench::Goal("zoom step", "BM_ZoomStep", 16);
class Steps {
 public:
  explicit Steps(benchmark::State& state) : state_(state) {}
  ~Steps() {
    if (slowest_ >= 0) state_.counters[kSlowestStep] = benchmark::Counter(slowest_ * 1e3);
  }
  Steps(const Steps&) = delete;
  Steps& operator=(const Steps&) = delete;

  // One step the user waits for, timed by the caller.
  void Add(double seconds) {
    slowest_ = std::max(slowest_, seconds);
    state_.SetIterationTime(seconds);
  }

  // One step kept for the slowest alone; the iteration's time is left to the caller (a figure
  // per window of three, say).
  void Note(double seconds) { slowest_ = std::max(slowest_, seconds); }

  // Runs one step and times it.
  template <typename Step>
  void Time(Step&& step) {
    const auto begin = std::chrono::steady_clock::now();
    step();
    Add(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
  }

  // The slowest step so far, in seconds; negative before the first.
  double Slowest() const { return slowest_; }

 private:
  benchmark::State& state_;
  double slowest_ = -1;
};

struct Comparison {
  std::string title;     // what the project does
  std::string project;   // the benchmark's registered name
  std::string baseline;  // the baseline's registered name; empty for a figure judged by its time alone
  std::string against;   // what the baseline is, in words
  double goal = 0;       // the largest ratio aimed at; 0 for none
  double goalMs = 0;     // the longest any single step may take, in milliseconds; 0 for none
};

inline std::vector<Comparison>& Comparisons() {
  static std::vector<Comparison> all;
  return all;
}

// Registers a comparison; call at namespace scope through a static, or before Run. A goalMs
// is judged on the project's slowest step (NBRBench::Steps).
inline bool Compare(std::string title, std::string project, std::string baseline, std::string against,
                    double goal = 0, double goalMs = 0) {
  Comparisons().push_back(
      Comparison{std::move(title), std::move(project), std::move(baseline), std::move(against), goal, goalMs});
  return true;
}

// Registers a figure that has no like work to be set beside, judged by its slowest step alone
// (NBRBench::Steps).
inline bool Goal(std::string title, std::string project, double goalMs) {
  Comparisons().push_back(Comparison{std::move(title), std::move(project), {}, {}, 0, goalMs});
  return true;
}

// The console output as usual, and the real time of every repetition kept by name.
class FigureReporter : public benchmark::ConsoleReporter {
 public:
  // Shows only the aggregates of repeated benchmarks (single runs and failures still show).
  void ShowAggregatesOnly(bool only) { aggregatesOnly_ = only; }

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      const bool iteration = run.run_type == Run::RT_Iteration;
      if (!iteration || run.error_occurred || !aggregatesOnly_ || run.repetitions < 2) shown.push_back(run);
      if (!iteration || run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      const double ms = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
      millis_[name].push_back(ms);
      const auto slowest = run.counters.find(kSlowestStep);
      if (slowest != run.counters.end())
        slowest_[name] = std::max(slowest_.count(name) ? slowest_[name] : 0.0, slowest->second.value);
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  // The slowest step of every repetition in milliseconds; false when no step was timed.
  bool SlowestStep(const std::string& name, double& ms) const {
    const auto found = slowest_.find(name);
    if (found == slowest_.end()) return false;
    ms = found->second;
    return true;
  }

  // min and median in milliseconds; false when the benchmark did not run.
  bool Figures(const std::string& name, double& min, double& median) const {
    const auto found = millis_.find(name);
    if (found == millis_.end() || found->second.empty()) return false;
    std::vector<double> times = found->second;
    std::sort(times.begin(), times.end());
    min = times.front();
    const size_t n = times.size();
    median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    return true;
  }

 private:
  bool aggregatesOnly_ = false;
  std::map<std::string, std::vector<double>> millis_;
  std::map<std::string, double> slowest_;
};

// Takes the aggregates-only flags out of the command line: left to the library, they would
// keep the single repetitions, and so the minimums, from the reporter. True when one was set.
inline bool TakeAggregatesOnly(int& argc, char** argv) {
  const char* const flags[] = {"--benchmark_report_aggregates_only", "--benchmark_display_aggregates_only"};
  bool set[] = {false, false};  // the last value of each flag holds, as in the library
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    bool taken = false;
    for (int f = 0; f < 2; ++f) {
      const char* flag = flags[f];
      const size_t n = std::strlen(flag);
      if (std::strncmp(argv[i], flag, n) != 0 || (argv[i][n] != '\0' && argv[i][n] != '=')) continue;
      std::string value = argv[i][n] == '=' ? argv[i] + n + 1 : "";
      for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      set[f] = value != "false" && value != "no" && value != "off" && value != "0" && value != "f" && value != "n";
      taken = true;
    }
    if (!taken) argv[kept++] = argv[i];
  }
  argc = kept;
  argv[argc] = nullptr;
  return set[0] || set[1];
}

// One time in milliseconds, shown in ms or us.
inline std::string Shown(double ms) {
  char text[32];
  if (ms >= 1)
    std::snprintf(text, sizeof text, "%.3g ms", ms);
  else
    std::snprintf(text, sizeof text, "%.3g us", ms * 1e3);
  return text;
}

inline std::string Shown(double min, double median) {
  char text[64];
  if (median >= 1)
    std::snprintf(text, sizeof text, "%.3g / %.3g ms", min, median);
  else
    std::snprintf(text, sizeof text, "%.3g / %.3g us", min * 1e3, median * 1e3);
  return text;
}

// The one-minute load average, or a negative number where the system does not give it.
inline double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = -1;
  if (!(in >> load)) return -1;
  return load;
}

// Whether a load average is one at which the figures are disturbed: half the cores or more.
inline bool UnderLoad(double load) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return load >= cores / 2.0;
}

// The verdict on a goal in milliseconds: the slowest step against it.
inline std::string StepGoal(const FigureReporter& figures, const Comparison& c, bool& met) {
  char text[160];
  double slowest = 0;
  if (!figures.SlowestStep(c.project, slowest)) {
    met = false;
    std::snprintf(text, sizeof text, "every step under %.3g ms: not judged, no step was timed", c.goalMs);
    return text;
  }
  met = slowest <= c.goalMs;
  std::snprintf(text, sizeof text, "every step under %.3g ms; slowest step %s", c.goalMs, Shown(slowest).c_str());
  return text;
}

// Prints the comparisons; `loadBefore` and `loadAfter` are the load averages around the runs.
inline void PrintComparisons(const FigureReporter& figures, double loadBefore = LoadAverage(),
                             double loadAfter = LoadAverage()) {
  bool header = false;
  for (const Comparison& c : Comparisons()) {
    double pMin = 0, pMedian = 0, bMin = 0, bMedian = 0;
    const bool alone = c.baseline.empty();
    if (!figures.Figures(c.project, pMin, pMedian) || (!alone && !figures.Figures(c.baseline, bMin, bMedian))) continue;
    if (!header) {
      std::printf("\nFigures beside their baselines from this run (min / median, real time; the ratio of the minimums\n"
                  "and of the medians; a goal in ms is judged on the slowest single step), load average %.2f at the\n"
                  "start and %.2f at the end:\n",
                  loadBefore, loadAfter);
      if (UnderLoad(loadBefore) || UnderLoad(loadAfter))
        std::printf("(Taken under load: the other programs slow a short baseline more than a long figure, so these\n"
                    "ratios are not to be set beside ones taken at idle, nor a goal judged on them.)\n");
      header = true;
    }
    std::vector<std::string> goals;
    bool met = true;
    if (!alone) {
      std::printf("%s: %s; %s: %s\n", c.title.c_str(), Shown(pMin, pMedian).c_str(), c.against.c_str(),
                  Shown(bMin, bMedian).c_str());
    } else {
      std::printf("%s: %s per step\n", c.title.c_str(), Shown(pMin, pMedian).c_str());
    }
    const double ratio = bMin > 0 ? pMin / bMin : 0;
    const double medianRatio = bMedian > 0 ? pMedian / bMedian : 0;
    if (c.goal > 0) {
      char text[64];
      std::snprintf(text, sizeof text, "within %.3gx", c.goal);
      goals.push_back(text);
      met = met && ratio <= c.goal;
    }
    if (c.goalMs > 0) {
      bool stepsMet = false;
      goals.push_back(StepGoal(figures, c, stepsMet));
      met = met && stepsMet;
    }
    std::string goal;
    for (const std::string& g : goals) goal += (goal.empty() ? "" : ", ") + g;
    const std::string verdict = goal.empty() ? "" : " (goal: " + goal + ") " + (met ? "met" : "NOT MET");
    if (alone)
      std::printf("%s%s\n", c.title.c_str(), verdict.c_str());
    else
      std::printf("ratio: %.2fx (medians %.2fx) %s%s\n", ratio, medianRatio, c.against.c_str(), verdict.c_str());
  }
  std::fflush(stdout);
}

// Runs the benchmarks the command line selects, then prints the comparisons.
inline int Run(int argc, char** argv) {
  const bool aggregatesOnly = TakeAggregatesOnly(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FigureReporter reporter;
  reporter.ShowAggregatesOnly(aggregatesOnly);
  if (AtTestRunSize()) std::printf("At the test run's sizes (%s=test): not figures to compare.\n", kSizeVariable);
  const double loadBefore = LoadAverage();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintComparisons(reporter, loadBefore, LoadAverage());
  benchmark::Shutdown();
  return 0;
}

}  // namespace NBRBench

#define NBR_BENCH_MAIN() \
  int main(int argc, char** argv) { return NBRBench::Run(argc, argv); }
