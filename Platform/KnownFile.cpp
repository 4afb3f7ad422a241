#include "KnownFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <mutex>

#include "Error.h"
#include "FileSaving.h"
#include "FreeName.h"
#include "RegularFile.h"
#include "SameFile.h"
#include "SavedSet.h"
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
thread_local LoadNotices* innermostLoad = nullptr;

CopyAnnouncer& Announcer() {
  static CopyAnnouncer announcer;
  return announcer;
}

std::string Quoted(const fs::path& file) { return "'" + file.string() + "'"; }

// A test's save, as another program's, between a load's read and its end (TestSeams.h).
std::function<void(const fs::path&)> loadEndHook;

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

std::atomic<unsigned>& NoticeRound() {
  static std::atomic<unsigned> round{0};
  return round;
}

// A copy is announced first, so that one a kill leaves behind is still named.
void AnnounceCopy(const fs::path& copy, const fs::path& file) {
  CopyAnnouncer announce;
  {
    const std::lock_guard<std::mutex> hold(SinkLock());
    announce = Announcer();
  }
  if (announce) announce(copy, file);
  AtSaveStep(SaveStep::Copy, copy);
}

// Writes over a copy this session made and still holds as it wrote it.
void WriteCopy(const fs::path& copy, const fs::path& file, std::string_view content, bool ownerOnly) {
  AnnounceCopy(copy, file);
  // Without a check the write is made or raises.
  static_cast<void>(WriteFileAtomically(copy, content, ownerOnly));
}

// Puts a whole copy under `copy` only where the name is free at that moment, never over one
// another session put there meanwhile. False where another took the name first.
bool PlaceNewCopy(const fs::path& copy, const fs::path& file, std::string_view content, bool ownerOnly) {
  AnnounceCopy(copy, file);
  bool placed = false;
  // The temporary is never renamed over a file: the copy has its name or another has it.
  static_cast<void>(WriteFileAtomically(copy, content, ownerOnly, [&](const fs::path& temporary) {
    placed = PutOntoFreeName(temporary, copy, copy, "cannot name");
    return false;
  }));
  // The temporary's mark is not the copy's.
  if (placed) FileSaving::ClearMark(copy);
  return placed;
}

// A save under an empty or relative name would write into the folder the program was started
// from, and its copy beside it too.
void RequireFullPath(const fs::path& file) {
  if (file.empty()) Raise(InvalidArgument, "KnownFile", "No file is named to save to; nothing is written.");
  if (!file.is_absolute())
    Raise(InvalidArgument, "KnownFile", "The file name " + Quoted(file) + " is not a full path; nothing is written.");
}

