#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <fcntl.h>
#include <sys/file.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "AtomicFile.h"
#include "Error.h"
#include "KnownFile.h"
#include "FolderImage.h"
#include "HeldLock.h"
#include "StepStops.h"
#include "TestSeams.h"

namespace fs = std::filesystem;
using Platform::InterruptedSave;
using Platform::SaveStep;

namespace {

// A set of files on disk before it is saved as one.
struct SetOnDisk {
  const char* what;
  std::vector<std::string> names;
  std::vector<std::string> absent;  // not there before the first save
  std::string linked;               // a name that is a link to its file in "synced/"
  bool linksRefused = false;        // as FAT and some shares refuse hard links
};

const std::vector<std::string> kThree = {"set.shp", "set.shx", "set.dbf"};
const std::vector<std::string> kFive = {"set.shp", "set.shx", "set.dbf", "set.prj", "set.cpg"};

const SetOnDisk kSets[] = {
    {"three files", kThree, {}, "", false},
    {"five files, two of them new, one a link", kFive, {"set.prj", "set.cpg"}, "set.dbf", false},
    {"five files where links are refused, one new, one a link", kFive, {"set.cpg"}, "set.dbf", true},
};

using NBRTest::Stop;

class SavedSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "nbr-set-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir = pattern;
    Platform::SetFileNoticeSink([](const std::string&) {});
    Platform::SetFlushesSkipped(true);  // the saves are stopped, the machine is not
  }
  void TearDown() override {
    Platform::SetSaveStepHook({});
    Platform::SetLinksRefused(false);
    Platform::SetFlushesSkipped(false);
    Platform::SetFileNoticeSink({});
    Platform::SetMachineForTesting("");
    fs::remove_all(dir);
  }

  // A stop right before the `stopAt`th step of the work, a save or a read, simulated in this
  // process: the folder is left as a kill there leaves it (shown by
  // AStopInThisProcessLeavesWhatAKillAtTheSameStepLeaves).
  Stop RunStoppedAt(int stopAt, const std::function<void()>& work) const {
    return NBRTest::StoppedAt(stopAt, work, dir);
  }

  // The work stopped at its `step`th step in a child process that ends there and, the folder
  // laid by `ready` again, in this process: both left the same folder and came to the same
  // step. Whether the work stopped.
  bool StoppedAsKilled(const std::function<void()>& ready, int step, const std::function<void()>& work) {
    ready();
    const Stop killed = NBRTest::KilledAt(step, work);
    const auto afterTheKill = NBRTest::Comparable(dir);
    ready();
    const Stop stopped = RunStoppedAt(step, work);
    EXPECT_EQ(stopped.stopped, killed.stopped);
    EXPECT_EQ(NBRTest::WithoutTail(stopped.at), NBRTest::WithoutTail(killed.at));
    EXPECT_EQ(NBRTest::Comparable(dir), afterTheKill);
    return killed.stopped;
  }

  // The next read of the set stopped at each of its steps in turn, the folder as `ready` laid
  // the interrupted save before each, `check` looking at what each stopped read left.
  void ReadStoppedAtEachStep(const SetOnDisk& set, const std::function<void()>& ready,
                             const std::function<void()>& check) const {
    NBRTest::AtEachStep(
        dir, ready, [&](int step) { return RunStoppedAt(step, [&] { Platform::FinishInterruptedSave(Paths(set)); }); },
        [&](const Stop&) { check(); });
  }

  static bool Absent(const SetOnDisk& set, const std::string& name) {
    return std::find(set.absent.begin(), set.absent.end(), name) != set.absent.end();
  }

  void Lay(const SetOnDisk& set) {
    fs::remove_all(dir);
    fs::create_directories(dir / "synced");
    for (const std::string& name : set.names) {
      if (Absent(set, name)) continue;
      if (name == set.linked) {
        std::ofstream(dir / "synced" / name) << "old " << name;
        fs::create_symlink(fs::path("synced") / name, dir / name);
      } else {
        std::ofstream(dir / name) << "old " << name;
      }
    }
    Platform::SetLinksRefused(set.linksRefused);
  }

  std::vector<fs::path> Paths(const SetOnDisk& set) const {
    std::vector<fs::path> paths;
    for (const std::string& name : set.names) paths.push_back(dir / name);
    return paths;
  }

  // `unchanged`: a file the save writes as it was before the first save.
  bool Save(const SetOnDisk& set, const std::string& word, const std::string& unchanged = {}) {
    std::vector<std::string> contents;
    for (const std::string& name : set.names) contents.push_back((name == unchanged ? "old" : word) + " " + name);
    std::vector<Platform::FileToWrite> files;
    for (std::size_t i = 0; i < set.names.size(); ++i) files.push_back({dir / set.names[i], contents[i]});
    return Platform::WriteFilesAtomically(files);
  }

  static std::string Held(const fs::path& name) {
    if (!fs::exists(name)) return "nothing";
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // "old", "new" or "newer" where every member holds that, else what each holds.
  std::string Holds(const SetOnDisk& set) const {
    for (const std::string word : {"old", "new", "newer"}) {
      const bool whole = std::all_of(set.names.begin(), set.names.end(), [&](const std::string& name) {
        const std::string held = Held(dir / name);
        return held == word + " " + name || (word == "old" && Absent(set, name) && held == "nothing");
      });
      if (whole) return word;
    }
    std::string mix = "a mix:";
    for (const std::string& name : set.names) mix += " " + name + " holds '" + Held(dir / name) + "';";
    return mix;
  }

  // The hidden names of saves in the folders of the set.
  std::vector<fs::path> Hidden() const {
    std::vector<fs::path> hidden;
    for (const fs::path& folder : {dir, dir / "synced"})
      for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".nbr-save.", 0) == 0) hidden.push_back(entry.path());
    return hidden;
  }

  // The folder copied away and back as a backup puts it back: every file under its name with
  // its bytes, owner, times and attributes, and another inode.
  void CopyAwayAndBack() {
    const fs::path away = dir.string() + ".away";
    const std::string command = "cp -a '" + dir.string() + "' '" + away.string() + "' && rm -rf '" + dir.string() +
                                "' && cp -a '" + away.string() + "' '" + dir.string() + "' && rm -rf '" + away.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // The file a member's name leads to.
  fs::path RealFile(const SetOnDisk& set, const std::string& name) const {
    return name == set.linked ? dir / "synced" / name : dir / name;
  }

  // Another program's save of a file: written beside it and renamed in.
  static void SaveAsAnotherProgram(const fs::path& file, const std::string& bytes) {
    const fs::path beside = file.string() + ".gis-save";
    std::ofstream(beside, std::ios::binary) << bytes;
    fs::rename(beside, file);
  }

  // Every name under the test's folder and what it holds.
  std::map<std::string, std::string> Everything() const {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      const fs::path& path = entry.path();
      found[path.string()] = entry.is_symlink()     ? "link to " + fs::read_symlink(path).string()
                             : entry.is_directory() ? "folder"
                                                    : Held(path);
    }
    return found;
  }

  // A save of the set over its old files killed at each of its `steps` in turn, the set laid
  // anew each time; `afterwards` looks at what the kill left and names the outcome, counted.
  // `unchanged`: a member the save writes with its old bytes.
  std::map<std::string, int> KilledAtEachStep(const SetOnDisk& set, std::size_t steps,
                                              const std::function<std::string()>& afterwards,
                                              const std::string& unchanged = "") {
    std::map<std::string, int> outcomes;
    for (int n = 1; n <= static_cast<int>(steps); ++n) {
      SCOPED_TRACE("step " + std::to_string(n));
      Lay(set);
      const Stop stop = RunStoppedAt(n, [&] { Save(set, "new", unchanged); });
      EXPECT_TRUE(stop.stopped) << stop.at;
      if (!stop.stopped) break;
      SCOPED_TRACE(stop.at);
      ++outcomes[afterwards()];
    }
    return outcomes;
  }

  fs::path Record(const SetOnDisk& set) const { return dir / (".nbr-save." + set.names.front() + ".set-record"); }

  // Every step of an uninterrupted save of the set over its old files, and the file of each.
  std::vector<std::pair<SaveStep, fs::path>> StepsOfASave(const SetOnDisk& set) {
    Lay(set);
    std::vector<std::pair<SaveStep, fs::path>> steps;
    Platform::SetSaveStepHook([&](SaveStep step, const fs::path& file) { steps.emplace_back(step, file); });
    EXPECT_TRUE(Save(set, "new"));
    Platform::SetSaveStepHook({});
    EXPECT_EQ(Holds(set), "new");
    return steps;
  }
  // The set laid over its old files and its save of new ones stopped at step `stopAt`.
  Stop LaidAndStoppedAt(const SetOnDisk& set, int stopAt) {
    Lay(set);
    return RunStoppedAt(stopAt, [&] { Save(set, "new"); });
  }
  // The step of a save of the set right after it puts its first member in place, counted from
  // 1 as stops count them; 0 where it puts none in place.
  int StepPastTheFirstRename(const SetOnDisk& set) {
    const auto steps = StepsOfASave(set);
    const auto firstRename = std::find(steps.begin(), steps.end(), std::make_pair(SaveStep::Rename, dir / set.names[0]));
    if (firstRename == steps.end()) return 0;
    return static_cast<int>(firstRename - steps.begin()) + 2;
  }
  // The place of the last rename among a save's steps, counted from 0.
  static int LastRename(const std::vector<std::pair<SaveStep, fs::path>>& steps) {
    int last = 0;
    for (std::size_t i = 0; i < steps.size(); ++i)
      if (steps[i].first == SaveStep::Rename) last = static_cast<int>(i);
    return last;
  }

  // What the next read does with an interrupted save of the set; one that raises is a failure.
  InterruptedSave FinishRead(const SetOnDisk& set) {
    try {
      return Platform::FinishInterruptedSave(Paths(set));
    } catch (const Platform::Error& e) {
      ADD_FAILURE() << e.Description();
      return InterruptedSave::None;
    }
  }

  // The set as the next read finds it after a kill: old or new, and told when the read
  // finished or undid the interrupted save.
  std::string ReadAfterKill(const SetOnDisk& set) {
    Platform::HeldFileNotices notices;
    const InterruptedSave what = FinishRead(set);
    const std::string holds = Holds(set);
    EXPECT_TRUE(holds == "old" || holds == "new") << holds;
    if (what != InterruptedSave::None) {
      EXPECT_EQ(holds, what == InterruptedSave::Finished ? "new" : "old");
    }
    EXPECT_EQ(notices.Texts().size(), what == InterruptedSave::None ? 0u : 1u);
    for (const std::string& text : notices.Texts()) {
      EXPECT_NE(text.find("'" + (dir / set.names.front()).string() + "'"), std::string::npos) << text;
      EXPECT_NE(text.find(what == InterruptedSave::Finished ? "was finished" : "was undone"), std::string::npos) << text;
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(Record(set)))) << "the record is left";
    if (!set.linked.empty()) {
      EXPECT_TRUE(fs::is_symlink(dir / set.linked)) << "the link is a link no more";
    }
    return holds;
  }

  // A save after the kill and its read saves the set and leaves nothing of its own.
  void ExpectSavedAgain(const SetOnDisk& set) {
    try {
      EXPECT_TRUE(Save(set, "newer"));
    } catch (const Platform::Error& e) {
      ADD_FAILURE() << e.Description();
    }
    EXPECT_EQ(Holds(set), "newer");
    for (const fs::path& left : Hidden()) ADD_FAILURE() << left << " left";
    if (!set.linked.empty()) {
      EXPECT_TRUE(fs::is_symlink(dir / set.linked));
    }
  }

  fs::path dir;
};

