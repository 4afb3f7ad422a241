#include "QueueManager.h"

#include "Error.h"
#include "Version.h"

namespace NBRDownload {

std::string QueueManager::Version() const { return kVersion; }

QueueManager::Pointer QueueManager::Add(Pointer objNewMember, std::string_view sKey) {
  if (!objNewMember) Platform::Raise(Platform::ObjectNotSet, "NBRDownload.QueueManager", "Object variable not set");
  entries_.Add(objNewMember, sKey);
  OnUpdated.Raise();
  return objNewMember;
}

void QueueManager::Removed(const IndexKey& sKey) {
  OnUpdated.Raise();
  OnRemove.Raise(sKey);
}

}  // namespace NBRDownload
