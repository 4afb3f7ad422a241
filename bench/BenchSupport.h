#pragma once
// What every benchmark program shares: each figure of the project is read beside a baseline
// measured in the same run (the bare library call, or the simplest way of doing the same
// work), so a slower machine or a busy one moves both. After the runs, each comparison is
// printed as one line of min / median times and one line of the ratio of the minimums.
//
//   NBRBench::Compare("warnings feed, 5,000 polygons", "BM_WarningsLoad", "BM_WarningsParse",
//                     "the bare pugixml parse", 3.0);
//   NBR_BENCH_MAIN();   // or NBRBench::Run(argc, argv) from a main of the program's own
//
// Min and median need repetitions: scripts/bench passes --benchmark_repetitions; a single
// run shows its one figure as both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace NBRBench {

struct Comparison {
  std::string title;     // what the project does
  std::string project;   // the benchmark's registered name
  std::string baseline;  // the baseline's registered name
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

// The console output as usual, and the real time of every repetition kept by name.
class FigureReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double ms = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
      millis_[run.run_name.function_name].push_back(ms);
    }
    ConsoleReporter::ReportRuns(runs);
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
  std::map<std::string, std::vector<double>> millis_;
};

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
    if (!figures.Figures(c.project, pMin, pMedian) || !figures.Figures(c.baseline, bMin, bMedian)) continue;
    if (!header) {
      std::printf("\nFigures beside their baselines from this run (min / median, real time; the ratio of the minimums,\n"
                  "which a busy machine disturbs least):\n");
      header = true;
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
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintComparisons(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace NBRBench

#define NBR_BENCH_MAIN() \
  int main(int argc, char** argv) { return NBRBench::Run(argc, argv); }