// A record's fields, "<length>:<bytes>" a line, without its last line, the sum of the others.
constexpr std::size_t kSumLine = 21;  // "sum ", sixteen hex digits and a newline
std::vector<std::string> FieldsOf(const std::string& record) {
  std::vector<std::string> fields;
  for (std::string_view rest(record.data(), record.size() - kSumLine); !rest.empty();) {
    const std::size_t colon = rest.find(':'), length = std::stoul(std::string(rest.substr(0, colon)));
    fields.emplace_back(rest.substr(colon + 1, length));
    rest.remove_prefix(colon + length + 2);
  }
  return fields;
}
std::string RecordOfFields(const std::vector<std::string>& fields) {
  std::string text;
  for (const std::string& field : fields) text += std::to_string(field.size()) + ":" + field + "\n";
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  char sum[kSumLine + 1];
  std::snprintf(sum, sizeof sum, "sum %016llx\n", static_cast<unsigned long long>(hash));
  return text + sum;
}

// The record as the version before this one wrote it: without the machine that wrote it.
std::string WithoutMachine(const std::string& record) {
  std::vector<std::string> fields = FieldsOf(record);
  EXPECT_EQ(fields[0], "nimbrel set save record 4");
  fields.erase(fields.begin() + 1, fields.begin() + 3);
  fields[0] = "nimbrel set save record 3";
  return RecordOfFields(fields);
}

// The record as the version before that wrote it: every name a full path, under `folder`.
std::string WithFullPaths(const std::string& record, const fs::path& folder) {
  std::vector<std::string> fields = FieldsOf(WithoutMachine(record));
  fields[0] = "nimbrel set save record 2";
  const std::size_t members = std::stoul(fields[1]), mode = 2 + 6 * members;
  for (std::size_t i = 2; i < fields.size(); ++i) {
    const bool named = i < mode ? (i - 2) % 6 != 3 && (i - 2) % 6 != 5 : i > mode;
    if (named && !fields[i].empty()) fields[i] = (folder / fields[i]).string();
  }
  return RecordOfFields(fields);
}

// A stop in this process, as every other test here stops a save or a read, leaves on disk
// what a kill of a process at the same step leaves: at every step of a save of each set.
TEST_F(SavedSetTest, AStopInThisProcessLeavesWhatAKillAtTheSameStepOfASaveLeaves) {
  for (const SetOnDisk& set : kSets) {
    SCOPED_TRACE(set.what);
    const auto steps = StepsOfASave(set);
    int stops = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE("save stopped at step " + std::to_string(n));
      if (!StoppedAsKilled([&] { Lay(set); }, n, [&] { Save(set, "new"); })) break;
      ++stops;
    }
    EXPECT_EQ(stops, static_cast<int>(steps.size()));
  }
}

// And at every step of the read after a save killed right before its last rename, also with
// another program's save of a member in between.
TEST_F(SavedSetTest, AStopInThisProcessLeavesWhatAKillAtTheSameStepOfAReadLeaves) {
  for (const SetOnDisk& set : kSets) {
    SCOPED_TRACE(set.what);
    const auto steps = StepsOfASave(set);
    const int lastRename = LastRename(steps);
    for (const bool savedOver : {false, true}) {
      SCOPED_TRACE(savedOver ? "another program's save of the first member after the kill" : "read as the kill left it");
      Lay(set);
      ASSERT_TRUE(NBRTest::KilledAt(lastRename + 1, [&] { Save(set, "new"); }).stopped);
      ASSERT_TRUE(fs::exists(Record(set)));
      if (savedOver) SaveAsAnotherProgram(RealFile(set, set.names[0]), "other " + set.names[0]);
      const NBRTest::FolderImage killed(dir);
      int stops = 0;
      for (int m = 1;; ++m) {
        SCOPED_TRACE("read stopped at step " + std::to_string(m));
        if (!StoppedAsKilled([&] { killed.PutBack(); }, m, [&] { Platform::FinishInterruptedSave(Paths(set)); })) break;
        ++stops;
      }
      EXPECT_GT(stops, 0);
    }
  }
}

// Stopped at any write, flush, folder flush, link, rename or removal of its save, as a kill
// or a power cut stops it, a set is the old one or the new one at its next read, with nothing
// the user had left only under a hidden name, and saves as before afterwards; also where the
// folder was put back from a copy (cp -a, a backup) in between, so that every file has a new
// identity on disk.
TEST_F(SavedSetTest, ASetSaveKilledAtAnyStepIsTheOldSetOrTheNewOneAtTheNextRead) {
  const struct {
    const char* what;
    bool copiedBack;
  } between[] = {{"read as the kill left it", false}, {"the folder copied away and back", true}};
  for (const auto& row : between) {
    SCOPED_TRACE(row.what);
    for (const SetOnDisk& set : kSets) {
      SCOPED_TRACE(set.what);
      const auto steps = StepsOfASave(set);
      for (const SaveStep kind : {SaveStep::Create, SaveStep::Write, SaveStep::Flush, SaveStep::FlushFolder,
                                  SaveStep::Link, SaveStep::Rename, SaveStep::Remove})
        EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [&](const auto& step) { return step.first == kind; }))
            << "no " << Platform::NameOf(kind);
      auto outcomes = KilledAtEachStep(set, steps.size(), [&] {
        if (row.copiedBack) CopyAwayAndBack();
        // A reader that does not save the set is told of the record and changes nothing.
        const auto untouched = Everything();
        EXPECT_EQ(Platform::InterruptedSaveFound(Paths(set)).has_value(), fs::exists(Record(set)));
        EXPECT_EQ(Everything(), untouched);
        const std::string outcome = ReadAfterKill(set);
        ExpectSavedAgain(set);
        return outcome;
      });
      EXPECT_GT(outcomes["old"], 0);
      EXPECT_GT(outcomes["new"], 0);
    }
  }
}

// A set's save killed before its record was in place leaves the set as it was and the
// temporaries it wrote, which no record names: the next read of the set, as at a start, takes
// them away, as the next save of a single file does its own.
TEST_F(SavedSetTest, ASetSaveKilledBeforeItsRecordWasInPlaceLeavesNoTemporaryPastTheNextRead) {
  for (const SetOnDisk& set : kSets) {
    SCOPED_TRACE(set.what);
    const auto steps = StepsOfASave(set);
    const auto placed = std::find(steps.begin(), steps.end(), std::make_pair(SaveStep::Rename, Record(set)));
    ASSERT_NE(placed, steps.end());
    std::size_t mostLeft = 0;
    for (int n = 1; n <= placed - steps.begin() + 1; ++n) {
      SCOPED_TRACE("killed at step " + std::to_string(n));
      Lay(set);
      const Stop stop = RunStoppedAt(n, [&] { Save(set, "new"); });
      ASSERT_TRUE(stop.stopped);
      ASSERT_FALSE(fs::exists(Record(set))) << stop.at;
      mostLeft = std::max(mostLeft, Hidden().size());
      EXPECT_EQ(FinishRead(set), InterruptedSave::None);
      EXPECT_EQ(Holds(set), "old");
      for (const fs::path& left : Hidden()) ADD_FAILURE() << left << " left";
    }
    EXPECT_EQ(mostLeft, set.names.size() + 1) << "every member's temporary and the record's";
  }
}

