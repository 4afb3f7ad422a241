#pragma once
// One engine per program folder. A second engine on the same folder would take another port
// and, clearing the part files an ended engine left in Temp, delete the first one's
// downloads in progress. The engine holds an exclusive flock on the program folder itself,
// opened as a folder, for as long as it lives: a synchronising tool that renames a copy over
// the lock file, or removes it for a moment, replaces no folder. It holds the lock file's own
// flock too, with its process id written in it to name it. The kernel lets go of both however
// the process ends, so no stale lock outlives a crash. Where the folder cannot take an flock
// (NFS refuses one on a folder), the lock file decides alone. A client leaves Temp as it is
// while another engine holds the folder.
//
// The file is private to its user (0600): anybody who could open it could hold the lock and
// keep every engine of the folder from starting. Only a regular file of this user with one
// name is the lock; anything else by that name (a named pipe, a folder, a link, a hard link,
// another user's file) is refused by the engine and never waited on by a reader.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace NBRDownload {

inline constexpr char kEngineLockFileName[] = "NBRDLE.lock";

class EngineFolderLock;

namespace detail {
// Take, with the processes read from `proc` in place of /proc: the tests' stand-in for a
// /proc that cannot be read.
EngineFolderLock TakeLock(const std::filesystem::path& programFolder, const std::filesystem::path& proc);
}  // namespace detail

class EngineFolderLock {
 public:
  // The error numbers of Take: another engine holds the folder; the lock file is not a
  // regular file of this user.
  static constexpr int kHeldByAnotherEngine = 70;
  static constexpr int kNotALockFile = 71;

  // Takes the lock of `programFolder` itself, refused while anybody but a live process of
  // another user holds it (named by the kernel's list of locks, else by the lock file); then
  // the lock file's, creating the file 0600 and putting a new 0600 file in the place of an
  // existing one that is not (its old readers could hold its lock) unless the live engine of
  // this user whose id it holds has it open and locked, or might have (where /proc cannot
  // show it has not), and writes this process's id in it. Raises kHeldByAnotherEngine,
  // naming the holder, when another engine serves the folder, kNotALockFile when the name is taken by something else, or the
  // system's reason when the lock cannot be taken. Never blocks.
  // Where the folder itself cannot take the lock (NFS), the lock file decides alone.
  static EngineFolderLock Take(const std::filesystem::path& programFolder);

  // Why the folder itself is not locked, in words for the console; empty when it is.
  const std::string& FolderUnlocked() const { return folderUnlocked_; }

  EngineFolderLock(EngineFolderLock&& other) noexcept;
  EngineFolderLock& operator=(EngineFolderLock&&) = delete;
  EngineFolderLock(const EngineFolderLock&) = delete;
  ~EngineFolderLock();

 private:
  friend EngineFolderLock detail::TakeLock(const std::filesystem::path&, const std::filesystem::path&);
  EngineFolderLock(int folder, int fd) : folder_(folder), fd_(fd) {}
  int folder_ = -1;
  int fd_ = -1;
  std::string folderUnlocked_;
};

// The engine that holds the lock of `programFolder`: nothing when none holds the folder nor
// its lock file (none there, a free one, or one that no engine would take), else its process
// id, 0 when it cannot be told (a lock file held without an id yet). Only looks: never blocks, and a free lock is let go of at once.
std::optional<std::int32_t> EngineLockHolder(const std::filesystem::path& programFolder);

// True when an engine other than `ownEngine` (the process id of the engine this client
// started, 0 for none) holds the lock of `programFolder`. A holder that has written no id
// counts as another engine.
bool AnotherEngineServes(const std::filesystem::path& programFolder, std::int32_t ownEngine);

}  // namespace NBRDownload
