// Feeds arbitrary bytes to the catalog loader. Every outcome must be a clean load or a
// Platform::Error; a catalog that loads must also save and load again with the same maps.
// (Custom layers have a target of their own, with the region filter file.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Error.h"
#include "MapManager.h"
#include "fuzz/ScratchFile.h"

namespace {

using NBRMap::Fuzz::ScratchFile;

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
  // Must not fail: every map of the tree was loaded.
  if (!manager.Save(saved, structure)) std::abort();
  NBRMap::MapManager again;
  again.Load(saved);
  if (again.MapCollection()->Count() != manager.MapCollection()->Count()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = ScratchFile("input.xml");
  WriteFile(input, data, size);
  CatalogRoundTrip(input);
  return 0;
}
