#pragma once
// A file the system reads and later writes back: the settings, the per-user INI, the custom
// layers, the perimeters, the window layouts. Such a file is written over only in the state
// this program last read or wrote it:
//  - one that did not load whole is first kept aside as a whole copy beside it; where no copy
//    can be made it is left as it is and not written for the rest of the session;
//  - one that was absent at the load and is there at the save was never read, and one that
//    another program changed since it was read holds what this program never saw: both are
//    left as they are;
//  - one that is gone may be made anew: there is nothing left to lose.
// Each refusal is told once, through the file notices.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "FileStamp.h"

namespace Platform {

// Where what happened to a user's file is told. The client sends it to its console and error
// log; without a sink it goes to the standard error.
using FileNoticeSink = std::function<void(const std::string& text)>;
void SetFileNoticeSink(FileNoticeSink sink);
void TellFileNotice(const std::string& text) noexcept;

// A file that could not be read, kept before anything can write over it: a copy beside it,
// <name>.bad, or <name>.bad.1, .2 ... for other contents. A content one of these copies
// already holds is not copied again, so a file refused at every start costs one copy.
struct Aside {
  std::optional<std::filesystem::path> Copy;  // the copy holding the file's content
  bool TooLarge = false;  // over the size of any readable local file: not copied at all
};
Aside KeepAside(const std::filesystem::path& file) noexcept;

class KnownFile {
 public:
  // One load of a file. The stamp is taken first, so a change made while it reads shows as a
  // change afterwards. Done: the file loaded whole. A load that ends without Done did not:
  // the file is kept aside (or, with no copy, withheld), unless it was absent.
  class Loading {
   public:
    Loading(KnownFile& owner, std::filesystem::path file);
    ~Loading();
    Loading(const Loading&) = delete;
    Loading& operator=(const Loading&) = delete;
    void Done();
    // The file was absent when the load began.
    bool Absent() const { return !stamp_; }

   private:
    KnownFile& owner_;
    std::filesystem::path file_;
    std::optional<FileStamp> stamp_;
    bool done_ = false;
  };
  [[nodiscard]] Loading StartLoading(const std::filesystem::path& file) { return Loading(*this, file); }

  // Writes `content` over the file when it is as this program last read or wrote it (a file
  // under a name never loaded: when there is none); otherwise leaves it as it is, tells why
  // once and returns false. Raises what WriteFileAtomically raises.
  bool Write(const std::filesystem::path& file, std::string_view content, bool ownerOnly = false);

  // The file, loaded under this name, is on disk in a state this program neither read nor
  // wrote (a file that is gone is not: there is nothing to read).
  bool ChangedOnDisk(const std::filesystem::path& file) const;
  // The file did not load whole and no copy of it could be made: it is not written.
  bool Withheld(const std::filesystem::path& file) const { return withheld_ && Is(file); }

 private:
  bool Is(const std::filesystem::path& file) const;
  void Known(const std::filesystem::path& file, std::optional<FileStamp> stamp);
  void NotLoaded(const std::filesystem::path& file, std::optional<FileStamp> stamp);

  // The file as last loaded or written; nothing when it was absent.
  std::filesystem::path path_;
  std::optional<FileStamp> stamp_;
  bool withheld_ = false;
  // A refusal of the state on disk now was told.
  std::optional<std::optional<FileStamp>> toldOf_;
};

}  // namespace Platform
