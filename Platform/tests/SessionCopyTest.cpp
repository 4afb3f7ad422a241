// Copies kept beside a user's file that the user can trust: only where they hold a change the
// user made, never beside a name that is no full path, and announced before they are made.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "Error.h"
#include "KnownFile.h"
#include "RegularFile.h"
#include "SaveSteps.h"

namespace SessionCopyTesting {
namespace {

using namespace Platform;
namespace fs = std::filesystem;

void WriteAll(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class SessionCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "nbr-copies-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    folder_ = pattern;
    SetFileNoticeSink([this](const std::string& text) { told_.push_back(text); });
  }
  void TearDown() override {
    SetFileNoticeSink({});
    SetCopyAnnouncer({});
    SetSaveStepHook({});
    fs::remove_all(folder_);
  }
  std::string Told() const {
    std::string all;
    for (const auto& text : told_) all += text + "\n";
    return all;
  }
  fs::path folder_;
  std::vector<std::string> told_;
};

// A save under no name, or under a name relative to wherever the program was started, is a
// fault in words and writes nothing there, not even a copy.
TEST_F(SessionCopyTest, ASaveUnderAnEmptyOrRelativeNameIsAFaultAndWritesNothing) {
  const fs::path working = folder_ / "working";
  fs::create_directories(working);
  const fs::path before = fs::current_path();
  fs::current_path(working);
  struct Row {
    const char* name;
    const char* words;
  };
  for (const Row& row : {Row{"", "No file is named to save to"}, Row{"layers.xml", "is not a full path"}}) {
    SCOPED_TRACE(std::string("'") + row.name + "'");
    KnownFile known;
    { KnownFile::Loading loading = known.StartLoading(row.name); }
    try {
      (void)known.WriteOrKeepBeside(row.name, "<layers>\r\n</layers>");
      ADD_FAILURE() << "no fault";
    } catch (const Error& error) {
      EXPECT_NE(error.Description().find(row.words), std::string::npos) << error.Description();
    }
    EXPECT_THROW((void)known.Write(row.name, "<layers/>"), Error);
    EXPECT_THROW((void)known.TryWriting(row.name, "<layers/>"), Error);
  }
  fs::current_path(before);
  EXPECT_EQ(Names(working), std::vector<std::string>{});
  EXPECT_EQ(Told().find("''"), std::string::npos) << Told();
}

// A session that could not read the file (too large to read or copy, so withheld) and changed
// nothing keeps no copy of its defaults at any save; a change of the user's is kept.
TEST_F(SessionCopyTest, OnlyAVersionThatHoldsAChangeOfTheUsersIsKeptBeside) {
  const fs::path file = folder_ / "layers.xml";
  WriteAll(file, "<layers>");
  fs::resize_file(file, kMaxLocalFileBytes + 1);
  const std::string defaults = "<layers>\r\n</layers>";
  KnownFile known;
  {
    KnownFile::Loading loading = known.StartLoading(file);
    loading.Failed("too large");
  }
  known.Holds(defaults);
  ASSERT_TRUE(known.Withheld(file));
  const std::size_t toldAtLoad = told_.size();
  for (int exit = 1; exit <= 3; ++exit) EXPECT_FALSE(known.WriteOrKeepBeside(file, defaults)) << exit;
  EXPECT_EQ(Names(folder_), std::vector<std::string>{"layers.xml"});
  EXPECT_EQ(told_.size(), toldAtLoad) << Told();
  EXPECT_EQ(fs::file_size(file), kMaxLocalFileBytes + 1);

  const std::string changed = "<layers>\r\n<layer active=\"True\"/>\r\n</layers>";
  EXPECT_FALSE(known.WriteOrKeepBeside(file, changed));
  EXPECT_EQ(ReadAll(folder_ / "layers.xml.unsaved"), changed);
  EXPECT_NE(Told().find("kept whole beside it as layers.xml.unsaved"), std::string::npos) << Told();

  // A file read whole and changed by another program: the session's own content, unchanged,
  // is no version to keep.
  const fs::path other = folder_ / "perimeters.xml";
  WriteAll(other, "<p>mine</p>");
  KnownFile whole;
  { whole.StartLoading(other).Done(); }
  whole.Holds("<p>mine</p>");
  WriteAll(other, "<p>theirs, longer</p>");
  EXPECT_FALSE(whole.WriteOrKeepBeside(other, "<p>mine</p>"));
  EXPECT_FALSE(fs::exists(folder_ / "perimeters.xml.unsaved"));
  EXPECT_NE(Told().find("changed by another program since it was read, so it is left as it is; this session "
                        "changed nothing in it."),
            std::string::npos)
      << Told();
}

// A content written is the one the file holds: a later save of it over another program's
// change holds nothing of the user's that the file did not have.
TEST_F(SessionCopyTest, WhatASaveWroteIsNoChangeAfterwards) {
  const fs::path file = folder_ / "perimeters.xml";
  WriteAll(file, "<p>mine</p>");
  KnownFile known;
  { known.StartLoading(file).Done(); }
  known.Holds("<p>mine</p>");
  ASSERT_TRUE(known.WriteOrKeepBeside(file, "<p>changed</p>"));
  WriteAll(file, "<p>theirs, longer</p>");
  EXPECT_FALSE(known.WriteOrKeepBeside(file, "<p>changed</p>"));
  EXPECT_FALSE(fs::exists(folder_ / "perimeters.xml.unsaved"));
  EXPECT_FALSE(known.WriteOrKeepBeside(file, "<p>changed again</p>"));
  EXPECT_EQ(ReadAll(folder_ / "perimeters.xml.unsaved"), "<p>changed again</p>");
}

// Each copy is announced, with its name, before its first byte is written: a session killed
// between the copy and its notice still has it named.
TEST_F(SessionCopyTest, ACopyIsAnnouncedBeforeItIsMade) {
  const fs::path file = folder_ / "app.config";
  WriteAll(file, "<c>mine</c>");
  std::vector<std::string> steps;
  SetCopyAnnouncer([&](const fs::path& copy, const fs::path& of) {
    steps.push_back("announced " + copy.filename().string() + " of " + of.filename().string() +
                    (fs::exists(copy) ? " (there already)" : ""));
  });
  SetSaveStepHook([&](SaveStep step, const fs::path& at) {
    if (step == SaveStep::Copy) steps.push_back("copy " + at.filename().string());
  });
  SetFileNoticeSink([&](const std::string&) { steps.push_back("notice"); });
  KnownFile known;
  { known.StartLoading(file).Done(); }
  WriteAll(file, "<c>theirs, longer</c>");
  EXPECT_FALSE(known.WriteOrKeepBeside(file, "<c>session</c>"));
  EXPECT_EQ(steps, (std::vector<std::string>{"announced app.config.unsaved of app.config", "copy app.config.unsaved",
                                             "notice"}));
  // Kept aside at a load too.
  steps.clear();
  KnownFile cut;
  {
    KnownFile::Loading loading = cut.StartLoading(file);
    loading.Failed("cut");
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"announced app.config.bad of app.config", "copy app.config.bad", "notice"}));
}

}  // namespace
}  // namespace SessionCopyTesting
