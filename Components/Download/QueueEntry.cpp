#include "QueueEntry.h"

namespace NBRDownload {

void TakeDownloadSettings(NBRMap::Map& entry, const NBRMap::Map& catalogMap) {
  entry.Title = catalogMap.Title;
  entry.DownloadInterval = catalogMap.DownloadInterval;
  entry.Headers = catalogMap.Headers;
  entry.ID = catalogMap.ID;
  entry.URL = catalogMap.URL;
  entry.Username = catalogMap.Username;
  entry.Password = catalogMap.Password;
  entry.Size = catalogMap.Size;
}

std::shared_ptr<NBRMap::Map> MakeQueueEntry(const NBRMap::Map& catalogMap, Platform::Date scheduleBase) {
  auto entry = std::make_shared<NBRMap::Map>();
  TakeDownloadSettings(*entry, catalogMap);
  entry->LastUpdated = scheduleBase;
  return entry;
}

}  // namespace NBRDownload
