#include "QueueManager.h"

#include "Error.h"
#include "Version.h"

namespace NBRDownload {

std::string QueueManager::Version() const { return kVersion; }

QueueManager::Pointer QueueManager::Add(Pointer objNewMember, std::string_view sKey) {
  if (!objNewMember) Platform::Raise(Platform::ObjectNotSet, "NBRDownload.QueueManager", "Object variable not set");
  entries_.Add(objNewMember, sKey);
  Updated();
  return objNewMember;
}

void QueueManager::Updated() {
  if (held_ > 0)
    missed_ = true;
  else
    OnUpdated.Raise();
}

QueueManager::Batch::~Batch() {
  if (!queue_ || --queue_->held_ > 0 || !queue_->missed_) return;
  queue_->missed_ = false;
  try {
    queue_->OnUpdated.Raise();
  } catch (...) {
    // A listener's failure is its own; the batch's changes are made.
  }
}

void QueueManager::Removed(const IndexKey& sKey) {
  Updated();
  OnRemove.Raise(sKey);
}

}  // namespace NBRDownload
