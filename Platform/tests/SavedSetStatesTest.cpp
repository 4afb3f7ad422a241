// Every state the next read can find a set in after a save of it was killed, laid from what one
// real save left, and the user's rule checked after the read of each: no whole version lost, the
// outcome told is the one on disk, and nothing outside the set's names and the names the notice
// gives touched.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AtomicFile.h"
#include "Error.h"
#include "KnownFile.h"
#include "SavedSet.h"
#include "TestSeams.h"

namespace fs = std::filesystem;
using Platform::InterruptedSave;
using Platform::SaveStep;

namespace {

using Files = std::map<fs::path, std::string>;

std::string BytesOf(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const fs::path& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

bool IsHidden(const fs::path& name) { return name.filename().string().rfind(".nbr-save.", 0) == 0; }

// Every file in the folders and its bytes.
Files FilesIn(const std::vector<fs::path>& folders, bool hiddenOnly = false) {
  Files files;
  for (const fs::path& folder : folders)
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file() && (!hiddenOnly || IsHidden(entry.path())))
        files[entry.path()] = BytesOf(entry.path());
  return files;
}

// The extended attributes of a file, name and value.
std::map<std::string, std::string> AttributesOf(const fs::path& file) {
  std::map<std::string, std::string> found;
  char names[4096];
  const ssize_t length = llistxattr(file.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    char value[4096];
    const ssize_t size = lgetxattr(file.c_str(), names + at, value, sizeof value);
    if (size >= 0) found[names + at] = std::string(value, static_cast<std::size_t>(size));
  }
  return found;
}

// A member of a set and the files a save of it stopped part way leaves.
struct MemberFiles {
  fs::path name, temporary, kept;
  std::string oldBytes, newBytes,
      otherBytes;  // its own, the save's and another program's
};

// What a save of the set over its old files left once its record was in place, and the names it
// keeps the old files under, taken from a real save as it ran.
struct StoppedSave {
  fs::path folder, record;
  std::string recordBytes;
  std::vector<MemberFiles> members;
  std::map<std::string, std::string> marks;  // what the save marks its temporaries with
};

// What each name of a member holds in a state the next read finds.
enum class AtName { Old, New, Other, Empty };
struct MemberState {
  AtName atName = AtName::Old;
  bool temporary = false, kept = false;
};

const char* NameOf(AtName at) {
  switch (at) {
    case AtName::Old:
      return "old";
    case AtName::New:
      return "new";
    case AtName::Other:
      return "another program's";
    case AtName::Empty:
      return "nothing";
  }
  return "?";
}

std::string Describe(const std::vector<MemberState>& states, const std::vector<MemberFiles>& members) {
  std::string text;
  for (std::size_t i = 0; i < states.size(); ++i)
    text += members[i].name.filename().string() + ": " + NameOf(states[i].atName) +
            (states[i].temporary ? ", its temporary" : "") + (states[i].kept ? ", its kept old file" : "") + "; ";
  return text;
}

// The names a notice gives, each between single quotes.
std::vector<fs::path> NamesIn(const std::string& text) {
  std::vector<fs::path> names;
  for (std::size_t at = text.find('\''); at != std::string::npos; at = text.find('\'', at + 1)) {
    const std::size_t end = text.find('\'', at + 1);
    if (end == std::string::npos) break;
    names.emplace_back(text.substr(at + 1, end - at - 1));
    at = end;
  }
  return names;
}

// The names of the clause of `text` that starts with `opening`, up to its next ';' or its end.
std::optional<std::vector<fs::path>> ClauseNames(const std::string& text, const std::string& opening) {
  const std::size_t at = text.find(opening);
  if (at == std::string::npos) return std::nullopt;
  std::size_t end = at + opening.size();
  for (bool quoted = false; end < text.size() && (quoted || text[end] != ';'); ++end)
    if (text[end] == '\'') quoted = !quoted;
  return NamesIn(text.substr(at, end - at));
}

class SavedSetStatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "nbr-states-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir = pattern;
    Platform::SetFileNoticeSink([](const std::string&) {});
    Platform::SetFlushesSkipped(true);  // nothing here cuts the power
  }
  void TearDown() override {
    Platform::SetSaveStepHook({});
    Platform::SetFlushesSkipped(false);
    Platform::SetFileNoticeSink({});
    fs::remove_all(dir);
  }

  static void Clear(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
  }

  // Saves the set over its old files ("old <name>") with new ones ("new <name>", the `unchanged`
  // one written with its old bytes) and keeps what the save left at its first keep of an old file,
  // when its record and every temporary were in place; the kept names are those that held old bytes
  // later on. Every version of a file has the same size, so that only its bytes tell them apart.
  static StoppedSave StoppedSaveOf(const fs::path& folder, const std::vector<std::string>& names,
                                   const std::set<std::string>& unchanged = {}) {
    fs::create_directories(folder);
    Clear(folder);
    StoppedSave stopped;
    stopped.folder = folder;
    std::vector<Platform::FileToWrite> files;
    for (const std::string& name : names) {
      MemberFiles member;
      member.name = folder / name;
      member.oldBytes = "old " + name;
      member.newBytes = (unchanged.count(name) ? "old " : "new ") + name;
      member.otherBytes = "alt " + name;
      Write(member.name, member.oldBytes);
      stopped.members.push_back(member);
    }
    for (const MemberFiles& member : stopped.members) files.push_back({member.name, member.newBytes});
    std::optional<Files> atFirstKeep;
    Files seen;
    Platform::SetSaveStepHook([&](SaveStep step, const fs::path&) {
      const Files hidden = FilesIn({folder}, true);
      if (step == SaveStep::Link && !atFirstKeep) {
        atFirstKeep = hidden;
        for (const auto& [name, bytes] : hidden)
          if (!AttributesOf(name).empty()) stopped.marks = AttributesOf(name);
      }
      for (const auto& [name, bytes] : hidden) seen[name] = bytes;
    });
    const bool saved = Platform::WriteFilesAtomically(files);
    Platform::SetSaveStepHook({});
    EXPECT_TRUE(saved);
    EXPECT_TRUE(atFirstKeep.has_value());
    if (!atFirstKeep) return stopped;
    std::set<fs::path> temporaries;
    for (MemberFiles& member : stopped.members) {
      for (const auto& [name, bytes] : *atFirstKeep)
        if (bytes == member.newBytes) member.temporary = name;
      for (const auto& [name, bytes] : seen)
        if (bytes == member.oldBytes && !atFirstKeep->count(name)) member.kept = name;
      EXPECT_FALSE(member.temporary.empty()) << member.name;
      EXPECT_FALSE(member.kept.empty()) << member.name;
      temporaries.insert(member.temporary);
    }
    for (const auto& [name, bytes] : *atFirstKeep)
      if (!temporaries.count(name)) {
        EXPECT_TRUE(stopped.record.empty()) << "a second record " << name;
        stopped.record = name;
        stopped.recordBytes = bytes;
      }
    EXPECT_FALSE(stopped.record.empty());
    return stopped;
  }

  // The folder as the next read finds it: the stopped save's record, and each member's name,
  // temporary and kept old file as `states` says, beside files of the user's that are named as the
  // read names what it keeps.
  static Files Lay(const StoppedSave& stopped, const std::vector<MemberState>& states) {
    Clear(stopped.folder);
    Files laid = Bystanders(stopped);
    laid[stopped.record] = stopped.recordBytes;
    const auto lay = [&](const fs::path& name, const std::string& bytes) { Write(name, laid[name] = bytes); };
    for (const auto& [name, bytes] : laid) Write(name, bytes);
    for (std::size_t i = 0; i < states.size(); ++i) {
      const MemberFiles& member = stopped.members[i];
      const MemberState& state = states[i];
      if (state.atName != AtName::Empty)
        lay(member.name, state.atName == AtName::Old   ? member.oldBytes
                         : state.atName == AtName::New ? member.newBytes
                                                       : member.otherBytes);
      if (state.temporary) {
        lay(member.temporary, member.newBytes);
        for (const auto& [name, value] : stopped.marks)
          lsetxattr(member.temporary.c_str(), name.c_str(), value.data(), value.size(), 0);
      }
      if (state.kept) lay(member.kept, member.oldBytes);
    }
    return laid;
  }

  // Files of the user's under the names a read would first keep files under.
  static Files Bystanders(const StoppedSave& stopped) {
    return {{stopped.members.front().name.string() + ".unsaved", "the user's own"},
            {stopped.members.back().name.string() + ".old", "the user's own too"}};
  }

  // How the read of the folder as it is breaks the user's rule; nothing where it keeps it.
  static std::vector<std::string> ReadBreaches(const StoppedSave& stopped, const Files& before) {
    std::vector<std::string> breaches;
    const auto breach = [&](const std::string& why) { breaches.push_back(why); };
    Platform::HeldFileNotices notices;
    InterruptedSave what = InterruptedSave::None;
    try {
      what = Platform::FinishInterruptedSave(MemberNames(stopped));
    } catch (const Platform::Error& e) {
      breach("the read raised: " + e.Description());
      return breaches;
    }
    const Files after = FilesIn({stopped.folder});
    if (notices.Texts().size() != 1) {
      breach(std::to_string(notices.Texts().size()) + " notices");
      return breaches;
    }
    const std::string& text = notices.Texts().front();
    const std::vector<fs::path> named = NamesIn(text);
    const auto isNamed = [&](const fs::path& name) {
      return std::find(named.begin(), named.end(), name) != named.end();
    };
    const auto heldAt = [&](const fs::path& name, const std::string& bytes) {
      const auto found = after.find(name);
      return found != after.end() && found->second == bytes;
    };
    const auto namedHolding = [&](const std::string& bytes) {
      return std::any_of(named.begin(), named.end(), [&](const fs::path& name) { return heldAt(name, bytes); });
    };
    const auto onDiskBefore = [&](const std::string& bytes) {
      return std::any_of(before.begin(), before.end(), [&](const auto& file) { return file.second == bytes; });
    };

    const char* told = what == InterruptedSave::Finished ? "was finished"
                       : what == InterruptedSave::Undone ? "was undone"
                       : what == InterruptedSave::Kept   ? "was neither finished nor put back"
                                                         : nullptr;
    if (!told) breach("told no outcome");
    if (!isNamed(stopped.members.front().name)) breach("the notice does not name the set");
    const bool putBackAround = text.find("was put back") != std::string::npos;
    if (told && text.find(told) == std::string::npos && !(what == InterruptedSave::Kept && putBackAround))
      breach("the notice does not say it " + std::string(told));

    // Nothing hidden is left, nothing outside the set's names and the names given touched.
    for (const auto& [name, bytes] : after)
      if (IsHidden(name)) breach("left " + name.string());
    const std::vector<fs::path> members = MemberNames(stopped);
    for (const auto& [name, bytes] : after) {
      const bool member = std::find(members.begin(), members.end(), name) != members.end();
      const auto earlier = before.find(name);
      if (!member && !isNamed(name) && (earlier == before.end() || earlier->second != bytes))
        breach(name.string() + " changed, and the notice does not give it");
      for (const auto& [attribute, value] : stopped.marks)
        if (AttributesOf(name).count(attribute)) breach(name.string() + " is still marked as a temporary");
    }
    for (const auto& [name, bytes] : before)
      if (!IsHidden(name) && !after.count(name) && !isNamed(name) &&
          std::find(members.begin(), members.end(), name) == members.end())
        breach(name.string() + " removed");
    for (const fs::path& name : named)
      if (!after.count(name) && std::find(members.begin(), members.end(), name) == members.end())
        breach("the notice gives " + name.string() + ", which holds nothing");

    // Every version of the set whole on disk before is after it at its members' names or at names
    // the notice gives, and so is every file another program saved. A save finished lets its old
    // files go, and a member another program saved since is that program's; one undone lets its new
    // files go.
    const auto whole = [&](std::string MemberFiles::*bytes) {
      return std::all_of(stopped.members.begin(), stopped.members.end(),
                         [&](const MemberFiles& member) { return onDiskBefore(member.*bytes); });
    };
    const bool oldWhole = whole(&MemberFiles::oldBytes) && what != InterruptedSave::Finished;
    const bool newWhole = whole(&MemberFiles::newBytes) && what == InterruptedSave::Kept;
    for (const MemberFiles& member : stopped.members) {
      const auto kept = [&](const std::string& bytes) { return heldAt(member.name, bytes) || namedHolding(bytes); };
      if (oldWhole && !kept(member.oldBytes)) breach("the old set was whole, and '" + member.oldBytes + "' is lost");
      if (newWhole && !kept(member.newBytes)) breach("the new set was whole, and '" + member.newBytes + "' is lost");
      if (onDiskBefore(member.otherBytes) && !kept(member.otherBytes)) breach("'" + member.otherBytes + "' is lost");
      if (what == InterruptedSave::Finished && !heldAt(member.name, member.newBytes) && !isNamed(member.name))
        breach("told finished, and " + member.name.string() + " is not new nor named");
      if (what == InterruptedSave::Undone && !heldAt(member.name, member.oldBytes))
        breach("told undone, and " + member.name.string() + " is not old");
    }
    // The old set goes back only around another program's files the two versions agree on: a
    // member the save changed may have been saved from either, and the set around it is then no
    // version anyone made. There the names are left as they are.
    const bool putOldBack = std::any_of(stopped.members.begin(), stopped.members.end(), [&](const MemberFiles& member) {
      const auto found = before.find(member.name);
      return member.oldBytes != member.newBytes && heldAt(member.name, member.oldBytes) &&
             (found == before.end() || found->second != member.oldBytes);
    });
    for (const MemberFiles& member : stopped.members)
      if (putOldBack && member.oldBytes != member.newBytes && heldAt(member.name, member.otherBytes))
        breach("the old set put back around " + member.name.string() + ", which another program saved from either version");
    // A set found holding what it held before, with nothing kept beside it, is told undone.
    const bool allOld = std::all_of(stopped.members.begin(), stopped.members.end(), [&](const MemberFiles& member) {
      const auto found = before.find(member.name);
      return found != before.end() && found->second == member.oldBytes && heldAt(member.name, member.oldBytes);
    });
    const bool keptBeside = std::any_of(named.begin(), named.end(), [&](const fs::path& name) {
      return std::find(members.begin(), members.end(), name) == members.end();
    });
    if (what == InterruptedSave::Kept && allOld && !keptBeside) breach("the old set is back, and not told undone");
    // What the save wrote is offered as a whole set, or as the part it is, the rest said gone.
    if (const auto wrote = ClauseNames(text, "; what the interrupted save wrote is kept in ")) {
      for (const MemberFiles& member : stopped.members)
        if (std::none_of(wrote->begin(), wrote->end(),
                         [&](const fs::path& name) { return heldAt(name, member.newBytes); }))
          breach("offered as what the save wrote, without what it wrote for " + member.name.string());
    }
    if (const auto part = ClauseNames(text, "part of what the interrupted save wrote is kept in ")) {
      const auto quoted = [&](const fs::path& name) {
        return std::find(part->begin(), part->end(), name) != part->end();
      };
      if (text.find(" is gone") == std::string::npos)
        breach("part of what the save wrote offered, the rest not said gone");
      for (const MemberFiles& member : stopped.members)
        if (!quoted(member.name) && std::none_of(part->begin(), part->end(),
                                                 [&](const fs::path& name) { return heldAt(name, member.newBytes); }))
          breach("part of what the save wrote offered, " + member.name.string() + " not said gone");
    }
    if (!breaches.empty()) breaches.push_back("told: " + text);
    return breaches;
  }

  static std::vector<fs::path> MemberNames(const StoppedSave& stopped) {
    std::vector<fs::path> names;
    for (const MemberFiles& member : stopped.members) names.push_back(member.name);
    return names;
  }

  fs::path dir;
};

