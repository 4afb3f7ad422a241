// The largest benchmarks as the test run starts them (NBR_BENCH_SIZE=test) and as scripts/bench
// or a hand starts them: the real programs list the benchmarks they would run, and each size's
// project and baselines are registered at the same size.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The benchmark names the program lists, with the size variable set to `size` (unset for null).
std::vector<std::string> Listed(const std::string& program, const char* size) {
  const char* bin = std::getenv("NBR_BIN_DIR");
  const std::string variable = size ? "NBR_BENCH_SIZE=" + std::string(size) : "-u NBR_BENCH_SIZE";
  const std::string command =
      "env " + variable + " '" + std::string(bin ? bin : ".") + "/" + program + "' --benchmark_list_tests=true 2>/dev/null";
  std::vector<std::string> names;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return names;
  char line[512];
  while (std::fgets(line, sizeof line, out)) {
    std::string name = line;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    if (name.rfind("BM_", 0) == 0) names.push_back(name);
  }
  EXPECT_EQ(pclose(out), 0) << command;
  return names;
}

std::vector<std::string> CatalogStart(const std::string& few, const std::string& many) {
  return {"BM_CatalogModelLoad" + few + "Maps/iterations:3",   "BM_BarePugixmlParse" + few + "Maps/iterations:3",
          "BM_StartWith" + few + "CheckedMaps/iterations:3",   "BM_CatalogModelLoad" + many + "Maps/iterations:1",
          "BM_BarePugixmlParse" + many + "Maps/iterations:1",  "BM_StartWith" + many + "CheckedMaps/iterations:1"};
}

std::vector<std::string> CustomLayer(const std::string& polygons) {
  return {"BM_WheelClick1920x1080_" + polygons + "Polygons/iterations:20/manual_time"};
}

TEST(TestRunSizes, TheTestRunRunsTheLargestBenchmarksSmallerAndEverythingElseTheFullSize) {
  const struct {
    const char* program;
    const char* size;  // NBR_BENCH_SIZE; null for unset
    std::vector<std::string> names;
  } cases[] = {
      {"bench_LargeCatalogStart", "test", CatalogStart("5000", "15000")},
      {"bench_LargeCatalogStart", nullptr, CatalogStart("5000", "150000")},
      {"bench_LargeCatalogStart", "full", CatalogStart("5000", "150000")},
      {"bench_LargeCatalogStart", "", CatalogStart("5000", "150000")},
      {"bench_LargeCustomLayer", "test", CustomLayer("20000")},
      {"bench_LargeCustomLayer", nullptr, CustomLayer("200000")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " with NBR_BENCH_SIZE " + (c.size ? "\"" + std::string(c.size) + "\"" : "unset"));
    EXPECT_EQ(Listed(c.program, c.size), c.names);
  }
}

}  // namespace
