#include "CatalogStamp.h"

#include "SameFile.h"

namespace NBRMap {

void CatalogStamp::SetPath(const std::string& path) {
  if (path == path_) return;
  path_ = path;
  stamp_.reset();
}

CatalogStamp::Choice::Choice(CatalogStamp& owner, const std::string& path)
    : owner_(owner), path_(owner.path_), stamp_(owner.stamp_), refused_(owner.refused_), taken_(owner.taken_) {
  // Written under the name it was opened by: a save through another name would replace
  // that name (a hard link) with a new file and never write the catalog.
  if (Platform::SameFile(path, owner.path_)) return;
  owner.Known(path, Platform::StampOf(path));
}

CatalogStamp::Choice::~Choice() {
  if (owner_.taken_ != taken_) return;
  owner_.path_ = std::move(path_);
  owner_.stamp_ = stamp_;
  owner_.refused_ = std::move(refused_);
}

void CatalogStamp::Accept(std::optional<Platform::FileStamp> asked) { Known(path_, asked); }

CatalogStamp::Reading::Reading(CatalogStamp& owner, std::string path)
    : owner_(owner), path_(std::move(path)), stamp_(Platform::StampOf(path_)) {}

CatalogStamp::Reading::~Reading() {
  if (!done_) owner_.refused_ = Refusal{path_, stamp_};
}

void CatalogStamp::Reading::Done() {
  done_ = true;
  owner_.Known(path_, stamp_);
  ++owner_.taken_;
}

void CatalogStamp::Known(const std::string& path, std::optional<Platform::FileStamp> stamp) {
  path_ = path;
  stamp_ = stamp;
  if (refused_ && refused_->path == path) refused_.reset();
}

CatalogStamp::OnDisk CatalogStamp::Check() {
  if (path_.empty()) return OnDisk::AsKnown;
  const auto onDisk = Platform::StampOf(path_);
  if (!onDisk) stamp_.reset();
  if (onDisk == stamp_) return OnDisk::AsKnown;
  if (Refused() && refused_->stamp == onDisk) return OnDisk::Refused;
  return OnDisk::Changed;
}

void CatalogStamp::RefuseOnDisk() { refused_ = Refusal{path_, Platform::StampOf(path_)}; }

bool CatalogStamp::Write(const Writer& write) { return WriteExpecting(write, stamp_); }

bool CatalogStamp::WriteOverRefused(const Writer& write) {
  return Refused() && WriteExpecting(write, refused_->stamp);
}

bool CatalogStamp::WriteExpecting(const Writer& write, std::optional<Platform::FileStamp> expected) {
  const std::string path = path_;
  std::optional<Platform::FileStamp> written;
  if (!write(path, Platform::StillAsExpected(path, expected, written))) return false;
  Known(path, written ? written : Platform::StampOf(path));
  ++taken_;
  return true;
}

}  // namespace NBRMap
