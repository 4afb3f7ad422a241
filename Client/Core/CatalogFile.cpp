#include "CatalogFile.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include "ClientContext.h"
#include "Error.h"

namespace NBRClient {

namespace {
// What became of a version that could not be read, following the words that say so.
std::string AsideWords(const Platform::Aside& aside) {
  if (aside.ChangedSince) return " and was changed by another program since it was read; no copy of it is kept.";
  if (aside.Copy) return "; it is not saved over and a copy is kept as " + aside.Copy->filename().string() + " beside it.";
  if (aside.TooLarge) return "; it is not saved over; it is too large to copy and is left as it was.";
  return "; it is not saved over; no copy of it could be kept (" + aside.Problem + ").";
}
}  // namespace

CatalogFile::CatalogFile(QObject* parent) : QObject(parent) {}

CatalogFile::~CatalogFile() = default;

void CatalogFile::SetPath(const std::string& path) {
  if (path == Path()) return;
  stamp_.SetPath(path);
  Watch();
}

void CatalogFile::Reading::Done() {
  reading_.Done();
  owner_.Watch();
}

void CatalogFile::KeepAsideIfRefused() {
  std::error_code ec;
  if (!Refused() || !std::filesystem::is_regular_file(Path(), ec)) return;
  Platform::TellFileNotice("The catalog '" + Path() + "' could not be loaded" + AsideWords(KeepRefusedAside()));
}

Platform::Aside CatalogFile::KeepRefusedAside() const {
  // Another program's version saved since the read is not the one refused.
  if (!Refused() || !stamp_.RefusedState()) {
    Platform::Aside none;
    none.ChangedSince = true;
    return none;
  }
  return stamp_.KeepAside(*stamp_.RefusedState());
}

bool CatalogFile::TakeUpChanges() {
  switch (stamp_.Check()) {
    case NBRMap::CatalogStamp::OnDisk::AsKnown: return true;
    case NBRMap::CatalogStamp::OnDisk::Refused: return false;
    case NBRMap::CatalogStamp::OnDisk::Changed: break;
  }
  const std::string path = Path();
  WriteLine("The catalog " + path + " was changed by another program; it is read again.");
  // Stands unless the reader's read of the file is done.
  stamp_.RefuseOnDisk();
  if (reader_ && reader_(path) && !Refused()) return true;
  // Copied aside only before a save asks to write over it: a file read while half written
  // leaves no copy behind.
  WriteLine("The catalog " + path + " could not be read again; it is not saved over.");
  return false;
}

bool CatalogFile::Save(const Writer& write, const OverUnreadable& overUnreadable) {
  notSaved_.clear();
  const std::string leftAsItWas = "The catalog " + Path() + " did not load; it is left as it was.";
  for (int attempt = 0; attempt < NBRMap::CatalogStamp::kSaveAttempts; ++attempt) {
    bool written = false;
    if (TakeUpChanges()) {
      written = stamp_.Write(write);
    } else {
      if (!overUnreadable) {
        WriteLine(leftAsItWas);
        notSaved_ = "The catalog " + Path() + " did not load; it is left as it was and not saved.";
        return false;
      }
      // Only a version kept whole beside the file is written over, and only that version.
      const Platform::Aside aside = KeepRefusedAside();
      if (aside.ChangedSince) continue;
      if (!aside.Copy) {
        notSaved_ = "The catalog " + Path() + " did not load and no copy of it could be kept (" + aside.Problem +
                    "); it is left as it was and not saved.";
        WriteLine(notSaved_);
        return false;
      }
      WriteLine("The catalog " + Path() + " could not be read; a copy of it is kept as " +
                aside.Copy->filename().string() + " beside it.");
      refusedCopy_ = aside.Copy;
      const bool yes = overUnreadable();
      refusedCopy_.reset();
      if (!yes) {
        // The user who answered No knows it already; a version read while asked was loaded.
        WriteLine(Refused() ? leftAsItWas
                            : "The catalog " + Path() +
                                  " was saved by another program while the question was open and is read; it is not "
                                  "saved over.");
        return false;
      }
      // The question runs the events: a version read or refused meanwhile is judged, and
      // asked about, again.
      if (!Refused() || KeepRefusedAside().Copy != aside.Copy) continue;
      written = stamp_.WriteOverRefused(write);
    }
    if (written) {
      Watch();
      return true;
    }
    WriteLine("The catalog " + Path() + " was changed by another program while it was saved; it is read first.");
  }
  notSaved_ = "The catalog " + Path() + " keeps changing; it is not saved.";
  WriteLine(notSaved_);
  return false;
}

bool CatalogFile::SaveOrKeepBeside(const Writer& write, const Version& version) {
  try {
    if (Save(write)) return true;
  } catch (...) {
    KeepBeside(version, "could not be written (" + Platform::AsError(std::current_exception()).Description() + ")");
    throw;
  }
  KeepBeside(version, Refused() ? "could not be read" : "kept changing while it was saved");
  return false;
}

void CatalogFile::KeepBeside(const Version& version, const std::string& why) {
  const std::optional<std::string> content = version ? version() : std::nullopt;
  if (!content) return;
  // Passwords may be in it: as the catalog itself, for its owner alone.
  const Platform::Aside copy = sessionCopy_.Keep(Path(), *content, /*ownerOnly=*/true);
  Platform::TellFileNotice("The catalog '" + Path() + "' " + why + ", so it is left as it is" +
                           (copy.Copy ? "; this session's version is kept whole beside it as " +
                                            copy.Copy->filename().string() + "."
                                      : "; this session's version could not be kept beside it either (" +
                                            copy.Problem + "), so this session's changes are not saved."));
}

bool CatalogFile::SaveAs(const std::string& path, const Writer& write, const OverUnreadable& overUnreadable) {
  bool saved = false;
  try {
    const NBRMap::CatalogStamp::Choice choice = stamp_.Choose(path);
    Watch();
    saved = Save(write, overUnreadable);
  } catch (...) {
    // Nothing written: the catalog open before is followed again.
    Watch();
    throw;
  }
  Watch();
  return saved;
}

void CatalogFile::Follow(Reader reader) {
  reader_ = std::move(reader);
  if (!watcher_) {
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] { Seen(); });
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { Seen(); });
  }
  if (!quiet_) {
    quiet_ = new QTimer(this);
    quiet_->setSingleShot(true);
    connect(quiet_, &QTimer::timeout, this, [this] { ReadWaitingChange(); });
  }
  Watch();
}

