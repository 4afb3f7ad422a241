#pragma once
// A file in one scratch folder per process, removed when the process ends, for fuzz targets
// whose loaders read from and save to paths.
#include <unistd.h>

#include <filesystem>
#include <string>

namespace NBRMap::Fuzz {

inline std::string ScratchFile(const char* name) {
  struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("nbr-fuzz-" + std::to_string(::getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return (folder.path / name).string();
}

}  // namespace NBRMap::Fuzz
