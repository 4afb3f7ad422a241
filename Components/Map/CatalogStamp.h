#pragma once
// The catalog file as this program last read or wrote it. The client and the catalog editor
// write the same file, and so may any text editor: a state of the file this program has not
// read is never written over unseen, and a state it could not read is not read again.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "AtomicFile.h"
#include "FileStamp.h"
#include "KnownFile.h"

namespace NBRMap {

class CatalogStamp {
  struct Refusal {
    std::string path;
    std::optional<Platform::FileState> state;
  };

 public:
  // A program that saves again and again while this one saves is given up on after this many
  // turns.
  static constexpr int kSaveAttempts = 3;

  // Writes the catalog to the path, asking `mayReplace` right before the file is replaced;
  // false when it said no and the file was left as it was.
  using Writer = std::function<bool(const std::string& path, const Platform::ReplaceCheck& mayReplace)>;

  // The open catalog; empty when there is none.
  const std::string& Path() const { return path_; }
  // Another file becomes the open catalog, not yet read.
  void SetPath(const std::string& path);
  // The user chose the file as it is now to be written over (Save As): while the choice
  // lasts it is the open catalog, and it stays so only when a save wrote it or a read of it
  // was done meanwhile; a choice that ends otherwise (nothing written, an error, No) leaves
  // the open catalog as it was. The open catalog itself, by any of its names, stays as known
  // under the name it was opened by: a change made since this program read or wrote it is
  // still a change, and a refused state is still refused.
  class Choice {
   public:
    ~Choice();
    Choice(const Choice&) = delete;
    Choice& operator=(const Choice&) = delete;

   private:
    friend class CatalogStamp;
    Choice(CatalogStamp& owner, const std::string& path);
    CatalogStamp& owner_;
    std::string path_;
    std::optional<Platform::FileState> state_;
    std::optional<Refusal> refused_;
    int taken_;
  };
  [[nodiscard]] Choice Choose(const std::string& path) { return Choice(*this, path); }
  // The user's word to write over the open catalog in the state `asked` (taken before the
  // question): that state counts as known, a change made since does not.
  void Accept(std::optional<Platform::FileState> asked);

  // One read of a file. Its state is taken first, so a change made while it reads shows as a
  // change afterwards. Done makes the file the open catalog as read; a read that ends without
  // Done is refused, and that state of the file is not read again.
  class Reading {
   public:
    Reading(CatalogStamp& owner, std::string path);
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    void Done();

   private:
    CatalogStamp& owner_;
    std::string path_;
    std::optional<Platform::FileState> state_;
    bool done_ = false;
  };
  Reading StartReading(const std::string& path) { return Reading(*this, path); }

  enum class OnDisk {
    AsKnown,  // as last read or written, or gone: nothing there to write over
    Changed,  // a state not read yet
    Refused,  // the state the last read of the open catalog refused
  };
  // Compares the open catalog on disk with what this program knows of it. A file that is
  // gone is forgotten: a save makes it anew.
  OnDisk Check();
  // The last read of the open catalog was refused.
  bool Refused() const { return refused_ && refused_->path == path_; }
  // The state of the file that read refused (Refused); nothing where there was none.
  const std::optional<Platform::FileState>& RefusedState() const { return refused_->state; }
  // The open catalog as it is on disk now stands refused until a read of it is done.
  void RefuseOnDisk();
  // The open catalog in the state `judged`, kept whole beside it before anything is written
  // over it, under the names every kept version of it has (<name>.bad, .bad.1 ...;
  // Platform::KeepAside): another program's version saved since is not copied, and a version
  // already copied is named by its copy.
  Platform::Aside KeepAside(const Platform::FileState& judged) const;

  // Writes the open catalog through `write`, which replaces the file only while it is still
  // as last read or written (WriteOverRefused: still the refused state); the file written
  // becomes the one known. False when the file changed meanwhile and was left as it was.
  [[nodiscard]] bool Write(const Writer& write);
  bool WriteOverRefused(const Writer& write);

 private:
  bool WriteExpecting(const Writer& write, std::optional<Platform::FileState> expected);
  void Known(const std::string& path, std::optional<Platform::FileState> state);

  std::string path_;
  // The file as this program last read or wrote it; nothing when it has done neither or the
  // file was not there.
  std::optional<Platform::FileState> state_;
  std::optional<Refusal> refused_;
  // Counts the times a read or a write made a file the open catalog as it is on disk.
  int taken_ = 0;
};

}  // namespace NBRMap
