// Feeds one input to one of the eight loaders: the first byte picks the loader ("0" warnings,
// "1" watches, "2" discussions, "3" outlooks, "4" storm cells, "5" observations, "6" reports,
// "7" positions), the rest is the feed file. A load may fail with an error, never crash;
// a successful one is then queried.
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "Error.h"
#include "StormTrackingManager.h"

namespace {

// One scratch file per process, removed when the fuzzer exits.
struct ScratchFile {
  std::string path =
      (std::filesystem::temp_directory_path() / ("nbr-storm-fuzz-" + std::to_string(::getpid()) + ".xml")).string();
  ~ScratchFile() { std::remove(path.c_str()); }
};

const std::string& InputPath() {
  static const ScratchFile file;
  return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  {
    std::ofstream out(InputPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  static const Platform::FixedClock clock(Platform::MakeDate(2024, 5, 20, 22, 30));
  NBRSTManager::StormTrackingManager manager(clock);
  struct Kind {
    void (NBRSTManager::StormTrackingManager::*load)(const std::string&);
    const char* word;
  };
  static const Kind kinds[] = {
      {&NBRSTManager::StormTrackingManager::LoadWarnings, "Warning"},
      {&NBRSTManager::StormTrackingManager::LoadWatches, "Watch"},
      {&NBRSTManager::StormTrackingManager::LoadMD, "MD"},
      {&NBRSTManager::StormTrackingManager::LoadOutlooks, "Outlook"},
      {&NBRSTManager::StormTrackingManager::LoadStormAttributes, "SA"},
      {&NBRSTManager::StormTrackingManager::LoadMETAR, "METAR"},
      {&NBRSTManager::StormTrackingManager::LoadReports, "Report"},
      {&NBRSTManager::StormTrackingManager::LoadPositions, "Position"},
  };
  const Kind& kind = kinds[data[0] % 8];
  try {
    (manager.*kind.load)(InputPath());
  } catch (const Platform::Error&) {
    return 0;
  }
  for (const char* index : {"ID0", "ID1", "id2"}) {
    const std::string id = std::string(kind.word) + ":" + index;
    try {
      manager.SelectItem(id);
      manager.ZoomAndCenter(id, 10);
    } catch (const Platform::Error&) {
    }
  }
  return 0;
}
