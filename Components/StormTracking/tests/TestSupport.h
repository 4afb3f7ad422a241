#pragma once
// Helpers shared by the storm data tests: a private temporary folder, feed files written
// from text, and the error a call raises.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "Error.h"

namespace NBRSTManagerTest {

namespace fs = std::filesystem;

inline fs::path ProcessDir() {
  return fs::temp_directory_path() / ("nbr-storm-" + std::to_string(::getpid()));
}

// Removes this process's temporary folder when the tests are done.
class TempCleanup : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(ProcessDir(), ignored);
  }
};
inline ::testing::Environment* const kTempCleanup = ::testing::AddGlobalTestEnvironment(new TempCleanup);

inline fs::path TestDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  const fs::path dir = ProcessDir() / name;
  fs::create_directories(dir);
  return dir;
}

inline std::string WriteFeed(const std::string& name, const std::string& text) {
  const fs::path path = TestDir() / name;
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

inline std::string DataFile(const std::string& name) { return std::string(NBR_TEST_DATA) + "/" + name; }

inline std::optional<Platform::Error> ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Platform::Error& e) {
    return e;
  }
  return std::nullopt;
}

inline bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace NBRSTManagerTest
