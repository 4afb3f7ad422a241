// Feeds arbitrary bytes to the catalog and custom-layer loaders. Every outcome must be a
// clean load or a Platform::Error; a catalog that loads must also save and load again with
// the same maps, and custom layers likewise.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "Error.h"
#include "MapManager.h"

namespace {

// One scratch folder per process, removed when the process ends.
struct ScratchFolder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("nbrmap-fuzz-" + std::to_string(::getpid()));
  ScratchFolder() { std::filesystem::create_directories(path); }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

std::string ScratchFile(const char* name) {
  static const ScratchFolder folder;
  return (folder.path / name).string();
}

void WriteFile(const std::string& file, const std::uint8_t* data, std::size_t size) {
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                static_cast<std::streamsize>(size));
}

void CatalogRoundTrip(const std::string& file) {
  NBRMap::MapManager manager;
  try {
    manager.Load(file);
  } catch (const Platform::Error&) {
    return;
  }
  NBRMap::CatalogStructure structure;
  try {
    structure = NBRMap::CatalogStructure::FromXml(manager.ToXML());
  } catch (const Platform::Error&) {
    return;  // a tick or number on a folder that Load does not read
  }
  const std::string saved = ScratchFile("saved.nbr");
  manager.Save(saved, structure);  // must not fail: every map of the tree was loaded
  NBRMap::MapManager again;
  again.Load(saved);
  if (again.MapCollection()->Count() != manager.MapCollection()->Count()) __builtin_trap();
}

void LayersRoundTrip(const std::string& file) {
  NBRMap::MapManager manager;
  manager.AppPath("/p");
  try {
    manager.LoadCustomLayers(file);
  } catch (const Platform::Error&) {
  }
  const std::string saved = ScratchFile("saved.xml");
  manager.SaveCustomLayers(saved);
  NBRMap::MapManager again;
  again.LoadCustomLayers(saved);
  if (again.LayerCollection()->Count() != manager.LayerCollection()->Count()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = ScratchFile("input.xml");
  WriteFile(input, data, size);
  CatalogRoundTrip(input);
  LayersRoundTrip(input);
  return 0;
}