// The folder of a set whose save was killed at any step moved to another path, or reached
// through a link there, before the next read; its record of this form, or of the form before
// with full paths: the set is settled where it lies now, as where nothing moved, and no file
// of the save is left under a hidden name.
TEST_F(SavedSetTest, ASetSaveKilledAtAnyStepThenItsFolderMovedIsSettledWhereItLiesNow) {
  const struct {
    const char* what;
    bool moved;         // the folder renamed to "<folder>.moved" and read there
    bool throughALink;  // read through a link "<folder>.link" to where it moved
    bool fullPaths;     // its record rewritten as the version before wrote it, before the move
  } between[] = {{"read as the kill left it", false, false, false},
                 {"the folder moved to another path", true, false, false},
                 {"the folder moved and reached through a link", true, true, false},
                 {"a record with full paths, the folder moved", true, false, true}};
  // Five files, two new and one a link into a folder below: names from the record's folder.
  for (const SetOnDisk& set : {kSets[1]}) {
    SCOPED_TRACE(set.what);
    const auto steps = StepsOfASave(set);
    std::map<std::string, int> asLeft;
    for (const auto& row : between) {
      SCOPED_TRACE(row.what);
      auto outcomes = KilledAtEachStep(set, steps.size(), [&] {
        const fs::path was = dir, moved = was.string() + ".moved", link = was.string() + ".link";
        if (row.fullPaths && fs::exists(Record(set))) {
          const std::string withFullPaths = WithFullPaths(Held(Record(set)), was);
          std::ofstream(Record(set)) << withFullPaths;
        }
        if (row.moved) fs::rename(was, dir = moved);
        if (row.throughALink) fs::create_symlink(moved, dir = link);
        const bool recorded = fs::exists(Record(set));
        const std::string outcome = ReadAfterKill(set);
        if (recorded) {
          for (const fs::path& left : Hidden()) ADD_FAILURE() << left << " left after the read";
        }
        ExpectSavedAgain(set);
        if (row.throughALink) fs::remove(link);
        if (row.moved) fs::rename(moved, was);
        dir = was;
        return outcome;
      });
      if (!row.moved) asLeft = outcomes;
      EXPECT_EQ(outcomes, asLeft) << "settled otherwise than where nothing moved";
    }
  }
}

// A save killed at any step on one machine, and its folder on another that shares it (a
// synchronised one): there the set is neither read nor saved while the record is there, the
// words say whose save it is, that its next start settles it, and the way out if it is gone,
// and nothing is touched; the machine that wrote it then settles it as anywhere, where its
// folder lies now. A record of the form before, which names no machine, is settled by any.
TEST_F(SavedSetTest, ASaveKilledOnOneMachineIsSettledThereAndNeverByAnother) {
  const struct {
    const char* what;
    bool elsewhere;       // read first on the other machine
    bool moved;           // then the folder renamed to "<folder>.moved" and read there
    bool withoutMachine;  // its record rewritten as the version before wrote it
  } rows[] = {{"read on its own machine", false, false, false},
              {"read on another machine, then on its own", true, false, false},
              {"read on another machine, then on its own where the folder moved", true, true, false},
              {"a record that names no machine, read on another", false, false, true}};
  const SetOnDisk& set = kSets[1];
  Platform::SetMachineForTesting("machine-a");
  const auto steps = StepsOfASave(set);
  std::map<std::string, int> onItsOwn;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    int refused = 0;
    const auto outcomes = KilledAtEachStep(set, steps.size(), [&] {
      const fs::path was = dir, moved = was.string() + ".moved";
      const bool recorded = fs::exists(Record(set));
      if (recorded && row.withoutMachine) {
        const std::string without = WithoutMachine(Held(Record(set)));
        std::ofstream(Record(set)) << without;
      }
      Platform::SetMachineForTesting(row.withoutMachine ? "machine-b" : "machine-a");
      if (recorded && row.elsewhere) {
        Platform::SetMachineForTesting("machine-b");
        const auto before = Everything();
        for (const auto& attempt : std::initializer_list<std::function<void()>>{
                 [&] { Platform::FinishInterruptedSave(Paths(set)); }, [&] { (void)Save(set, "newer"); }})
          try {
            attempt();
            ADD_FAILURE() << "acted on";
          } catch (const Platform::Error& e) {
            ++refused;
            EXPECT_EQ(e.Number(), 75);
            for (const std::string& words : std::vector<std::string>{
                     "interrupted on another machine, 'machine-a' (machine id machine-a)",
                     "that machine's next start settles it", "if that machine is gone, ", "move the record aside",
                     "'" + Record(set).string() + "'"})
              EXPECT_NE(e.Description().find(words), std::string::npos) << words << "\n" << e.Description();
          }
        EXPECT_EQ(Everything(), before) << "touched on another machine";
        Platform::SetMachineForTesting("machine-a");
      }
      if (row.moved) fs::rename(was, dir = moved);
      const std::string outcome = ReadAfterKill(set);
      if (recorded) {
        for (const fs::path& left : Hidden()) ADD_FAILURE() << left << " left after the read";
      }
      ExpectSavedAgain(set);
      if (row.moved) fs::rename(moved, was);
      dir = was;
      return outcome;
    });
    if (!row.elsewhere && !row.withoutMachine) onItsOwn = outcomes;
    EXPECT_EQ(outcomes, onItsOwn) << "settled otherwise than on its own machine as the kill left it";
    EXPECT_EQ(refused > 0, row.elsewhere);
  }
}

// Another program saves the set, or one of its files, between a kill at any step and the
// next read, as a GIS tool saves: each file written beside it and renamed in. What it saved
// is never written over; the killed save is finished only once all its new files were in
// place, is never told as undone over another program's file, and every version of the
// killed save's the folder held is kept, in place or under a name the notice gives. Where
// it saved every file, or only one the killed save wrote as it was, the files it did not
// save are one version (all old or all new): the others are put back around it.
TEST_F(SavedSetTest, AnotherProgramsSaveBetweenAKillAndTheNextReadIsNeverWrittenOver) {
  const struct {
    const char* what;
    const char* alone;  // the one file it saves; none: every file
    bool unchanged;     // the killed save writes that file as it was
  } actors[] = {{"every file saved again, with a location added", nullptr, false},
                {"the .dbf saved alone", "set.dbf", false},
                {"the .shx, which the killed save wrote as it was, saved alone", "set.shx", true}};
  for (const SetOnDisk& set : {kSets[0], kSets[1]}) {
    SCOPED_TRACE(set.what);
    const auto steps = StepsOfASave(set);
    for (const auto& actor : actors) {
      SCOPED_TRACE(actor.what);
      auto outcomes = KilledAtEachStep(set, steps.size(), [&] {
        // The versions only a hidden name that the record names holds now (a save killed
        // before its record was in place left nothing to finish).
        const bool recorded = fs::exists(Record(set));
        const auto onlyHidden = [&](const std::string& bytes, const std::string& name) {
          const std::vector<fs::path> hidden = Hidden();
          return recorded && Held(RealFile(set, name)) != bytes &&
                 std::any_of(hidden.begin(), hidden.end(), [&](const fs::path& file) { return Held(file) == bytes; });
        };
        // A file the other program saves over is its to lose; any other the killed save's.
        const auto heldBefore = [&](const std::string& bytes, const std::string& name, bool written) {
          return onlyHidden(bytes, name) || (recorded && !written && Held(RealFile(set, name)) == bytes);
        };
        std::map<std::string, bool> newHidden, oldHidden;
        std::vector<std::string> written;
        for (const std::string& name : set.names) {
          const bool writes = !actor.alone || name == actor.alone;
          newHidden[name] = heldBefore("new " + name, name, writes);
          oldHidden[name] = heldBefore("old " + name, name, writes);
          if (writes) written.push_back(name);
        }
        for (const std::string& name : written) SaveAsAnotherProgram(RealFile(set, name), "other " + name);

        Platform::HeldFileNotices notices;
        const InterruptedSave what = FinishRead(set);
        std::string text;
        for (const std::string& notice : notices.Texts()) text += notice + "\n";
        SCOPED_TRACE(text);
        EXPECT_NE(what, InterruptedSave::Undone);
        EXPECT_EQ(text.find("was undone"), std::string::npos);
        EXPECT_EQ(notices.Texts().size(), what == InterruptedSave::None ? 0u : 1u);
        EXPECT_FALSE(fs::exists(fs::symlink_status(Record(set)))) << "the record is left";
        for (const std::string& name : set.names) {
          const bool wasWritten = std::find(written.begin(), written.end(), name) != written.end();
          if (wasWritten) {
            EXPECT_EQ(Held(dir / name), "other " + name);
          }
          if (what == InterruptedSave::Finished) {
            EXPECT_NE(text.find("was finished"), std::string::npos);
            if (wasWritten) {
              EXPECT_NE(text.find("'" + (dir / name).string() + "'"), std::string::npos) << name << " not named";
            } else {
              EXPECT_EQ(Held(dir / name), "new " + name);
            }
          }
        }
        // Every file the notice names is there, and no version the killed save left only
        // under a hidden name is lost (its old files go once it is finished).
        std::vector<fs::path> named;
        for (std::size_t at = text.find('\''); at != std::string::npos; at = text.find('\'', at + 1)) {
          const std::size_t end = text.find('\'', at + 1);
          if (end == std::string::npos) break;
          named.emplace_back(text.substr(at + 1, end - at - 1));
          at = end;
        }
        for (const fs::path& file : named) EXPECT_TRUE(fs::exists(fs::symlink_status(file))) << file << " named, not there";
        const auto keptSomewhere = [&](const std::string& bytes, const std::string& name) {
          return Held(RealFile(set, name)) == bytes ||
                 std::any_of(named.begin(), named.end(), [&](const fs::path& file) { return Held(file) == bytes; });
        };
        for (const std::string& name : set.names) {
          if (newHidden[name]) {
            EXPECT_TRUE(keptSomewhere("new " + name, name)) << "what was saved in " << name << " is lost";
          }
          if (oldHidden[name] && what != InterruptedSave::Finished) {
            EXPECT_TRUE(keptSomewhere("old " + name, name)) << "what " << name << " held is lost";
          }
        }
        const auto oneVersion = [&](const std::string& word) {
          return std::all_of(set.names.begin(), set.names.end(), [&](const std::string& name) {
            const std::string held = Held(dir / name);
            return std::find(written.begin(), written.end(), name) != written.end() || held == word + " " + name ||
                   (word == "old" && Absent(set, name) && held == "nothing");
          });
        };
        // A file the killed save changed and the other program saved alone leaves the others
        // as they are: the new bytes renamed in cannot be told from that program's own.
        if (!actor.alone || actor.unchanged) {
          EXPECT_TRUE(oneVersion("old") || oneVersion("new")) << Holds(set);
        }
        ExpectSavedAgain(set);
        return what == InterruptedSave::Finished ? "finished" : what == InterruptedSave::Kept ? "kept" : "none";
      }, actor.unchanged ? actor.alone : "");
      EXPECT_GT(outcomes["finished"], 0);
      EXPECT_GT(outcomes["kept"], 0);
    }
  }
}

