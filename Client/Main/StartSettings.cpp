#include "StartSettings.h"

#include <functional>
#include <memory>
#include <string>

#include "AppName.h"
#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "Error.h"
#include "FileSystemUtil.h"
#include "SettingsStore.h"

namespace NBRClient::StartSettings {

namespace {
constexpr int kBackupFailed = 101;
// The settings file this user's client wrote from defaults, until the start after.
constexpr char kSettingsFromDefaults[] = "SettingsFromDefaults";

void Step(const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    ReportCaught("Startup");
  }
}
}  // namespace

// A settings file that did not load whole is kept aside, or left alone, by the settings' own
// file rule before anything can replace it; the session then runs on the last whole copy when
// that loads whole. The copy is made only from a file that loaded whole, and not from one this
// program wrote from defaults in the session before, which would replace the user's last
// whole settings with none of them.
void Load(NBRConfig::ConfigurationManager& config, const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  const fs::path file = folder / "app.config";
  const fs::path lastCopy = folder / "~app.config";
  auto& settings = Platform::DefaultSettingsStore();
  const std::string fromDefaults = settings.Get(kApp, "UserSettings", kSettingsFromDefaults, "");
  std::error_code ec;
  bool loaded = false;
  Step([&] {
    config.AppConfig->AppPath = folder.string();
    config.Load(file.string());
    loaded = true;
  });
  const bool present = fs::exists(file, ec);
  bool restored = false;
  if (!loaded && present) Step([&] {
      // A manager of its own: what the cut file set stays out, and the rule for the file
      // written at the exit stays with app.config.
      const std::string onDefaults = "; this session runs on defaults where it could not be read.";
      if (!fs::exists(lastCopy, ec)) {
        WriteLine("The settings file '" + file.string() + "' did not load whole and there is no last copy ~app.config" +
                  onDefaults);
        return;
      }
      auto last = std::make_shared<NBRConfig::ConfigurationManager>();
      last->AppConfig->AppPath = folder.string();
      try {
        last->Load(lastCopy.string());
      } catch (...) {
        WriteLine("The settings file '" + file.string() + "' did not load whole, nor did its last copy ~app.config" +
                  onDefaults);
        throw;
      }
      config.AppConfig = last->AppConfig;
      config.GPSConfig = last->GPSConfig;
      config.APRSConfig = last->APRSConfig;
      config.ConnConfig = last->ConnConfig;
      config.PerimeterConfig = last->PerimeterConfig;
      config.STConfig = last->STConfig;
      config.LayerConfig = last->LayerConfig;
      restored = true;
      WriteLine("The settings file '" + file.string() +
                "' did not load whole; this session starts from the last whole copy ~app.config.");
      // The engine and the catalog editor read the file themselves, from now on.
      config.Save(file.string());
    });
  Step([&] {
    if (!loaded && present) {
      WriteLine("Backing up app.config...");
      const bool earlierCopy = fs::exists(lastCopy, ec);
      Platform::Raise(kBackupFailed, "FileSystemUtil.Backup",
                      std::string("Failed to backup app.config: the file could not be read, ") +
                          (earlierCopy ? "the last copy ~app.config is kept" : "and there is no earlier copy"));
    }
    if (loaded && fromDefaults == file.string() && fs::exists(lastCopy, ec)) {
      WriteLine("The settings file '" + file.string() +
                "' was written from defaults in the last session; the last copy ~app.config is kept.");
      return;
    }
    FileSystemUtil::Backup(folder, "app.config");
  });
  // A session on defaults marks the file it will write, while there is a last copy to keep.
  Step([&] {
    if (!loaded && !restored && fs::exists(lastCopy, ec)) {
      if (fromDefaults != file.string()) settings.Set(kApp, "UserSettings", kSettingsFromDefaults, file.string());
    } else if (fromDefaults == file.string()) {
      settings.Remove(kApp, "UserSettings", kSettingsFromDefaults);
    }
  });
}

}  // namespace NBRClient::StartSettings
