#include <gtest/gtest.h>

#include <filesystem>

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
