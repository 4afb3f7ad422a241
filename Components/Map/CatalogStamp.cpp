#include "CatalogStamp.h"

#include <sys/stat.h>

namespace NBRMap {

std::optional<FileStamp> StampOf(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{static_cast<std::uintmax_t>(info.st_dev), static_cast<std::uintmax_t>(info.st_ino),
                   static_cast<std::uintmax_t>(info.st_size),
                   static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

void CatalogStamp::SetPath(const std::string& path) {
  if (path == path_) return;
  path_ = path;
  stamp_.reset();
}

namespace {

// The same file by two names: the same path once links are resolved, or the same file on disk
// (a hard link).
bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ea, eb;
  const auto canonicalA = std::filesystem::weakly_canonical(a, ea);
  const auto canonicalB = std::filesystem::weakly_canonical(b, eb);
  if (!ea && !eb && canonicalA == canonicalB) return true;
  const auto stampA = StampOf(a), stampB = StampOf(b);
  return stampA && stampB && stampA->device == stampB->device && stampA->inode == stampB->inode;
}

}  // namespace

CatalogStamp::Choice::Choice(CatalogStamp& owner, const std::string& path)
    : owner_(owner), path_(owner.path_), stamp_(owner.stamp_), refused_(owner.refused_), taken_(owner.taken_) {
  // Written under the name it was opened by: a save through another name would replace
  // that name (a hard link) with a new file and never write the catalog.
  if (SameFile(path, owner.path_)) return;
  owner.Known(path, StampOf(path));
}

CatalogStamp::Choice::~Choice() {
  if (owner_.taken_ != taken_) return;
  owner_.path_ = std::move(path_);
  owner_.stamp_ = stamp_;
  owner_.refused_ = std::move(refused_);
}

void CatalogStamp::Accept(std::optional<FileStamp> asked) { Known(path_, asked); }

CatalogStamp::Reading::Reading(CatalogStamp& owner, std::string path)
    : owner_(owner), path_(std::move(path)), stamp_(StampOf(path_)) {}

CatalogStamp::Reading::~Reading() {
  if (!done_) owner_.refused_ = Refusal{path_, stamp_};
}

void CatalogStamp::Reading::Done() {
  done_ = true;
  owner_.Known(path_, stamp_);
  ++owner_.taken_;
}

void CatalogStamp::Known(const std::string& path, std::optional<FileStamp> stamp) {
  path_ = path;
  stamp_ = stamp;
  if (refused_ && refused_->path == path) refused_.reset();
}

CatalogStamp::OnDisk CatalogStamp::Check() {
  if (path_.empty()) return OnDisk::AsKnown;
  const auto onDisk = StampOf(path_);
  if (!onDisk) stamp_.reset();
  if (onDisk == stamp_) return OnDisk::AsKnown;
  if (Refused() && refused_->stamp == onDisk) return OnDisk::Refused;
  return OnDisk::Changed;
}

void CatalogStamp::RefuseOnDisk() { refused_ = Refusal{path_, StampOf(path_)}; }

bool CatalogStamp::Write(const Writer& write) { return WriteExpecting(write, stamp_); }

bool CatalogStamp::WriteOverRefused(const Writer& write) {
  return Refused() && WriteExpecting(write, refused_->stamp);
}

bool CatalogStamp::WriteExpecting(const Writer& write, std::optional<FileStamp> expected) {
  const std::string path = path_;
  std::optional<FileStamp> written;
  // The temporary becomes the file by a rename, which keeps its stamp.
  const auto unchanged = [&](const std::filesystem::path& temporary) {
    if (StampOf(path) != expected) return false;
    written = StampOf(temporary);
    return true;
  };
  if (!write(path, unchanged)) return false;
  Known(path, written ? written : StampOf(path));
  ++taken_;
  return true;
}

}  // namespace NBRMap
