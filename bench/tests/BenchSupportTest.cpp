// The benchmark programs' verdicts: a goal in milliseconds holds only when every single step
// meets it, however fast the steps are on average.
#include <gtest/gtest.h>

#include <string>

#include "BenchSupport.h"

namespace {

// Steps of the given lengths, one per iteration, then again from the start; no real waiting:
// the lengths are handed to the timer as measured.
void RunSteps(const char* name, std::vector<double> millis) {
  benchmark::RegisterBenchmark(name, [millis](benchmark::State& state) {
    NBRBench::Steps steps(state);
    size_t i = 0;
    for (auto _ : state) steps.Add(millis[i++ % millis.size()] / 1e3);
  })->UseManualTime()->Iterations(static_cast<benchmark::IterationCount>(millis.size()))->Repetitions(2);
}

std::string Verdicts(const std::string& filter) {
  NBRBench::FigureReporter reporter;
  reporter.ShowAggregatesOnly(true);
  testing::internal::CaptureStdout();
  benchmark::RunSpecifiedBenchmarks(&reporter, filter);
  NBRBench::PrintComparisons(reporter, 1.0, 2.0);
  return testing::internal::GetCapturedStdout();
}

TEST(BenchSupportTest, AGoalInMillisecondsIsJudgedOnTheSlowestStep) {
  struct Case {
    const char* name;
    std::vector<double> millis;
    const char* verdict;
  } cases[] = {
      // Averages of 7 ms, but one frame in four takes 25 ms.
      {"BM_OneSlowFrame", {2, 2, 2, 25}, "(goal: every step under 16 ms; slowest step 25 ms) NOT MET"},
      {"BM_EveryFrameQuick", {5, 6, 15.5, 5}, "(goal: every step under 16 ms; slowest step 15.5 ms) met"},
  };
  for (const Case& c : cases) {
    RunSteps(c.name, c.millis);
    NBRBench::Goal(c.name, c.name, 16);
  }
  const std::string out = Verdicts("BM_OneSlowFrame|BM_EveryFrameQuick");
  for (const Case& c : cases) EXPECT_NE(out.find(std::string(c.name) + " (goal"), std::string::npos) << out;
  for (const Case& c : cases) EXPECT_NE(out.find(c.verdict), std::string::npos) << c.name << "\n" << out;
  EXPECT_NE(out.find("load average 1.00 at the\nstart and 2.00 at the end"), std::string::npos) << out;
}

TEST(BenchSupportTest, AGoalInMillisecondsWithoutTimedStepsIsNotMet) {
  benchmark::RegisterBenchmark("BM_Untimed", [](benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(0.001);
  })->UseManualTime()->Iterations(2);
  NBRBench::Goal("untimed", "BM_Untimed", 16);
  const std::string out = Verdicts("BM_Untimed");
  EXPECT_NE(out.find("not judged, no step was timed) NOT MET"), std::string::npos) << out;
}

}  // namespace