// A record is acted on only where it names each member's own temporary, beside its file: one that
// names another member's new file, or a file elsewhere, leaves the set as it is.
TEST_F(SavedSetStatesTest, ARecordThatNamesAnyButAMembersOwnTemporaryIsNotActedOn) {
  const std::vector<std::string> names = {"set.shp", "set.shx", "set.dbf"};
  const StoppedSave stopped = StoppedSaveOf(dir, names);
  ASSERT_FALSE(stopped.record.empty());
  const fs::path elsewhere = dir / "elsewhere";
  const struct {
    const char* what;
    fs::path temporary;  // named as the first member's
  } rows[] = {
      {"the second member's temporary", stopped.members[1].temporary},
      {"a temporary of the same name in another folder", elsewhere / stopped.members[0].temporary.filename()},
      {"a file of the user's beside it", dir / "set.shp.bak"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Clear(dir);
    fs::create_directories(elsewhere);
    std::vector<Platform::FileSaving::RecordedMember> set;
    for (const MemberFiles& member : stopped.members) {
      Write(member.name, member.oldBytes);
      Write(member.temporary, member.newBytes);
      Platform::FileSaving::RecordedMember recorded;
      recorded.chosen = recorded.file = member.name;
      recorded.temporary = member.temporary;
      recorded.fresh = Platform::FileSaving::DigestOf(member.newBytes);
      set.push_back(recorded);
    }
    set[0].temporary = row.temporary;
    set[0].fresh = Platform::FileSaving::DigestOf("new set.shx");
    Write(row.temporary, "new set.shx");
    Write(stopped.record, Platform::FileSaving::RecordText(set));
    const Files before = FilesIn({dir, elsewhere});
    try {
      Platform::FinishInterruptedSave(MemberNames(stopped));
      ADD_FAILURE() << "acted on";
    } catch (const Platform::Error& e) {
      EXPECT_EQ(e.Number(), 75);
      EXPECT_NE(e.Description().find("cannot be understood"), std::string::npos) << e.Description();
    }
    EXPECT_EQ(FilesIn({dir, elsewhere}), before);
  }
}

// Once every new file is renamed in, each folder of the set is flushed before anything is removed:
// a power cut after the removal of a kept old file must not find the rename undone.
TEST_F(SavedSetStatesTest, EachFolderOfTheSetIsFlushedAfterTheRenamesBeforeAnythingIsRemoved) {
  const fs::path synced = dir / "synced";
  fs::create_directories(synced);
  const std::vector<fs::path> files = {dir / "set.shp", dir / "set.shx", synced / "set.dbf"};
  for (const fs::path& file : files) Write(file, "old " + file.filename().string());
  fs::create_symlink(fs::path("synced") / "set.dbf", dir / "set.dbf");
  std::vector<std::pair<SaveStep, fs::path>> steps;
  Platform::SetSaveStepHook([&](SaveStep step, const fs::path& file) { steps.emplace_back(step, file); });
  const std::string shp = "new set.shp", shx = "new set.shx", dbf = "new set.dbf";
  EXPECT_TRUE(Platform::WriteFilesAtomically({{dir / "set.shp", shp}, {dir / "set.shx", shx}, {dir / "set.dbf", dbf}}));
  Platform::SetSaveStepHook({});
  EXPECT_EQ(BytesOf(synced / "set.dbf"), dbf);
  std::size_t lastRename = 0;
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (steps[i].first == SaveStep::Rename && std::find(files.begin(), files.end(), steps[i].second) != files.end())
      lastRename = i;
  ASSERT_GT(lastRename, 0u);
  const auto firstRemoval = std::find_if(steps.begin() + static_cast<std::ptrdiff_t>(lastRename), steps.end(),
                                         [](const auto& step) { return step.first == SaveStep::Remove; });
  ASSERT_NE(firstRemoval, steps.end());
  for (const fs::path& folder : {dir, synced})
    EXPECT_NE(std::find(steps.begin() + static_cast<std::ptrdiff_t>(lastRename), firstRemoval,
                        std::make_pair(SaveStep::FlushFolder, folder)),
              firstRemoval)
        << folder << " is not flushed between the last rename and the first removal";
}

// A kept old file is known by its bytes: one whose name holds other bytes of the same size is never
// put back as the member's old file nor removed as one.
TEST_F(SavedSetStatesTest, AKeptNameHoldingOtherBytesIsNeitherPutBackNorRemoved) {
  const std::vector<std::string> names = {"set.shp", "set.shx", "set.dbf"};
  const StoppedSave stopped = StoppedSaveOf(dir, names);
  ASSERT_FALSE(stopped.record.empty());
  const MemberState untouched{AtName::Old, true, false}, placed{AtName::New, false, true};
  const struct {
    const char* what;
    std::vector<MemberState> states;  // the first member's kept name holds other bytes
  } rows[] = {
      {"killed before the first rename, the first name emptied", {{AtName::Empty, true, true}, untouched, untouched}},
      {"killed after the last rename", {placed, placed, placed}},
  };
  const std::string odd = "odd set.shp";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Lay(stopped, row.states);
    Write(stopped.members[0].kept, odd);
    Platform::HeldFileNotices notices;
    InterruptedSave what = InterruptedSave::None;
    try {
      what = Platform::FinishInterruptedSave(MemberNames(stopped));
    } catch (const Platform::Error& e) {
      ADD_FAILURE() << e.Description();
    }
    const Files after = FilesIn({dir});
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const auto& file) { return file.second == odd; }))
        << "the other bytes are gone";
    for (const MemberFiles& member : stopped.members) {
      EXPECT_NE(BytesOf(member.name), odd) << member.name;
      if (what == InterruptedSave::Undone) {
        EXPECT_EQ(BytesOf(member.name), member.oldBytes) << notices.Text();
      }
    }
  }
}

