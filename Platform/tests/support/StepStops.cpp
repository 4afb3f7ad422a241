/*
 * Stops a piece of work at a numbered save step and makes what it leaves on disk comparable.
 * KilledAt does so in a forked child that exits inside the step hook and names the step over a
 * pipe; StoppedAt lets the work run on in this process, takes a FolderImage in the hook and puts
 * it back afterwards. AtEachStep resets the folder and calls such a function for one step after
 * another until a run is no longer stopped. Comparable and WithoutTail replace what differs by
 * chance between runs.
 */
#include "StepStops.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>
#include <stdexcept>

#include "FolderImage.h"
#include "KnownFile.h"
#include "TestSeams.h"

namespace NBRTest {

namespace {
std::string Where(Platform::SaveStep step, const std::filesystem::path& file) {
  return std::string("stopped at the ") + Platform::NameOf(step) + " of " + file.string();
}
}  // namespace

// The child's exit code tells how it ended: 0 stopped at the step, 1 the work ran to its end, 2
// the work raised, 3 the pipe could not be written. It leaves through _exit, so it runs no exit
// handlers and flushes no buffers copied from the test process.
Stop KilledAt(int stopAt, const std::function<void()>& work) {
  int report[2];
  if (::pipe(report) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    Platform::SetFileNoticeSink([](const std::string&) {});
    const auto say = [&](const std::string& text) {
      if (::write(report[1], text.data(), text.size()) < 0) ::_exit(3);
    };
    int steps = 0;
    Platform::SetSaveStepHook([&](Platform::SaveStep step, const std::filesystem::path& file) {
      // Steps count from 1: with stopAt 3 two steps run, and the child ends before the third.
      if (++steps < stopAt) return;
      say(Where(step, file));
      ::_exit(0);
    });
    try {
      work();
    } catch (const std::exception& e) {
      say(std::string("raised: ") + e.what());
      ::_exit(2);
    }
    ::_exit(1);
  }
  ::close(report[1]);
  std::string said;
  char buffer[512];
  // Reads until the child's end of the pipe closes, which is why the parent closed its own writing
  // end first. Waiting for the child before reading could hang on a message larger than the pipe
  // holds.
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code != 0 && code != 1) ADD_FAILURE() << "the child ended with " << status << ": " << said;
  return {code == 0, said};
}

Stop StoppedAt(int stopAt, const std::function<void()>& work, const std::filesystem::path& folder) {
  int steps = 0;
  std::optional<FolderImage> image;
  std::string at;
  Platform::SetSaveStepHook([&](Platform::SaveStep step, const std::filesystem::path& file) {
    // The work runs on past the step, so the comparison is for equality: later steps must not
    // replace the image.
    if (++steps != stopAt) return;
    at = Where(step, file);
    image.emplace(folder);
  });
  try {
    work();
  } catch (const std::exception& e) {
    // Once the image is taken, an exception comes from work that a kill would have cut off, so it
    // is ignored.
    if (!image) ADD_FAILURE() << "raised: " << e.what();
  }
  // The hook refers to local variables of this call, so it has to go before the function returns.
  Platform::SetSaveStepHook({});
  if (!image) return {};
  image->PutBack();
  return {true, at};
}

namespace {
constexpr std::size_t kTail = 6;
constexpr std::string_view kHidden = ".nbr-save.";

// Each hidden name of a save's in `text` (a temporary's, a kept old file's; not a record's own
// name, which has no tail), without its random tail, and the tail.
void TailsIn(const std::string& text, std::map<std::string, std::string>& tails) {
  for (std::size_t at = text.find(kHidden); at != std::string::npos; at = text.find(kHidden, at + 1)) {
    std::size_t end = at;
    while (end < text.size() && std::string_view("\n/'\"").find(text[end]) == std::string_view::npos) ++end;
    const std::string name = text.substr(at, end - at);
    // The marker has 10 characters and the tail 6, so a name needs more than 16 to have a stem.
    // ".nbr-save.a.Ab12Cd" gives the stem ".nbr-save.a." and the tail "Ab12Cd".
    if (name.size() > kHidden.size() + kTail && !name.ends_with(".set-record"))
      tails[name.substr(0, name.size() - kTail)] = name.substr(name.size() - kTail);
  }
}
}  // namespace

