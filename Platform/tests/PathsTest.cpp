/*
 * Checks the rules that turn names into ids and paths, and how the program folder is chosen.
 * JoinUnder holds a name to its base and throws when it would leave it, while FileInFolder lets an
 * absolute name stand.
 */
#include <gtest/gtest.h>

#include "Error.h"
#include "Paths.h"

using namespace Platform;

TEST(PathsTest, SafeIds) {
  for (const char* ok : {"STWarnings", "map_01", "a-b.c", "X"}) EXPECT_TRUE(IsSafeId(ok)) << ok;
  // A dot may stand inside an id but not in front, which also rules out "..".
  for (const char* bad : {"", ".hidden", "..", "a/b", "a\\b", "a b", "a:b", "ü"}) EXPECT_FALSE(IsSafeId(bad)) << bad;
}

TEST(PathsTest, SeparatorsAndJoining) {
  EXPECT_EQ(NormalizeSeparators("data\\maps\\x.nbr"), "data/maps/x.nbr");
  EXPECT_EQ(JoinUnder("/home/u", "Cache\\a.jpg"), std::filesystem::path("/home/u/Cache/a.jpg"));
  EXPECT_THROW(JoinUnder("/home/u", "../etc/passwd"), Error);
  // Appending an absolute path with std::filesystem's / drops the base, so it has to be refused.
  EXPECT_THROW(JoinUnder("/home/u", "/etc/passwd"), Error);
}

// A name a setting holds stands for a file under the program folder, never the working folder.
TEST(PathsTest, ARelativeNameIsTheFileInTheFolderGiven) {
  const struct {
    const char* name;
    const char* file;
  } rows[] = {
      {"perimeters.xml", "/home/u/nbr/perimeters.xml"},
      {"./layers.xml", "/home/u/nbr/layers.xml"},
      {"sub/layers.xml", "/home/u/nbr/sub/layers.xml"},
      {"sub\\perimeters.xml", "/home/u/nbr/sub/perimeters.xml"},  // "\" as read from a file
      {"/srv/perimeters.xml", "/srv/perimeters.xml"},
      {"\\srv\\layers.xml", "/srv/layers.xml"},
      {"", ""},  // names no file
  };
  // Comparing does not normalize, so "./layers.xml" passes only if its "./" is dropped from the
  // result.
  for (const auto& row : rows) EXPECT_EQ(FileInFolder("/home/u/nbr", row.name), row.file) << row.name;
}

TEST(PathsTest, ProgramFolderPrefersTheCommandLine) {
  char prog[] = "nbr", flag[] = "--home", dir[] = "/tmp/nbr-home";
  char* argv[] = {prog, flag, dir};
  EXPECT_EQ(HomeArgument(3, argv), std::optional<std::string>("/tmp/nbr-home"));
  EXPECT_EQ(ResolveProgramFolder(std::string("/tmp/nbr-home")), std::filesystem::path("/tmp/nbr-home"));
  // The environment belongs to the whole process, so the variable is unset again before other
  // tests run.
  setenv("NBR_HOME", "/tmp/nbr-env", 1);
  EXPECT_EQ(ResolveProgramFolder(std::nullopt), std::filesystem::path("/tmp/nbr-env"));
  unsetenv("NBR_HOME");
}
