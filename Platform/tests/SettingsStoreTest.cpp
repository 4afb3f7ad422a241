#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include "Error.h"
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

TEST(SettingsStoreTest, AFifoInPlaceOfTheFileIsRefusedWithoutBlocking) {
  const fs::path dir = fs::temp_directory_path() / ("nbr-ini-fifo-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  ASSERT_EQ(mkfifo((dir / "Nimbrel 2.5.ini").c_str(), 0600), 0);
  IniSettingsStore store(dir);
  try {
    store.Get("Nimbrel 2.5", "UserSettings", "MapStyle", "Default");
    ADD_FAILURE() << "a FIFO was read as settings";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 75);
    EXPECT_NE(e.Description().find("not a regular file"), std::string::npos) << e.Description();
  }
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

// A write that failed leaves the file behind what is held: setting the same value again writes.
TEST(SettingsStoreTest, AValueWhoseWriteFailedIsWrittenWhenSetAgain) {
  const fs::path dir = fs::temp_directory_path() / ("nbr-ini-retry-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path file = dir / "Nimbrel 2.5.ini";
  IniSettingsStore store(dir);
  store.Set("Nimbrel 2.5", "UserSettings", "LastMap", "A");
  fs::remove(file);
  fs::create_directories(file / "blocker");  // nothing can be renamed over a folder that holds something
  EXPECT_ANY_THROW(store.Set("Nimbrel 2.5", "UserSettings", "LastMap", "B"));
  fs::remove_all(file);
  store.Set("Nimbrel 2.5", "UserSettings", "LastMap", "B");
  EXPECT_EQ(IniSettingsStore(dir).Get("Nimbrel 2.5", "UserSettings", "LastMap"), "B");
  fs::remove_all(dir);
}
