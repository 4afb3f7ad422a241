#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "AnotherUser.h"
#include "Error.h"
#include "KnownFile.h"
#include "SettingsStore.h"

using namespace Platform;
namespace fs = std::filesystem;

TEST(SettingsStoreTest, DefaultsAndCaseInsensitiveNames) {
  MemorySettingsStore store;
  EXPECT_EQ(store.Get("Nimbrel 2.5", "UserSettings", "MapStyle", "Default"), "Default");
  store.Set("Nimbrel 2.5", "UserSettings", "MapStyle", "Dark");
  EXPECT_EQ(store.Get("Nimbrel 2.5", "usersettings", "MAPSTYLE"), "Dark");
  EXPECT_EQ(store.Get("Nimbrel 2", "UserSettings", "MapStyle", "x"), "x");  // apps are apart
  store.Remove("Nimbrel 2.5", "UserSettings", "MapStyle");
  EXPECT_EQ(store.Get("Nimbrel 2.5", "UserSettings", "MapStyle", "gone"), "gone");
}

TEST(SettingsStoreTest, IniFilesPersistPerApplication) {
  const fs::path dir = fs::temp_directory_path() / ("nbr-ini-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  {
    IniSettingsStore store(dir);
    store.Set("Nimbrel 2.5", "LayerSettings", "_Warning", "1");
    store.Set("Nimbrel 2.5", "AppSettings", "Note", "line one\nline two = \\ok");
    store.Set("Nimbrel 2", "Perimeter", "AllowedVariance", "15");
  }
  EXPECT_TRUE(fs::exists(dir / "Nimbrel 2.5.ini"));
  EXPECT_TRUE(fs::exists(dir / "Nimbrel 2.ini"));
  IniSettingsStore reread(dir);
  EXPECT_EQ(reread.Get("Nimbrel 2.5", "LayerSettings", "_warning"), "1");
  EXPECT_EQ(reread.Get("Nimbrel 2.5", "AppSettings", "Note"), "line one\nline two = \\ok");
  EXPECT_EQ(reread.Get("Nimbrel 2", "Perimeter", "AllowedVariance"), "15");
  fs::remove_all(dir);
}

namespace {
ino_t InodeOf(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}
}  // namespace

