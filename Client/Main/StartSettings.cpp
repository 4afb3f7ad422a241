#include "StartSettings.h"

#include <functional>
#include <string>

#include "AppName.h"
#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "Error.h"
#include "FileSystemUtil.h"
#include "KnownFile.h"
#include "SettingsStore.h"

namespace NBRClient::StartSettings {

namespace {

namespace fs = std::filesystem;

constexpr char kSection[] = "UserSettings";
// app.config as a session on defaults wrote it, while the last copy holds the user's last
// whole settings: it is not copied over them until the user saves a change of their own.
constexpr char kSettingsFromDefaults[] = "SettingsFromDefaults";
constexpr char kFileName[] = "app.config";
constexpr char kLastCopyName[] = "~app.config";

void Step(const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    ReportCaught("Startup");
  }
}

std::string Quoted(const fs::path& file) { return "'" + file.string() + "'"; }

// The session runs on the last whole copy: its settings are taken whole, and written to
// app.config at once, where the engine and the catalog editor read them. False, with the
// console told why, when the copy did not load whole either.
bool StartFromLastCopy(NBRConfig::ConfigurationManager& config, const fs::path& file, const fs::path& lastCopy,
                       bool present, Platform::LoadNotices& loadNotice) {
  const std::string what = "The settings file " + Quoted(file) + (present ? " did not load whole" : " is missing");
  const std::string onDefaults =
      present ? "; this session runs on defaults where it could not be read." : "; this session runs on defaults.";
  std::error_code ec;
  if (!fs::exists(lastCopy, ec)) {
    // A first start has nothing to say beyond the missing file.
    if (present) WriteLine(what + " and there is no last copy ~app.config" + onDefaults);
    return false;
  }
  // A manager of its own: what the file that did not load set stays out, and the rule for
  // the file written at the exit stays with app.config.
  NBRConfig::ConfigurationManager last;
  last.AppConfig->AppPath = config.AppConfig->AppPath;
  try {
    last.Load(lastCopy.string());
  } catch (...) {
    WriteLine(what + (present ? ", nor did its last copy ~app.config" : " and its last copy ~app.config did not load whole") +
              onDefaults);
    ReportCaught("Startup");
    return false;
  }
  config.TakeSettings(last);
  // One notice with the file rule's, which names the value that stopped the file and its copy.
  loadNotice.Tell("; this session starts from the last whole copy ~app.config.",
                  what + "; this session starts from the last whole copy ~app.config.");
  std::string why;
  bool written = false;
  try {
    written = config.Save(file.string());
  } catch (...) {
    why = " (" + Platform::AsError(std::current_exception()).Description() + ")";
  }
  if (!written)
    Platform::TellFileNotice("The settings file " + Quoted(file) + " was not written from its last whole copy ~app.config" +
                             why + "; the download engine reads the file itself and does not get these settings.");
  return true;
}

}  // namespace

// The last whole copy is made at a start from an app.config that loaded whole, unless a
// session on defaults wrote that file while the copy holds the user's settings: then the copy
// is kept, over any number of starts, until the user saves a change of their own.
void Load(NBRConfig::ConfigurationManager& config, const fs::path& folder) {
  const fs::path file = folder / kFileName;
  const fs::path lastCopy = folder / kLastCopyName;
  auto& settings = Platform::DefaultSettingsStore();
  const bool fromDefaults = settings.Get(kApp, kSection, kSettingsFromDefaults, "") == file.string();
  bool loaded = false;
  Platform::LoadNotices loadNotice;
  Step([&] {
    config.AppConfig->AppPath = folder.string();
    config.Load(file.string());
    loaded = true;
  });
  std::error_code ec;
  const bool present = fs::exists(file, ec);
  bool restored = false;
  if (!loaded) Step([&] { restored = StartFromLastCopy(config, file, lastCopy, present, loadNotice); });
  const bool copyThere = fs::exists(lastCopy, ec);
  const bool onDefaults = !loaded && !restored;
  Step([&] {
    if (loaded && fromDefaults && copyThere) {
      WriteLine("The settings file " + Quoted(file) +
                " was written from defaults in an earlier session; the last copy ~app.config is kept.");
      return;
    }
    // Only a file that loaded whole is copied; with nothing at all there is nothing to copy.
    if (loaded || (!present && !copyThere)) FileSystemUtil::Backup(folder, kFileName);
  });
  Step([&] {
    const bool mark = copyThere && (onDefaults || (loaded && fromDefaults));
    if (mark && !fromDefaults) settings.Set(kApp, kSection, kSettingsFromDefaults, file.string());
    if (!mark && fromDefaults) settings.Remove(kApp, kSection, kSettingsFromDefaults);
  });
}

// What counts as a change the user made is a save of the settings dialog (Apply or OK): the
// exit's save writes the window's place, the catalog open and the disclaimer's tick over what
// the session ran on, and is none.
void UserSavedChange(const fs::path& folder) {
  try {
    auto& settings = Platform::DefaultSettingsStore();
    if (settings.Get(kApp, kSection, kSettingsFromDefaults, "") == (folder / kFileName).string())
      settings.Remove(kApp, kSection, kSettingsFromDefaults);
  } catch (...) {
    ReportCaught("StartSettings:UserSavedChange");
  }
}

}  // namespace NBRClient::StartSettings
