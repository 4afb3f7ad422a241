#include "StartSettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "AtomicFile.h"
#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "Error.h"
#include "FileStamp.h"
#include "FileSystemUtil.h"
#include "KnownFile.h"
#include "RegularFile.h"

namespace NBRClient::StartSettings {

namespace {

namespace fs = std::filesystem;

constexpr char kFileName[] = "app.config";
constexpr char kLastCopyName[] = "~app.config";
constexpr char kMarkName[] = "app.config.origin";
constexpr char kFromDefaults[] = "defaults";
constexpr char kChangedOnDefaults[] = "defaults, changed by the user";

// app.config was written from defaults: the first line says whether the user saved a change
// since, the second the digest of the ~app.config this program made of it (empty: none).
struct Mark {
  bool changed = false;
  std::string copy;
  bool operator==(const Mark&) const = default;
};

void Step(const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    ReportCaught("Startup");
  }
}

std::string Quoted(const fs::path& file) { return "'" + file.string() + "'"; }

bool Exists(const fs::path& file) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(file, ec));
}

std::string DigestOf(const fs::path& file) {
  const auto state = Platform::StateOf(file);
  if (!state || !state->digest) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : *state->digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

std::optional<Mark> ReadMark(const fs::path& markFile) {
  if (!Exists(markFile)) return std::nullopt;
  std::string state, copy;
  try {
    std::istringstream in(Platform::ReadRegularFile(markFile, 1024));
    std::getline(in, state);
    std::getline(in, copy);
  } catch (...) {
  }
  if (state == kFromDefaults) return Mark{false, copy};
  // The reading that loses nothing: neither file is written over unkept.
  if (state != kChangedOnDefaults)
    WriteLine("The mark " + Quoted(markFile) + " does not say how app.config was written; it is taken as changed by the user.");
  return Mark{true, copy};
}

void WriteMark(const fs::path& markFile, const Mark& mark) {
  static_cast<void>(Platform::WriteFileAtomically(  // no check: written or raised
      markFile, std::string(mark.changed ? kChangedOnDefaults : kFromDefaults) + "\n" + mark.copy + "\n"));
}

// A whole copy of `file` beside it under a name no other session holds (Platform::KeepAside);
// raises where none could be kept.
fs::path KeepBeside(const fs::path& file, const std::string& suffix) {
  const Platform::Aside kept = Platform::KeepAside(file, suffix);
  if (!kept.Copy)
    Platform::Raise(75, "StartSettings", "No copy of " + Quoted(file) + " could be kept beside it (" + kept.Problem + ")");
  return *kept.Copy;
}

// The settings of the last whole copy; raises where it does not load whole. A manager of its
// own: what a file that did not load set stays out, and the rule for the file written at the
// exit stays with app.config.
std::unique_ptr<NBRConfig::ConfigurationManager> LastCopy(const fs::path& lastCopy, const std::string& appPath) {
  auto last = std::make_unique<NBRConfig::ConfigurationManager>();
  last->AppConfig->AppPath = appPath;
  last->Load(lastCopy.string());
  return last;
}

// The session runs on the last whole copy: its settings are taken whole, and written to
// app.config at once, where the engine and the catalog editor read them.
void RunOnLastCopy(NBRConfig::ConfigurationManager& config, const fs::path& file, const NBRConfig::ConfigurationManager& last,
                   Platform::LoadNotices& loadNotice, const std::string& notice) {
  config.TakeSettings(last);
  // One notice with the file rule's, which names the value that stopped the file and its copy.
  loadNotice.Tell("; this session starts from the last whole copy ~app.config.", notice);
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
}

// app.config is missing or did not load whole: the session runs on the last whole copy. False,
// with the console told why, when the copy did not load whole either.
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
  std::unique_ptr<NBRConfig::ConfigurationManager> last;
  try {
    last = LastCopy(lastCopy, config.AppConfig->AppPath);
  } catch (...) {
    WriteLine(what + (present ? ", nor did its last copy ~app.config" : " and its last copy ~app.config did not load whole") +
              onDefaults);
    ReportCaught("Startup");
    return false;
  }
  RunOnLastCopy(config, file, *last, loadNotice, what + "; this session starts from the last whole copy ~app.config.");
  return true;
}

}  // namespace

