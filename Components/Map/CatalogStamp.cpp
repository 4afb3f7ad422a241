/*
 * Remembers one path with the file state last read or written and, apart from it, the last refused
 * state under its own path. Check compares both with the disk, and the writes hand the expected
 * state to the caller's writer as a check to make before replacing. Choice and Reading work
 * through their lifetimes: their destructors look at taken_ and done_ to see whether a read or
 * write was completed, so neither may outlive its owner.
 */
#include "CatalogStamp.h"

#include "SameFile.h"

namespace NBRMap {

void CatalogStamp::SetPath(const std::string& path) {
  if (path == path_) return;
  path_ = path;
  // refused_ stays, as it carries its own path and counts only while that path is the open one.
  state_.reset();
}

CatalogStamp::Choice::Choice(CatalogStamp& owner, const std::string& path)
    : owner_(owner), path_(owner.path_), state_(owner.state_), refused_(owner.refused_), taken_(owner.taken_) {
  // Written under the name it was opened by: a save through another name would replace
  // that name (a hard link) with a new file and never write the catalog.
  if (Platform::SameFile(path, owner.path_)) return;
  owner.Known(path, Platform::StateOf(path));
}

CatalogStamp::Choice::~Choice() {
  // Known alone does not raise taken_, so the constructor's own call does not pass for a finished
  // save; only Done and WriteExpecting raise it.
  if (owner_.taken_ != taken_) return;
  owner_.path_ = std::move(path_);
  owner_.state_ = state_;
  owner_.refused_ = std::move(refused_);
}

void CatalogStamp::Accept(std::optional<Platform::FileState> asked) { Known(path_, asked); }

CatalogStamp::Reading::Reading(CatalogStamp& owner, std::string path)
    : owner_(owner), path_(std::move(path)), state_(Platform::StateOf(path_)) {}

CatalogStamp::Reading::~Reading() {
  // This state was taken before the read began, so a file altered during a failed read shows as
  // Changed, not as Refused.
  if (!done_) owner_.refused_ = Refusal{path_, state_};
}

void CatalogStamp::Reading::Done() {
  done_ = true;
  owner_.Known(path_, state_);
  ++owner_.taken_;
}

void CatalogStamp::Known(const std::string& path, std::optional<Platform::FileState> state) {
  path_ = path;
  state_ = std::move(state);
  if (refused_ && refused_->path == path) refused_.reset();
}

CatalogStamp::OnDisk CatalogStamp::Check() {
  if (path_.empty()) return OnDisk::AsKnown;
  if (!Platform::StampOf(path_)) {
    state_.reset();
    return OnDisk::AsKnown;
  }
  if (state_ && Platform::StillIn(path_, *state_)) return OnDisk::AsKnown;
  if (Refused() && refused_->state && Platform::StillIn(path_, *refused_->state)) return OnDisk::Refused;
  return OnDisk::Changed;
}

void CatalogStamp::RefuseOnDisk() { refused_ = Refusal{path_, Platform::StateOf(path_)}; }

Platform::Aside CatalogStamp::KeepAside(const Platform::FileState& judged) const {
  return Platform::KeepAside(path_, ".bad", &judged);
}

bool CatalogStamp::Write(const Writer& write) { return WriteExpecting(write, state_); }

bool CatalogStamp::WriteOverRefused(const Writer& write) {
  return Refused() && WriteExpecting(write, refused_->state);
}

bool CatalogStamp::WriteExpecting(const Writer& write, std::optional<Platform::FileState> expected) {
  const std::string path = path_;
  std::optional<Platform::FileState> written;
  if (!write(path, Platform::StillAsExpected(path, expected, written))) return false;
  Known(path, written ? written : Platform::StateOf(path));
  ++taken_;
  return true;
}

}  // namespace NBRMap