// The read that finishes or undoes an interrupted save may itself be killed at any step:
// the read after it comes to the same set. The save is killed once its record is in place,
// once the first old file is kept (renamed, where links are refused), half way through and
// after its renames, and after its first removal.
TEST_F(SavedSetTest, AReadKilledWhileItFinishesAnInterruptedSaveIsFinishedTheSameWayByTheNext) {
  const SetOnDisk& set = kSets[2];
  const auto steps = StepsOfASave(set);
  std::vector<int> renames;
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (steps[i].first == SaveStep::Rename) renames.push_back(static_cast<int>(i) + 2);
  ASSERT_GE(renames.size(), 3u);
  const auto removal =
      std::find_if(steps.begin(), steps.end(), [](const auto& step) { return step.first == SaveStep::Remove; });
  ASSERT_NE(removal, steps.end());
  const int killedAt[] = {renames[0], renames[1], renames[renames.size() / 2], renames.back(),
                          static_cast<int>(removal - steps.begin()) + 2};
  for (const int n : killedAt) {
    SCOPED_TRACE("save stopped at step " + std::to_string(n));
    ASSERT_TRUE(LaidAndStoppedAt(set, n).stopped);
    ASSERT_TRUE(fs::exists(Record(set)));
    const std::string expected = ReadAfterKill(set);
    ReadStoppedAtEachStep(
        set,
        [&] {
          ASSERT_TRUE(LaidAndStoppedAt(set, n).stopped);
        },
        [&] {
          EXPECT_EQ(ReadAfterKill(set), expected);
          ExpectSavedAgain(set);
        });
  }
}

// A save whose last file cannot be put in place (another program made its name a folder)
// puts the old set back; killed at any step of it, the next read puts it back too.
TEST_F(SavedSetTest, ASaveThatCannotPlaceItsLastFileLeavesTheOldSetAtAnyStepItIsKilledAt) {
  const SetOnDisk& set = kSets[0];
  const fs::path last = dir / set.names.back();
  const auto save = [&] {
    std::vector<std::string> contents;
    for (const std::string& name : set.names) contents.push_back("new " + name);
    std::vector<Platform::FileToWrite> files;
    for (std::size_t i = 0; i < set.names.size(); ++i) files.push_back({dir / set.names[i], contents[i]});
    EXPECT_FALSE(Platform::WriteFilesAtomically(files, [&](const std::vector<fs::path>&) {
      fs::remove(last);
      fs::create_directories(last / "held");
      return true;
    })) << "saved";
  };
  Lay(set);
  int steps = 0;
  Platform::SetSaveStepHook([&](SaveStep, const fs::path&) { ++steps; });
  EXPECT_THROW(save(), Platform::Error);
  Platform::SetSaveStepHook({});
  for (int n = 1; n <= steps; ++n) {
    SCOPED_TRACE("step " + std::to_string(n));
    Lay(set);
    const Stop stop = RunStoppedAt(n, [&] {
      try {
        save();
      } catch (const Platform::Error&) {
      }
    });
    ASSERT_TRUE(stop.stopped) << stop.at;
    SCOPED_TRACE(stop.at);
    try {
      EXPECT_NE(Platform::FinishInterruptedSave(Paths(set)), InterruptedSave::Finished);
    } catch (const Platform::Error& e) {
      ADD_FAILURE() << e.Description();
    }
    for (std::size_t i = 0; i + 1 < set.names.size(); ++i) EXPECT_EQ(Held(dir / set.names[i]), "old " + set.names[i]);
    if (!fs::is_directory(last)) {
      EXPECT_EQ(Held(last), "old " + set.names.back()) << "killed before the check";
    }
    EXPECT_FALSE(fs::exists(Record(set)));
    fs::remove_all(last);
    ExpectSavedAgain(set);
  }
}

// A save killed after its last rename, at any step, and then another program puts back what
// one changed member held before it (from a backup): the old set is whole on disk only
// through the kept old files, so the read puts it back around that file and keeps the new
// files beside it; where an old file is gone already, nothing whole is lost. Every version
// the folder held before the read is in place or under a name the notice gives.
TEST_F(SavedSetTest, AnOldFilePutBackAfterASaveKilledPastItsLastRenameLeavesOneWholeVersionInPlace) {
  for (const SetOnDisk& set : kSets) {
    SCOPED_TRACE(set.what);
    const auto steps = StepsOfASave(set);
    const int lastRename = LastRename(steps);
    int putBack = 0;
    for (const std::string& back : set.names) {
      if (Absent(set, back)) continue;
      SCOPED_TRACE("the old " + back + " put back");
      for (int n = lastRename + 2; n <= static_cast<int>(steps.size()); ++n) {
        SCOPED_TRACE("save stopped at step " + std::to_string(n));
        ASSERT_TRUE(LaidAndStoppedAt(set, n).stopped);
        if (!fs::exists(Record(set))) continue;
        ASSERT_EQ(Holds(set), "new");
        SaveAsAnotherProgram(RealFile(set, back), "old " + back);
        // Whether each version is whole on disk, in place or under a hidden name.
        const auto versionOnDisk = [&](const std::string& word) {
          const std::map<std::string, std::string> now = Everything();
          return std::all_of(set.names.begin(), set.names.end(), [&](const std::string& name) {
            return (word == "old" && Absent(set, name)) ||
                   std::any_of(now.begin(), now.end(), [&](const auto& file) { return file.second == word + " " + name; });
          });
        };
        const bool oldWhole = versionOnDisk("old");
        std::set<std::string> before;
        for (const auto& [name, bytes] : Everything()) before.insert(bytes);

        Platform::HeldFileNotices notices;
        const InterruptedSave what = FinishRead(set);
        ASSERT_EQ(notices.Texts().size(), 1u);
        const std::string& text = notices.Texts()[0];
        SCOPED_TRACE(text);
        EXPECT_EQ(what, InterruptedSave::Kept);
        EXPECT_EQ(text.find("was finished"), std::string::npos);
        EXPECT_FALSE(fs::exists(fs::symlink_status(Record(set)))) << "the record is left";
        EXPECT_TRUE(Hidden().empty());
        if (oldWhole) {
          ++putBack;
          EXPECT_EQ(Holds(set), "old");
        }
        // Every version the folder held is in place or named.
        for (const std::string& bytes : before) {
          if (bytes.rfind("old ", 0) != 0 && bytes.rfind("new ", 0) != 0) continue;  // folders, links, the record
          bool kept = false;
          for (const std::string& name : set.names) kept = kept || Held(RealFile(set, name)) == bytes;
          for (const auto& [name, held] : Everything())
            if (held == bytes && text.find("'" + name + "'") != std::string::npos) kept = true;
          EXPECT_TRUE(kept) << "'" << bytes << "' lost";
        }
        ExpectSavedAgain(set);
      }
    }
    EXPECT_GT(putBack, 0);
  }
}