// Each of three members' names old, new, another program's or empty, its temporary there or gone,
// its kept old file there or gone: every one of the 4,096 states read, as a save of three changed
// files and as one that wrote one of them unchanged (where that member's old and new name are one
// state, and laid once). The states are shared among a few threads, each with its own folder and
// its own stopped save, so that the walk takes seconds.
class EveryStateTest : public SavedSetStatesTest {
 protected:
  void Walk(const std::string& unchanged) {
    const std::vector<std::string> names = {"set.shp", "set.shx", "set.dbf"};
    constexpr int kPerMember = 16, kStates = kPerMember * kPerMember * kPerMember;
    const int workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    std::vector<StoppedSave> stopped;
    for (int k = 0; k < workers; ++k) {
      stopped.push_back(StoppedSaveOf(dir / ("worker" + std::to_string(k)), names, {unchanged}));
      ASSERT_FALSE(stopped.back().record.empty());
    }
    std::vector<std::vector<std::string>> failures(workers);
    std::vector<int> read(workers);
    std::vector<std::thread> threads;
    for (int k = 0; k < workers; ++k)
      threads.emplace_back([&, k] {
        for (int code = k; code < kStates; code += workers) {
          std::vector<MemberState> states;
          bool duplicate = false;
          for (int i = 0, rest = code; i < 3; ++i, rest /= kPerMember) {
            const int state = rest % kPerMember;
            states.push_back({static_cast<AtName>(state / 4), (state & 2) != 0, (state & 1) != 0});
            duplicate = duplicate || (names[i] == unchanged && states.back().atName == AtName::New);
          }
          if (duplicate) continue;
          const std::vector<std::string> breaches = ReadBreaches(stopped[k], Lay(stopped[k], states));
          ++read[k];
          if (breaches.empty()) continue;
          std::string text = Describe(states, stopped[k].members);
          for (const std::string& breach : breaches) text += "\n  " + breach;
          failures[k].push_back(text);
        }
      });
    for (std::thread& thread : threads) thread.join();
    int failed = 0;
    for (const auto& texts : failures)
      for (const std::string& text : texts)
        if (++failed <= 20) ADD_FAILURE() << text;
    EXPECT_EQ(failed, 0) << "states that break the rule";
    int total = 0;
    for (const int n : read) total += n;
    EXPECT_EQ(total, unchanged.empty() ? 4096 : 3072);
  }
};

