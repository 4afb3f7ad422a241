#pragma once
// One engine per program folder. A second engine on the same folder would take another port
// and, clearing the part files an ended engine left in Temp, delete the first one's
// downloads in progress. The lock is held on a file of the folder for as long as the process
// lives; the kernel lets go of it however the process ends, so no stale lock outlives a crash.
#include <filesystem>

namespace NBRDLE {

class FolderLock {
 public:
  // The error number when another engine holds the folder.
  static constexpr int kHeldByAnotherEngine = 70;

  // Takes the lock of `programFolder`. Raises kHeldByAnotherEngine, naming the holder, when
  // another engine serves the folder, or the system's reason when the lock cannot be taken.
  static FolderLock Take(const std::filesystem::path& programFolder);

  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&&) = delete;
  FolderLock(const FolderLock&) = delete;
  ~FolderLock();

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace NBRDLE