// A read killed at any step while it puts the old set back around an old file another program
// put back: the read after it ends the same way, every file under the same name.
TEST_F(SavedSetTest, AReadKilledWhileItPutsTheOldSetBackAroundAnOldFilePutBackEndsTheSameWay) {
  for (const SetOnDisk& set : {kSets[0], kSets[1]}) {
    SCOPED_TRACE(set.what);
    const auto steps = StepsOfASave(set);
    const int lastRename = LastRename(steps);
    const std::string& dbf = set.names[2];
    const auto killedAndPutBack = [&] {
      ASSERT_TRUE(LaidAndStoppedAt(set, lastRename + 2).stopped);
      ASSERT_TRUE(fs::exists(Record(set)));
      SaveAsAnotherProgram(RealFile(set, dbf), "old " + dbf);
    };
    killedAndPutBack();
    {
      Platform::HeldFileNotices notices;
      EXPECT_EQ(FinishRead(set), InterruptedSave::Kept);
    }
    const std::map<std::string, std::string> expected = Everything();
    ASSERT_EQ(Holds(set), "old");
    const auto unsaved = [&](const std::string& name) { return fs::path(RealFile(set, name).string() + ".unsaved"); };
    for (const std::string& name : set.names)
      if (name != dbf) {
        EXPECT_EQ(Held(unsaved(name)), "new " + name) << name;
      }
    ReadStoppedAtEachStep(set, killedAndPutBack, [&] {
      const bool recorded = fs::exists(Record(set));
      Platform::HeldFileNotices notices;
      EXPECT_EQ(FinishRead(set), recorded ? InterruptedSave::Kept : InterruptedSave::None);
      ASSERT_EQ(notices.Texts().size(), recorded ? 1u : 0u);
      if (recorded) {
        for (const std::string& name : set.names)
          if (name != dbf) {
            EXPECT_NE(notices.Texts()[0].find("'" + unsaved(name).string() + "'"), std::string::npos)
                << notices.Texts()[0];
          }
      }
      EXPECT_EQ(Everything(), expected);
    });
  }
}

// A member the killed save wrote with its old bytes (a .prj, a .cpg) that another program
// saves, or that is deleted, between the kill and the next read, the kill at any step of the
// save: the set ends whole, one version in place around that member, every other version in
// place or named, and a read killed at any step while it settles it ends the same way.
struct UnchangedCase {
  const char* what;
  SetOnDisk set;
  std::string unchanged;
  bool deleted;         // else saved by another program
  std::string putBack;  // another program also puts back what this member held before the save
};

const UnchangedCase kUnchangedCases[] = {
    {"the .shx saved, the old .dbf put back", {"three files", kThree, {}, "", false}, "set.shx", false, "set.dbf"},
    {"the .prj saved, the old .dbf put back", {"five files, links refused", kFive, {}, "", true}, "set.prj", false, "set.dbf"},
    {"the .cpg saved, the old .dbf put back", {"five files", kFive, {}, "", false}, "set.cpg", false, "set.dbf"},
    {"the .shx deleted", {"three files", kThree, {}, "", false}, "set.shx", true, ""},
    {"the .cpg deleted", {"five files", kFive, {}, "", false}, "set.cpg", true, ""},
    {"the .cpg deleted, links refused", {"five files, links refused", kFive, {}, "", true}, "set.cpg", true, ""},
};

TEST_F(SavedSetTest, AMemberTheKilledSaveWroteUnchangedSavedOrDeletedSinceLeavesOneWholeSet) {
  for (const UnchangedCase& c : kUnchangedCases) {
    SCOPED_TRACE(c.what);
    const SetOnDisk& set = c.set;
    const auto steps = StepsOfASave(set);
    int settled = 0;
    for (int n = 1; n <= static_cast<int>(steps.size()); ++n) {
      SCOPED_TRACE("save stopped at step " + std::to_string(n));
      Lay(set);
      ASSERT_TRUE(RunStoppedAt(n, [&] { Save(set, "new", c.unchanged); }).stopped);
      if (!fs::exists(Record(set))) continue;
      const fs::path member = dir / c.unchanged;
      if (c.deleted) fs::remove(member);
      else SaveAsAnotherProgram(member, "other " + c.unchanged);
      if (!c.putBack.empty()) SaveAsAnotherProgram(dir / c.putBack, "old " + c.putBack);
      std::set<std::string> before;
      for (const auto& [name, bytes] : Everything()) before.insert(bytes);
      // Whether each of the others' old bytes is on disk, in place or under a hidden name.
      const auto onDisk = [&](const std::string& bytes) { return before.count(bytes) > 0; };
      bool oldWhole = true;
      for (const std::string& name : set.names)
        if (name != c.unchanged) oldWhole = oldWhole && onDisk("old " + name);
      const bool unchangedOnHand = onDisk("old " + c.unchanged);

      Platform::HeldFileNotices notices;
      const InterruptedSave what = FinishRead(set);
      ASSERT_EQ(notices.Texts().size(), 1u);
      const std::string& text = notices.Texts()[0];
      SCOPED_TRACE(text);
      EXPECT_FALSE(fs::exists(fs::symlink_status(Record(set)))) << "the record is left";
      EXPECT_TRUE(Hidden().empty());
      // The others hold one version, the member what another program left or its own bytes;
      // where an old file is gone already and the old .dbf is back, nothing whole can be put
      // in place, and every file is left as it is.
      std::string word;
      for (const std::string& name : set.names) {
        if (name == c.unchanged || (!c.deleted && !oldWhole)) continue;
        const std::string held = Held(dir / name);
        const std::string w = held.substr(0, held.find(' '));
        if (word.empty()) word = w;
        EXPECT_EQ(held, word + " " + name) << Holds(set);
      }
      if (!c.deleted) {
        EXPECT_EQ(Held(member), "other " + c.unchanged);
        if (oldWhole) {
          EXPECT_EQ(what, InterruptedSave::Kept);
          EXPECT_EQ(word, "old");
        }
      } else if (unchangedOnHand) {
        EXPECT_EQ(Held(member), "old " + c.unchanged) << "its bytes were on hand";
        // Nothing another program saved stands in the way: finished or undone, no file kept.
        if (oldWhole) {
          EXPECT_NE(what, InterruptedSave::Kept);
        }
      } else {
        EXPECT_FALSE(fs::exists(member));
        EXPECT_NE(text.find("'" + member.string() + "'"), std::string::npos) << "the member gone not named";
      }
      if (what == InterruptedSave::Finished) {
        EXPECT_EQ(word, "new");
      }
      if (what == InterruptedSave::Undone) {
        EXPECT_EQ(word, "old");
      }
      // Every version the folder held is in place or named (a finished save's old files go).
      for (const std::string& bytes : before) {
        if (bytes.rfind("old ", 0) != 0 && bytes.rfind("new ", 0) != 0) continue;
        if (what == InterruptedSave::Finished && bytes.rfind("old ", 0) == 0 && bytes != "old " + c.unchanged) continue;
        if (what == InterruptedSave::Undone && bytes.rfind("new ", 0) == 0) continue;
        bool kept = false;
        for (const std::string& name : set.names) kept = kept || Held(RealFile(set, name)) == bytes;
        for (const auto& [name, held] : Everything())
          if (held == bytes && text.find("'" + name + "'") != std::string::npos) kept = true;
        EXPECT_TRUE(kept) << "'" << bytes << "' lost";
      }
      ++settled;
      ExpectSavedAgain(set);
    }
    EXPECT_GT(settled, 0);
  }
}

// A member the killed save changed deleted once every new file is in: its old bytes, kept,
// are the last copy of them, and stay under a name the notice gives.
TEST_F(SavedSetTest, AKeptOldFileOfAMemberDeletedAfterTheLastRenameIsKeptAndNamed) {
  const SetOnDisk& set = kSets[0];
  const auto steps = StepsOfASave(set);
  const int lastRename = LastRename(steps);
  int kept = 0;
  for (int n = lastRename + 2; n <= static_cast<int>(steps.size()); ++n) {
    SCOPED_TRACE("save stopped at step " + std::to_string(n));
    ASSERT_TRUE(LaidAndStoppedAt(set, n).stopped);
    if (!fs::exists(Record(set))) continue;
    fs::remove(dir / "set.dbf");
    bool onDisk = false;
    for (const auto& [name, bytes] : Everything()) onDisk = onDisk || bytes == "old set.dbf";
    Platform::HeldFileNotices notices;
    FinishRead(set);
    ASSERT_EQ(notices.Texts().size(), 1u);
    const std::string& text = notices.Texts()[0];
    SCOPED_TRACE(text);
    EXPECT_NE(text.find("'" + (dir / "set.dbf").string() + "'"), std::string::npos) << "the member gone not named";
    EXPECT_EQ(text.find("they hold what was saved."), std::string::npos);
    if (onDisk) {
      ++kept;
      bool named = false;
      for (const auto& [name, bytes] : Everything())
        named = named || (bytes == "old set.dbf" && text.find("'" + name + "'") != std::string::npos);
      EXPECT_TRUE(named) << "what set.dbf held is lost";
    }
    EXPECT_TRUE(Hidden().empty());
  }
  EXPECT_GT(kept, 0);
}

