#pragma once
// Whether this test runs under the NFS stand-in (NfsLocks.cpp, preloaded by the test runs
// registered with nbr_test_on_nfs): a folder then takes no lock, as on NFS.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace NBRTest {

inline bool LocksAsOnNfs() {
  const int folder = ::open(std::filesystem::temp_directory_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool refused = folder >= 0 && ::flock(folder, LOCK_EX | LOCK_NB) != 0 && errno == EBADF;
  if (folder >= 0) ::close(folder);
  return refused;
}

}  // namespace NBRTest