// Writes `content` beside `file` as <name><suffix>, or the first of <name><suffix>.1, .2 ...
// that is free, unless one of this user's copies there holds it already (`made` false).
Aside CopyBeside(const fs::path& file, const std::string& suffix, const std::string& content, bool ownerOnly,
                 bool* made = nullptr) {
  // Beside a relative name is wherever the program was started from.
  if (!file.is_absolute()) return {std::nullopt, false, "its name is not a full path"};
  try {
    const PlacedBeside copy = PlaceUnderFreeName(
        file, suffix, [&](const fs::path& name) { return PlaceNewCopy(name, file, content, ownerOnly); },
        [&](const fs::path& name) { return HoldsAlready(name, content, ownerOnly); });
    if (!copy.name) return {std::nullopt, false, "every name for a copy beside it is taken"};
    if (made) *made = copy.placed;
    return {copy.name, false, {}};
  } catch (...) {
    return {std::nullopt, false, AsError(std::current_exception()).Description()};
  }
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

LoadNotices::LoadNotices() : outer_(innermostLoad) { innermostLoad = this; }

LoadNotices::~LoadNotices() {
  innermostLoad = outer_;
  for (const std::string& text : texts_) TellFileNotice(text + ".");
}

void LoadNotices::Tell(const std::string& next, const std::string& alone) {
  if (texts_.empty()) {
    TellFileNotice(alone);
    return;
  }
  TellFileNotice(texts_.front() + next);
  texts_.erase(texts_.begin());
}

std::string HeldFileNotices::Text() const {
  std::string all;
  for (const std::string& text : texts_) all += (all.empty() ? "" : "\n\n") + text;
  return all;
}

void CopyFileAtomically(const fs::path& from, const fs::path& to) {
  const std::string content = ReadRegularFile(from);
  const bool ownerOnly = !ReadableByAll(from);
  if (!HoldsAlready(to, content, ownerOnly)) static_cast<void>(WriteFileAtomically(to, content, ownerOnly));
}

Aside KeepAside(const fs::path& file, const std::string& suffix, const FileState* judged) noexcept {
  try {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return {std::nullopt, false, "it is not a regular file"};
    // The loads refuse such a file before reading it; a copy would cost its whole size on disk.
    if (fs::file_size(file, ec) > kMaxLocalFileBytes && !ec) return {std::nullopt, true, "it is too large to be read"};
    const std::string content = ReadRegularFile(file);
    // Bytes never read can only be told by their stamp.
    if (judged && !(judged->digest ? *judged->digest == FileSaving::DigestOf(content).sha256
                                   : StampOf(file) == judged->stamp))
      return {std::nullopt, false, "it was changed by another program since it was read", true};
    return CopyBeside(file, suffix, content, !ReadableByAll(file));
  } catch (...) {
    return {std::nullopt, false, AsError(std::current_exception()).Description()};
  }
}

KnownFile::Loading::Loading(KnownFile& owner, fs::path file, Content heldAsLoaded)
    : owner_(owner), file_(std::move(file)), state_(StateOf(file_)), heldAsLoaded_(std::move(heldAsLoaded)) {}

void SetLoadEndHookForTesting(std::function<void(const fs::path&)> hook) { loadEndHook = std::move(hook); }

KnownFile::Loading::~Loading() {
  if (loadEndHook) loadEndHook(file_);
  if (!done_) {
    if (state_)
      owner_.NotLoaded(file_, state_, state_->unreadable.empty() ? reason_ : state_->unreadable, round_);
    else
      owner_.Known(file_, std::nullopt);
  }
  owner_.read_.reset();
  try {
    if (heldAsLoaded_) owner_.read_ = heldAsLoaded_();
  } catch (...) {
    // A content that cannot be composed: every save is a change then.
  }
}

void KnownFile::Load(const fs::path& file, const Content& heldAsLoaded, const std::function<void(Loading&)>& read) {
  // Only a first load is read again.
  for (int round = 1; round == 1 || replacedAtLoad_; ++round) {
    replacedAtLoad_ = false;
    Loading loading(*this, file, heldAsLoaded);
    loading.round_ = round;
    read(loading);
  }
}

void KnownFile::Loading::Failed(const std::exception_ptr& error) { reason_ = AsError(error).Description(); }

void KnownFile::Loading::Done() {
  done_ = true;
  owner_.Known(file_, state_);
}

void TellRefusalsAfresh() noexcept { ++NoticeRound(); }

bool KnownFile::Is(const fs::path& file) const { return file == path_ || SameFile(file, path_); }

void KnownFile::Known(const fs::path& file, std::optional<FileState> state) {
  path_ = file;
  state_ = std::move(state);
  withheld_ = false;
  withheldBecause_.clear();
  toldOf_.reset();
}

void KnownFile::NotLoaded(const fs::path& file, std::optional<FileState> state, const std::string& reason, int round) {
  Known(file, std::move(state));
  const std::string because = reason.empty() ? "" : " (" + reason + ")";
  const Aside aside = KeepAside(file, ".bad", &*state_);
  keptAside_ = aside.Copy;
  // Without a full stop: the one that started the load may go on with what it did next.
  const auto tell = [](const std::string& text) {
    if (innermostLoad)
      innermostLoad->texts_.push_back(text);
    else
      TellFileNotice(text + ".");
  };
  if (aside.ChangedSince) {
    // The same bytes put back later were never copied: only the very state read is written over.
    state_->digest.reset();
    // Its owner reads the newer version at once: that one's judgement is the one told.
    replacedAtLoad_ = round == 1;
    if (replacedAtLoad_) return;
    tell("The file " + Quoted(file) + " did not load whole" + because + " and was changed by another program " +
         (round == 2 ? "after each of two reads" : "since it was read") + "; no copy of it is kept, and it is left as it is");
    return;
  }
  if (aside.Copy) {
    tell("The file " + Quoted(file) + " did not load whole" + because + "; it is kept as " +
         aside.Copy->filename().string() + " beside it");
    return;
  }
  withheld_ = true;
  withheldBecause_ = reason.empty() ? aside.Problem : reason;
  tell("The file " + Quoted(file) +
       (aside.TooLarge ? " is too large to be read"
                       : " could not be read whole" + because + " and no copy of it could be made") +
       "; it is left as it was and not written for the rest of this session");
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
  if (there && !(expected && StillIn(file, *expected))) return UnlessInPlace(file, content, refusal);
  std::optional<FileState> written;
  if (WriteFileAtomically(file, content, ownerOnly, StillAsExpected(file, expected, written))) {
    Known(file, written ? written : StateOf(file));
    return Refusal::None;
  }
  return UnlessInPlace(file, content, refusal);
}

KnownFile::Refusal KnownFile::UnlessInPlace(const fs::path& file, std::string_view content, Refusal refusal) {
  // Another session that saved the same version leaves nothing to keep or to tell: it is saved.
  std::optional<FileState> state = StateOf(file);
  if (!state || !state->digest || state->stamp.size != content.size() ||
      *state->digest != FileSaving::DigestOf(content).sha256)
    return refusal;
  Known(file, std::move(state));
  return Refusal::None;
}

void KnownFile::TellRefusal(const fs::path& file, Refusal refusal, const Aside* sessionCopy, bool unchanged) {
  if (refusal == Refusal::None) return;
  // Told once for one state on disk in a round, unless the user is acting in a window that
  // shows it.
  const Told told{StampOf(file), sessionCopy ? sessionCopy->Copy : std::nullopt, NoticeRound().load()};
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
  // put it back would lose their own. One this session wrote already still holds the change.
  const bool changed = !read_ || *read_ != content;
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
  bool made = false;
  if (copy_ && StillIn(*copy_, state_)) {
    try {
      WriteCopy(*copy_, file, content, ownerOnly);
      copy.Copy = copy_;
      made = true;
    } catch (...) {
      copy.Problem = AsError(std::current_exception()).Description();
    }
  } else {
    copy = CopyBeside(file, ".unsaved", std::string(content), ownerOnly, &made);
  }
  copy_.reset();
  // Only a copy this session made is its own to write again: one that already held the
  // content may be another session's, named in its notice.
  if (const auto state = made && copy.Copy ? StateOf(*copy.Copy) : std::nullopt; state && state->digest) {
    copy_ = copy.Copy;
    state_ = *state;
  }
  return copy;
}

}  // namespace Platform
