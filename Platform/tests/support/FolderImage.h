#pragma once
// Everything under a folder as it is at one moment, to put back later as it was: what a kill
// at that moment would have left on disk.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace NBRTest {

// A file's extended attributes, by name; a link's own are not read.
std::map<std::string, std::string> MarksOf(const std::filesystem::path& file);

class FolderImage {
 public:
  explicit FolderImage(const std::filesystem::path& folder);
  // Removes everything under the folder and puts the image back: every name with its bytes,
  // its link target or its other names (hard links), its mode, times and extended attributes.
  void PutBack() const;

 private:
  struct Entry {
    std::filesystem::path name;  // under the folder
    struct stat st {};
    std::string bytes;                         // a file's bytes, or a link's target
    std::map<std::string, std::string> marks;  // extended attributes
    std::filesystem::path sameAs;              // another name of the same file, made first
  };
  std::filesystem::path folder_;
  std::vector<Entry> entries_;  // a folder before what is in it
};

}  // namespace NBRTest
