#pragma once
// One catalog map or storm product, and also the type of every download queue entry. A
// plain property bag: callers write and read the fields, nothing is validated.
#include <cstdint>
#include <memory>
#include <string>

#include "DateTime.h"
#include "Georeference.h"

namespace NBRMap {

struct Map {
  std::string Legend;               // address of the legend image
  std::string Filter;               // colour ranges made transparent, "rrggbb:rrggbb,..."; from the folder
  std::int16_t Smoothing = 0;       // percent, from the folder
  std::int16_t Transparency = 0;    // percent, 100 = opaque; from the folder
  bool Checked = false;             // selected for download
  // Every map owns its own bounds; copies of a Map share them, as holders of one map do.
  std::shared_ptr<NBRMap::Georeference> Georeference = std::make_shared<NBRMap::Georeference>();
  std::string Headers;              // extra request header lines
  std::int16_t Index = 0;           // kept only
  std::int32_t Size = 0;            // bytes of the last completed download (memory only)
  Platform::Date LastUpdated = 0;   // last-modified time of the last completed download
  std::string ID;                   // the key in the catalog and the queue; names its Temp and Cache files
  std::int16_t AnimationFrames = 0;
  std::int16_t DownloadInterval = 0;  // minutes
  std::string Password;
  std::string Username;
  std::string URL;
  std::string Title;
};

}  // namespace NBRMap
