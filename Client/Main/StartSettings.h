#pragma once
// The settings a start runs on: app.config of the program folder when it loads whole, else its
// last whole copy ~app.config; and the copy kept as the user's last whole settings.
//
// No start copies settings written from defaults over a whole ~app.config. A session that
// runs on defaults leaves a mark beside app.config (app.config.origin), in the program folder
// with the files it speaks of, so that it holds whether or not the per-user settings are
// there. The file's own values cannot say it was written from defaults: the session writes
// values of its own into it (window place, catalog, feed addresses, layer switches), and a
// user who set every value back to its default would have the copy back at each start. So
// the mark names by digest the bytes this program last wrote to app.config while it stood,
// and the ~app.config this program made of the file since, if any, so that a copy from
// elsewhere (one a synchronising tool or the user brought back) is told from it.
// An app.config with other bytes is the user's (restored from a backup, carried in with or
// without the mark): the start runs on it and copies it as at every start, and the mark goes.
// Only a regular file of this user's is a mark: a folder, a link or another user's file at its
// name is left alone, and the session leaves no mark.
// While the mark speaks of the file, at a start on an app.config that loads whole:
//  - with a whole copy from elsewhere, the session starts from that copy, as for a missing
//    file, and the user is told in the file notices; the file written from defaults is kept
//    beside it as app.config.defaults;
//  - once the user changed the settings (any command that saves them or changes what the
//    next save writes), the file is theirs and is copied, but a whole copy from elsewhere is
//    first kept as ~app.config.earlier, and told;
//  - a copy from elsewhere that does not load whole is left as it is until it does, unless
//    the user changed the settings;
//  - otherwise the file is copied as at every start.
// The mark goes once a session runs on a copy from elsewhere or one is kept, and, after a
// change of the user's, once a start finds the copy made of the change as it was made.
// An app.config another program saves between the start's read and its copy aside is read
// and judged in its turn, once; one saved again meanwhile is told and left as it is.
#include <filesystem>

namespace NBRConfig {
class ConfigurationManager;
}

namespace NBRClient::StartSettings {

// Loads the settings of `folder` into `config` (a new manager) and keeps the last whole copy,
// saying on the console and in the file notices what it did. Raises nothing.
void Load(NBRConfig::ConfigurationManager& config, const std::filesystem::path& folder);

// The user saved a change of their own to the settings file of `folder` (the settings
// dialog's Apply); the exit's save of the window's place is none.
void UserSavedChange(const std::filesystem::path& folder);

// The user changed a setting that the next save of `folder`'s settings file writes (a home
// location set on the map, the position settings' OK).
void UserChanged(const std::filesystem::path& folder);

// This program saved the settings file of `folder` (the exit's save), which a mark of this
// session's start then speaks of.
void ProgramSaved(const std::filesystem::path& folder);

}  // namespace NBRClient::StartSettings
