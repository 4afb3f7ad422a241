#pragma once
// The settings a start runs on: app.config of the program folder when it loads whole, else its
// last whole copy ~app.config; and the copy kept as the user's last whole settings.
#include <filesystem>

namespace NBRConfig {
class ConfigurationManager;
}

namespace NBRClient::StartSettings {

// Loads the settings of `folder` into `config` (a new manager) and keeps the last whole copy,
// saying on the console and in the file notices what it did. Raises nothing.
void Load(NBRConfig::ConfigurationManager& config, const std::filesystem::path& folder);

// The user saved a change of their own to the settings file of `folder`: the next start
// copies it as their last whole settings.
void UserSavedChange(const std::filesystem::path& folder);

}  // namespace NBRClient::StartSettings