TEST_F(EveryStateTest, OfASaveOfThreeChangedFilesIsReadWithoutLosingAVersion) { Walk(""); }
TEST_F(EveryStateTest, OfASaveThatWroteOneFileUnchangedIsReadWithoutLosingAVersion) { Walk("set.shx"); }

}  // namespace

// A save killed after the first two of five files were renamed in, and another machine's save of
// the whole set before the next read: the three new files still in their temporaries are no whole
// set, and the notice says so, naming the two whose new files are gone.
TEST_F(SavedSetStatesTest, PartOfWhatAKilledSaveWroteIsNeverOfferedAsTheWholeOfIt) {
  const std::vector<std::string> names = {"set.shp", "set.shx", "set.dbf", "set.prj", "set.cpg"};
  const StoppedSave stopped = StoppedSaveOf(dir, names, {"set.prj", "set.cpg"});
  ASSERT_FALSE(stopped.record.empty());
  const MemberState renamedIn{AtName::Other, false, true}, waiting{AtName::Other, true, false};
  const std::vector<std::string> breaches =
      ReadBreaches(stopped, Lay(stopped, {renamedIn, renamedIn, waiting, waiting, waiting}));
  for (const std::string& breach : breaches) ADD_FAILURE() << breach;
  for (const MemberFiles& member : stopped.members) EXPECT_EQ(BytesOf(member.name), member.otherBytes);
  // The three new files are kept beside the set, with the words that they are only part of it.
  for (const std::string kept : {"set.dbf", "set.prj", "set.cpg"})
    EXPECT_EQ(BytesOf(dir / (kept + ".unsaved")), (kept == "set.dbf" ? "new " : "old ") + kept);
}
