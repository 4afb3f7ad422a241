#pragma once
// The alert sounds: a wave file played without waiting, and the choice of the file that a
// storm element's kind and type name in the storm tracking settings.
#include <memory>
#include <string>

#include "SoundPlayer.h"
#include "StormTrackingManager.h"

namespace NBRConfig {
class STConfig;
}

namespace NBRClient {

namespace Sound {

// Where the desktop's player is looked for.
std::string ModulePath();

// The desktop's player from the module at path, opened on its first sound.
std::shared_ptr<SoundPlayer> ModulePlayer(const std::string& path);

// The player every alert uses; the desktop's own unless a test sets another (null: the
// desktop's again).
void SetPlayer(std::shared_ptr<SoundPlayer> player);

// Starts playing the wave file and returns at once. A file that is not there or cannot be read
// is told once a run for each name, as a file notice (the console, the error log and where the
// user looks). A failure of the player never reaches the caller: the first of the run is written
// to the console and the error log, the ones after it nowhere.
void PlaySound(const std::string& file) noexcept;

// The wave file configured for an alert on the element: its kind (elementID up to the first
// ":") and its type, or saType for storm cells. Empty for none. A record that is not of the
// kind named is error 13.
std::string AlertSoundFile(const NBRConfig::STConfig& settings, const NBRSTManager::StormItem& element,
                           const std::string& elementID, const std::string& saType);

// Plays the alert sound of the element from the running client's settings: a relative name is
// the file in the program folder (ConfigurationManager::FileAtUse).
void PlayAlertSound(const NBRSTManager::StormItem& element, const std::string& elementID, const std::string& saType);

}  // namespace Sound
}  // namespace NBRClient