void Load(NBRConfig::ConfigurationManager& config, const fs::path& folder) {
  const fs::path file = folder / kFileName;
  const fs::path lastCopy = folder / kLastCopyName;
  const fs::path markFile = folder / kMarkName;
  std::optional<Mark> mark;
  Step([&] { mark = ReadMark(markFile); });
  bool loaded = false;
  Platform::LoadNotices loadNotice;
  Step([&] {
    config.AppConfig->AppPath = folder.string();
    config.Load(file.string());
    loaded = true;
  });
  const bool present = Exists(file);
  // ~app.config is the copy this program made since the session on defaults.
  const bool copyMade = mark && !mark->copy.empty() && DigestOf(lastCopy) == mark->copy;
  bool restored = false;
  if (!loaded) Step([&] { restored = StartFromLastCopy(config, file, lastCopy, present, loadNotice); });
  const bool copyThere = Exists(lastCopy);
  // Only a file that loaded whole is copied; with nothing at all there is nothing to copy.
  bool backup = loaded || (!present && !copyThere);
  // The mark this start leaves.
  std::optional<Mark> next;
  if (!loaded && !restored) next = Mark{};
  if (restored && copyMade) next = Mark{false, mark->copy};
  if (loaded && mark) {
    next = mark->changed && copyMade ? std::nullopt : mark;
    if (copyThere && !copyMade) Step([&] {
        // A copy from elsewhere: the user's, never written over unkept. Until it is kept,
        // nothing is copied and the mark stays.
        backup = false;
        std::unique_ptr<NBRConfig::ConfigurationManager> last;
        try {
          last = LastCopy(lastCopy, config.AppConfig->AppPath);
        } catch (...) {
          if (mark->changed) {
            backup = true;
          } else {
            WriteLine("The settings file " + Quoted(file) +
                      " was written from defaults in an earlier session; the last copy ~app.config is kept.");
          }
          return;
        }
        if (!mark->changed) {
          const fs::path kept = KeepBeside(file, ".defaults");
          RunOnLastCopy(config, file, *last, loadNotice,
                        "The settings file " + Quoted(file) +
                            " was written from defaults in an earlier session; this session starts from the last whole copy "
                            "~app.config. The file written from defaults is kept as " + kept.filename().string() + " beside it.");
          next.reset();
          return;
        }
        const fs::path kept = KeepBeside(lastCopy, ".earlier");
        Platform::TellFileNotice("The last whole copy ~app.config came back after a session on defaults in which the settings "
                                 "were changed; it is kept as " + kept.filename().string() + " beside the settings file " +
                                 Quoted(file) + ", which holds the change and is copied as the last whole copy.");
        backup = true;
        next.reset();
      });
  }
  if (backup) Step([&] { FileSystemUtil::Backup(folder, kFileName); });
  if (next && loaded && backup) next->copy = DigestOf(lastCopy);
  Step([&] {
    // A mark left as it was is not written again: a synchronising tool would see a change.
    if (!next && mark) fs::remove(markFile);
    if (next && next != mark) WriteMark(markFile, *next);
  });
}

void UserSavedChange(const fs::path& folder) {
  try {
    const fs::path markFile = folder / kMarkName;
    std::optional<Mark> mark = ReadMark(markFile);
    if (!mark || mark->changed) return;
    mark->changed = true;
    WriteMark(markFile, *mark);
  } catch (...) {
    ReportCaught("StartSettings:UserSavedChange");
  }
}

}  // namespace NBRClient::StartSettings
