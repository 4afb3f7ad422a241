// A flood of error lines through the console, as a storm reports feed whose every row is
// refused writes them: 20,000 error lines, each into console.log and error.log, both logs at
// their limit (512 KB) when the flood starts. Beside it, the same 20,000 lines through logs
// whose limit they never reach: what a line costs. The counter per_line is the time of one.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "BenchSupport.h"
#include "Console.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLines = 20000;
constexpr std::int32_t kLimitKb = 512;

struct Folder {
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "nbr-console-bench-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

// A log of `bytes` bytes of whole lines of an earlier run.
void WriteLog(const fs::path& file, std::size_t bytes) {
  std::string text;
  while (text.size() + 100 <= bytes) text += std::string(98, '.') + "\r\n";
  if (text.size() < bytes) text += std::string(bytes - text.size() - 2, '.') + "\r\n";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

void Flood(benchmark::State& state, std::int32_t limitKb, std::size_t logBytes) {
  Folder folder;
  NBRClient::Console console(folder.path, Platform::SystemClock::Instance(),
                             [limitKb] { return std::optional<std::int32_t>(limitKb); });
  for (auto _ : state) {
    state.PauseTiming();
    WriteLog(console.ConsoleLogPath(), logBytes);
    WriteLog(console.ErrorLogPath(), logBytes);
    state.ResumeTiming();
    for (int i = 0; i < kLines; ++i)
      console.OutputError("ReportSummaryWindow:STM_OnReportUpdate", 13, "Type mismatch: '' is not a date");
  }
  state.counters["per_line"] = benchmark::Counter(static_cast<double>(state.iterations()) * kLines,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ErrorLinesThroughLogsAtTheirLimit(benchmark::State& state) { Flood(state, kLimitKb, kLimitKb * 1024); }
BENCHMARK(BM_ErrorLinesThroughLogsAtTheirLimit)->Unit(benchmark::kMillisecond);

// The same lines and the same limit test, into logs that stay below a limit of 32 MB.
void BM_ErrorLinesBelowTheLimit(benchmark::State& state) { Flood(state, 32767, kLimitKb * 1024); }
BENCHMARK(BM_ErrorLinesBelowTheLimit)->Unit(benchmark::kMillisecond);

const bool kCompared = NBRBench::Compare("20,000 error lines through both logs at their 512 KB limit",
                                         "BM_ErrorLinesThroughLogsAtTheirLimit", "BM_ErrorLinesBelowTheLimit",
                                         "the same lines into logs below their limit", 2.0);

}  // namespace

NBR_BENCH_MAIN();
