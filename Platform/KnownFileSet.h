#pragma once
// Files read and saved together as one (a shapefile's .shp, .shx, .dbf ...), each under the
// rule of a known file (StillAsExpected): the set is written over only while every member
// holds the bytes this program last read or wrote, is still absent, or is gone. A set whose
// states are not known, or which a save found changed, is read again before it is saved.
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "FileStamp.h"

namespace Platform {

class KnownFileSet {
 public:
  // Asked with each file of the set about to be saved and the complete temporary that is to
  // replace it, right before the set is replaced; false leaves the old set as it is.
  using SetCheck =
      std::function<bool(const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& fileAndTemporary)>;
  // Saves the set, asking the check it is given; false when the check kept the old set.
  using Save = std::function<bool(const SetCheck& mayReplace)>;

  // Not known: read the set before saving it.
  KnownFileSet() = default;
  explicit KnownFileSet(std::vector<std::filesystem::path> files) : files_(std::move(files)) {}

  const std::vector<std::filesystem::path>& Files() const { return files_; }
  // The members' states as last taken or written, in the order of Files(); nothing: absent.
  const std::vector<std::optional<FileState>>& States() const { return states_; }
  bool Known() const { return known_; }

  // Takes the state of every member as it is on disk now; taken before the set is read, so a
  // change made while it reads shows afterwards.
  void TakeStates();
  // The set is to be read again before its next save.
  void Forget() { known_ = false; }

  // Known, and every member still as known.
  bool StillAsKnown();

  // Runs `save` with a check that lets the set be replaced only while every member is as
  // known; true: saved, and the members' states are those written. False, or a save that
  // raises, leaves the set not known: another program's set is read again before the next
  // save. Raises what `save` raises.
  bool SaveIfStillAsKnown(const Save& save);

 private:
  std::vector<std::filesystem::path> files_;
  std::vector<std::optional<FileState>> states_;  // in the order of files_; nothing: absent
  bool known_ = false;
};

}  // namespace Platform
