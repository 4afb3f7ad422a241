#include "StartSettings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// app.config was written from defaults: the first line says whether the user changed the
// settings since, the second the digest of the ~app.config this program made of the file
// (empty: none), the third the digest of app.config as this program last wrote it while the
// mark stood (empty: not yet). Any other app.config is the user's.
struct Mark {
  bool changed = false;
  std::string copy;
  std::string file;
  bool operator==(const Mark&) const = default;
};

// The mark this process's start left, which its saves keep in step with the file: only a
// session on defaults has one. A mark that came from elsewhere during the session is never
// taken as this session's.
struct Session {
  fs::path folder;
  Mark mark;
};
std::optional<Session>& ThisSession() {
  static std::optional<Session> session;
  return session;
}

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

std::string HexOf(const std::optional<Platform::FileState>& state) {
  if (!state || !state->digest) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : *state->digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

std::string DigestOf(const fs::path& file) { return HexOf(Platform::StateOf(file)); }

bool IsDigest(const std::string& text) {
  return text.empty() || (text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos);
}

// What stands at the mark's name, in words, where it is no mark: only a regular file of this
// user's is one. A folder, a link or another user's file (a shared folder) is left alone:
// never read as the mark, written through or removed. Empty: a mark or nothing.
std::string NoMarkThere(const fs::path& markFile) {
  struct stat info {};
  if (::lstat(markFile.c_str(), &info) != 0) return errno == ENOENT ? std::string() : std::string("unreadable");
  if (S_ISLNK(info.st_mode)) return "a link";
  if (!S_ISREG(info.st_mode)) return Platform::KindOfFile(info.st_mode);
  if (info.st_uid != ::geteuid()) return "a file of user " + std::to_string(info.st_uid);
  return {};
}

// The mark of `markFile` (a regular file of this user's), speaking of the settings `file`.
std::optional<Mark> ReadMark(const fs::path& markFile, const fs::path& file) {
  if (!Exists(markFile)) return std::nullopt;
  std::string state, copy, written;
  bool whole = false;
  try {
    std::istringstream in(Platform::ReadRegularFile(markFile, 1024));
    whole = std::getline(in, state) && std::getline(in, copy) && std::getline(in, written) && IsDigest(copy) &&
            IsDigest(written);
  } catch (...) {
  }
  if (whole && state == kFromDefaults) return Mark{false, copy, written};
  if (whole && state == kChangedOnDefaults) return Mark{true, copy, written};
  // The reading that loses nothing: the mark speaks of the file as it stands, changed by the
  // user, so that neither file is written over unkept.
  WriteLine("The mark " + Quoted(markFile) + " does not say how app.config was written; it is taken as changed by the user.");
  return Mark{true, {}, DigestOf(file)};
}

void WriteMark(const fs::path& markFile, const Mark& mark) {
  static_cast<void>(Platform::WriteFileAtomically(  // no check: written or raised
      markFile, std::string(mark.changed ? kChangedOnDefaults : kFromDefaults) + "\n" + mark.copy + "\n" + mark.file + "\n"));
}

// The session's mark takes what this program did to app.config: a change of the user's
// (`byUser`), and the file's bytes where it was just written (`written`).
void Follow(const fs::path& folder, bool byUser, bool written) {
  std::optional<Session>& session = ThisSession();
  if (!session || session->folder.lexically_normal() != folder.lexically_normal()) return;
  Mark next = session->mark;
  next.changed = next.changed || byUser;
  if (written) next.file = DigestOf(folder / kFileName);
  if (next == session->mark) return;
  const fs::path markFile = folder / kMarkName;
  // Something else took the name since the start: it is left alone, and the session has no mark.
  if (!NoMarkThere(markFile).empty()) {
    WriteLine("The mark " + Quoted(markFile) + " could not be kept: something else stands at its name.");
    session.reset();
    return;
  }
  WriteMark(markFile, next);
  session->mark = next;
}

// A whole copy of `file` as it was `read`, beside it under a name no other session holds
// (Platform::KeepAside); none of a version another program saved since.
Platform::Aside AsideOf(const fs::path& file, const std::string& suffix, const std::optional<Platform::FileState>& read) {
  return read ? Platform::KeepAside(file, suffix, &*read)
              : Platform::Aside{std::nullopt, false, "it was not there when it was read", true};
}

// The copy's name; raises where none could be kept.
fs::path CopyOf(const fs::path& file, const Platform::Aside& kept) {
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

// One judgement of the settings of `folder`. True, with nothing done, where app.config was
// saved by another program between its read and its copy aside and `lastLook` is false.
bool Judge(NBRConfig::ConfigurationManager& config, const fs::path& folder, bool lastLook) {
  const fs::path file = folder / kFileName;
  const fs::path lastCopy = folder / kLastCopyName;
  const fs::path markFile = folder / kMarkName;
  ThisSession().reset();
  std::optional<Mark> mark;
  bool markName = true;  // the mark's name is free for a mark, or holds one
  Step([&] {
    const std::string there = NoMarkThere(markFile);
    markName = there.empty();
    if (markName) {
      mark = ReadMark(markFile, file);
    } else {
      WriteLine(Quoted(markFile) + " is " + there +
                ", not a file of this user's: it says nothing of how app.config was written and is left as it is.");
    }
  });
  bool loaded = false;
  Platform::LoadNotices loadNotice;
  Step([&] {
    config.AppConfig->AppPath = folder.string();
    config.Load(file.string());
    loaded = true;
  });
  const bool present = Exists(file);
  // ~app.config is the copy this program made since the session on defaults.
  // The versions the steps below judge, and the only ones they keep aside.
  const std::optional<Platform::FileState> lastCopyRead = Platform::StateOf(lastCopy);
  const std::optional<Platform::FileState> fileRead = Platform::StateOf(file);
  const bool copyMade = mark && !mark->copy.empty() && HexOf(lastCopyRead) == mark->copy;
  // The mark speaks of app.config only while it is as this program last wrote it.
  const bool written = loaded && mark && HexOf(fileRead) == mark->file;
  bool restored = false;
  bool readAgain = false;
  if (!loaded) Step([&] { restored = StartFromLastCopy(config, file, lastCopy, present, loadNotice); });
  const bool copyThere = Exists(lastCopy);
  // Only a file that loaded whole is copied; with nothing at all there is nothing to copy.
  bool backup = loaded || (!present && !copyThere);
  // The mark this start leaves.
  std::optional<Mark> next;
  if (!loaded && !restored) next = Mark{};
  // The program's own copy of defaults, written back: the file holds defaults still. Of a
  // change, it is the change's copy found whole, and the mark has said all it had to.
  if (restored && copyMade && !mark->changed) next = Mark{false, mark->copy, DigestOf(file)};
  if (written) {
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
          const Platform::Aside aside = AsideOf(file, ".defaults", fileRead);
          // The newer version may be the user's own: it is judged in its turn.
          readAgain = aside.ChangedSince && !lastLook;
          if (readAgain) return;
          const fs::path kept = CopyOf(file, aside);
          RunOnLastCopy(config, file, *last, loadNotice,
                        "The settings file " + Quoted(file) +
                            " was written from defaults in an earlier session; this session starts from the last whole copy "
                            "~app.config. The file written from defaults is kept as " + kept.filename().string() + " beside it.");
          next.reset();
          return;
        }
        const fs::path kept = CopyOf(lastCopy, AsideOf(lastCopy, ".earlier", lastCopyRead));
        Platform::TellFileNotice("The last whole copy ~app.config came back after a session on defaults in which the settings "
                                 "were changed; it is kept as " + kept.filename().string() + " beside the settings file " +
                                 Quoted(file) + ", which holds the change and is copied as the last whole copy.");
        backup = true;
        next.reset();
      });
  }
  if (readAgain) return true;
  if (backup) Step([&] { FileSystemUtil::Backup(folder, kFileName); });
  if (next && loaded && backup) next->copy = DigestOf(lastCopy);
  Step([&] {
    // What stands at the name and is no mark is left alone; the session then has none.
    if (!markName) return;
    // A mark left as it was is not written again: a synchronising tool would see a change.
    if (!next && mark) fs::remove(markFile);
    if (next && next != mark) WriteMark(markFile, *next);
    if (next) ThisSession() = Session{folder, *next};
  });
  return false;
}

}  // namespace

void Load(NBRConfig::ConfigurationManager& config, const fs::path& folder) {
  if (!Judge(config, folder, false)) return;
  // What the first read set stays out: the newer version is read into fresh settings.
  config.TakeSettings(NBRConfig::ConfigurationManager());
  static_cast<void>(Judge(config, folder, true));
}

void UserSavedChange(const fs::path& folder) {
  try {
    Follow(folder, true, true);
  } catch (...) {
    ReportCaught("StartSettings:UserSavedChange");
  }
}

void UserChanged(const fs::path& folder) {
  try {
    Follow(folder, true, false);
  } catch (...) {
    ReportCaught("StartSettings:UserChanged");
  }
}

void ProgramSaved(const fs::path& folder) {
  try {
    Follow(folder, false, true);
  } catch (...) {
    ReportCaught("StartSettings:ProgramSaved");
  }
}

}  // namespace NBRClient::StartSettings
