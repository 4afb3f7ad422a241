#pragma once
// A file the system reads and later writes back: the settings, the per-user INI, the custom
// layers, the perimeters, the window layouts (the catalog keeps a rule of its own on the same
// states, NBRMap::CatalogStamp). Such a file is written over only while it holds the bytes
// this program last read or wrote (a touch, or the same bytes renamed in, is no change):
//  - one that did not load whole is first kept aside as a whole copy beside it; where no copy
//    can be made it is left as it is and not written for the rest of the session;
//  - one that was absent at the load and is there at the save was never read, and one that
//    another program changed since it was read holds what this program never saw: both are
//    left as they are;
//  - one that is gone may be made anew: there is nothing left to lose;
//  - either of those two that holds byte for byte what the save would write (another session
//    saved the same version) counts as saved: nothing is kept beside it and nothing is told.
// What the session read stays the measure of the user's change for the whole session: a save
// that wrote the change does not make it "no change", so a later refusal still keeps it whole
// beside the file.
// Each refusal is told through the file notices. A name that is empty or not a full path is a
// fault: it would land in whatever folder the program was started from.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FileStamp.h"

namespace Platform {

// Where what happened to a user's file is told. The client sends it to its console, its error
// log and a window the user sees; without a sink it goes to the standard error.
using FileNoticeSink = std::function<void(const std::string& text)>;
void SetFileNoticeSink(FileNoticeSink sink);
void TellFileNotice(const std::string& text) noexcept;
// A window the user is acting in shows the notice being told itself (HeldFileNotices).
bool FileNoticeHeld() noexcept;

// While it lives, the file notices told on this thread are also kept here, for the dialog the
// user acted in to show in its own window (FileNoticeHeld says so to the sink).
class HeldFileNotices {
 public:
  HeldFileNotices();
  ~HeldFileNotices();
  HeldFileNotices(const HeldFileNotices&) = delete;
  HeldFileNotices& operator=(const HeldFileNotices&) = delete;
  const std::vector<std::string>& Texts() const { return texts_; }
  // The notices as one text, a paragraph each.
  std::string Text() const;

 private:
  friend void TellFileNotice(const std::string&) noexcept;
  std::vector<std::string> texts_;
  HeldFileNotices* outer_;
};

// While it lives, the notice of a load on this thread that did not load whole (the file kept
// aside, or withheld) is kept here instead of told, for the one that started the load to tell
// it as one with what it did next; those not told so are told as they are when it ends.
class LoadNotices {
 public:
  LoadNotices();
  ~LoadNotices();
  LoadNotices(const LoadNotices&) = delete;
  LoadNotices& operator=(const LoadNotices&) = delete;
  // Tells the first load's notice followed by `next` (from "; ..."), or `alone` where no load
  // told one.
  void Tell(const std::string& next, const std::string& alone);

 private:
  friend class KnownFile;
  std::vector<std::string> texts_;  // each without its full stop
  LoadNotices* outer_;
};

// A copy kept beside a file: <name><suffix>, or <name><suffix>.1, .2 ... for other contents.
// A content one of this user's copies already holds is not copied again. A copy is put under
// its name only where that name is free at that moment, never over one another session put
// there meanwhile: two sessions never share a copy of different contents.
struct Aside {
  std::optional<std::filesystem::path> Copy;  // the copy holding the content
  bool TooLarge = false;  // over the size of any readable local file: not copied at all
  std::string Problem;    // why no copy was made, in words
  bool ChangedSince = false;  // no longer the state judged: not copied
};
// A whole copy of a file, kept before anything can write over it as <name><suffix> (a file
// that could not be read: <name>.bad), under Aside's names; the copy is no more open than the
// file. Only a regular file is kept, never one larger than a readable local file. Given the
// state a load judged, only that state is kept: another program's version saved since is not.
Aside KeepAside(const std::filesystem::path& file, const std::string& suffix = ".bad",
                const FileState* judged = nullptr) noexcept;

// Told right before a copy is made beside a user's file, with the copy's name: a session that
// ends between the copy and its notice still has it named at the next start (the client's
// FileNotices). One at a time; none by default.
using CopyAnnouncer = std::function<void(const std::filesystem::path& copy, const std::filesystem::path& file)>;
void SetCopyAnnouncer(CopyAnnouncer announcer);

// From now on each refusal is told once more, even one told before in the same state (the
// exit: its notices wait for the next start, where nobody saw this session's).
void TellRefusalsAfresh() noexcept;

// This session's version of a file, kept beside it as <name>.unsaved (Aside) where the file is
// left as it is; a later version goes over the session's earlier copy while that one is still
// as this session wrote it, and a copy left by another session (one that already held the
// content included), or taken over meanwhile, is kept.
class SessionCopy {
 public:
  Aside Keep(const std::filesystem::path& file, std::string_view content, bool ownerOnly);

 private:
  std::optional<std::filesystem::path> copy_;
  FileState state_;
};

// A whole copy of `from` or none: written beside `to` and renamed into place, no more open than
// `from`. A `to` of this user's that already holds the same bytes is left as it is. Raises what
// ReadRegularFile and WriteFileAtomically raise.
void CopyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to);

class KnownFile {
  enum class Refusal { None, Withheld, NotRegular, NeverRead, AppearedSinceRead, Changed };

 public:
  KnownFile() = default;
  KnownFile(const KnownFile&) = delete;
  KnownFile& operator=(const KnownFile&) = delete;

  // The content the owner holds of the file, as it would write it.
  using Content = std::function<std::string()>;

