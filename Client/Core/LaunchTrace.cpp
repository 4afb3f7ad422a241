/*
 * Appends time-stamped lines to the file an environment variable names. The variable is looked up
 * once, at the first use, and an empty value counts as unset. Each Mark opens and closes the file
 * itself, and a failure to open or write it is ignored, so tracing does not disturb the launch.
 */
#include "LaunchTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace NBRClient::LaunchTrace {

namespace {
const char* File() {
  static const char* file = std::getenv("NBR_LAUNCH_TRACE");
  return file && *file ? file : nullptr;
}
}  // namespace

bool Enabled() { return File() != nullptr; }

void Mark(const std::string& what) {
  const char* file = File();
  if (!file) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char stamp[48];
  // Seconds and nanoseconds both become milliseconds: 12 s and 345678900 ns give "12345.679 ".
  const int n = std::snprintf(stamp, sizeof stamp, "%.3f ", static_cast<double>(now.tv_sec) * 1e3 + now.tv_nsec / 1e6);
  const std::string line = std::string(stamp, static_cast<size_t>(n)) + what + "\n";
  // One write per line, appended: the reader never sees half a line.
  const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
  close(fd);
}

}  // namespace NBRClient::LaunchTrace
