/*
 * Reads a file's change time, and waits for a later one by rewriting a scratch file.
 */
#include "FileClockWait.h"

#include <sys/stat.h>

#include <fstream>

namespace NBRTest {

std::int64_t ChangedNs(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return 0;
  return std::int64_t{info.st_ctim.tv_sec} * 1'000'000'000 + info.st_ctim.tv_nsec;
}

void UntilTheFileClockPasses(const std::filesystem::path& file) {
  const std::int64_t changed = ChangedNs(file);
  const std::filesystem::path scratch = file.parent_path() / ".tick";
  // The scratch file lies in the same folder, so the same file system stamps it.
  do std::ofstream(scratch, std::ios::binary) << "tick";
  while (ChangedNs(scratch) <= changed);
  std::filesystem::remove(scratch);
}

}  // namespace NBRTest
