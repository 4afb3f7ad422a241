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
