#include "CatalogFile.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include "ClientContext.h"

namespace NBRClient {

namespace {
// A program that saves again and again while we save is given up on after this many reads.
constexpr int kSaveAttempts = 3;
}  // namespace

CatalogFile::CatalogFile(QObject* parent) : QObject(parent) {}

CatalogFile::~CatalogFile() = default;

void CatalogFile::SetPath(const std::string& path) {
  if (path == path_) return;
  path_ = path;
  stamp_.reset();
  Watch();
}

CatalogFile::Reading::Reading(CatalogFile& owner, std::string path)
    : owner_(owner), path_(std::move(path)), stamp_(FileSystemUtil::Stamp(path_)) {}

CatalogFile::Reading::~Reading() {
  if (!done_) owner_.refused_ = Refusal{path_, stamp_};
}

void CatalogFile::Reading::Done() {
  done_ = true;
  owner_.Read(path_, stamp_);
}

void CatalogFile::Read(const std::string& path, std::optional<FileSystemUtil::FileStamp> stamp) {
  path_ = path;
  stamp_ = stamp;
  if (refused_ && refused_->path == path) refused_.reset();
  Watch();
}

void CatalogFile::Written(std::optional<FileSystemUtil::FileStamp> stamp) {
  stamp_ = stamp;
  if (refused_ && refused_->path == path_) refused_.reset();
  Watch();
}

void CatalogFile::KeepAsideIfRefused() {
  std::error_code ec;
  if (!Refused() || !std::filesystem::is_regular_file(path_, ec)) return;
  const FileSystemUtil::Aside aside = FileSystemUtil::KeepAside(path_);
  WriteLine("The catalog " + path_ + " could not be loaded; it is not saved over" +
            (aside.Copy       ? " and a copy is kept as " + aside.Copy->filename().string()
             : aside.TooLarge ? "; it is too large to copy and is left as it was"
                              : std::string()) +
            ".");
}

bool CatalogFile::Unreadable(const std::optional<FileSystemUtil::FileStamp>& onDisk) const {
  return Refused() && refused_->stamp == onDisk;
}

bool CatalogFile::TakeUpChanges() {
  if (path_.empty()) return true;
  const auto onDisk = FileSystemUtil::Stamp(path_);
  // A file that is gone holds nothing to read; the save makes it anew.
  if (!onDisk) stamp_.reset();
  if (onDisk == stamp_) return true;
  if (Unreadable(onDisk)) return false;
  const std::string path = path_;
  WriteLine("The catalog " + path + " was changed by another program; it is read again.");
  // Stands unless the reader's read of the file is done.
  refused_ = Refusal{path, onDisk};
  if (reader_ && reader_(path) && !Refused()) return true;
  WriteLine("The catalog " + path + " could not be read again; it is not saved over.");
  return false;
}

bool CatalogFile::Save(const Writer& write, const std::function<bool()>& overUnreadable) {
  for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
    std::optional<FileSystemUtil::FileStamp> expected;
    if (TakeUpChanges()) {
      expected = stamp_;
    } else {
      if (!overUnreadable || !overUnreadable()) {
        WriteLine("The catalog " + path_ + " did not load; it is left as it was.");
        return false;
      }
      // The question runs the events: a change read meanwhile is judged again.
      if (!Refused()) continue;
      expected = refused_->stamp;
    }
    const std::string path = path_;
    std::optional<FileSystemUtil::FileStamp> written;
    // The temporary becomes the file by a rename, which keeps its stamp.
    const auto unchanged = [&](const std::filesystem::path& temporary) {
      if (FileSystemUtil::Stamp(path) != expected) return false;
      written = FileSystemUtil::Stamp(temporary);
      return true;
    };
    if (write(path, unchanged)) {
      Written(written ? written : FileSystemUtil::Stamp(path));
      return true;
    }
    WriteLine("The catalog " + path + " was changed by another program while it was saved; it is read first.");
  }
  WriteLine("The catalog " + path_ + " keeps changing; it is not saved.");
  return false;
}

bool CatalogFile::SaveAs(const std::string& path, const Writer& write) {
  path_ = path;
  // The user chose to replace whatever the file holds now.
  stamp_ = FileSystemUtil::Stamp(path);
  if (refused_ && refused_->path == path) refused_.reset();
  Watch();
  return Save(write);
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
    quiet_->setInterval(quietPeriod_);
    connect(quiet_, &QTimer::timeout, this, [this] { ReadWaitingChange(); });
  }
  Watch();
}

void CatalogFile::StopFollowing() {
  delete watcher_;
  watcher_ = nullptr;
  if (quiet_) quiet_->stop();
}

void CatalogFile::SetQuietPeriod(std::chrono::milliseconds quiet) {
  quietPeriod_ = quiet;
  if (quiet_) quiet_->setInterval(quiet);
}

bool CatalogFile::ChangeWaiting() const { return quiet_ && quiet_->isActive(); }

void CatalogFile::ReadWaitingChange() {
  if (quiet_) quiet_->stop();
  TakeUpChanges();
}

// Every event starts the quiet period again: a file written in steps is read once it is whole.
void CatalogFile::Seen() {
  if (!watcher_) return;
  const QString file = QString::fromStdString(path_);
  if (!file.isEmpty() && !watcher_->files().contains(file) && QFileInfo::exists(file)) watcher_->addPath(file);
  if (quiet_) quiet_->start();
}

void CatalogFile::Watch() {
  if (!watcher_) return;
  if (const QStringList watched = watcher_->files() + watcher_->directories(); !watched.isEmpty())
    watcher_->removePaths(watched);
  if (path_.empty()) return;
  // The folder too: a file saved by replacing it is a new file the old watch does not see.
  const QString file = QString::fromStdString(path_);
  const QString folder = QFileInfo(file).absolutePath();
  if (QFileInfo::exists(folder)) watcher_->addPath(folder);
  if (QFileInfo::exists(file)) watcher_->addPath(file);
}

}  // namespace NBRClient