void CatalogFile::StopFollowing() {
  delete watcher_;
  watcher_ = nullptr;
  if (quiet_) quiet_->stop();
}

void CatalogFile::SetQuietPeriod(std::chrono::milliseconds quiet) { quietPeriod_ = quiet; }
void CatalogFile::SetLongestWait(std::chrono::milliseconds longest) { longestWait_ = longest; }

bool CatalogFile::ChangeWaiting() const { return quiet_ && quiet_->isActive(); }

void CatalogFile::ReadWaitingChange() {
  if (quiet_) quiet_->stop();
  TakeUpChanges();
}

// Every change starts the quiet period again, so a file written in steps is read once it is
// whole; a program that never stops writing is read at the longest wait after its first
// change. An event that leaves the file as it was (another file of the folder, the client's
// own save) waits for nothing.
void CatalogFile::Seen() {
  if (!watcher_) return;
  const QString file = QString::fromStdString(Path());
  if (!file.isEmpty() && !watcher_->files().contains(file) && QFileInfo::exists(file)) watcher_->addPath(file);
  if (!quiet_) return;
  if (ChangeWaiting()) {
    const auto onDisk = Platform::StampOf(Path());
    if (onDisk == seen_) return;
    seen_ = onDisk;
  } else {
    if (stamp_.Check() != NBRMap::CatalogStamp::OnDisk::Changed) return;
    seen_ = Platform::StampOf(Path());
    readBy_ = QDeadlineTimer(longestWait_);
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(readBy_.remainingTimeAsDuration());
  quiet_->start(std::min(quietPeriod_, left));
}

void CatalogFile::Watch() {
  if (!watcher_) return;
  if (const QStringList watched = watcher_->files() + watcher_->directories(); !watched.isEmpty())
    watcher_->removePaths(watched);
  if (Path().empty()) return;
  // The folder too: a file saved by replacing it is a new file the old watch does not see.
  // A link's target is replaced in its own folder, which is watched as well.
  const QString file = QString::fromStdString(Path());
  const QString folder = QFileInfo(file).absolutePath();
  if (QFileInfo::exists(folder)) watcher_->addPath(folder);
  if (const QString target = QFileInfo(file).canonicalFilePath(); !target.isEmpty()) {
    const QString targetFolder = QFileInfo(target).absolutePath();
    if (targetFolder != QFileInfo(folder).canonicalFilePath()) watcher_->addPath(targetFolder);
  }
  if (QFileInfo::exists(file)) watcher_->addPath(file);
}

}  // namespace NBRClient
