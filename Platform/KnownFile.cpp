#include "KnownFile.h"

#include <sys/stat.h>

#include <iostream>
#include <mutex>

#include "Error.h"
#include "RegularFile.h"
#include "SameFile.h"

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

bool OwnerOnly(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

std::string Quoted(const fs::path& file) { return "'" + file.string() + "'"; }

}  // namespace

void SetFileNoticeSink(FileNoticeSink sink) {
  const std::lock_guard<std::mutex> hold(SinkLock());
  Sink() = std::move(sink);
}

void TellFileNotice(const std::string& text) noexcept {
  try {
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

Aside KeepAside(const fs::path& file) noexcept {
  try {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return {};
    // The loads refuse such a file before reading it; a copy would cost its whole size on disk.
    if (fs::file_size(file, ec) > kMaxLocalFileBytes && !ec) return {std::nullopt, true};
    const std::string content = ReadRegularFile(file);
    fs::path aside = file;
    aside += ".bad";
    for (int n = 1; fs::exists(fs::symlink_status(aside, ec)); ++n) {
      if (fs::is_regular_file(fs::symlink_status(aside, ec)) && fs::file_size(aside, ec) == content.size() && !ec &&
          ReadRegularFile(aside) == content)
        return {aside};
      aside = file;
      aside += ".bad." + std::to_string(n);
    }
    WriteFileAtomically(aside, content, OwnerOnly(file));
    return {aside};
  } catch (...) {
    return {};
  }
}

KnownFile::Loading::Loading(KnownFile& owner, fs::path file)
    : owner_(owner), file_(std::move(file)), stamp_(StampOf(file_)) {}

KnownFile::Loading::~Loading() {
  if (done_) return;
  if (stamp_)
    owner_.NotLoaded(file_, stamp_);
  else
    owner_.Known(file_, std::nullopt);
}

void KnownFile::Loading::Done() {
  done_ = true;
  owner_.Known(file_, stamp_);
}

bool KnownFile::Is(const fs::path& file) const { return file == path_ || SameFile(file, path_); }

void KnownFile::Known(const fs::path& file, std::optional<FileStamp> stamp) {
  path_ = file;
  stamp_ = stamp;
  withheld_ = false;
  toldOf_.reset();
}

void KnownFile::NotLoaded(const fs::path& file, std::optional<FileStamp> stamp) {
  Known(file, stamp);
  const Aside aside = KeepAside(file);
  if (aside.Copy) {
    TellFileNotice("The file " + Quoted(file) + " did not load whole; it is kept as " + aside.Copy->filename().string() +
                   " beside it before anything is written over it.");
    return;
  }
  withheld_ = true;
  TellFileNotice("The file " + Quoted(file) +
                 (aside.TooLarge ? " is too large to be read"
                                 : " could not be read whole and no copy of it could be made") +
                 "; it is left as it was and not written for the rest of this session.");
}

bool KnownFile::ChangedOnDisk(const fs::path& file) const {
  const std::optional<FileStamp> onDisk = StampOf(file);
  return onDisk && onDisk != stamp_ && !withheld_ && Is(file);
}

bool KnownFile::Write(const fs::path& file, std::string_view content, bool ownerOnly) {
  const bool known = Is(file);
  if (known && withheld_) return false;
  const std::optional<FileStamp> expected = known ? stamp_ : std::nullopt;
  std::optional<FileStamp> written;
  if (WriteFileAtomically(file, content, ownerOnly, StillAsExpected(file, expected, written))) {
    Known(file, written ? written : StampOf(file));
    return true;
  }
  const std::optional<FileStamp> onDisk = StampOf(file);
  if (toldOf_ && *toldOf_ == onDisk && known) return false;
  if (known) toldOf_ = onDisk;
  TellFileNotice("The file " + Quoted(file) +
                 (!known       ? " was never read by this program"
                  : !expected  ? " was not there when it was read and is there now; it was never read"
                               : " was changed by another program since it was read") +
                 ", so it is left as it is and this session's changes are not written to it.");
  return false;
}

}  // namespace Platform
