#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "AnotherUser.h"
#include "Error.h"
#include "KnownFile.h"
#include "SettingsStore.h"
#include "TestSeams.h"

using namespace Platform;
namespace fs = std::filesystem;

TEST(SettingsStoreTest, DefaultsAndCaseInsensitiveNames) {
  MemorySettingsStore store;
  EXPECT_EQ(store.Get("Nimbrel 2.5", "UserSettings", "MapStyle", "Default"), "Default");
  store.Set("Nimbrel 2.5", "UserSettings", "MapStyle", "Dark");
  EXPECT_EQ(store.Get("Nimbrel 2.5", "usersettings", "MAPSTYLE"), "Dark");
  EXPECT_EQ(store.Get("Nimbrel 2", "UserSettings", "MapStyle", "x"), "x");  // apps are apart
  store.Remove("Nimbrel 2.5", "UserSettings", "MapStyle");
  EXPECT_EQ(store.Get("Nimbrel 2.5", "UserSettings", "MapStyle", "gone"), "gone");
}

TEST(SettingsStoreTest, IniFilesPersistPerApplication) {
  const fs::path dir = fs::temp_directory_path() / ("nbr-ini-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  {
    IniSettingsStore store(dir);
    store.Set("Nimbrel 2.5", "LayerSettings", "_Warning", "1");
    store.Set("Nimbrel 2.5", "AppSettings", "Note", "line one\nline two = \\ok");
    store.Set("Nimbrel 2", "Perimeter", "AllowedVariance", "15");
  }
  EXPECT_TRUE(fs::exists(dir / "Nimbrel 2.5.ini"));
  EXPECT_TRUE(fs::exists(dir / "Nimbrel 2.ini"));
  IniSettingsStore reread(dir);
  EXPECT_EQ(reread.Get("Nimbrel 2.5", "LayerSettings", "_warning"), "1");
  EXPECT_EQ(reread.Get("Nimbrel 2.5", "AppSettings", "Note"), "line one\nline two = \\ok");
  EXPECT_EQ(reread.Get("Nimbrel 2", "Perimeter", "AllowedVariance"), "15");
  fs::remove_all(dir);
}

namespace {
ino_t InodeOf(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}
}  // namespace

