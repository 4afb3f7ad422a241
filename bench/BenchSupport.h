#pragma once
// What every benchmark program shares: each figure of the project is read beside a baseline
// measured in the same run (the bare library call, or the simplest way of doing the same
// work), so a slower machine or a busy one moves both. After the runs, each comparison is
// printed as one line of min / median times and one line of the ratio of the minimums.
//
//   NBRBench::Compare("warnings feed, 5,000 polygons", "BM_WarningsLoad", "BM_WarningsParse",
//                     "the bare pugixml parse", 3.0);
//   NBRBench::Goal("zoom step: the window thread's part", "BM_ZoomWindowThread", 16);  // no baseline
//   NBR_BENCH_MAIN();   // or NBRBench::Run(argc, argv) from a main of the program's own
//
// Min and median need repetitions: scripts/bench passes --benchmark_repetitions; a single
// run shows its one figure as both. --benchmark_report_aggregates_only and
// --benchmark_display_aggregates_only shorten the console output only: the figures still
// come from every repetition.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace NBRBench {

struct Comparison {
  std::string title;     // what the project does
  std::string project;   // the benchmark's registered name
  std::string baseline;  // the baseline's registered name; empty for a figure judged by its time alone
  std::string against;   // what the baseline is, in words
  double goal = 0;       // the largest ratio aimed at; 0 for none
  double goalMs = 0;     // the longest time aimed at (the minimum), in milliseconds; 0 for none
};

inline std::vector<Comparison>& Comparisons() {
  static std::vector<Comparison> all;
  return all;
}

// Registers a comparison; call at namespace scope through a static, or before Run.
inline bool Compare(std::string title, std::string project, std::string baseline, std::string against,
                    double goal = 0, double goalMs = 0) {
  Comparisons().push_back(
      Comparison{std::move(title), std::move(project), std::move(baseline), std::move(against), goal, goalMs});
  return true;
}

// Registers a figure that has no like work to be set beside, judged by its time alone.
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
      const double ms = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
      millis_[run.run_name.function_name].push_back(ms);
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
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

inline std::string Shown(double min, double median) {
  char text[64];
  if (median >= 1)
    std::snprintf(text, sizeof text, "%.3g / %.3g ms", min, median);
  else
    std::snprintf(text, sizeof text, "%.3g / %.3g us", min * 1e3, median * 1e3);
  return text;
}

inline void PrintComparisons(const FigureReporter& figures) {
  bool header = false;
  for (const Comparison& c : Comparisons()) {
    double pMin = 0, pMedian = 0, bMin = 0, bMedian = 0;
    const bool alone = c.baseline.empty();
    if (!figures.Figures(c.project, pMin, pMedian) || (!alone && !figures.Figures(c.baseline, bMin, bMedian))) continue;
    if (!header) {
      std::printf("\nFigures beside their baselines from this run (min / median, real time; the ratio of the minimums,\n"
                  "which a busy machine disturbs least):\n");
      header = true;
    }
    if (alone) {
      std::printf("%s: %s (goal: under %.3g ms) %s\n", c.title.c_str(), Shown(pMin, pMedian).c_str(), c.goalMs,
                  pMin <= c.goalMs ? "met" : "NOT MET");
      continue;
    }
    std::printf("%s: %s; %s: %s\n", c.title.c_str(), Shown(pMin, pMedian).c_str(), c.against.c_str(),
                Shown(bMin, bMedian).c_str());
    const double ratio = bMin > 0 ? pMin / bMin : 0;
    std::string goal;
    if (c.goal > 0) {
      char text[64];
      std::snprintf(text, sizeof text, "within %.3gx", c.goal);
      goal = text;
    }
    if (c.goalMs > 0) {
      char text[64];
      std::snprintf(text, sizeof text, "%sunder %.3g ms", goal.empty() ? "" : ", ", c.goalMs);
      goal += text;
    }
    const bool met = (c.goal <= 0 || ratio <= c.goal) && (c.goalMs <= 0 || pMin <= c.goalMs);
    if (goal.empty())
      std::printf("ratio: %.2fx %s\n", ratio, c.against.c_str());
    else
      std::printf("ratio: %.2fx %s (goal: %s) %s\n", ratio, c.against.c_str(), goal.c_str(), met ? "met" : "NOT MET");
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
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintComparisons(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace NBRBench

#define NBR_BENCH_MAIN() \
  int main(int argc, char** argv) { return NBRBench::Run(argc, argv); }