TEST_F(SavedSetTest, AReadKilledWhileItSettlesAMemberTheSaveWroteUnchangedSavedOrDeletedEndsTheSameWay) {
  for (const UnchangedCase& c : kUnchangedCases) {
    SCOPED_TRACE(c.what);
    const SetOnDisk& set = c.set;
    const auto steps = StepsOfASave(set);
    for (int n = 1; n <= static_cast<int>(steps.size()); ++n) {
      SCOPED_TRACE("save stopped at step " + std::to_string(n));
      bool recorded = true;
      const auto killedAndChanged = [&] {
        Lay(set);
        ASSERT_TRUE(RunStoppedAt(n, [&] { Save(set, "new", c.unchanged); }).stopped);
        recorded = fs::exists(Record(set));
        if (!recorded) return;
        if (c.deleted) fs::remove(dir / c.unchanged);
        else SaveAsAnotherProgram(dir / c.unchanged, "other " + c.unchanged);
        if (!c.putBack.empty()) SaveAsAnotherProgram(dir / c.putBack, "old " + c.putBack);
      };
      killedAndChanged();
      if (!recorded) continue;
      {
        Platform::HeldFileNotices notices;
        FinishRead(set);
      }
      const std::map<std::string, std::string> expected = Everything();
      ReadStoppedAtEachStep(set, killedAndChanged, [&] {
        Platform::HeldFileNotices notices;
        FinishRead(set);
        EXPECT_EQ(Everything(), expected);
      });
    }
  }
}

// Another save's clean-up of killed saves' temporaries never takes a kept old file, nor a new
// file, that the record of a killed set save names.
TEST_F(SavedSetTest, TheCleanUpOfAnotherSaveLeavesWhatTheRecordOfAKilledSaveNames) {
  const SetOnDisk& set = kSets[0];
  const int pastFirstRename = StepPastTheFirstRename(set);
  ASSERT_GT(pastFirstRename, 0);
  // Killed once the first member is in place: its old file is kept only under a hidden name.
  ASSERT_TRUE(LaidAndStoppedAt(set, pastFirstRename).stopped);
  const std::vector<fs::path> hidden = Hidden();
  ASSERT_GE(hidden.size(), set.names.size());

  for (const std::string& name : {set.names[0], set.names[1]})
    EXPECT_TRUE(Platform::WriteFileAtomically(dir / name, "other " + name));
  for (const fs::path& name : hidden) EXPECT_TRUE(fs::exists(name)) << name << " taken";

  // Another program's saves came between: nothing is written over them, and the killed
  // save's files are kept beside them under the names the notice gives.
  Platform::HeldFileNotices notices;
  EXPECT_EQ(Platform::FinishInterruptedSave(Paths(set)), InterruptedSave::Kept);
  EXPECT_EQ(Held(dir / set.names[0]), "other " + set.names[0]);
  EXPECT_EQ(Held(dir / set.names[1]), "other " + set.names[1]);
  EXPECT_EQ(Held(dir / set.names[2]), "old " + set.names[2]);
  ASSERT_EQ(notices.Texts().size(), 1u);
  const std::string& text = notices.Texts()[0];
  const std::map<std::string, std::string> kept = {
      {set.names[0] + ".old", "old " + set.names[0]},
      {set.names[1] + ".unsaved", "new " + set.names[1]},
      {set.names[2] + ".unsaved", "new " + set.names[2]},
  };
  for (const auto& [name, bytes] : kept) {
    EXPECT_EQ(Held(dir / name), bytes) << name;
    EXPECT_NE(text.find("'" + (dir / name).string() + "'"), std::string::npos) << text;
  }
  EXPECT_EQ(text.find("was undone"), std::string::npos) << text;
  EXPECT_TRUE(Hidden().empty());
}

