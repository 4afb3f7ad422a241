#include "KnownFileSet.h"

#include <algorithm>

namespace Platform {

namespace fs = std::filesystem;

void KnownFileSet::TakeStates() {
  states_.clear();
  for (const fs::path& file : files_) states_.push_back(StateOf(file));
  known_ = true;
}

bool KnownFileSet::StillAsKnown() {
  if (!known_) return false;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    // The file's own rule; asked with the file in place of a temporary, whose state is not kept.
    std::optional<FileState> ignored;
    if (!StillAsExpected(files_[i], states_[i], ignored)(files_[i])) return false;
  }
  return true;
}

bool KnownFileSet::SaveIfStillAsKnown(const Save& save) {
  const bool wasKnown = known_;
  known_ = false;  // until the save is through
  if (!wasKnown) return false;
  std::vector<std::optional<FileState>> written = states_;
  const bool saved = save([&](const std::vector<std::pair<fs::path, fs::path>>& fileAndTemporary) {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      const auto replacing = std::find_if(fileAndTemporary.begin(), fileAndTemporary.end(),
                                          [&](const auto& pair) { return pair.first == files_[i]; });
      // A member the save leaves in place keeps its state, as long as it is as known.
      const fs::path& asked = replacing == fileAndTemporary.end() ? files_[i] : replacing->second;
      std::optional<FileState> state;
      if (!StillAsExpected(files_[i], states_[i], state)(asked)) return false;
      if (replacing != fileAndTemporary.end()) written[i] = std::move(state);
    }
    return true;
  });
  if (saved) {
    states_ = std::move(written);
    known_ = true;
  }
  return saved;
}

}  // namespace Platform
