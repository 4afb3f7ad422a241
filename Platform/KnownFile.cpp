#include "KnownFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <mutex>

#include "Error.h"
#include "RegularFile.h"
#include "SameFile.h"
#include "SaveSteps.h"

namespace Platform {

namespace fs = std::filesystem;

namespace {

std::mutex& SinkLock() {
  static std::mutex lock;
  return lock;
}

FileNoticeSink& Sink() {
  static FileNoticeSink sink;
  return sink;
}

thread_local HeldFileNotices* innermostHeld = nullptr;

CopyAnnouncer& Announcer() {
  static CopyAnnouncer announcer;
  return announcer;
}

std::string Quoted(const fs::path& file) { return "'" + file.string() + "'"; }

// A copy of this user's, a regular file of its own, that already holds `content`; one more
// open than `ownerOnly` allows is closed to others first.
bool HoldsAlready(const fs::path& copy, const std::string& content, bool ownerOnly) {
  struct stat info {};
  if (::lstat(copy.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      static_cast<std::uintmax_t>(info.st_size) != content.size())
    return false;
  try {
    if (ReadRegularFile(copy) != content) return false;
  } catch (...) {
    return false;
  }
  return !ownerOnly || (info.st_mode & (S_IRWXG | S_IRWXO)) == 0 || ::chmod(copy.c_str(), S_IRUSR | S_IWUSR) == 0;
}

// A copy is announced first, so that one a kill leaves behind is still named.
void WriteCopy(const fs::path& copy, const fs::path& file, std::string_view content, bool ownerOnly) {
  CopyAnnouncer announce;
  {
    const std::lock_guard<std::mutex> hold(SinkLock());
    announce = Announcer();
  }
  if (announce) announce(copy, file);
  AtSaveStep(SaveStep::Copy, copy);
  // Without a check the write is made or raises.
  static_cast<void>(WriteFileAtomically(copy, content, ownerOnly));
}

// A save under an empty or relative name would write into the folder the program was started
// from, and its copy beside it too.
void RequireFullPath(const fs::path& file) {
  if (file.empty()) Raise(InvalidArgument, "KnownFile", "No file is named to save to; nothing is written.");
  if (!file.is_absolute())
    Raise(InvalidArgument, "KnownFile", "The file name " + Quoted(file) + " is not a full path; nothing is written.");
}

// Writes `content` beside `file` as <name><suffix>, or the first of <name><suffix>.1, .2 ...
// that is free, unless one of this user's copies there holds it already.
Aside CopyBeside(const fs::path& file, const std::string& suffix, const std::string& content, bool ownerOnly) {
  // Beside a relative name is wherever the program was started from.
  if (!file.is_absolute()) return {std::nullopt, false, "its name is not a full path"};
  std::error_code ec;
  fs::path copy = file;
  copy += suffix;
  for (int n = 1; fs::exists(fs::symlink_status(copy, ec)); ++n) {
    if (HoldsAlready(copy, content, ownerOnly)) return {copy, false, {}};
    copy = file;
    copy += suffix + "." + std::to_string(n);
  }
  try {
    WriteCopy(copy, file, content, ownerOnly);
  } catch (...) {
    return {std::nullopt, false, AsError(std::current_exception()).Description()};
  }
  return {copy, false, {}};
}

// A copy may be as open as its file, never more: one that not everybody may read is kept
// for its owner alone.
bool ReadableByAll(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 && (info.st_mode & (S_IRGRP | S_IROTH)) == (S_IRGRP | S_IROTH);
}

}  // namespace

void SetFileNoticeSink(FileNoticeSink sink) {
  const std::lock_guard<std::mutex> hold(SinkLock());
  Sink() = std::move(sink);
}

void TellFileNotice(const std::string& text) noexcept {
  try {
    if (innermostHeld) innermostHeld->texts_.push_back(text);
    FileNoticeSink sink;
    {
      const std::lock_guard<std::mutex> hold(SinkLock());
      sink = Sink();
    }
    if (sink)
      sink(text);
    else
      std::cerr << text << '\n';
  } catch (...) {
  }
}

void SetCopyAnnouncer(CopyAnnouncer announcer) {
  const std::lock_guard<std::mutex> hold(SinkLock());
  Announcer() = std::move(announcer);
}

bool FileNoticeHeld() noexcept { return innermostHeld != nullptr; }

HeldFileNotices::HeldFileNotices() : outer_(innermostHeld) { innermostHeld = this; }
HeldFileNotices::~HeldFileNotices() { innermostHeld = outer_; }

std::string HeldFileNotices::Text() const {
  std::string all;
  for (const std::string& text : texts_) all += (all.empty() ? "" : "\n\n") + text;
  return all;
}

void CopyFileAtomically(const fs::path& from, const fs::path& to) {
  const std::string content = ReadRegularFile(from);
  const bool ownerOnly = !ReadableByAll(from);
  // Without a check the write is made or raises.
  if (!HoldsAlready(to, content, ownerOnly)) static_cast<void>(WriteFileAtomically(to, content, ownerOnly));
}

Aside KeepAside(const fs::path& file) noexcept {
  try {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return {std::nullopt, false, "it is not a regular file"};
    // The loads refuse such a file before reading it; a copy would cost its whole size on disk.
    if (fs::file_size(file, ec) > kMaxLocalFileBytes && !ec) return {std::nullopt, true, "it is too large to be read"};
    return CopyBeside(file, ".bad", ReadRegularFile(file), !ReadableByAll(file));
  } catch (...) {
    return {std::nullopt, false, AsError(std::current_exception()).Description()};
  }
}

KnownFile::Loading::Loading(KnownFile& owner, fs::path file)
    : owner_(owner), file_(std::move(file)), state_(StateOf(file_)) {}

KnownFile::Loading::~Loading() {
  if (done_) return;
  if (state_)
    owner_.NotLoaded(file_, state_, state_->unreadable.empty() ? reason_ : state_->unreadable);
  else
    owner_.Known(file_, std::nullopt);
}

void KnownFile::Loading::Failed(const std::exception_ptr& error) { reason_ = AsError(error).Description(); }

void KnownFile::Loading::Done() {
  done_ = true;
  owner_.Known(file_, state_);
}

bool KnownFile::Is(const fs::path& file) const { return file == path_ || SameFile(file, path_); }

void KnownFile::Known(const fs::path& file, std::optional<FileState> state) {
  path_ = file;
  state_ = std::move(state);
  withheld_ = false;
  withheldBecause_.clear();
  toldOf_.reset();
}

void KnownFile::NotLoaded(const fs::path& file, std::optional<FileState> state, const std::string& reason) {
  Known(file, std::move(state));
  const std::string because = reason.empty() ? "" : " (" + reason + ")";
  const Aside aside = KeepAside(file);
  if (aside.Copy) {
    TellFileNotice("The file " + Quoted(file) + " did not load whole" + because + "; it is kept as " +
                   aside.Copy->filename().string() + " beside it before anything is written over it.");
    return;
  }
  withheld_ = true;
  withheldBecause_ = reason.empty() ? aside.Problem : reason;
  TellFileNotice("The file " + Quoted(file) +
                 (aside.TooLarge ? " is too large to be read"
                                 : " could not be read whole" + because + " and no copy of it could be made") +
                 "; it is left as it was and not written for the rest of this session.");
}

bool KnownFile::ChangedOnDisk(const fs::path& file) {
  const std::optional<FileStamp> onDisk = StampOf(file);
  if (!Is(file) || !onDisk) return false;
  // A withheld file put in another state may read now.
  if (withheld_) return !state_ || *onDisk != state_->stamp;
  return !(state_ && StillIn(file, *state_));
}

KnownFile::Refusal KnownFile::TryWrite(const fs::path& file, std::string_view content, bool ownerOnly) {
  RequireFullPath(file);
  const bool known = Is(file);
  const bool there = StampOf(file).has_value();
  // A withheld file that is gone may be made anew: there is nothing left to lose.
  if (known && withheld_ && there) return Refusal::Withheld;
  // A name another program made a pipe, a device or a folder is refused as a change of the
  // file, which the save would otherwise meet as an error and lose this session's version with.
  if (struct stat info {}; there && ::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    notRegular_ = KindOfFile(info.st_mode);
    return Refusal::NotRegular;
  }
  std::optional<FileState> expected = known && !withheld_ ? state_ : std::nullopt;
  const Refusal refusal = !known ? Refusal::NeverRead : !expected ? Refusal::AppearedSinceRead : Refusal::Changed;
  // Asked first too, so that a refusal is told as one.
  if (there && !(expected && StillIn(file, *expected))) return refusal;
  std::optional<FileState> written;
  if (WriteFileAtomically(file, content, ownerOnly, StillAsExpected(file, expected, written))) {
    Known(file, written ? written : StateOf(file));
    // What the file holds now is no change of the user's any longer.
    if (held_) held_ = std::string(content);
    return Refusal::None;
  }
  return refusal;
}

void KnownFile::TellRefusal(const fs::path& file, Refusal refusal, const Aside* sessionCopy, bool unchanged) {
  if (refusal == Refusal::None) return;
  // Told once for one state on disk, unless the user is acting in a window that shows it.
  const auto told = std::make_pair(StampOf(file), sessionCopy ? sessionCopy->Copy : std::nullopt);
  if (Is(file)) {
    if (toldOf_ == told && !innermostHeld) return;
    toldOf_ = told;
  }
  std::string text = "The file " + Quoted(file);
  switch (refusal) {
    case Refusal::Withheld:
      text += " could not be read whole when it was loaded" +
              (withheldBecause_.empty() ? std::string() : " (" + withheldBecause_ + ")") + ", so it is left as it is";
      break;
    case Refusal::NotRegular: text += " is " + notRegular_ + ", not a regular file, so it is left as it is"; break;
    case Refusal::NeverRead: text += " was never read by this program, so it is left as it is"; break;
    case Refusal::AppearedSinceRead:
      text += " was not there when it was read and is there now; it was never read, so it is left as it is";
      break;
    case Refusal::Changed:
      text += " was changed by another program since it was read, so it is left as it is";
      break;
    case Refusal::None: break;
  }
  if (unchanged)
    text += "; this session changed nothing in it.";
  else if (!sessionCopy)
    text += " and this session's changes are not written to it.";
  else if (sessionCopy->Copy)
    text += "; this session's version is kept whole beside it as " + sessionCopy->Copy->filename().string() + ".";
  else
    text += "; this session's version could not be kept beside it either (" + sessionCopy->Problem +
            "), so this session's changes are not saved.";
  TellFileNotice(text);
}

bool KnownFile::Write(const fs::path& file, std::string_view content, bool ownerOnly) {
  const Refusal refusal = TryWrite(file, content, ownerOnly);
  if (refusal == Refusal::None) return true;
  TellRefusal(file, refusal, nullptr);
  return false;
}

bool KnownFile::TryWriting(const fs::path& file, std::string_view content, bool ownerOnly) {
  lastRefusal_ = TryWrite(file, content, ownerOnly);
  return lastRefusal_ == Refusal::None;
}

bool KnownFile::WriteOrKeepBeside(const fs::path& file, std::string_view content, bool ownerOnly) {
  RequireFullPath(file);
  // A content that holds no change of the user's is not kept beside the file: a user who
  // put it back would lose their own.
  const bool changed = !held_ || *held_ != content;
  Refusal refusal = Refusal::None;
  try {
    refusal = TryWrite(file, content, ownerOnly);
  } catch (...) {
    // A save that fails (a link that leads nowhere, a full disk) loses nothing either where a
    // copy can still be made; the caller reports the failure itself.
    const std::string why = AsError(std::current_exception()).Description();
    if (const Aside copy = changed ? sessionCopy_.Keep(file, content, ownerOnly) : Aside{}; copy.Copy)
      TellFileNotice("The file " + Quoted(file) + " could not be written (" + why +
                     "); this session's version is kept whole beside it as " + copy.Copy->filename().string() + ".");
    throw;
  }
  if (refusal == Refusal::None) return true;
  if (!changed) {
    // A withheld file was told of at its load.
    if (refusal != Refusal::Withheld) TellRefusal(file, refusal, nullptr, /*unchanged=*/true);
    return false;
  }
  const Aside copy = sessionCopy_.Keep(file, content, ownerOnly);
  TellRefusal(file, refusal, &copy);
  return false;
}

Aside SessionCopy::Keep(const fs::path& file, std::string_view content, bool ownerOnly) {
  Aside copy;
  if (copy_ && StillIn(*copy_, state_)) {
    try {
      WriteCopy(*copy_, file, content, ownerOnly);
      copy.Copy = copy_;
    } catch (...) {
      copy.Problem = AsError(std::current_exception()).Description();
    }
  } else {
    copy = CopyBeside(file, ".unsaved", std::string(content), ownerOnly);
  }
  copy_.reset();
  if (const auto state = copy.Copy ? StateOf(*copy.Copy) : std::nullopt; state && state->digest) {
    copy_ = copy.Copy;
    state_ = *state;
  }
  return copy;
}

}  // namespace Platform