// A read that keeps a killed save's files beside the set another program saved may itself be
// killed at any step: the read after it keeps them under the same names and names them all.
// Where another program saved only a file the killed save wrote as it was, the others are
// put back around it, the new file already renamed in taken aside first, so that the set is
// one whole version after the read and the killed save's is whole beside it.
TEST_F(SavedSetTest, AReadKilledWhileItKeepsAKilledSavesFilesBesideTheSetKeepsThemAllTheSameWay) {
  const SetOnDisk& set = kSets[0];
  const int pastFirstRename = StepPastTheFirstRename(set);
  ASSERT_GT(pastFirstRename, 0);
  const std::string& shp = set.names[0];
  const std::string& shx = set.names[1];
  const std::string& dbf = set.names[2];
  using Files = std::map<std::string, std::string>;
  const struct {
    const char* what;
    std::vector<std::string> savedOver;
    std::string unchanged;  // a file the killed save writes as it was
    Files members, kept;
  } table[] = {
      {"two files saved since, left as they are",
       {shp, shx},
       "",
       {{shp, "other " + shp}, {shx, "other " + shx}, {dbf, "old " + dbf}},
       {{shp + ".old", "old " + shp}, {shx + ".unsaved", "new " + shx}, {dbf + ".unsaved", "new " + dbf}}},
      {"one file the killed save wrote as it was saved since, the others put back around it",
       {dbf},
       dbf,
       {{shp, "old " + shp}, {shx, "old " + shx}, {dbf, "other " + dbf}},
       {{shp + ".unsaved", "new " + shp}, {shx + ".unsaved", "new " + shx}, {dbf + ".unsaved", "old " + dbf}}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    const auto killedAndSavedOver = [&] {
      Lay(set);
      ASSERT_TRUE(
          RunStoppedAt(pastFirstRename, [&] { Save(set, "new", row.unchanged); }).stopped);
      for (const std::string& name : row.savedOver) SaveAsAnotherProgram(dir / name, "other " + name);
    };
    ReadStoppedAtEachStep(set, killedAndSavedOver, [&] {
      // Nothing the killed save or the other program made is only under a hidden name or gone.
      const Files now = Everything();
      for (const auto& version : row.kept)
        EXPECT_TRUE(std::any_of(now.begin(), now.end(), [&](const auto& file) { return file.second == version.second; }))
            << version.second << " lost";
      for (const std::string& name : row.savedOver) EXPECT_EQ(Held(dir / name), "other " + name);
      Platform::HeldFileNotices notices;
      const bool recorded = fs::exists(Record(set));
      try {
        EXPECT_EQ(Platform::FinishInterruptedSave(Paths(set)), recorded ? InterruptedSave::Kept : InterruptedSave::None);
      } catch (const Platform::Error& e) {
        ADD_FAILURE() << e.Description();
      }
      // A read killed once its record was gone had told of them already.
      ASSERT_EQ(notices.Texts().size(), recorded ? 1u : 0u);
      for (const auto& [name, bytes] : row.kept) {
        EXPECT_EQ(Held(dir / name), bytes) << name;
        if (recorded) {
          EXPECT_NE(notices.Texts()[0].find("'" + (dir / name).string() + "'"), std::string::npos) << notices.Texts()[0];
        }
      }
      for (const auto& [name, bytes] : row.members) EXPECT_EQ(Held(dir / name), bytes) << name;
      EXPECT_FALSE(fs::exists(Record(set)));
      EXPECT_TRUE(Hidden().empty());
      EXPECT_EQ(Everything().size(), 1 + row.members.size() + row.kept.size()) << "a file more than the set and those kept";
    });
  }
}

// Where links are refused a set saves as it did before, its old files kept by a rename, and
// a failure part way puts the old set back.
TEST_F(SavedSetTest, WhereLinksAreRefusedASetIsSavedAndAFailurePartWayPutsTheOldSetBack) {
  const SetOnDisk& set = kSets[2];
  for (const bool lastTakenAway : {false, true}) {
    SCOPED_TRACE(lastTakenAway ? "the last cannot be replaced" : "saved");
    Lay(set);
    std::vector<std::string> contents;
    for (const std::string& name : set.names) contents.push_back("new " + name);
    std::vector<Platform::FileToWrite> files;
    for (std::size_t i = 0; i < set.names.size(); ++i) files.push_back({dir / set.names[i], contents[i]});
    bool written = false;
    try {
      written = Platform::WriteFilesAtomically(files, [&](const std::vector<fs::path>&) {
        if (lastTakenAway) fs::create_directories(dir / set.names.back() / "held");
        return true;
      });
    } catch (const Platform::Error& e) {
      EXPECT_TRUE(lastTakenAway) << e.Description();
      EXPECT_NE(e.Description().find((dir / set.names.back()).string()), std::string::npos) << e.Description();
    }
    EXPECT_EQ(written, !lastTakenAway);
    if (lastTakenAway) {
      fs::remove_all(dir / set.names.back());
      EXPECT_EQ(Holds(set), "old");
    } else {
      EXPECT_EQ(Holds(set), "new");
    }
    EXPECT_TRUE(fs::is_symlink(dir / set.linked));
    for (const fs::path& left : Hidden()) ADD_FAILURE() << left << " left";
  }
}

// A record of an interrupted save that cannot be understood is not acted on: the read and the
// save say so, and leave every file as it is.
TEST_F(SavedSetTest, ARecordThatCannotBeUnderstoodIsLeftAsItIsWithTheSet) {
  const SetOnDisk& set = kSets[1];
  const int pastFirstRename = StepPastTheFirstRename(set);
  ASSERT_GT(pastFirstRename, 0);
  const struct {
    const char* what;
    std::function<void(const fs::path& record)> spoil;
    bool read = false;  // its names are read: the words say which file holds which version
  } table[] = {
      {"cut short", [](const fs::path& record) { fs::resize_file(record, fs::file_size(record) / 2); }},
      {"a byte changed",
       [](const fs::path& record) {
         std::fstream file(record, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(static_cast<std::streamoff>(fs::file_size(record) / 2));
         file.put('#');
       }},
      {"another program's text", [](const fs::path& record) { std::ofstream(record) << "[set]\nfiles=5\n"; }},
      {"a member's link led elsewhere since",
       [&](const fs::path&) {
         std::ofstream(dir / "synced" / "other.dbf") << "another program's";
         fs::remove(dir / set.linked);
         fs::create_symlink("synced/other.dbf", dir / set.linked);
       },
       true},
      {"a record with full paths written in another folder, a member's link led elsewhere since",
       [&](const fs::path& record) {
         const std::string withFullPaths = WithFullPaths(Held(record), dir.string() + ".before");
         std::ofstream(record) << withFullPaths;
         std::ofstream(dir / "synced" / "other.dbf") << "another program's";
         fs::remove(dir / set.linked);
         fs::create_symlink("synced/other.dbf", dir / set.linked);
       },
       true},
  };
  const auto everything = [&] { return Everything(); };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(LaidAndStoppedAt(set, pastFirstRename).stopped);
    row.spoil(Record(set));
    const auto before = everything();
    const std::function<void()> attempts[] = {[&] { Platform::FinishInterruptedSave(Paths(set)); },
                                              [&] { Save(set, "newer"); }};
    for (const auto& attempt : attempts) {
      try {
        attempt();
        ADD_FAILURE() << "acted on";
      } catch (const Platform::Error& e) {
        EXPECT_EQ(e.Number(), 75);
        for (const std::string& words :
             {std::string("cannot be understood"), Record(set).string(), (dir / set.names.front()).string()})
          EXPECT_NE(e.Description().find(words), std::string::npos) << e.Description();
        // The way out: every file that may hold a version is named, and the record goes aside.
        for (const fs::path& hidden : Hidden())
          EXPECT_NE(e.Description().find("'" + hidden.string() + "'"), std::string::npos) << hidden << " not named";
        EXPECT_NE(e.Description().find("move the record aside"), std::string::npos) << e.Description();
        if (row.read) {
          const std::string& told = e.Description();
          EXPECT_NE(told.find("what the interrupted save wrote is in '" + (dir / set.names[0]).string() + "'"),
                    std::string::npos) << told;
          const std::size_t before = told.find("what the files held before it is in ");
          EXPECT_LT(before, told.find("'" + (dir / set.names[1]).string() + "'")) << told;
        }
      }
      EXPECT_EQ(everything(), before);
    }
  }
}

// A record cut short names no digests: the words tell by the files' names which hold what the
// save wrote and which what the set held before, and following them reads that version whole.
TEST_F(SavedSetTest, ARecordCutShortTellsByTheNamesWhereEachVersionIsAndFollowingItReadsThatVersion) {
  const SetOnDisk& set = kSets[0];
  const int pastFirstRename = StepPastTheFirstRename(set);
  ASSERT_GT(pastFirstRename, 0);
  for (const std::string version : {"old", "new"}) {
    SCOPED_TRACE(version);
    ASSERT_TRUE(LaidAndStoppedAt(set, pastFirstRename).stopped);
    fs::resize_file(Record(set), fs::file_size(Record(set)) / 2);
    std::string told;
    try {
      Platform::FinishInterruptedSave(Paths(set));
      ADD_FAILURE() << "acted on";
    } catch (const Platform::Error& e) {
      told = e.Description();
    }
    const std::string lead =
        version == "new" ? "what the interrupted save wrote is in " : "what the files held before it is in ";
    const std::size_t at = told.find(lead), end = told.find(';', at);
    ASSERT_NE(at, std::string::npos) << told;
    // As the words say: the version's files copied away, the record moved aside, the copies
    // put over the set's names.
    const fs::path own = dir / "mine";
    fs::create_directories(own / version);
    std::vector<std::pair<fs::path, std::string>> copies;
    for (std::size_t open = told.find('\'', at); open < end;) {
      const std::size_t close = told.find('\'', open + 1);
      const fs::path file = told.substr(open + 1, close - open - 1);
      const std::string named = file.filename().string();
      std::string member = named;
      if (named.rfind(".nbr-save.", 0) == 0)
        for (const std::string& name : set.names)
          if (named.compare(10, name.size() + 1, name + ".") == 0) member = name;
      copies.emplace_back(own / version / file.filename(), member);
      fs::copy_file(file, copies.back().first);
      open = told.find('\'', close + 1);
    }
    EXPECT_EQ(copies.size(), set.names.size()) << told;
    fs::rename(Record(set), own / "record");
    for (const auto& [copy, member] : copies) fs::copy_file(copy, dir / member, fs::copy_options::overwrite_existing);
    EXPECT_EQ(Platform::FinishInterruptedSave(Paths(set)), InterruptedSave::None);
    EXPECT_EQ(Holds(set), version) << told;
  }
}

// A save killed at each step, after its last rename as it removes the old files it kept too,
// and its record then not understood (cut short: read by the files' names; a member's link led
// elsewhere since: read by the record): a version is offered as the version only where a file
// named holds each member's bytes of it; else as the part it is, naming each member whose bytes
// of it no file here holds. Copied over the set's names, part of a version would mix them.
TEST_F(SavedSetTest, ARecordNotUnderstoodNeverOffersPartOfAVersionAsTheVersion) {
  const SetOnDisk firstNew{"three files, the first of them new", kThree, {"set.shp"}, "", false};
  int partly = 0;
  for (const SetOnDisk& set : {kSets[1], firstNew}) {
    SCOPED_TRACE(set.what);
    const struct {
      const char* what;
      std::function<void()> spoil;
    } spoils[] = {{"cut short", [&] { fs::resize_file(Record(set), fs::file_size(Record(set)) / 2); }},
                  {"a member's link led elsewhere since", [&] {
                     std::ofstream(dir / "synced" / "other.dbf") << "another program's";
                     fs::remove(dir / set.linked);
                     fs::create_symlink("synced/other.dbf", dir / set.linked);
                   }}};
    const auto steps = StepsOfASave(set);
    for (int step = 1; step <= static_cast<int>(steps.size()); ++step)
      for (const auto& spoil : spoils) {
        if (set.linked.empty() && &spoil != &spoils[0]) continue;  // no link to lead elsewhere
        SCOPED_TRACE("stopped at step " + std::to_string(step) + ", the record " + spoil.what);
        ASSERT_TRUE(LaidAndStoppedAt(set, step).stopped);
        if (!fs::exists(Record(set))) continue;
        spoil.spoil();
        std::string told;
        try {
          Platform::FinishInterruptedSave(Paths(set));
          ADD_FAILURE() << "acted on";
        } catch (const Platform::Error& e) {
          told = e.Description();
        }
        for (const std::string word : {"new", "old"}) {
          const std::string opening =
              word == "new" ? "what the interrupted save wrote is in " : "what the files held before it is in ";
          const std::size_t at = told.find(opening);
          if (at == std::string::npos) continue;
          const bool part = at >= 8 && told.compare(at - 8, 8, "part of ") == 0;
          const std::size_t end = told.find(';', at), missing = told.find("no file here holds", at);
          std::set<std::string> held, unheld;
          for (std::size_t open = told.find('\'', at); open < std::min(end, missing);) {
            const std::size_t close = told.find('\'', open + 1);
            held.insert(Held(told.substr(open + 1, close - open - 1)));
            open = told.find('\'', close + 1);
          }
          for (const std::string& name : set.names)
            if (!(word == "old" && Absent(set, name)) && !held.count(word + " " + name)) unheld.insert(name);
          if (!part) {
            EXPECT_TRUE(unheld.empty()) << "offered as the version without " << *unheld.begin() << "\n" << told;
            continue;
          }
          ++partly;
          // By the names alone, once no temporary is left and the kept files go in the set's
          // order, a member without one before the first with one may have had no old file or
          // lost it: only there may a whole version be called part.
          const auto hidden = Hidden();
          const bool known = &spoil != &spoils[0] || std::any_of(hidden.begin(), hidden.end(), [&](const fs::path& name) {
            const std::string text = name.filename().string();
            return (text.find(".kept-") == std::string::npos && !text.ends_with(".set-record")) ||
                   text.rfind(".nbr-save." + set.names[0] + ".kept-", 0) == 0;
          });
          EXPECT_TRUE(!known || !unheld.empty()) << "the whole version offered as part of it\n" << told;
          ASSERT_LT(missing, end) << told;
          for (const std::string& name : unheld)
            EXPECT_NE(told.substr(missing, end - missing).find("'" + (dir / name).string() + "'"), std::string::npos)
                << name << " not named as missing\n" << told;
        }
      }
  }
  EXPECT_GT(partly, 0) << "no stop left only part of a version";
}

// A record another holder keeps locked for a moment, shorter than the wait (a save putting its
// files in place), is waited for and then settled: the set is not read as the kill left it.
TEST_F(SavedSetTest, ARecordHeldForAMomentIsWaitedForAndSettled) {
  const SetOnDisk& set = kSets[0];
  const int pastFirstRename = StepPastTheFirstRename(set);
  ASSERT_GT(pastFirstRename, 0);
  ASSERT_TRUE(LaidAndStoppedAt(set, pastFirstRename).stopped);
  const fs::path record = Record(set);
  const int held = open(record.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_SH), 0);
  auto reading = std::async(std::launch::async, [&] { return Platform::FinishInterruptedSave(Paths(set)); });
  // The lock is given up once the read has the record open and waits on it, or has ended.
  const auto readerHasIt = [&] {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (entry.path().filename() != std::to_string(held) && fs::read_symlink(entry.path(), ec) == record) return true;
    }
    return false;
  };
  while (reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready && !readerHasIt())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  close(held);
  EXPECT_EQ(reading.get(), InterruptedSave::Undone);
  EXPECT_EQ(Holds(set), "old");
  EXPECT_FALSE(fs::exists(record));
}

