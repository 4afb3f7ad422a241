#pragma once
// Stands in for a handle a network file system declared stale (another machine's session cut
// the file): the descriptor this process keeps open on a file is swapped in place for the
// write end of a pipe nobody reads, so every write to it fails while the file's name still
// leads to the file. SIGPIPE is ignored meanwhile, so that the write fails instead of ending
// the test.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace NBRTest {

class StaleDescriptor {
 public:
  explicit StaleDescriptor(const std::filesystem::path& file) {
    const int kept = KeptDescriptor(file);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    ::close(ends[0]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous_);
    const int dupped = ::dup3(ends[1], kept, O_CLOEXEC);
    ::close(ends[1]);
    if (dupped != kept) {
      ::sigaction(SIGPIPE, &previous_, nullptr);
      throw std::runtime_error("dup3");
    }
  }
  ~StaleDescriptor() { ::sigaction(SIGPIPE, &previous_, nullptr); }
  StaleDescriptor(const StaleDescriptor&) = delete;
  StaleDescriptor& operator=(const StaleDescriptor&) = delete;

 private:
  // The one descriptor of this process open on file.
  static int KeptDescriptor(const std::filesystem::path& file) {
    const std::filesystem::path wanted = std::filesystem::canonical(file);
    int found = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), ec);
      if (ec || target != wanted) continue;
      if (found >= 0) throw std::runtime_error("more than one descriptor open on " + file.string());
      found = std::stoi(entry.path().filename().string());
    }
    if (found < 0) throw std::runtime_error("no descriptor open on " + file.string());
    return found;
  }

  struct sigaction previous_ {};
};

}  // namespace NBRTest
