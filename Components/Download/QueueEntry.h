#pragma once
// A download queue entry made from a catalog map. The entry is its own object: its
// LastUpdated is the base of its schedule (due once DownloadInterval minutes have passed
// since), while the catalog map's LastUpdated stays the last-modified time of its last
// download, which goes out as If-Modified-Since.
#include <memory>

#include "DateTime.h"
#include "Map.h"

namespace NBRDownload {

// A new entry with the catalog map's download settings, scheduled from `scheduleBase`.
std::shared_ptr<NBRMap::Map> MakeQueueEntry(const NBRMap::Map& catalogMap, Platform::Date scheduleBase);

// Gives an entry the catalog map's download settings (title, address, credentials, headers,
// interval, size) as they are now; its schedule stays.
void TakeDownloadSettings(NBRMap::Map& entry, const NBRMap::Map& catalogMap);

}  // namespace NBRDownload
