#pragma once
// The open catalog file as this client last read or wrote it. The catalog editor, and any
// text editor, write the same file, so every load, re-read and save goes through here: a
// file changed on disk is read before anything is written over it, a state of the file that
// could not be read is never written over unless the user says so, and while the client
// runs a change is read once the file has been quiet for a moment.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QObject>

#include "AtomicFile.h"
#include "FileSystemUtil.h"

class QFileSystemWatcher;
class QTimer;

namespace NBRClient {

class CatalogFile : public QObject {
  Q_OBJECT

 public:
  // Reads the file into the client through a Reading; false when the client could not take
  // it and keeps what it had.
  using Reader = std::function<bool(const std::string& path)>;
  // Writes the client's catalog to the path, asking `mayReplace` right before the file is
  // replaced; false when it said no and the file was left as it was.
  using Writer = std::function<bool(const std::string& path, const Platform::ReplaceCheck& mayReplace)>;

  static constexpr std::chrono::milliseconds kQuietPeriod{300};

  explicit CatalogFile(QObject* parent = nullptr);
  ~CatalogFile() override;

  // The open catalog; empty when there is none.
  const std::string& Path() const { return path_; }
  // Another file becomes the open catalog, not yet read.
  void SetPath(const std::string& path);

  // One read of a file. The stamp is taken first, so a change made while it reads shows as a
  // change afterwards. Done makes the file the open catalog as read; a read that ends without
  // Done is refused, and that state of the file is not read again.
  class Reading {
   public:
    Reading(CatalogFile& owner, std::string path);
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    void Done();

   private:
    CatalogFile& owner_;
    std::string path_;
    std::optional<FileSystemUtil::FileStamp> stamp_;
    bool done_ = false;
  };
  Reading StartReading(const std::string& path) { return Reading(*this, path); }

  // The last read of the open catalog was refused.
  bool Refused() const { return refused_ && refused_->path == path_; }
  // At start-up: a catalog refused by its first read is copied aside, as that content may
  // be written over later on the user's word.
  void KeepAsideIfRefused();

  // Reads the file again through the reader when it changed on disk since it was last read
  // or written. False when the file on disk is a state that could not be read.
  bool TakeUpChanges();

  // Writes the open catalog. A file changed on disk is read first, also when it changes
  // between that check and the replacing. A file that could not be read is written over only
  // when `overUnreadable` says yes. True when the file was written.
  bool Save(const Writer& write, const std::function<bool()>& overUnreadable = {});
  // The chosen file becomes the open catalog and is written over, whatever it held.
  bool SaveAs(const std::string& path, const Writer& write);

  // Watches the file and reads its changes through `reader` once it has been quiet for the
  // quiet period; the reader is also what TakeUpChanges reads with.
  void Follow(Reader reader);
  void StopFollowing();
  void SetQuietPeriod(std::chrono::milliseconds quiet);
  // A change was seen and waits for the quiet period to end.
  bool ChangeWaiting() const;
  // The quiet period is over: a waiting change is read.
  void ReadWaitingChange();

 private:
  struct Refusal {
    std::string path;
    std::optional<FileSystemUtil::FileStamp> stamp;
  };
  void Read(const std::string& path, std::optional<FileSystemUtil::FileStamp> stamp);
  void Written(std::optional<FileSystemUtil::FileStamp> stamp);
  void Watch();
  void Seen();
  bool Unreadable(const std::optional<FileSystemUtil::FileStamp>& onDisk) const;

  std::string path_;
  // The file as this client last read or wrote it; nothing when it has done neither or the
  // file was not there.
  std::optional<FileSystemUtil::FileStamp> stamp_;
  std::optional<Refusal> refused_;
  Reader reader_;
  QFileSystemWatcher* watcher_ = nullptr;
  QTimer* quiet_ = nullptr;
  std::chrono::milliseconds quietPeriod_ = kQuietPeriod;
};

}  // namespace NBRClient