  // One load of a file. Its state is taken first, so a change made while it reads shows as a
  // change afterwards. Done: the file loaded whole. A load that ends without Done did not:
  // the file is kept aside (or, with no copy, withheld), unless it was absent; Failed gives
  // the reason the notice names. However it ends, what `heldAsLoaded` gives then is what the
  // session read (its defaults where nothing was read): the measure of the user's change.
  class Loading {
   public:
    Loading(KnownFile& owner, std::filesystem::path file, Content heldAsLoaded = {});
    ~Loading();
    Loading(const Loading&) = delete;
    Loading& operator=(const Loading&) = delete;
    void Done();
    void Failed(std::string reason) { reason_ = std::move(reason); }
    // The description of the error that stopped the load.
    void Failed(const std::exception_ptr& error);
    // The file was absent when the load began.
    bool Absent() const { return !state_; }

   private:
    friend class KnownFile;
    KnownFile& owner_;
    std::filesystem::path file_;
    std::optional<FileState> state_;
    std::string reason_;
    bool done_ = false;
    Content heldAsLoaded_;
    int round_ = 0;  // of a Load: 1 or 2; 0 for a load of its own
  };
  // Every owner that writes the file back passes the content it holds, read when the load ends.
  [[nodiscard]] Loading StartLoading(const std::filesystem::path& file, Content heldAsLoaded) {
    return Loading(*this, file, std::move(heldAsLoaded));
  }
  // A load whose owner keeps no content of its own: every save of it holds a change.
  [[nodiscard]] Loading StartLoading(const std::filesystem::path& file) { return Loading(*this, file); }
  // A load made by `read`, made once more where it did not end whole and another program saved
  // the file before its copy aside: the newer version is judged in its turn and the first tells
  // nothing. One saved again before its second copy is told and left as it is.
  void Load(const std::filesystem::path& file, const Content& heldAsLoaded, const std::function<void(Loading&)>& read);

  // Writes `content` over the file when it holds what this program last read or wrote (a
  // file under a name never loaded: when there is none); otherwise leaves it as it is, tells
  // why and returns false. Raises what WriteFileAtomically raises.
  [[nodiscard]] bool Write(const std::filesystem::path& file, std::string_view content, bool ownerOnly = false);
  // As Write; where the file is left as it is, this session's content is kept whole beside it
  // as <name>.unsaved (Aside), and the notice names that copy: nothing the user did is lost.
  // A write that fails raises as Write does, after the same copy where one can be made. The
  // content the session read (the load's, or Holds) is no change of the user's: where the
  // file is left as it is, no copy is kept of it, and the notice says the session changed
  // nothing. Any other content is kept, a change this session already wrote included.
  [[nodiscard]] bool WriteOrKeepBeside(const std::filesystem::path& file, std::string_view content, bool ownerOnly = false);

  // As Write, but a refusal is only kept: a caller that tries again tells it (TellRefusal)
  // once it gives up.
  [[nodiscard]] bool TryWriting(const std::filesystem::path& file, std::string_view content, bool ownerOnly = false);
  void TellRefusal(const std::filesystem::path& file) { TellRefusal(file, lastRefusal_, nullptr); }

  // The values a start sets itself (an identifier it makes, the settings it restores) are no
  // change of the user's: what the owner holds now joins what the session read. A write never
  // does: what a save wrote is still the user's change.
  void Holds(std::string_view content) { read_ = std::string(content); }

  // The file, loaded under this name, holds bytes this program neither read nor wrote (a file
  // that is gone does not: there is nothing to read); a withheld one, any state but the one
  // withheld.
  bool ChangedOnDisk(const std::filesystem::path& file);
  // The file did not load whole and no copy of it could be made: it is not written.
  bool Withheld(const std::filesystem::path& file) const { return withheld_ && Is(file); }
  // The file whose last load did not end whole is not written for the rest of the session either,
  // as one no copy could be made of: nobody agreed to give up what did not load.
  void Withhold() { withheld_ = true; }
  // The copy the last load that did not end whole kept aside (<name>.bad), for its owner to name.
  const std::optional<std::filesystem::path>& KeptAside() const { return keptAside_; }

 private:
  bool Is(const std::filesystem::path& file) const;
  void Known(const std::filesystem::path& file, std::optional<FileState> state);
  void NotLoaded(const std::filesystem::path& file, std::optional<FileState> state, const std::string& reason, int round);
  Refusal TryWrite(const std::filesystem::path& file, std::string_view content, bool ownerOnly);
  // `refusal`, or none where the file holds `content` byte for byte, now known as written.
  Refusal UnlessInPlace(const std::filesystem::path& file, std::string_view content, Refusal refusal);
  void TellRefusal(const std::filesystem::path& file, Refusal refusal, const Aside* sessionCopy, bool unchanged = false);

  // The file as last loaded or written; nothing when it was absent.
  std::filesystem::path path_;
  std::optional<FileState> state_;
  bool withheld_ = false;
  std::string withheldBecause_;
  std::optional<std::filesystem::path> keptAside_;
  bool replacedAtLoad_ = false;  // a Load's first load, saved over before its copy aside
  Refusal lastRefusal_ = Refusal::None;
  std::string notRegular_;  // what the name led to, for NotRegular
  SessionCopy sessionCopy_;
  // The content the session read: what differs from it is the user's change (Holds).
  std::optional<std::string> read_;
  // A refusal of the state on disk now was told, with the copy it named, in a round of
  // notices (TellRefusalsAfresh).
  struct Told {
    std::optional<FileStamp> onDisk;
    std::optional<std::filesystem::path> copy;
    unsigned round = 0;
    bool operator==(const Told&) const = default;
  };
  std::optional<Told> toldOf_;
};

}  // namespace Platform