std::string WithoutTail(const std::string& text) {
  std::map<std::string, std::string> tails;
  TailsIn(text, tails);
  std::string without = text;
  // The tail is looked for together with its stem, so the same six characters elsewhere stay as
  // they are.
  for (const auto& [stem, tail] : tails)
    for (std::size_t at; (at = without.find(stem + tail)) != std::string::npos;) without.replace(at + stem.size(), kTail, "<tail>");
  return without;
}

std::map<std::string, std::string> Comparable(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files, tails;  // by name; a name without its tail, the tail
  std::map<std::pair<dev_t, ino_t>, std::vector<std::string>> sameFile;  // the names of each file
  // What is told of a name besides its bytes: "<name> mode", "<name> mark <attribute>", and
  // "<name> same file as" where a file has more than one name.
  const auto about = [&](const std::string& name, const std::string& what, const std::string& text) {
    files[name + " " + what] = text;
    TailsIn(text, tails);
  };
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const fs::path& path = entry.path();
    const std::string name = path.lexically_relative(folder).string();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (entry.is_symlink()) {
      files[name] = "link to " + fs::read_symlink(path).string();
    } else if (entry.is_directory()) {
      files[name] = "folder";
    } else {
      std::ifstream in(path, std::ios::binary);
      files[name] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      // Only files with more than one link are gathered here, by device and inode, to be told of
      // once all names are known.
      if (st.st_nlink > 1) sameFile[{st.st_dev, st.st_ino}].push_back(name);
    }
    if (!entry.is_symlink()) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
      about(name, "mode", mode);
      for (const auto& [mark, value] : MarksOf(path)) about(name, "mark " + mark, value);
    }
    // Tails are collected from names and contents alike, since a file's bytes may mention a hidden
    // name.
    TailsIn(name, tails);
    TailsIn(files[name], tails);
  }
  for (const auto& [file, names] : sameFile)
    for (const std::string& name : names) {
      std::string others;
      for (const std::string& other : names)
        if (other != name) others += (others.empty() ? "" : ", ") + other;
      // A link count above one with a single name found here means that the other names lie
      // outside the folder.
      about(name, "same file as", others.empty() ? "names outside the folder" : others);
    }
  std::map<std::string, std::string> numbered;  // a tail, its number
  // The map is ordered by stem, so the numbers do not depend on the random tails: stems a and b
  // get 1 and 2 in each run. A tail shared by two stems keeps its first number.
  for (const auto& [stem, tail] : tails) numbered.emplace(tail, "<tail " + std::to_string(numbered.size() + 1) + ">");
  const auto replaced = [&](std::string text) {
    for (std::size_t at; (at = text.find(folder.string())) != std::string::npos;)
      text.replace(at, folder.string().size(), "<folder>");
    for (const auto& [tail, number] : numbered)
      for (std::size_t at; (at = text.find(tail)) != std::string::npos;) text.replace(at, tail.size(), number);
    return text;
  };
  // A record's last line sums the bytes before it, tails and folder included.
  constexpr std::string_view kSum = "sum 0123456789abcdef\n";
  std::map<std::string, std::string> comparable;
  for (const auto& [name, bytes] : files) {
    std::string text = bytes;
    // Such a line has 21 characters: "sum ", 16 digits and the line break. Text that is shorter,
    // or has no "sum " at that place, keeps its ending.
    if (name.find(".set-record") != std::string::npos && text.size() >= kSum.size() &&
        text.compare(text.size() - kSum.size(), 4, "sum ") == 0)
      text.replace(text.size() - kSum.size(), kSum.size(), "sum <of the lines above>\n");
    comparable[replaced(name)] = replaced(text);
  }
  return comparable;
}

void AtEachStep(const std::filesystem::path& folder, const std::function<void()>& ready,
                const std::function<Stop(int step)>& stop, const std::function<void(const Stop&)>& check) {
  ready();
  // A fatal assertion inside ready() returns from ready() alone, so it has to be asked for here
  // before the steps begin.
  if (::testing::Test::HasFatalFailure()) return;
  const FolderImage laid(folder);
  // The number of steps need not be known: for work with five steps, the sixth run reaches its end
  // unstopped and finishes the loop without a check.
  for (int step = 1;; ++step) {
    SCOPED_TRACE("stopped at step " + std::to_string(step));
    laid.PutBack();
    const Stop stopped = stop(step);
    if (!stopped.stopped) return;
    SCOPED_TRACE(stopped.at);
    check(stopped);
  }
}

}  // namespace NBRTest