// Something at the record's name that is not the user's own file (another user's in a
// shared program folder, locked or not; a folder; a link), or a record of the user's another
// process holds, holds no read: it is left as it is and told of once a session, and the set
// is read as it is at once, or after a short wait for one held. A save writes nothing and
// says why, and neither waits without a bound.
TEST_F(SavedSetTest, ARecordThatIsNotTheUsersOwnFileOrIsHeldIsLeftAndTheSetIsReadAsItIs) {
  const SetOnDisk& set = kSets[0];
  const int pastFirstRename = StepPastTheFirstRename(set);
  ASSERT_GT(pastFirstRename, 0);
  using std::chrono::milliseconds;
  const struct {
    const char* what;
    bool anotherUser;  // needs the superuser to give the file away
    bool locked;       // another process holds a shared lock on it
    std::function<void(const fs::path& record)> make;
    const char* words;
    milliseconds longest;
  } table[] = {
      {"another user's record", true, false, [](const fs::path&) {}, "it belongs to user 65534", milliseconds(1000)},
      {"another user's record, locked by another process", true, true, [](const fs::path&) {},
       "it belongs to user 65534", milliseconds(1000)},
      {"a folder",
       false, false,
       [](const fs::path& record) {
         fs::remove(record);
         fs::create_directory(record);
       },
       "is a folder", milliseconds(1000)},
      {"a link to the record", false, false,
       [](const fs::path& record) {
         fs::rename(record, record.string() + ".moved");
         fs::create_symlink(record.filename().string() + ".moved", record);
       },
       "is a symbolic link", milliseconds(1000)},
      {"a record of yours another process holds", false, true, [](const fs::path&) {}, "is held", milliseconds(4000)},
  };
  bool skipped = false;
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    if (row.anotherUser && geteuid() != 0) {
      skipped = true;
      continue;
    }
    ASSERT_TRUE(LaidAndStoppedAt(set, pastFirstRename).stopped);
    const fs::path record = Record(set);
    row.make(record);
    if (row.anotherUser) {
      ASSERT_EQ(chown(record.c_str(), 65534, 65534), 0);
    }
    // Held for twenty seconds at most: a read that waited for it without a bound fails the
    // test rather than hanging it.
    std::unique_ptr<NBRTest::HeldLock> holder;
    if (row.locked) {
      holder = std::make_unique<NBRTest::HeldLock>(record, std::chrono::seconds(20));
      EXPECT_TRUE(holder->Held()) << "no lock held on " << record;
    }
    const auto before = Everything();

    Platform::HeldFileNotices notices;
    for (int read = 1; read <= 2; ++read) {
      SCOPED_TRACE("read " + std::to_string(read));
      const auto start = std::chrono::steady_clock::now();
      const InterruptedSave what = FinishRead(set);
      EXPECT_LT(std::chrono::steady_clock::now() - start, row.longest);
      EXPECT_EQ(what, InterruptedSave::Left);
      EXPECT_EQ(Everything(), before);
    }
    ASSERT_EQ(notices.Texts().size(), 1u) << "told once a session";
    for (const std::string& words : {record.string(), std::string(row.words)})
      EXPECT_NE(notices.Texts()[0].find(words), std::string::npos) << notices.Texts()[0];

    const auto found = Platform::InterruptedSaveFound(Paths(set));
    ASSERT_TRUE(found.has_value());
    EXPECT_NE(found->find(record.string()), std::string::npos) << *found;
    EXPECT_EQ(Everything(), before);

    const auto start = std::chrono::steady_clock::now();
    try {
      Save(set, "newer");
      ADD_FAILURE() << "saved";
    } catch (const Platform::Error& e) {
      EXPECT_EQ(e.Number(), 75);
      for (const std::string& words : {record.string(), std::string(row.words), std::string("nothing is saved")})
        EXPECT_NE(e.Description().find(words), std::string::npos) << e.Description();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, row.longest);
    EXPECT_EQ(Everything(), before);
    holder.reset();
    fs::remove_all(record);
    fs::remove(record.string() + ".moved");
  }
  if (skipped) GTEST_SKIP() << "another user's record needs the superuser to give a file away";
}

// The record reaches the disk before any member changes: its folder is flushed after it is put
// in place and before the first old file is kept or new file renamed in, so that a power cut
// never leaves members moved with nothing on disk to say how to put them back.
TEST_F(SavedSetTest, TheRecordsFolderIsFlushedBeforeAnyMemberChanges) {
  for (const SetOnDisk& set : kSets) {
    SCOPED_TRACE(set.what);
    const auto steps = StepsOfASave(set);
    const auto placed = std::find(steps.begin(), steps.end(), std::make_pair(SaveStep::Rename, Record(set)));
    ASSERT_NE(placed, steps.end());
    const auto firstChange = std::find_if(placed + 1, steps.end(), [](const auto& step) {
      return step.first == SaveStep::Link || step.first == SaveStep::Rename;
    });
    ASSERT_NE(firstChange, steps.end());
    EXPECT_NE(std::find(placed, firstChange, std::make_pair(SaveStep::FlushFolder, dir)), firstChange)
        << "the record's folder is not flushed before " << Platform::NameOf(firstChange->first) << " of "
        << firstChange->second;
  }
}

// A save run in a child process that tells each step it comes to, and waits at one of them
// until it is let go.
class SaveInChild {
 public:
  SaveInChild(const std::function<void()>& work, SaveStep pauseAt, const fs::path& pauseFile) {
    if (pipe(report_) != 0 || pipe(go_) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(report_[0]);
      close(go_[1]);
      Platform::SetFileNoticeSink([](const std::string&) {});
      const auto say = [&](const std::string& text) {
        if (write(report_[1], text.data(), text.size()) < 0) _exit(3);
      };
      bool paused = false;
      Platform::SetSaveStepHook([&](SaveStep step, const fs::path& file) {
        say(std::string(Platform::NameOf(step)) + " " + file.string() + "\n");
        if (paused || step != pauseAt || file != pauseFile) return;
        paused = true;
        say("paused\n");
        char c = 0;
        if (read(go_[0], &c, 1) != 1) _exit(4);
      });
      try {
        work();
        say("saved\n");
      } catch (const std::exception& e) {
        say(std::string("raised: ") + e.what() + "\n");
      }
      _exit(0);
    }
    close(report_[1]);
    close(go_[0]);
  }
  ~SaveInChild() {
    close(go_[1]);
    Finish();
    close(report_[0]);
  }
  SaveInChild(const SaveInChild&) = delete;
  SaveInChild& operator=(const SaveInChild&) = delete;

  // What it told until it paused; false where it ended first.
  bool Paused() {
    for (char c = 0; read(report_[0], &c, 1) == 1;) {
      told_ += c;
      if (told_.size() >= 7 && told_.compare(told_.size() - 7, 7, "paused\n") == 0) return true;
    }
    return false;
  }
  void LetGo() {
    const char c = 'g';
    if (write(go_[1], &c, 1) != 1) ADD_FAILURE() << "the child is gone";
  }
  // Everything it told after it was let go, once it has ended.
  std::string Finish() {
    const std::size_t from = told_.size();
    char buffer[512];
    for (ssize_t n; (n = read(report_[0], buffer, sizeof buffer)) > 0;) told_.append(buffer, static_cast<std::size_t>(n));
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return told_.substr(from);
  }

 private:
  int report_[2] = {-1, -1}, go_[2] = {-1, -1};
  pid_t pid_ = -1;
  std::string told_;
};

// Two saves of one set at once: the second puts its record in place only where none is, so
// that while the first puts its files in place the second changes none of them; it waits a
// little for the first, then says why it saved nothing.
TEST_F(SavedSetTest, ASecondSaveOfTheSetAtOnceChangesNoFileWhileTheFirstPutsItsFilesInPlace) {
  const SetOnDisk& set = kSets[0];
  Lay(set);
  // The second save has found no record and is about to put its own in place.
  SaveInChild second([&] { static_cast<void>(Save(set, "newer")); }, SaveStep::Rename, Record(set));
  ASSERT_TRUE(second.Paused());
  // The first has put its record in place and is about to keep its first old file.
  SaveInChild first([&] { static_cast<void>(Save(set, "new")); }, SaveStep::Link, dir / set.names[0]);
  ASSERT_TRUE(first.Paused());

  second.LetGo();
  const std::string told = second.Finish();
  EXPECT_NE(told.find("raised: "), std::string::npos) << told;
  EXPECT_NE(told.find("is held"), std::string::npos) << told;
  for (const std::string& name : set.names) {
    EXPECT_EQ(told.find("link " + (dir / name).string() + "\n"), std::string::npos) << told;
    EXPECT_EQ(told.find("rename " + (dir / name).string() + "\n"), std::string::npos) << told;
  }
  EXPECT_EQ(Holds(set), "old");

  first.LetGo();
  EXPECT_NE(first.Finish().find("saved"), std::string::npos);
  EXPECT_EQ(Holds(set), "new");
  EXPECT_TRUE(Hidden().empty());
}

}  // namespace
