// Linked into test programs that run again under other locales: the program takes the
// locale its environment names (LANG / LC_ALL), as a desktop program does, so a run under
// German really has "," as the decimal sign.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale>

namespace {

class EnvironmentLocale : public ::testing::Environment {
 public:
  void SetUp() override {
    std::setlocale(LC_ALL, "");
    try {
      std::locale::global(std::locale(""));
    } catch (const std::exception&) {
      // A locale the C++ library does not know: the C library's switch above still holds.
    }
    const char* named = std::getenv("LC_ALL");
    if (named && std::strncmp(named, "de_DE", 5) == 0) {
      ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the German locale is not in effect";
    }
  }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
  }
};

[[maybe_unused]] const ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new EnvironmentLocale);

}  // namespace
