#pragma once
// The open catalog file of the client. The catalog editor, and any text editor, write the
// same file, so every load, re-read and save goes through here: a file changed on disk is
// read before anything is written over it, a state of the file that could not be read is
// never written over unless the user says so (the stamps are NBRMap::CatalogStamp's, the
// editor's too), and while the client runs a change is read once the file has been quiet
// for a moment, or has kept changing for the longest wait.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QDeadlineTimer>
#include <QObject>

#include "CatalogStamp.h"
#include "KnownFile.h"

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
  using Writer = NBRMap::CatalogStamp::Writer;
  // Asks the user whether to write over the file that could not be read (Yes: write).
  using OverUnreadable = std::function<bool()>;

  static constexpr std::chrono::milliseconds kQuietPeriod{300};
  // A file that keeps changing is read this long after the first change at the latest.
  static constexpr std::chrono::milliseconds kLongestWait{2000};

  explicit CatalogFile(QObject* parent = nullptr);
  ~CatalogFile() override;

  // The open catalog; empty when there is none.
  const std::string& Path() const { return stamp_.Path(); }
  // Another file becomes the open catalog, not yet read.
  void SetPath(const std::string& path);

  // One read of a file. The stamp is taken first, so a change made while it reads shows as a
  // change afterwards. Done makes the file the open catalog as read; a read that ends without
  // Done is refused, and that state of the file is not read again.
  class Reading {
   public:
    Reading(CatalogFile& owner, const std::string& path) : owner_(owner), reading_(owner.stamp_.StartReading(path)) {}
    void Done();

   private:
    CatalogFile& owner_;
    NBRMap::CatalogStamp::Reading reading_;
  };
  Reading StartReading(const std::string& path) { return Reading(*this, path); }

  // The last read of the open catalog was refused.
  bool Refused() const { return stamp_.Refused(); }
  // At start-up: a catalog refused by its first read is copied aside, as that content may
  // be written over later on the user's word.
  void KeepAsideIfRefused();

  // Reads the file again through the reader when it changed on disk since it was last read
  // or written. False when the file on disk is a state that could not be read.
  bool TakeUpChanges();

  // Writes the open catalog. A file changed on disk is read first, also when it changes
  // between that check and the replacing. A file that could not be read is written over only
  // when `overUnreadable` says yes, once it is kept as it was read beside it (as at the start;
  // the console and RefusedCopy name the copy for the question), and only while it is still
  // the version copied; one no copy can be made of is left as it is. True when the file was
  // written.
  [[nodiscard]] bool Save(const Writer& write, const OverUnreadable& overUnreadable = {});
  // Why the last Save, SaveAs or SaveOrKeepBeside wrote nothing, as a sentence for the user;
  // empty after one that wrote, and after the user's own No to writing over an unreadable file.
  const std::string& NotSaved() const { return notSaved_; }
  // While `overUnreadable` is asked, the copy the version it would write over is kept as.
  const std::optional<std::filesystem::path>& RefusedCopy() const { return refusedCopy_; }
  // This session's version of the catalog for a copy beside the file; nothing when it holds no
  // change the user made, which a copy would only shadow.
  using Version = std::function<std::optional<std::string>()>;
  // A save that asks nobody (the exit's): as Save; where the file is left as it is (it could
  // not be read, it kept changing, or the write failed), this session's version is kept whole
  // beside it as every written file's is (Platform::SessionCopy), and a file notice names it.
  [[nodiscard]] bool SaveOrKeepBeside(const Writer& write, const Version& version);
  // The chosen file is written over, whatever it held, and becomes the open catalog once it
  // is written; a Save As that wrote nothing leaves the open catalog and its watch as they
  // were. The open catalog chosen again, by any of its names, is saved as Save saves it.
  [[nodiscard]] bool SaveAs(const std::string& path, const Writer& write, const OverUnreadable& overUnreadable = {});

  // Watches the file and reads its changes through `reader` once it has been quiet for the
  // quiet period, or the longest wait after the first change; the reader is also what
  // TakeUpChanges reads with. An event that leaves the file as it was waits for nothing.
  void Follow(Reader reader);
  void StopFollowing();
  void SetQuietPeriod(std::chrono::milliseconds quiet);
  void SetLongestWait(std::chrono::milliseconds longest);
  // A change was seen and waits for the quiet period to end.
  bool ChangeWaiting() const;
  // The quiet period is over: a waiting change is read.
  void ReadWaitingChange();

 private:
  void Watch();
  void Seen();

  void KeepBeside(const Version& version, const std::string& why);
  // The refused state of the open catalog, copied beside it as it was judged (Platform::KeepAside:
  // a content already copied is not copied again). Tells nothing.
  Platform::Aside KeepRefusedAside() const;

  NBRMap::CatalogStamp stamp_;
  std::string notSaved_;
  std::optional<std::filesystem::path> refusedCopy_;
  Platform::SessionCopy sessionCopy_;
  Reader reader_;
  QFileSystemWatcher* watcher_ = nullptr;
  QTimer* quiet_ = nullptr;
  std::chrono::milliseconds quietPeriod_ = kQuietPeriod;
  std::chrono::milliseconds longestWait_ = kLongestWait;
  // While a change waits: the file as the last event left it, and when it is read at the latest.
  std::optional<Platform::FileStamp> seen_;
  QDeadlineTimer readBy_;
};

}  // namespace NBRClient