// Each write puts a new file in place, so the file's inode tells whether it was written.
TEST(SettingsStoreTest, AValueAlreadyHeldIsNotWrittenAgain) {
  const fs::path dir = fs::temp_directory_path() / ("nbr-ini-same-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path file = dir / "Nimbrel 2.5.ini";
  IniSettingsStore store(dir);
  store.Set("Nimbrel 2.5", "UserSettings", "LastMap", "DemoPlains");
  const ino_t first = InodeOf(file);
  ASSERT_NE(first, 0U);
  store.Set("Nimbrel 2.5", "usersettings", "LASTMAP", "DemoPlains");
  store.Remove("Nimbrel 2.5", "UserSettings", "NeverSet");
  EXPECT_EQ(InodeOf(file), first);
  store.Set("Nimbrel 2.5", "UserSettings", "LastMap", "demoplains");  // values keep their case
  EXPECT_NE(InodeOf(file), first);
  const ino_t second = InodeOf(file);
  store.Remove("Nimbrel 2.5", "UserSettings", "LastMap");
  EXPECT_NE(InodeOf(file), second);
  EXPECT_EQ(IniSettingsStore(dir).Get("Nimbrel 2.5", "UserSettings", "LastMap", "none"), "none");
  fs::remove_all(dir);
}

// A write that failed leaves the file behind what is held: setting the same value again
// writes. The failure never reaches the caller (a setting changed during the start would end
// it); it is told once.
TEST(SettingsStoreTest, AWriteThatFailsIsToldOnceAndTheValueIsWrittenWhenSetAgain) {
  const fs::path dir = fs::temp_directory_path() / ("nbr-ini-retry-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path file = dir / "Nimbrel 2.5.ini";
  IniSettingsStore store(dir);
  store.Set("Nimbrel 2.5", "UserSettings", "LastMap", "A");
  fs::remove_all(dir);
  std::ofstream(dir) << "a file where the settings folder belongs";
  std::vector<std::string> told;
  SetFileNoticeSink([&](const std::string& text) { told.push_back(text); });
  EXPECT_NO_THROW(store.Set("Nimbrel 2.5", "UserSettings", "LastMap", "B"));
  EXPECT_NO_THROW(store.Set("Nimbrel 2.5", "UserSettings", "GettingStarted", "0"));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("cannot be saved"), std::string::npos) << told[0];
  EXPECT_EQ(store.Get("Nimbrel 2.5", "UserSettings", "LastMap"), "B");
  fs::remove(dir);
  store.Set("Nimbrel 2.5", "UserSettings", "LastMap", "B");
  EXPECT_EQ(IniSettingsStore(dir).Get("Nimbrel 2.5", "UserSettings", "LastMap"), "B");
  EXPECT_EQ(IniSettingsStore(dir).Get("Nimbrel 2.5", "UserSettings", "GettingStarted"), "0");
  SetFileNoticeSink({});
  fs::remove_all(dir);
}

// Another program's save (a second client on the same settings) is read before the next
// change is written: neither loses the other's keys.
TEST(SettingsStoreTest, AnotherProgramsSaveIsReadBeforeTheNextChangeIsWritten) {
  const fs::path dir = fs::temp_directory_path() / ("nbr-ini-two-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  IniSettingsStore first(dir), second(dir);
  first.Set("Nimbrel 2.5", "UserSettings", "LastMap", "Plains");
  second.Set("Nimbrel 2.5", "UserSettings", "GettingStarted", "0");
  first.Set("Nimbrel 2.5", "LayerSettings", "_Warning", "1");
  IniSettingsStore reread(dir);
  EXPECT_EQ(reread.Get("Nimbrel 2.5", "UserSettings", "LastMap"), "Plains");
  EXPECT_EQ(reread.Get("Nimbrel 2.5", "UserSettings", "GettingStarted"), "0");
  EXPECT_EQ(reread.Get("Nimbrel 2.5", "LayerSettings", "_Warning"), "1");
  EXPECT_EQ(first.Get("Nimbrel 2.5", "UserSettings", "GettingStarted"), "0");
  fs::remove_all(dir);
}

// An INI the store cannot read whole is never written over: its keys would be lost and the
// user identifier made anew. The session's values are kept beside it. Rows: a FIFO in its place (refused without blocking), a file of
// another user's that this user cannot read, and a link to a device node.
TEST(SettingsStoreTest, AnIniThatCannotBeReadIsNeverWrittenOver) {
  const std::string user = "[usersettings]\nuseridentifier=mine\nlastmap=Plains\n";
  const struct {
    const char* kind;
    bool superuserOnly;
    std::function<void(const fs::path& dir, const fs::path& file)> make;
  } rows[] = {
      {"a FIFO", false, [](const fs::path&, const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
      {"another user's, owner-only", true,
       [&](const fs::path&, const fs::path& file) {
         std::ofstream(file) << user;
         fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
       }},
      {"a link to a device node", true,
       [](const fs::path& dir, const fs::path& file) {
         ASSERT_EQ(::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         fs::create_symlink("null", file);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    if (row.superuserOnly && ::geteuid() != 0) continue;
    const fs::path dir = fs::temp_directory_path() / ("nbr-ini-unread-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "Nimbrel 2.5.ini";
    row.make(dir, file);
    struct stat was {};
    ASSERT_EQ(::lstat(file.c_str(), &was), 0);
    // The user of the program folder, who owns the folder but not the file.
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(dir.c_str(), NBRTest::kNobody, NBRTest::kNobody), 0);
    }
    const auto session = [&] {
      std::vector<std::string> told;
      SetFileNoticeSink([&](const std::string& text) { told.push_back(text); });
      IniSettingsStore store(dir);
      if (store.Get("Nimbrel 2.5", "UserSettings", "UserIdentifier") != "") return 2;
      store.Set("Nimbrel 2.5", "UserSettings", "UserIdentifier", "new");
      store.Set("Nimbrel 2.5", "UserSettings", "LastMap", "Hills");
      if (store.Get("Nimbrel 2.5", "UserSettings", "LastMap") != "Hills") return 3;
      SetFileNoticeSink({});
      // The session's values are kept whole beside it, told once.
      return told.size() == 2 && told[0].find("not written for the rest of this session") != std::string::npos &&
                     told[1].find("this session's version is kept whole beside it as Nimbrel 2.5.ini.unsaved.") !=
                         std::string::npos
                 ? 0
                 : 4;
    };
    EXPECT_EQ(::geteuid() == 0 ? NBRTest::RunAsUser(NBRTest::kNobody, session) : session(), 0);
    struct stat is {};
    ASSERT_EQ(::lstat(file.c_str(), &is), 0);
    EXPECT_EQ(is.st_ino, was.st_ino);
    EXPECT_EQ(is.st_mode, was.st_mode);
    EXPECT_EQ(is.st_uid, was.st_uid);
    if (S_ISREG(is.st_mode)) {
      std::ifstream in(file);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), user);
    }
    std::ifstream kept(dir / "Nimbrel 2.5.ini.unsaved");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}),
              "[usersettings]\nlastmap=Hills\nuseridentifier=new\n\n");
    fs::remove_all(dir);
  }
}

namespace {
std::string ContentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

// An INI that cannot be read gets no copy of the values the start sets itself: a user who
// restores the copy would lose their own identifier and settings to them. The user's change
// after the start is kept beside it.
TEST(SettingsStoreTest, AnIniThatCannotBeReadKeepsBesideItOnlyWhatTheUserChanged) {
  const fs::path dir = fs::temp_directory_path() / ("nbr-ini-start-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "Nimbrel 2.5.ini";
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  const fs::path copy = dir / "Nimbrel 2.5.ini.unsaved";
  SetFileNoticeSink([](const std::string&) {});
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    IniSettingsStore store(dir);
    store.StartValuesFollow("Nimbrel 2.5");
    store.Set("Nimbrel 2.5", "UserSettings", "UserIdentifier", "made-at-start-" + std::to_string(start));
    store.Set("Nimbrel 2.5", "StormTracking", "PosTrackURL", "http://127.0.0.1/pos");
    store.TakeAsUnchanged("Nimbrel 2.5");
    EXPECT_FALSE(fs::exists(copy));
    // Setting what the start left is no change either.
    store.Set("Nimbrel 2.5", "StormTracking", "PosTrackURL", "http://127.0.0.1/pos");
    EXPECT_FALSE(fs::exists(copy));
  }
  IniSettingsStore store(dir);
  store.StartValuesFollow("Nimbrel 2.5");
  store.TakeAsUnchanged("Nimbrel 2.5");
  store.Set("Nimbrel 2.5", "UserSettings", "LastMap", "Hills");
  SetFileNoticeSink({});
  EXPECT_EQ(ContentOf(copy), "[usersettings]\nlastmap=Hills\n\n");
  fs::remove_all(dir);
}

// Values set or removed while this store's writes fail are held, and another program's save
// read meanwhile does not take them away: the next change writes them over that save.
// Rows: the ways a write fails for the superuser too.
TEST(SettingsStoreTest, ChangesHeldAfterAFailedWriteAreWrittenOverAnotherProgramsSave) {
  const struct {
    const char* kind;
    std::function<void(const fs::path& dir, const fs::path& file)> fail;
  } rows[] = {
      {"the folder replaced by a file",
       [](const fs::path& dir, const fs::path&) {
         fs::remove_all(dir);
         std::ofstream(dir) << "a file where the settings folder belongs";
       }},
      {"the file a link into a missing folder",
       [](const fs::path&, const fs::path& file) {
         fs::remove(file);
         fs::create_symlink("missing/Nimbrel 2.5.ini", file);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    const fs::path dir = fs::temp_directory_path() / ("nbr-ini-held-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const fs::path file = dir / "Nimbrel 2.5.ini";
    std::vector<std::string> told;
    SetFileNoticeSink([&](const std::string& text) { told.push_back(text); });
    IniSettingsStore store(dir);
    store.Set("Nimbrel 2.5", "UserSettings", "LastMap", "Plains");
    store.Set("Nimbrel 2.5", "UserSettings", "GettingStarted", "1");
    row.fail(dir, file);
    store.Set("Nimbrel 2.5", "UserSettings", "UserIdentifier", "mine");
    store.Remove("Nimbrel 2.5", "UserSettings", "GettingStarted");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("cannot be saved"), std::string::npos) << told[0];
    // Another program, which read the file before, saves it with a key of its own.
    if (!fs::is_directory(dir)) fs::remove(dir);
    fs::remove(file);
    fs::create_directories(dir);
    std::ofstream(file) << "[UserSettings]\nLastMap=Plains\nGettingStarted=1\nCardsShown=2\n";
    store.Set("Nimbrel 2.5", "LayerSettings", "_Warning", "1");
    const IniSettingsStore reread(dir);
    EXPECT_EQ(reread.Get("Nimbrel 2.5", "UserSettings", "UserIdentifier"), "mine");
    EXPECT_EQ(reread.Get("Nimbrel 2.5", "UserSettings", "GettingStarted", "gone"), "gone");
    EXPECT_EQ(reread.Get("Nimbrel 2.5", "UserSettings", "CardsShown"), "2");
    EXPECT_EQ(reread.Get("Nimbrel 2.5", "UserSettings", "LastMap"), "Plains");
    EXPECT_EQ(reread.Get("Nimbrel 2.5", "LayerSettings", "_Warning"), "1");
    EXPECT_EQ(store.Get("Nimbrel 2.5", "UserSettings", "CardsShown"), "2");
    EXPECT_EQ(told.size(), 1u);
    SetFileNoticeSink({});
    fs::remove_all(dir);
  }
}

// A second program saves between the steps of this store, whose writes fail now and then
// (its folder then a link to a file): no key of either is lost once this store writes again.
TEST(SettingsStoreTest, NoKeyIsLostToASecondWriterWhileWritesFailNowAndThen) {
  const std::string app = "Nimbrel 2.5";
  const fs::path dir = fs::temp_directory_path() / ("nbr-ini-busy-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "real");
  std::ofstream(dir / "blocker") << "not a folder";
  const fs::path ours = dir / "ours";
  fs::create_directory_symlink("real", ours);
  const fs::path file = dir / "real" / (app + ".ini");
  SetFileNoticeSink([](const std::string&) {});
  IniSettingsStore store(ours);
  std::map<std::string, std::string> mine, theirs;  // each one's keys; "" for removed
  bool failing = false, behind = false;
  std::mt19937 random(61);
  for (int round = 1; round <= 300; ++round) {
    SCOPED_TRACE(round);
    const std::string key = "k" + std::to_string(random() % 8);
    const std::string value = std::to_string(round);
    switch (random() % 4) {
      case 0:
        failing = !failing;
        fs::remove(ours);
        if (failing)
          fs::create_symlink("blocker", ours);
        else
          fs::create_directory_symlink("real", ours);
        break;
      case 1:
        if (random() % 3 == 0) {
          store.Remove(app, "Ours", key);
          mine[key] = "";
        } else {
          store.Set(app, "Ours", key, value);
          mine[key] = value;
        }
        behind = failing;
        break;
      default: {
        IniSettingsStore(dir / "real").Set(app, "Theirs", key, value);
        theirs[key] = value;
        // A time of its own, so that no save of the other program looks like a state of the
        // file this store already saw.
        const timespec times[2] = {{1'000'000'000 + round, 0}, {1'000'000'000 + round, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
      }
    }
    const IniSettingsStore onDisk(dir / "real");
    for (const auto& [k, v] : theirs) EXPECT_EQ(onDisk.Get(app, "Theirs", k), v) << k;
    for (const auto& [k, v] : mine) {
      EXPECT_EQ(store.Get(app, "Ours", k), v) << k;
      if (!behind) {
        EXPECT_EQ(onDisk.Get(app, "Ours", k), v) << k;
      }
    }
    if (HasFailure()) break;
  }
  SetFileNoticeSink({});
  fs::remove_all(dir);
}

// A file whose last line has no line end and is no whole setting was cut while it was written:
// the values before the cut are read, the cut line is not (nor ever written back), and the file
// is kept aside whole. A last line that is whole is read as any other.
TEST(SettingsStoreTest, AnIniCutHalfWayIsReadUpToTheCutAndKeptAside) {
  const struct {
    const char* content;
    bool cut;
    const char* identifier;
    const char* user;
  } rows[] = {
      {"[S]\nid=abc\nuser", true, "abc", ""},
      {"[S]\nid", true, "", ""},
      {"[S", true, "", ""},
      {"[S]\nid=abc\nuser=12", false, "abc", "12"},
      {"[S]", false, "", ""},
      {"[S]\nid=abc\nuser=12\n", false, "abc", "12"},
      {"[S]\r\nid=abc\r\nuser=12\r\n", false, "abc", "12"},
      {"", false, "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.content);
    const fs::path dir = fs::temp_directory_path() / ("nbr-ini-cut-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "Nimbrel 2.5.ini";
    std::ofstream(file, std::ios::binary) << row.content;
    std::vector<std::string> told;
    SetFileNoticeSink([&](const std::string& text) { told.push_back(text); });
    {
      IniSettingsStore store(dir);
      EXPECT_EQ(store.Get("Nimbrel 2.5", "S", "id"), row.identifier);
      EXPECT_EQ(store.Get("Nimbrel 2.5", "S", "user"), row.user);
      store.Set("Nimbrel 2.5", "S", "other", "x");
    }
    SetFileNoticeSink({});
    fs::path aside = file;
    aside += ".bad";
    EXPECT_EQ(fs::exists(aside), row.cut);
    if (row.cut) {
      EXPECT_EQ(ContentOf(aside), row.content);
      ASSERT_EQ(told.size(), 1u);
      EXPECT_NE(told[0].find("did not load whole"), std::string::npos) << told[0];
    } else {
      EXPECT_TRUE(told.empty());
    }
    const IniSettingsStore reread(dir);
    EXPECT_EQ(reread.Get("Nimbrel 2.5", "S", "id"), row.identifier);
    EXPECT_EQ(reread.Get("Nimbrel 2.5", "S", "user"), row.user);
    EXPECT_EQ(reread.Get("Nimbrel 2.5", "S", "other"), "x");
    if (row.cut) {
      EXPECT_EQ(ContentOf(file).find("user"), std::string::npos) << ContentOf(file);
    }
    fs::remove_all(dir);
  }
}

// The start reads the user's identifier and makes one only where the store holds none. Another
// program that saves the INI between a read that did not load whole and its copy aside has its
// version read in its turn: its identifier is the one the start finds, and no value made from
// the refused read goes over it. A file saved again at each read is told and left, not looped on.
TEST(SettingsStoreTest, AnIniSavedOverARefusedReadIsReadInItsTurn) {
  constexpr char kApp[] = "Nimbrel 2.5";
  const struct {
    const char* kind;
    int savesAtLoads;       // another program's saves, one at the end of each of the first loads
    const char* saved;      // what each save holds (%d: its number); ending in half a key: cut
    const char* identifier;  // what the start finds
    const char* said;        // in the notices
    bool keptAside;          // <name>.bad beside it, holding the last save
  } rows[] = {
      {"saved whole", 1, "[UserSettings]\nUserIdentifier=theirs%d\nMapStyle=Dark\n", "theirs1", "", false},
      {"saved cut", 1, "[UserSettings]\nUserIdentifier=theirs%d\nMapSty", "theirs1", "it is kept as Nimbrel 2.5.ini.bad",
       true},
      {"saved at each read", 1000, "[UserSettings]\nMapStyle=Dark%d\nUserIdentif", "",
       "was changed by another program after each of two reads; no copy of it is kept, and it is left as it is", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    const fs::path dir = fs::temp_directory_path() / ("nbr-ini-replaced-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "Nimbrel 2.5.ini";
    // Cut in its identifier's key: the refused read holds no identifier.
    std::ofstream(file, std::ios::binary) << "[UserSettings]\nMapStyle=Light\nUserIdentif";
    std::vector<std::string> told;
    SetFileNoticeSink([&](const std::string& text) { told.push_back(text); });
    int loads = 0;
    std::string lastSaved;
    SetLoadEndHookForTesting([&](const fs::path& loaded) {
      if (loaded != file || ++loads > row.savesAtLoads) return;
      char text[128];
      std::snprintf(text, sizeof text, row.saved, loads);
      lastSaved = text;
      const fs::path fresh = dir / ".fresh";
      std::ofstream(fresh, std::ios::binary) << lastSaved;
      fs::rename(fresh, file);
    });
    {
      IniSettingsStore store(dir);
      store.StartValuesFollow(kApp);
      std::string id = store.Get(kApp, "UserSettings", "UserIdentifier");
      EXPECT_EQ(id, row.identifier);
      if (id.empty()) store.Set(kApp, "UserSettings", "UserIdentifier", "made");
      store.TakeAsUnchanged(kApp);
      store.Set(kApp, "UserSettings", "LastMap", "Hills");
      EXPECT_EQ(store.Get(kApp, "UserSettings", "UserIdentifier"), *row.identifier ? row.identifier : "made");
    }
    SetLoadEndHookForTesting({});
    SetFileNoticeSink({});
    std::string all;
    for (const std::string& text : told) all += text + "\n";
    if (*row.said) {
      EXPECT_NE(all.find(row.said), std::string::npos) << all;
    }
    // The notices say only what is so: no version read whole is "left as it is".
    if (row.savesAtLoads == 1) {
      EXPECT_EQ(all.find("left as it is"), std::string::npos) << all;
    }
    fs::path aside = file;
    aside += ".bad";
    EXPECT_EQ(fs::exists(aside), row.keptAside);
    if (row.keptAside) {
      EXPECT_EQ(ContentOf(aside), lastSaved);
    }
    if (row.savesAtLoads == 1) {
      // The newer version's identifier stays in the file beside the later change.
      const IniSettingsStore reread(dir);
      EXPECT_EQ(reread.Get(kApp, "UserSettings", "UserIdentifier"), row.identifier) << ContentOf(file);
      EXPECT_EQ(reread.Get(kApp, "UserSettings", "LastMap"), "Hills") << ContentOf(file);
    } else {
      // Never looped on: two loads at the start, two at each of a change's few tries.
      EXPECT_LE(loads, 2 + 2 * 3 * 2);
      EXPECT_EQ(ContentOf(file), lastSaved);
    }
    fs::remove_all(dir);
  }
}

namespace {
// Every file in the folder but the INI itself: a copy kept aside or beside it.
std::vector<std::string> OthersIn(const fs::path& dir) {
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename() != "Nimbrel 2.5.ini") others.push_back(entry.path().filename().string());
  return others;
}
}  // namespace

// An INI written or saved by hand, as editors leave it, holds the same settings as the
// program's own form: each key reads the same, the file loads whole (nothing said, no copy
// kept), and the next change writes the same file.
TEST(SettingsStoreTest, AnIniWrittenByHandHoldsTheSameSettingsAsTheProgramsOwnForm) {
  constexpr char kApp[] = "Nimbrel 2.5";
  const std::pair<const char*, const char*> keys[][3] = {
      {{"UserSettings", "UserIdentifier"}, {"UserSettings", "GettingStarted"}, {"UserSettings", "HomeLabel"}},
      {{"LayerSettings", "_PosTrack"}, {"LayerSettings", "_Warning"}, {"Maps", "Folder"}}};
  const char* values[] = {"5A1E-77", "False", "Storm Chaser 2", "True", "1", "C:\\maps\\"};
  const struct {
    const char* form;
    std::string text;
  } rows[] = {
      {"the program's own",
       "[usersettings]\ngettingstarted=False\nhomelabel=Storm Chaser 2\nuseridentifier=5A1E-77\n\n"
       "[layersettings]\n_postrack=True\n_warning=1\n\n[maps]\nfolder=C:\\\\maps\\\\\n\n"},
      {"a byte-order mark",
       "\xEF\xBB\xBF[UserSettings]\nUserIdentifier=5A1E-77\nGettingStarted=False\nHomeLabel=Storm Chaser 2\n"
       "[LayerSettings]\n_PosTrack=True\n_Warning=1\n[Maps]\nFolder=C:\\\\maps\\\\\n"},
      {"blanks and tabs around =",
       "[UserSettings]\nUserIdentifier = 5A1E-77\nGettingStarted\t=\tFalse\n  HomeLabel =  Storm Chaser 2  \n"
       "[LayerSettings]\n\t_PosTrack= True\t\n_Warning =1\n[Maps]\nFolder = C:\\\\maps\\\\ \n"},
      {"blanks around and inside the brackets",
       "[UserSettings] \nUserIdentifier=5A1E-77\nGettingStarted=False\nHomeLabel=Storm Chaser 2\n"
       "  [ LayerSettings ]\t\n_PosTrack=True\n_Warning=1\n[\tMaps ]  \nFolder=C:\\\\maps\\\\\n"},
      {"CRLF line ends",
       "[UserSettings]\r\nUserIdentifier=5A1E-77\r\nGettingStarted=False\r\nHomeLabel=Storm Chaser 2\r\n\r\n"
       "[LayerSettings]\r\n_PosTrack=True\r\n_Warning=1\r\n[Maps]\r\nFolder=C:\\\\maps\\\\\r\n"},
      {"no final line end",
       "[UserSettings]\nUserIdentifier=5A1E-77\nGettingStarted=False\nHomeLabel=Storm Chaser 2\n"
       "[LayerSettings]\n_PosTrack=True\n_Warning=1\n[Maps]\nFolder=C:\\\\maps\\\\"},
      {"a section last, without a line end",
       "[LayerSettings]\n_PosTrack=True\n_Warning=1\n[Maps]\nFolder=C:\\\\maps\\\\\n[UserSettings]\n"
       "UserIdentifier=5A1E-77\nGettingStarted=False\nHomeLabel=Storm Chaser 2\n[Empty]"},
      {"trailing blank lines",
       "[UserSettings]\nUserIdentifier=5A1E-77\nGettingStarted=False\nHomeLabel=Storm Chaser 2\n"
       "[LayerSettings]\n_PosTrack=True\n_Warning=1\n[Maps]\nFolder=C:\\\\maps\\\\\n\n  \n\t\n\n"},
      {"comments with leading blanks",
       "  ; written by hand\n[UserSettings]\nUserIdentifier=5A1E-77\n\t# GettingStarted=True\nGettingStarted=False\n"
       "HomeLabel=Storm Chaser 2\n[LayerSettings]\n_PosTrack=True\n_Warning=1\n[Maps]\nFolder=C:\\\\maps\\\\\n"
       "   ; Folder=elsewhere"},
  };
  const fs::path dir = fs::temp_directory_path() / ("nbr-ini-hand-" + std::to_string(::getpid()));
  std::string written;  // the program's own form after the same change
  for (const auto& row : rows) {
    SCOPED_TRACE(row.form);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "Nimbrel 2.5.ini";
    std::ofstream(file, std::ios::binary) << row.text;
    std::vector<std::string> told;
    SetFileNoticeSink([&](const std::string& text) { told.push_back(text); });
    IniSettingsStore store(dir);
    for (int s = 0; s < 2; ++s)
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(store.Get(kApp, keys[s][k].first, keys[s][k].second, "<none>"), values[3 * s + k]) << keys[s][k].second;
    store.Set(kApp, "UserSettings", "LastMap", "Hills");
    SetFileNoticeSink({});
    EXPECT_TRUE(told.empty()) << told.front();
    EXPECT_TRUE(OthersIn(dir).empty()) << OthersIn(dir).front();
    if (written.empty()) written = ContentOf(file);
    EXPECT_EQ(ContentOf(file), written);
  }
  fs::remove_all(dir);
}

// A value the program writes keeps the blanks at its ends through a save and a fresh load:
// a backslash keeps each, as readers that trim nothing read it too. A file in the form written
// before reads as it always did.
TEST(SettingsStoreTest, BlanksAtTheEndsOfAValueAreKeptAndTheEarlierFormReadsAsBefore) {
  constexpr char kApp[] = "Nimbrel 2.5";
  const char* values[] = {"  Storm Chaser\t", "\tlead", "trail ", " ", "\t\t", "", "C:\\maps\\ ", "\\ x \\",
                          "two\n lines ", " = "};
  const fs::path dir = fs::temp_directory_path() / ("nbr-ini-blanks-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  {
    IniSettingsStore store(dir);
    for (size_t i = 0; i < std::size(values); ++i) store.Set(kApp, "UserSettings", "K" + std::to_string(i), values[i]);
  }
  IniSettingsStore reread(dir);
  for (size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(reread.Get(kApp, "UserSettings", "K" + std::to_string(i), "<none>"), values[i]) << i;
  EXPECT_NE(ContentOf(dir / "Nimbrel 2.5.ini").find("\nk0=\\ \\ Storm Chaser\\\t\n"), std::string::npos);

  std::ofstream(dir / "Nimbrel 2.5.ini", std::ios::binary)
      << "[AppSettings]\r\nNote=line one\\nline two = \\\\ok\\r\r\nFolder=C:\\\\maps\\\\\r\nEmpty=\r\n"
      << "Icon=C:\\icons\\me.png\r\n";
  IniSettingsStore earlier(dir);
  EXPECT_EQ(earlier.Get(kApp, "AppSettings", "Note"), "line one\nline two = \\ok\r");
  EXPECT_EQ(earlier.Get(kApp, "AppSettings", "Folder"), "C:\\maps\\");
  EXPECT_EQ(earlier.Get(kApp, "AppSettings", "Empty", "<none>"), "");
  // A backslash before anything the store does not escape is the hand-written text's own.
  EXPECT_EQ(earlier.Get(kApp, "AppSettings", "Icon"), "C:\\icons\\me.png");
  fs::remove_all(dir);
}

// A last line without a line end that is no whole setting (a section or key cut in the middle)
// is what a write cut short leaves: the lines before it are read and the file is kept aside
// whole before it is written over, the notice saying so without blaming a hand edit.
TEST(SettingsStoreTest, ALastLineThatIsNoWholeSettingIsTakenAsACut) {
  for (const char* content : {"[S]\nid=abc\n[Sect", "[S]\nid=abc\nuse", "[S]\r\nid=abc\r\n  key\t"}) {
    SCOPED_TRACE(content);
    const fs::path dir = fs::temp_directory_path() / ("nbr-ini-notwhole-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "Nimbrel 2.5.ini";
    std::ofstream(file, std::ios::binary) << content;
    std::vector<std::string> told;
    SetFileNoticeSink([&](const std::string& text) { told.push_back(text); });
    {
      IniSettingsStore store(dir);
      EXPECT_EQ(store.Get("Nimbrel 2.5", "S", "id"), "abc");
      store.Set("Nimbrel 2.5", "S", "other", "x");
    }
    SetFileNoticeSink({});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("did not load whole (its last line has no line end and is no whole setting); it is kept as "
                           "Nimbrel 2.5.ini.bad beside it"),
              std::string::npos)
        << told[0];
    EXPECT_EQ(ContentOf(dir / "Nimbrel 2.5.ini.bad"), content);
    EXPECT_EQ(ContentOf(file), "[s]\nid=abc\nother=x\n\n");
    fs::remove_all(dir);
  }
}