// Each write puts a new file in place, so the file's inode tells whether it was written.
TEST(SettingsStoreTest, AValueAlreadyHeldIsNotWrittenAgain) {
  const fs::path dir = fs::temp_directory_path() / ("nbr-ini-same-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path file = dir / "Nimbrel 2.5.ini";
  IniSettingsStore store(dir);
  store.Set("Nimbrel 2.5", "UserSettings", "LastMap", "DemoPlains");
  const ino_t first = InodeOf(file);
  ASSERT_NE(first, 0U);
  store.Set("Nimbrel 2.5", "usersettings", "LASTMAP", "DemoPlains");
  store.Remove("Nimbrel 2.5", "UserSettings", "NeverSet");
  EXPECT_EQ(InodeOf(file), first);
  store.Set("Nimbrel 2.5", "UserSettings", "LastMap", "demoplains");  // values keep their case
  EXPECT_NE(InodeOf(file), first);
  const ino_t second = InodeOf(file);
  store.Remove("Nimbrel 2.5", "UserSettings", "LastMap");
  EXPECT_NE(InodeOf(file), second);
  EXPECT_EQ(IniSettingsStore(dir).Get("Nimbrel 2.5", "UserSettings", "LastMap", "none"), "none");
  fs::remove_all(dir);
}

// A write that failed leaves the file behind what is held: setting the same value again
// writes. The failure never reaches the caller (a setting changed during the start would end
// it); it is told once.
TEST(SettingsStoreTest, AWriteThatFailsIsToldOnceAndTheValueIsWrittenWhenSetAgain) {
  const fs::path dir = fs::temp_directory_path() / ("nbr-ini-retry-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path file = dir / "Nimbrel 2.5.ini";
  IniSettingsStore store(dir);
  store.Set("Nimbrel 2.5", "UserSettings", "LastMap", "A");
  fs::remove_all(dir);
  std::ofstream(dir) << "a file where the settings folder belongs";
  std::vector<std::string> told;
  SetFileNoticeSink([&](const std::string& text) { told.push_back(text); });
  EXPECT_NO_THROW(store.Set("Nimbrel 2.5", "UserSettings", "LastMap", "B"));
  EXPECT_NO_THROW(store.Set("Nimbrel 2.5", "UserSettings", "GettingStarted", "0"));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("cannot be saved"), std::string::npos) << told[0];
  EXPECT_EQ(store.Get("Nimbrel 2.5", "UserSettings", "LastMap"), "B");
  fs::remove(dir);
  store.Set("Nimbrel 2.5", "UserSettings", "LastMap", "B");
  EXPECT_EQ(IniSettingsStore(dir).Get("Nimbrel 2.5", "UserSettings", "LastMap"), "B");
  EXPECT_EQ(IniSettingsStore(dir).Get("Nimbrel 2.5", "UserSettings", "GettingStarted"), "0");
  SetFileNoticeSink({});
  fs::remove_all(dir);
}

// Another program's save (a second client on the same settings) is read before the next
// change is written: neither loses the other's keys.
TEST(SettingsStoreTest, AnotherProgramsSaveIsReadBeforeTheNextChangeIsWritten) {
  const fs::path dir = fs::temp_directory_path() / ("nbr-ini-two-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  IniSettingsStore first(dir), second(dir);
  first.Set("Nimbrel 2.5", "UserSettings", "LastMap", "Plains");
  second.Set("Nimbrel 2.5", "UserSettings", "GettingStarted", "0");
  first.Set("Nimbrel 2.5", "LayerSettings", "_Warning", "1");
  IniSettingsStore reread(dir);
  EXPECT_EQ(reread.Get("Nimbrel 2.5", "UserSettings", "LastMap"), "Plains");
  EXPECT_EQ(reread.Get("Nimbrel 2.5", "UserSettings", "GettingStarted"), "0");
  EXPECT_EQ(reread.Get("Nimbrel 2.5", "LayerSettings", "_Warning"), "1");
  EXPECT_EQ(first.Get("Nimbrel 2.5", "UserSettings", "GettingStarted"), "0");
  fs::remove_all(dir);
}

// An INI the store cannot read whole is never written over: its keys would be lost and the
// user identifier made anew. Rows: a FIFO in its place (refused without blocking), a file of
// another user's that this user cannot read, and a link to a device node.
TEST(SettingsStoreTest, AnIniThatCannotBeReadIsNeverWrittenOver) {
  const std::string user = "[usersettings]\nuseridentifier=mine\nlastmap=Plains\n";
  const struct {
    const char* kind;
    bool superuserOnly;
    std::function<void(const fs::path& dir, const fs::path& file)> make;
  } rows[] = {
      {"a FIFO", false, [](const fs::path&, const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
      {"another user's, owner-only", true,
       [&](const fs::path&, const fs::path& file) {
         std::ofstream(file) << user;
         fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
       }},
      {"a link to a device node", true,
       [](const fs::path& dir, const fs::path& file) {
         ASSERT_EQ(::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         fs::create_symlink("null", file);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    if (row.superuserOnly && ::geteuid() != 0) continue;
    const fs::path dir = fs::temp_directory_path() / ("nbr-ini-unread-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "Nimbrel 2.5.ini";
    row.make(dir, file);
    struct stat was {};
    ASSERT_EQ(::lstat(file.c_str(), &was), 0);
    // The user of the program folder, who owns the folder but not the file.
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(dir.c_str(), NBRTest::kNobody, NBRTest::kNobody), 0);
    }
    const auto session = [&] {
      std::vector<std::string> told;
      SetFileNoticeSink([&](const std::string& text) { told.push_back(text); });
      IniSettingsStore store(dir);
      if (store.Get("Nimbrel 2.5", "UserSettings", "UserIdentifier") != "") return 2;
      store.Set("Nimbrel 2.5", "UserSettings", "UserIdentifier", "new");
      store.Set("Nimbrel 2.5", "UserSettings", "LastMap", "Hills");
      if (store.Get("Nimbrel 2.5", "UserSettings", "LastMap") != "Hills") return 3;
      SetFileNoticeSink({});
      return told.size() == 1 && told[0].find("not written for the rest of this session") != std::string::npos ? 0 : 4;
    };
    EXPECT_EQ(::geteuid() == 0 ? NBRTest::RunAsUser(NBRTest::kNobody, session) : session(), 0);
    struct stat is {};
    ASSERT_EQ(::lstat(file.c_str(), &is), 0);
    EXPECT_EQ(is.st_ino, was.st_ino);
    EXPECT_EQ(is.st_mode, was.st_mode);
    EXPECT_EQ(is.st_uid, was.st_uid);
    if (S_ISREG(is.st_mode)) {
      std::ifstream in(file);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), user);
    }
    fs::remove_all(dir);
  }
}
