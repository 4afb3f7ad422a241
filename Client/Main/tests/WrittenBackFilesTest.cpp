// Every file the client reads and writes back keeps the user's bytes whatever stood in the
// way of reading it: a file that could not be read, one that did not load whole, one that was
// absent at the load and is there at the save, a link to a device node or a FIFO, a link that
// another user planted in a shared sticky folder. Each survives unchanged, or as a whole copy
// beside it that the notices name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QMainWindow>
#include <QProcess>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "AnotherUser.h"
#include "AppName.h"
#include "CatalogFile.h"
#include "CatalogStructure.h"
#include "ConfigurationManager.h"
#include "DockingControl.h"
#include "Error.h"
#include "FileLayers.h"
#include "FileClockWait.h"
#include "FolderImage.h"
#include "FileNotices.h"
#include "FileStamp.h"
#include "FileVectorLayer.h"
#include "FileBytes.h"
#include "Fixture.h"
#include "GisFiles.h"
#include "HeldLock.h"
#include "KnownFile.h"
#include "LocationSet.h"
#include "MapManager.h"
#include "SAPManager.h"
#include "SettingsStore.h"
#include "ShapefileSet.h"
#include "StartSettings.h"
#include "StartupFixture.h"
#include "StepStops.h"
#include "TestPrompt.h"
#include "TestSeams.h"
#include "Text.h"
#include "TwoAtOnce.h"

namespace NBRClient::Testing {
namespace {

namespace fs = std::filesystem;

// One load and the saves after it, as the program does them, on one kind of file.
struct Session {
  std::function<void(const fs::path&)> load;  // may raise, as the program's own load does
  // The user's change to what was loaded, `marker` written where the file keeps it.
  std::function<void(const std::string& marker)> change;
  // False when the file was left as it is.
  std::function<bool(const fs::path&)> save;
  // What the session reads of another program's save ("[other] save=" of the INI); only where
  // a change on disk is read before the next save.
  std::function<std::string()> theirs;
};

struct Kind {
  const char* name;
  const char* file;    // its name in the folder
  std::string good;    // loads whole
  std::string broken;  // does not load whole; empty where no content can fail the load
  std::function<Session(const fs::path& folder)> start;
  // What it does with a file that appeared or changed since its load: left as it is and told
  // in the notices; read first and the change written over it (the INI's keys, merged); or
  // read first and taken in place of the session's own (the catalog, as the client takes the
  // catalog editor's save).
  enum { LeftAndTold, ReadFirst, TakenUp } appeared = LeftAndTold;
};

std::vector<Kind> Kinds() {
  const fs::path demo = fs::path(NBR_SOURCE_DIR) / "demo";
  const std::string config = ReadText(demo / "app.config");
  const std::string layers = ReadText(demo / "layers.xml");
  const std::string perimeters = ReadText(demo / "perimeters.xml");
  const std::string catalog = ReadText(demo / "catalogs" / "demo.nbr");
  const std::string layout = "<layout version=\"1\">\n  <state></state>\n  <command key=\"ViewToolbar\" checked=\"1\"/>\n</layout>\n";
  return {
      {"app.config", "app.config", config, config.substr(0, config.size() / 2),
       [](const fs::path&) {
         auto manager = std::make_shared<NBRConfig::ConfigurationManager>();
         return Session{[=](const fs::path& f) { manager->Load(f.string()); },
                        [=](const std::string& marker) { manager->AppConfig->CityFile = marker; },
                        [=](const fs::path& f) { return manager->Save(f.string()); }, {}};
       }},
      {"the per-user INI", "Nimbrel 2.5.ini", "[usersettings]\nuseridentifier=mine\nlastmap=Plains\n", "",
       [](const fs::path& folder) {
         auto store = std::make_shared<Platform::IniSettingsStore>(folder);
         auto value = std::make_shared<std::string>("Hills");
         return Session{[=](const fs::path&) { (void)store->Get(kApp, "UserSettings", "LastMap"); },
                        [=](const std::string& marker) { *value = marker; },
                        // Set writes through: it saved when the file then holds the value.
                        [=](const fs::path& f) {
                          store->Set(kApp, "UserSettings", "LastMap", *value);
                          std::error_code ec;
                          return fs::is_regular_file(f, ec) &&
                                 ReadText(f).find("lastmap=" + *value + "\n") != std::string::npos;
                        },
                        [=] { return store->Get(kApp, "Other", "Save"); }};
       },
       Kind::ReadFirst},
      {"layers.xml", "layers.xml", layers, layers.substr(0, layers.size() - 20),
       [](const fs::path&) {
         auto manager = std::make_shared<NBRMap::MapManager>();
         return Session{[=](const fs::path& f) { manager->LoadCustomLayers(f.string()); },
                        [=](const std::string& marker) {
                          auto& layers = *manager->LayerCollection();
                          if (layers.Count() == 0) layers.Add(std::make_shared<NBRMap::Layer>())->Filepath = "a.shp";
                          layers.Item(1)->Title = marker;
                        },
                        [=](const fs::path& f) { return manager->SaveCustomLayers(f.string()); }, {}};
       }},
      {"the perimeter file", "perimeters.xml", perimeters,
       Replaced(perimeters, "<soundalarm>True</soundalarm>", "<soundalarm>Yes</soundalarm>"),
       [](const fs::path&) {
         auto manager = std::make_shared<NBRSAP::SAPManager>();
         return Session{[=](const fs::path& f) { manager->Load(f.string()); },
                        [=](const std::string& marker) {
                          auto& perimeters = *manager->PerimeterCollection();
                          if (perimeters.Count() == 0) perimeters.Add(std::make_shared<NBRSAP::Perimeter>());
                          perimeters.Item(1)->Label = marker;
                        },
                        [=](const fs::path& f) { return manager->Save(f.string()); }, {}};
       }},
      {"client.dsl", "client.dsl", layout, layout.substr(0, layout.size() - 12),
       [](const fs::path&) {
         auto window = std::make_shared<QMainWindow>();
         auto docking = std::make_shared<DockingControl>(*window);
         return Session{[=](const fs::path& f) { docking->LoadLayout(f); },
                        [=](const std::string& marker) {
                          docking->AddCommand(marker, QString::fromStdString(marker), true)->setChecked(true);
                        },
                        [=, keep = window](const fs::path& f) { return docking->SaveLayout(f); }, {}};
       }},
      {"the catalog", "mine.nbr", catalog, catalog.substr(0, catalog.size() / 2),
       [](const fs::path&) {
         // As the client reads and saves it: read at the start, a change on disk read before the
         // save, the exit's save asking nobody.
         auto manager = std::make_shared<NBRMap::MapManager>();
         auto file = std::make_shared<CatalogFile>();
         // The session holds a change of the user's: what the catalog read holds is none.
         auto changed = std::make_shared<bool>(false);
         const auto read = [manager, changed, owner = file.get()](const std::string& path) {
           try {
             CatalogFile::Reading reading = owner->StartReading(path);
             manager->Load(path);
             (void)NBRMap::CatalogStructure::FromXml(manager->ToXML());
             reading.Done();
             *changed = false;
             return true;
           } catch (...) {
             return false;
           }
         };
         file->Follow(read);
         return Session{[=](const fs::path& f) {
                          file->SetPath(f.string());
                          read(f.string());
                          file->KeepAsideIfRefused();
                        },
                        [=](const std::string& marker) {
                          manager->Title(marker);
                          *changed = true;
                        },
                        [=](const fs::path& f) {
                          file->SetPath(f.string());
                          // A catalog that never loaded is an empty tree, as the catalog pane shows it.
                          const auto structure = [manager] {
                            try {
                              return NBRMap::CatalogStructure::FromXml(manager->ToXML());
                            } catch (...) {
                              return NBRMap::CatalogStructure{};
                            }
                          };
                          return file->SaveOrKeepBeside(
                              [=](const std::string& path, const Platform::ReplaceCheck& check) {
                                return manager->Save(path, structure(), check);
                              },
                              [=]() -> std::optional<std::string> {
                                if (!*changed) return std::nullopt;
                                return manager->CatalogText(structure());
                              });
                        }, {}};
       },
       Kind::TakenUp},
  };
}

// What the notices said while it lives.
struct Notices {
  Notices() {
    Platform::SetFileNoticeSink([this](const std::string& text) { said += text + "\n"; });
  }
  ~Notices() { Platform::SetFileNoticeSink({}); }
  std::string said;
};

struct FileState {
  struct stat info {};
  std::string bytes;
};

FileState StateOf(const fs::path& file) {
  FileState state;
  if (::lstat(file.c_str(), &state.info) != 0) return state;
  if (S_ISLNK(state.info.st_mode)) ::stat(file.c_str(), &state.info);
  if (S_ISREG(state.info.st_mode)) state.bytes = ReadText(file);
  return state;
}

// The same file, with the same bytes, owner and mode.
void ExpectUnchanged(const FileState& was, const FileState& is) {
  EXPECT_EQ(is.info.st_ino, was.info.st_ino);
  EXPECT_EQ(is.info.st_mode, was.info.st_mode);
  EXPECT_EQ(is.info.st_uid, was.info.st_uid);
  EXPECT_EQ(is.bytes, was.bytes);
}

class WrittenBackFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    folder_ = MakeTempFolder();
    fs::permissions(folder_, fs::perms::all);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A load and two saves of the session, the load's failure taken as the program takes it.
  static void Run(const Session& session, const fs::path& file) {
    try {
      session.load(file);
    } catch (...) {
    }
    for (int save = 0; save < 2; ++save) {
      try {
        session.save(file);
      } catch (...) {
      }
    }
  }

  fs::path folder_;
};

TEST_F(WrittenBackFilesTest, AFileThatDidNotLoadWholeIsKeptWholeBesideItBeforeItIsWrittenOver) {
  for (const Kind& kind : Kinds()) {
    if (kind.broken.empty()) continue;
    SCOPED_TRACE(kind.name);
    const fs::path file = folder_ / kind.file;
    WriteText(file, kind.broken);
    Notices notices;
    Run(kind.start(folder_), file);
    // Unchanged, or its bytes whole in the copy beside it that the notices name.
    if (ReadText(file) != kind.broken) {
      EXPECT_EQ(ReadText(file.string() + ".bad"), kind.broken);
      EXPECT_NE(notices.said.find(std::string("kept as ") + kind.file + ".bad"), std::string::npos) << notices.said;
    }
  }
}

TEST_F(WrittenBackFilesTest, AFileAbsentAtTheLoadAndThereAtTheSaveWasNeverReadAndIsLeftAsItIs) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    const fs::path file = folder_ / kind.file;
    fs::remove(file);
    // A link into a folder that is mounted after the start: the link leads nowhere at the load.
    const fs::path later = folder_ / "mounted-later";
    fs::remove_all(later);
    fs::create_symlink(later / kind.file, file);
    const Session session = kind.start(folder_);
    try {
      session.load(file);
    } catch (...) {
    }
    // The user's change, which the save would write.
    session.change("Hills");
    fs::create_directories(later);
    WriteText(later / kind.file, kind.good);
    const FileState was = StateOf(file);
    Notices notices;
    for (int save = 0; save < 2; ++save) {
      try {
        session.save(file);
      } catch (...) {
      }
    }
    EXPECT_TRUE(fs::is_symlink(file));
    if (kind.appeared == Kind::ReadFirst) {
      EXPECT_EQ(ReadText(file), "[usersettings]\nlastmap=Hills\nuseridentifier=mine\n\n");
    } else if (kind.appeared == Kind::TakenUp) {
      // Read before it was saved: what was read is what was written.
      EXPECT_NE(ReadText(file).find("title=\"Nimbrel demo maps\""), std::string::npos);
    } else {
      ExpectUnchanged(was, StateOf(file));
    }
    if (kind.appeared == Kind::LeftAndTold) {
      EXPECT_NE(notices.said.find("was not there when it was read and is there now"), std::string::npos) << notices.said;
    }
    fs::remove(file);
  }
}

// Root-only rows: a device node needs mknod, and another user takes the superuser to be.
TEST_F(WrittenBackFilesTest, ALinkToADeviceNodeOrAFifoStaysAsItIs) {
  for (const Kind& kind : Kinds()) {
    for (const bool device : {false, true}) {
      SCOPED_TRACE(std::string(kind.name) + (device ? ", a device node" : ", a FIFO"));
      if (device && ::geteuid() != 0) continue;
      const fs::path node = folder_ / "node";
      fs::remove(node);
      ASSERT_EQ(device ? ::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) : ::mkfifo(node.c_str(), 0600), 0);
      const fs::path file = folder_ / kind.file;
      fs::remove(file);
      fs::create_symlink("node", file);
      const FileState was = StateOf(file);
      Run(kind.start(folder_), file);
      ExpectUnchanged(was, StateOf(file));
      EXPECT_TRUE(fs::is_symlink(file));
      EXPECT_FALSE(fs::exists(fs::path(file.string() + ".bad")));
    }
  }
}

TEST_F(WrittenBackFilesTest, AFileThisUserCannotReadIsNeverWrittenOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can be another user";
  // The user's own folder, holding a file the superuser left owner-only (one run under sudo).
  ASSERT_EQ(::chown(folder_.c_str(), NBRTest::kNobody, NBRTest::kNobody), 0);
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    const fs::path file = folder_ / kind.file;
    WriteText(file, kind.good);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const FileState was = StateOf(file);
    const Session session = kind.start(folder_);
    EXPECT_EQ(NBRTest::RunAsUser(NBRTest::kNobody, [&] {
                Run(session, file);
                return 0;
              }),
              0);
    ExpectUnchanged(was, StateOf(file));
  }
}

TEST_F(WrittenBackFilesTest, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a link to another user";
  const fs::path shared = folder_ / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    const fs::path victim = folder_ / (std::string("victim-") + kind.file);
    WriteText(victim, kind.good);
    const fs::path file = shared / kind.file;
    fs::remove(file);
    fs::create_symlink(victim, file);
    ASSERT_EQ(::lchown(file.c_str(), NBRTest::kNobody - 1, NBRTest::kNobody - 1), 0);
    const FileState was = StateOf(victim);
    Run(kind.start(shared), file);
    ExpectUnchanged(was, StateOf(victim));
  }
}


// ---- The real client's starts and exits ----

class WrittenBackFilesStartTest : public StartupTest {
 protected:
  void SettingsBackAfterAStartOnDefaults(bool asTheFile);
};

// app.config with a refused value, the last whole copy beside it: the start keeps the file
// aside and writes the copy's settings over it at once. One notice tells it all, true when it
// is read (after that write): the value's text and its place, the copy that keeps the file and
// the settings the session runs on.
TEST_F(WrittenBackFilesStartTest, AFileThatDidNotLoadAndTheRestoreOverItAreOneTrueNotice) {
  const std::string edited = Replaced(ReadText(kData / "app.config"), "<maxshapes>5000<", "<maxshapes>50x0<");
  WriteText(folder / "~app.config", ReadText(kData / "app.config"));
  WriteText(folder / "app.config", edited);
  std::vector<std::string> told;
  Platform::SetFileNoticeSink([&told](const std::string& text) { told.push_back(text); });
  NBRConfig::ConfigurationManager config;
  StartSettings::Load(config, folder);
  Platform::SetFileNoticeSink({});
  EXPECT_EQ(ReadText(folder / "app.config.bad"), edited);
  EXPECT_EQ(config.AppConfig->MaxShapes, 5000);
  std::vector<std::string> ofTheFile;
  for (const std::string& text : told)
    if (text.find("/app.config'") != std::string::npos) ofTheFile.push_back(text);
  ASSERT_EQ(ofTheFile.size(), 1u) << ::testing::PrintToString(told);
  for (const char* words : {"\"50x0\"", "appconfig/maxshapes", "it is kept as app.config.bad beside it",
                            "this session starts from the last whole copy ~app.config"})
    EXPECT_NE(ofTheFile[0].find(words), std::string::npos) << words << " in: " << ofTheFile[0];
  EXPECT_EQ(ofTheFile[0].find("before anything is written over it"), std::string::npos) << ofTheFile[0];
}

// A start on defaults (app.config and its last whole copy gone, as a synchronising tool may
// leave them), then the user's settings come back: as app.config while the session runs, or as
// the last whole copy ~app.config after its exit; the per-user INI kept, or gone with them.
// After every start and exit the user's settings are in app.config or ~app.config, or whole in
// a copy a notice named.
void WrittenBackFilesStartTest::SettingsBackAfterAStartOnDefaults(const bool asTheFile) {
  const std::string users = Replaced(ReadText(kData / "app.config"), "<maxshapes>5000<", "<maxshapes>4321<");
  const std::string mark = "<maxshapes>4321<";
  for (const bool iniKept : {true, false}) {
    SCOPED_TRACE(std::string(asTheFile ? "back as app.config during the session" : "back as ~app.config after it") +
                 (iniKept ? ", the per-user INI kept" : ", the per-user INI gone"));
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path(), ec);
    const fs::path profile = folder / "profile";
    fs::create_directories(profile);
    std::string told;
    Platform::SetFileNoticeSink([&told](const std::string& text) { told += text + "\n"; });
    const auto kept = [&](const char* when) {
      for (const char* name : {"app.config", "~app.config"})
        if (fs::exists(folder / name) && ReadText(folder / name).find(mark) != std::string::npos) return;
      for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if ((name.rfind("app.config.unsaved", 0) == 0 || name.rfind("app.config.bad", 0) == 0) &&
            ReadText(entry.path()).find(mark) != std::string::npos && told.find(" as " + name) != std::string::npos)
          return;
      }
      ADD_FAILURE() << "the user's settings are lost " << when << "; told:\n" << told;
    };
    const auto session = [&](const std::function<void()>& meanwhile) {
      Platform::SetDefaultSettingsStore(std::make_shared<Platform::IniSettingsStore>(profile));
      NBRConfig::ConfigurationManager config;
      StartSettings::Load(config, folder);
      if (meanwhile) meanwhile();
      // The exit's save, which the mark of a session on defaults follows.
      try {
        if (config.Save((folder / "app.config").string())) StartSettings::ProgramSaved(folder);
      } catch (...) {
      }
    };
    session(asTheFile ? std::function<void()>([&] { WriteText(folder / "app.config", users); }) : nullptr);
    if (!asTheFile) WriteText(folder / "~app.config", users);
    kept("after the start on defaults");
    if (!iniKept) fs::remove_all(profile);
    for (int start = 2; start <= 3; ++start) {
      session(nullptr);
      kept(start == 2 ? "after the second start" : "after the third");
    }
    Platform::SetFileNoticeSink({});
    Platform::SetDefaultSettingsStore(settings);
  }
}

TEST_F(WrittenBackFilesStartTest, AStartOnDefaultsThenTheUsersSettingsBackAsTheFileLosesThemNever) {
  SettingsBackAfterAStartOnDefaults(true);
}

TEST_F(WrittenBackFilesStartTest, AStartOnDefaultsThenTheUsersSettingsBackAsTheLastCopyLosesThemNever) {
  SettingsBackAfterAStartOnDefaults(false);
}

// app.config and the per-user INI a start could not read (a pipe in their place), with and
// without the last whole copy: what the start set itself (the defaults, the copy's settings,
// a new identifier, the defaults mark) is what the session read. Starts and exits where the
// user changes nothing keep no copy of either, and the next start names no copy as one a kill
// left.
TEST_F(WrittenBackFilesStartTest, WhatAStartSetInAFileItCouldNotReadIsNoChangeOfTheUsers) {
  for (const bool lastCopy : {true, false}) {
    SCOPED_TRACE(lastCopy ? "with the last whole copy" : "without it");
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path(), ec);
    SeedFolder();
    // The window's place as the exit stores it on the test's screen: the user's own, not moved
    // in the session. A start on defaults gives the window a place of its own there.
    WriteText(folder / "app.config", Replaced(Replaced(Replaced(Replaced(ReadText(folder / "app.config"),
        "<left>0<", "<left>180<"), "<top>0<", "<top>180<"), "<width>0<", "<width>12195<"), "<height>0<", "<height>11040<"));
    if (lastCopy) fs::copy_file(folder / "app.config", folder / "~app.config");
    fs::remove(folder / "app.config");
    ASSERT_EQ(::mkfifo((folder / "app.config").c_str(), 0600), 0);
    const fs::path profile = folder / "profile";
    fs::create_directories(profile);
    const fs::path ini = Platform::IniSettingsStore(profile).FileFor(kApp);
    ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
    AgreeAtDisclaimer(true);
    prompt->notifications.clear();
    for (int start = 1; start <= 3; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      Platform::SetDefaultSettingsStore(std::make_shared<Platform::IniSettingsStore>(profile));
      ASSERT_EQ(Start(), Global::StartResult::Ready);
      Exit();
    }
    Platform::SetDefaultSettingsStore(settings);
    for (const fs::path& in : {folder, profile})
      for (const auto& entry : fs::directory_iterator(in)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".unsaved"), std::string::npos) << entry.path() << "\n" << ReadText(entry.path());
      }
    EXPECT_EQ(Notices().find("was being saved when the program was ended"), std::string::npos) << Notices();
  }
}


// The exit's refusal of a file is told for the next start, with the copy it names, however
// often the same refusal was told in the session: in the dialog the user acted in, at the
// start, or by an earlier save of the exit itself. No copy is named there as one a kill left.
TEST_F(WrittenBackFilesTest, TheExitsOwnRefusalIsToldAtTheNextStartWithItsCopy) {
  const std::string good = ReadText(fs::path(NBR_SOURCE_DIR) / "demo" / "app.config");
  enum Before { InTheDialog, AtTheStart, TwiceAtTheExit };
  const struct {
    const char* kind;
    Before before;
  } rows[] = {{"told in the dialog", InTheDialog}, {"told at the start, a pipe in its place", AtTheStart},
              {"the exit's save twice", TwiceAtTheExit}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    const fs::path folder = folder_ / std::to_string(row.before);
    fs::create_directories(folder);
    const fs::path file = folder / "app.config", unseen = UnseenNoticesFile(folder);
    if (row.before == AtTheStart)
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    else
      WriteText(file, good);
    std::string toldInTheSession;
    {
      TestPrompt quiet;
      FileNotices notices(quiet, unseen);
      Platform::SetFileNoticeSink([&](const std::string& text) {
        toldInTheSession += text + "\n";
        notices.Tell(text);
      });
      NBRConfig::ConfigurationManager config;
      try {
        config.Load(file.string());
      } catch (...) {
      }
      config.AppConfig->CityFile = "mark-1";
      if (row.before == InTheDialog) {
        // Apply writes the change; another program's version comes; OK is refused in the dialog.
        EXPECT_TRUE(config.Save(file.string()));
        WriteText(folder / ".theirs", Replaced(good, "<splash>", "<splash>\n<!-- theirs -->"));
        fs::rename(folder / ".theirs", file);
        Platform::HeldFileNotices dialog;
        EXPECT_FALSE(config.Save(file.string()));
        EXPECT_NE(dialog.Text().find("kept whole beside it as app.config.unsaved."), std::string::npos) << dialog.Text();
      } else if (row.before == AtTheStart) {
        EXPECT_FALSE(config.Save(file.string()));
        EXPECT_NE(toldInTheSession.find("kept whole beside it as app.config.unsaved."), std::string::npos)
            << toldInTheSession;
      } else {
        WriteText(file, good + "\n");
      }
      notices.KeepForNextStart();
      config.AppConfig->CityFile = "mark-2";
      for (int save = 0; save < (row.before == TwiceAtTheExit ? 2 : 1); ++save) EXPECT_FALSE(config.Save(file.string()));
      Platform::SetFileNoticeSink({});
    }
    EXPECT_NE(ReadText(folder / "app.config.unsaved").find("mark-2"), std::string::npos);
    TestPrompt prompt;
    FileNotices next(prompt, unseen);
    next.ShowOver(nullptr);
    std::string shown;
    for (const QString& text : prompt.notifications) shown += text.toStdString() + "\n";
    EXPECT_NE(shown.find("'" + file.string() + "'"), std::string::npos) << shown;
    EXPECT_NE(shown.find("this session's version is kept whole beside it as app.config.unsaved."), std::string::npos) << shown;
    EXPECT_EQ(shown.find("was being saved when the program was ended"), std::string::npos) << shown;
  }
}

// The whole class at once: seeded random sequences of what this program and other programs do
// to each file, checked after every step.
namespace wholeclass {

// The program runs as a user of its own where the test is the superuser, so that a file made
// unreadable (mode 0) is unreadable to it as it is to a user.
class AsTheProgram {
 public:
  AsTheProgram() {
    if (::getuid() != 0) return;
    EXPECT_EQ(::setegid(NBRTest::kNobody), 0);
    EXPECT_EQ(::seteuid(NBRTest::kNobody), 0);
  }
  ~AsTheProgram() {
    if (::getuid() != 0) return;
    EXPECT_EQ(::seteuid(0), 0);
    EXPECT_EQ(::setegid(0), 0);
  }
  AsTheProgram(const AsTheProgram&) = delete;
  AsTheProgram& operator=(const AsTheProgram&) = delete;
};

bool TheProgramCanRead(const fs::path& file) {
  const AsTheProgram program;
  return ::faccessat(AT_FDCWD, file.c_str(), R_OK, AT_EACCESS) == 0;
}

// What a name holds, as another program sees it.
struct OnDisk {
  enum Type { Absent, Regular, Fifo, Link, Other } type = Absent;
  std::string bytes;  // a regular file's
  ino_t inode = 0;
  mode_t mode = 0;
  std::int64_t modifiedNs = 0;
  std::string target;  // a link's
  bool Same(const OnDisk& o) const {
    return type == o.type && bytes == o.bytes && inode == o.inode && mode == o.mode && target == o.target;
  }
};

OnDisk Look(const fs::path& file) {
  OnDisk is;
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) return is;
  is.inode = info.st_ino;
  is.mode = info.st_mode;
  is.modifiedNs = std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
  if (S_ISLNK(info.st_mode)) {
    is.type = OnDisk::Link;
    is.target = fs::read_symlink(file).string();
  } else if (S_ISFIFO(info.st_mode)) {
    is.type = OnDisk::Fifo;
  } else if (S_ISREG(info.st_mode)) {
    is.type = OnDisk::Regular;
    // A user reads even the file it made unreadable to itself.
    const bool closed = (info.st_mode & S_IRUSR) == 0 && ::geteuid() != 0;
    if (closed) ::chmod(file.c_str(), info.st_mode | S_IRUSR);
    is.bytes = ReadText(file);
    if (closed) ::chmod(file.c_str(), info.st_mode & 07777);
  } else {
    is.type = OnDisk::Other;
  }
  return is;
}

// The copies beside the file whose names begin with <name><suffix>.
std::vector<fs::path> CopiesBeside(const fs::path& file, const std::string& suffix) {
  std::vector<fs::path> copies;
  const std::string prefix = file.filename().string() + suffix;
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) copies.push_back(entry.path());
  return copies;
}

bool ACopyHolds(const fs::path& file, const std::string& suffix, const std::string& bytes) {
  for (const fs::path& copy : CopiesBeside(file, suffix))
    if (Look(copy).type == OnDisk::Regular && Look(copy).bytes == bytes) return true;
  return false;
}

// The user's side: the session's version holding `marked` is in the file itself, or whole in a
// copy beside it that one of the session's notices (`told`) named.
bool OnDiskOrInANamedCopy(const fs::path& file, const std::string& marked, const std::string& told) {
  if (Look(file).type == OnDisk::Regular && Look(file).bytes.find(marked) != std::string::npos) return true;
  for (const fs::path& copy : CopiesBeside(file, ".unsaved"))
    if (Look(copy).bytes.find(marked) != std::string::npos &&
        told.find(" as " + copy.filename().string() + ".") != std::string::npos)
      return true;
  return false;
}

using NBRTest::UntilTheFileClockPasses;

// The keys of an INI text's whole lines, by section.
std::map<std::pair<std::string, std::string>, std::string> IniKeys(const std::string& text) {
  std::map<std::pair<std::string, std::string>, std::string> keys;
  std::string section;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = text.substr(at, end - at);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = Platform::ToLowerAscii(line.substr(1, line.size() - 2));
    } else if (const size_t eq = line.find('='); eq != std::string::npos) {
      keys[{section, Platform::ToLowerAscii(line.substr(0, eq))}] = line.substr(eq + 1);
    }
  }
  return keys;
}

// The other program's keys are all in `merged`, but for the one this program sets.
bool KeysKept(const std::string& theirs, const std::string& merged) {
  const auto kept = IniKeys(merged);
  for (const auto& [name, value] : IniKeys(theirs)) {
    if (name == std::make_pair(std::string("usersettings"), std::string("lastmap"))) continue;
    const auto found = kept.find(name);
    if (found == kept.end() || found->second != value) return false;
  }
  return true;
}

bool IsIni(const Kind& kind) { return kind.appeared == Kind::ReadFirst; }

// The text the file holds once the user's change is in it.
std::string Marked(const Kind& kind, const std::string& marker) {
  return IsIni(kind) ? "lastmap=" + marker + "\n" : marker;
}

bool TakesTheirs(const Kind& kind) { return kind.appeared == Kind::TakenUp; }

// Another program's save of the file, loading whole, different for each `n`.
std::string TheirSave(const Kind& kind, int n) {
  if (IsIni(kind)) return kind.good + "[other]\nsave=" + std::to_string(n) + "\n";
  if (TakesTheirs(kind)) return Replaced(kind.good, "title=\"Nimbrel demo maps\"", "title=\"their save " + std::to_string(n) + "\"");
  std::string text = kind.good;
  return text.insert(text.rfind('>') + 1, "<!-- another program's save " + std::to_string(n) + " -->");
}

// The first title="..." of an XML text; empty where there is none.
std::string TitleIn(const std::string& text) {
  const size_t at = text.find("title=\"");
  if (at == std::string::npos) return {};
  return text.substr(at + 7, text.find('"', at + 7) - at - 7);
}

// The same bytes but one, of the same size, loading as whole as they did: a blank between two
// elements of an XML file given another form, the first section name of an INI file or the
// catalog's title another case. Nothing where there is no such place.
std::optional<std::string> ChangedInPlace(const Kind& kind, std::string bytes, int n) {
  if (TakesTheirs(kind)) {
    const size_t at = bytes.find("title=\"");
    if (at == std::string::npos || !std::isalpha(static_cast<unsigned char>(bytes[at + 7]))) return std::nullopt;
    bytes[at + 7] ^= 0x20;
    return bytes;
  }
  if (IsIni(kind)) {
    const size_t at = bytes.find('[');
    if (at == std::string::npos || at + 1 >= bytes.size() || !std::isalpha(static_cast<unsigned char>(bytes[at + 1])))
      return std::nullopt;
    bytes[at + 1] ^= 0x20;
    return bytes;
  }
  std::vector<size_t> blanks;
  for (size_t at = bytes.find('>'); at != std::string::npos && at + 1 < bytes.size(); at = bytes.find('>', at + 1))
    if (bytes[at + 1] == '\n' || bytes[at + 1] == '\r' || bytes[at + 1] == '\t' || bytes[at + 1] == ' ')
      blanks.push_back(at + 1);
  if (blanks.empty()) return std::nullopt;
  char& blank = bytes[blanks[static_cast<size_t>(n) % blanks.size()]];
  blank = blank == ' ' ? '\t' : ' ';
  return bytes;
}

// The steps of a run: the program's, and another program's (Theirs + n).
constexpr unsigned kLoad = 0, kChange = 2, kSave = 6, kTheirs = 11;
enum TheirStep : unsigned {
  kTouch, kSameBytes, kInPlace, kTheirSave, kCut, kUnreadable, kRemoved, kFifo, kLink, kInPlaceSecondsLater, kTheirSteps
};

class Run {
 public:
  Run(const Kind& kind, const fs::path& folder, unsigned seed)
      : kind_(kind), folder_(folder), file_(folder / kind.file), seed_(seed), random_(seed) {
    // The clock the stamps are judged by: the system's, moved on by the steps that say so.
    Platform::SetFileClockForTesting([this] {
      timespec now {};
      ::clock_gettime(CLOCK_REALTIME, &now);
      return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec + clockAheadNs_;
    });
  }
  ~Run() { Platform::SetFileClockForTesting({}); }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // The first invariant a step broke, with the steps that led to it; empty when none did.
  std::string Go(int steps) {
    switch (random_() % 3) {
      case 0: Put(kind_.good, 0644); break;
      case 1: if (!kind_.broken.empty()) { Put(kind_.broken, 0644); whole_ = false; } break;
      default: break;
    }
    std::vector<unsigned> picks;
    for (int step = 0; step < steps; ++step) picks.push_back(step == 0 ? 0 : random_() % (kTheirs + kTheirSteps));
    return Script(picks);
  }

  // The file as another program saved it, loading whole.
  void Seed() { Put(kind_.good, 0644); }

  // The steps given, from the file as it is, then the exit's save.
  std::string Script(const std::vector<unsigned>& picks) {
    steps_ = "start: " + Describe(Look(file_));
    for (std::size_t step = 0; step < picks.size() && fault_.empty(); ++step) {
      const unsigned pick = picks[step];
      step_ = static_cast<int>(step);
      if (pick < kChange) Load();
      else if (pick < kSave) Change();
      else if (pick < kTheirs) Save();
      else Theirs(pick - kTheirs);
    }
    step_ = static_cast<int>(picks.size());
    if (fault_.empty()) Save();
    return fault_.empty() ? std::string() : fault_ + "\n  after: " + steps_;
  }

  std::string notices;  // told so far

 private:
  static std::string Describe(const OnDisk& is) {
    switch (is.type) {
      case OnDisk::Absent: return "no file";
      case OnDisk::Regular: return std::to_string(is.bytes.size()) + " bytes";
      case OnDisk::Fifo: return "a FIFO";
      case OnDisk::Link: return "a link to " + is.target;
      case OnDisk::Other: return "something else";
    }
    return {};
  }
  void Did(const std::string& what) { steps_ += "; " + std::to_string(step_) + " " + what; }
  // The copies beside the file with this suffix, and what each holds.
  std::map<fs::path, std::string> Copies(const std::string& suffix) const {
    std::map<fs::path, std::string> copies;
    for (const fs::path& copy : CopiesBeside(file_, suffix)) copies[copy] = Look(copy).bytes;
    return copies;
  }
  void Fault(const std::string& what) {
    if (fault_.empty()) fault_ = "step " + std::to_string(step_) + ": " + what;
  }

  // Another program of the same user's puts `temporary` in place of the file.
  void RenameIn(const fs::path& temporary) {
    if (::geteuid() == 0) {
      ASSERT_EQ(::lchown(temporary.c_str(), NBRTest::kNobody, NBRTest::kNobody), 0);
    }
    fs::rename(temporary, file_);
  }
  void Put(const std::string& bytes, mode_t mode) {
    const fs::path temporary = folder_ / ".their-save";
    WriteText(temporary, bytes);
    ::chmod(temporary.c_str(), mode);
    RenameIn(temporary);
  }

  void Load() {
    const OnDisk was = Look(file_);
    const bool readable = was.type == OnDisk::Regular && TheProgramCanRead(file_);
    const size_t told = notices.size();
    session_.reset();
    {
      const AsTheProgram program;
      session_ = kind_.start(folder_);
      try {
        session_->load(file_);
      } catch (...) {
      }
    }
    Did("load of " + Describe(was) +
        (was.type == OnDisk::Absent ? "" : !readable ? " (unreadable)" : whole_ ? "" : " (not whole)"));
    const std::string toldNow = notices.substr(told);
    marker_.clear();
    unsaved_ = false;
    toldThisSession_.clear();
    loaded_ = readable && whole_;
    known_ = loaded_ ? std::optional<std::string>(was.bytes) : std::nullopt;
    withheld_ = was.type != OnDisk::Absent && !readable;
    if (!Look(file_).Same(was)) Fault("the load changed the file");
    if (readable && !whole_) {
      bool kept = false;
      for (const fs::path& copy : CopiesBeside(file_, ".bad"))
        kept = kept || (Look(copy).bytes == was.bytes && toldNow.find(copy.filename().string()) != std::string::npos);
      if (!kept) Fault("a file that did not load whole was not kept whole beside it in a copy a notice named: " + toldNow);
    }
  }

  void Change() {
    if (!session_) return;
    marker_ = "mark" + std::to_string(seed_ * 1000 + static_cast<unsigned>(step_));
    unsaved_ = true;
    const OnDisk was = Look(file_);
    {
      const AsTheProgram program;
      session_->change(marker_);
    }
    Did("the user's change " + marker_);
    if (!Look(file_).Same(was)) Fault("the user's change wrote the file");
  }

  void Save() {
    if (!session_) return;
    const OnDisk was = Look(file_);
    const bool readable = was.type == OnDisk::Regular && TheProgramCanRead(file_);
    const size_t told = notices.size();
    const std::map<fs::path, std::string> copiesWere = Copies(".unsaved");
    bool saved = false, raised = false;
    std::string error;
    {
      const AsTheProgram program;
      try {
        saved = session_->save(file_);
      } catch (...) {
        raised = true;
        error = Platform::AsError(std::current_exception()).Description();
      }
    }
    const std::string toldNow = notices.substr(told);
    toldThisSession_ += toldNow;
    Did("save over " + Describe(was) + (raised ? ": raised (" + error + ")" : saved ? ": true" : ": false"));
    const OnDisk is = Look(file_);
    const bool changed = !is.Same(was);
    // A save over a regular file tells what stopped it in words: it never raises.
    if (raised && was.type == OnDisk::Regular) Fault("a save over a regular file raised: " + error);
    // The catalog reads a change another program saved whole before it saves, and takes it in
    // place of the session's own, as the client takes the catalog editor's save.
    const bool tookTheirs = TakesTheirs(kind_) && readable && whole_ && !(known_ && was.bytes == *known_);
    if (tookTheirs) {
      marker_.clear();
      unsaved_ = false;
      if (saved && TitleIn(is.bytes) != TitleIn(was.bytes))
        Fault("a catalog saved over another program's save without reading it first: its title " + TitleIn(was.bytes) +
              " is " + TitleIn(is.bytes));
    }
    // The INI reads another program's save before it writes: their keys stay, and the session
    // sees their values.
    if (IsIni(kind_) && saved && readable && whole_ && was.bytes.find("[other]\nsave=") != std::string::npos) {
      const size_t at = was.bytes.find("[other]\nsave=") + 13;
      const std::string theirs = was.bytes.substr(at, was.bytes.find('\n', at) - at);
      if (!KeysKept(was.bytes, is.bytes)) Fault("the INI was saved over another program's save without their keys");
      if (session_->theirs() != theirs)
        Fault("after another program's save of the INI, the session reads \"" + session_->theirs() + "\" for their \"" +
              theirs + "\"");
    }
    // A copy beside the file is this session's version only where it holds a change the user
    // made in the session (the INI's save is the user's change itself).
    if (!IsIni(kind_) && marker_.empty())
      for (const auto& [copy, bytes] : Copies(".unsaved"))
        if (const auto before = copiesWere.find(copy); before == copiesWere.end() || before->second != bytes)
          Fault("a session with no change of the user's kept a copy beside the file: " + copy.filename().string());
    const std::string value = IsIni(kind_) && marker_.empty() ? "Hills" : marker_;
    const bool holdsChange = is.type == OnDisk::Regular && !value.empty() && is.bytes.find(Marked(kind_, value)) != std::string::npos;

    // Only bytes this program read or wrote are written over, unless they are kept whole beside.
    if (changed && was.type != OnDisk::Absent) {
      const bool mayGo = was.type == OnDisk::Regular &&
                         ((known_ && was.bytes == *known_) || ACopyHolds(file_, ".bad", was.bytes) || tookTheirs ||
                          (IsIni(kind_) && is.type == OnDisk::Regular && KeysKept(was.bytes, is.bytes)));
      if (!mayGo) Fault("bytes this program never read (" + Describe(was) + ") were replaced without a whole copy");
    }
    // A save that said it saved wrote the user's change; one that did not left the file.
    if (saved) {
      if (!IsIni(kind_) && !changed) Fault("a save returned true and wrote nothing");
      if (!value.empty() && !holdsChange) Fault("a save returned true and the file lacks the user's change");
    } else if (changed) {
      Fault("a save that did not save changed the file to " + Describe(is));
    }
    // The session's latest version, wherever it differs from what the session read (a change
    // a save already wrote included), is on disk or kept whole beside it in a copy a notice of
    // this session named: later versions of the session go into the copy it was told of.
    if (!marker_.empty() && !OnDiskOrInANamedCopy(file_, Marked(kind_, marker_), toldThisSession_))
      Fault("the user's change is neither on disk nor in a copy a notice named; told: " + toldThisSession_);
    // "Changed nothing" is said only of a session whose version is what it read.
    if (!marker_.empty() && toldNow.find("this session changed nothing in it") != std::string::npos)
      Fault("a session holding the user's change " + marker_ + " said it changed nothing: " + toldNow);
    // A touch, or the same bytes renamed in, is no change; a file that is gone is made anew.
    if (!withheld_ && !(IsIni(kind_) && marker_.empty()) && !saved &&
        (was.type == OnDisk::Absent || (readable && known_ && was.bytes == *known_)))
      Fault("a save over " + std::string(was.type == OnDisk::Absent ? "no file" : "the bytes it knew") +
            " did not save" + (raised ? " (it raised)" : "") + "; told: " + toldNow);
    // A name that leads to a pipe or a device is refused as what it is, in words; the INI and
    // the catalog, which read before they write, say they could not read it.
    struct stat led {};
    if (kind_.appeared == Kind::LeftAndTold && !withheld_ && unsaved_ && ::stat(file_.c_str(), &led) == 0 &&
        !S_ISREG(led.st_mode) && toldThisSession_.find(", not a regular file") == std::string::npos)
      Fault("a save over " + Describe(was) + " did not tell that it is no regular file; told: " + toldThisSession_);
    if (IsIni(kind_) && was.type != OnDisk::Absent && !readable) withheld_ = true;
    if (changed && is.type == OnDisk::Regular) {
      known_ = is.bytes;
      whole_ = true;
    }
    if (saved) unsaved_ = false;
  }

  // Another program's step.
  void Theirs(unsigned what) {
    const OnDisk was = Look(file_);
    const bool regular = was.type == OnDisk::Regular;
    const int n = step_;
    switch (what) {
      case kTouch:  // a touch: the time moved, the same bytes
        if (!regular) return;
        {
          const timespec times[2] = {{0, UTIME_OMIT},
                                     {static_cast<time_t>(was.modifiedNs / 1'000'000'000 + 1), static_cast<long>(was.modifiedNs % 1'000'000'000)}};
          ASSERT_EQ(::utimensat(AT_FDCWD, file_.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        }
        Did("touch");
        return;
      case kSameBytes:  // the same bytes renamed in (a backup put back, a synchronising tool)
        if (regular) {
          Put(was.bytes, was.mode & 07777);
        } else if (was.type == OnDisk::Absent && known_) {
          Put(*known_, 0644);
          whole_ = true;
        } else {
          return;
        }
        Did("the same bytes renamed in");
        return;
      case kInPlaceSecondsLater:  // as kInPlace, the test clock three seconds on from now
        if (!regular) return;
        clockAheadNs_ += 3'000'000'000;
        Did("the clock three seconds on");
        [[fallthrough]];
      case kInPlace: {  // a change in place within the same second: the same size, the time put back
        if (!regular) return;
        // Seconds on by the clock, only the change time shows it: it moves on as it would.
        if (clockAheadNs_ > 0) UntilTheFileClockPasses(file_);
        const std::optional<std::string> bytes = ChangedInPlace(kind_, was.bytes, n);
        const int fd = bytes ? ::open(file_.c_str(), O_WRONLY | O_CLOEXEC) : -1;
        if (fd < 0) return;
        EXPECT_EQ(::pwrite(fd, bytes->data(), bytes->size(), 0), static_cast<ssize_t>(bytes->size()));
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {static_cast<time_t>(was.modifiedNs / 1'000'000'000), static_cast<long>(was.modifiedNs % 1'000'000'000)}};
        EXPECT_EQ(::futimens(fd, times), 0);
        ::close(fd);
        Did("a change in place, its time put back");
        return;
      }
      case kTheirSave:
        Put(TheirSave(kind_, n), 0644);
        whole_ = true;
        Did("their save renamed in");
        return;
      case kCut: {  // cut short, in the middle of a line
        if (!regular || was.bytes.size() < 4) return;
        size_t size = was.bytes.size() / 2;
        if (was.bytes[size - 1] == '\n') --size;
        // An INI line whole up to its "=" or "]" reads whole: the cut goes within its name.
        if (IsIni(kind_))
          size = std::min(size, was.bytes.find_first_of("=]", was.bytes.rfind('\n', size - 1) + 1));
        ASSERT_EQ(::truncate(file_.c_str(), static_cast<off_t>(size)), 0);
        whole_ = false;
        Did("cut to " + std::to_string(size) + " bytes");
        return;
      }
      case kUnreadable:  // made unreadable: as it is, or their save renamed in so
        if (regular && random_() % 2 == 0) {
          ASSERT_EQ(::chmod(file_.c_str(), 0), 0);
          Did("made unreadable");
        } else {
          Put(TheirSave(kind_, n), 0);
          whole_ = true;
          Did("their save renamed in unreadable");
        }
        return;
      case kRemoved:
        if (was.type == OnDisk::Absent) return;
        fs::remove(file_);
        Did("removed");
        return;
      case kFifo: {
        const fs::path temporary = folder_ / ".their-fifo";
        ASSERT_EQ(::mkfifo(temporary.c_str(), 0600), 0);
        RenameIn(temporary);
        Did("a FIFO renamed in");
        return;
      }
      default: {
        const fs::path temporary = folder_ / ".their-link";
        fs::create_symlink("/dev/null", temporary);
        RenameIn(temporary);
        Did("a link to /dev/null renamed in");
        return;
      }
    }
  }

  const Kind& kind_;
  fs::path folder_, file_;
  unsigned seed_;
  std::mt19937 random_;
  int step_ = 0;
  std::optional<Session> session_;
  std::optional<std::string> known_;  // the bytes this program last read whole or wrote
  bool loaded_ = false;               // this session's load was whole
  bool withheld_ = false;             // this session writes nothing over the file
  bool whole_ = true;                 // the regular file on disk loads whole
  std::string marker_;                // the user's latest change in this session
  bool unsaved_ = false;              // no save has reported it written yet
  std::string toldThisSession_;
  std::string steps_;
  std::string fault_;
  std::int64_t clockAheadNs_ = 0;  // the test clock ahead of the system's
};

}  // namespace wholeclass

// One kind of file each, named after its file.
class WrittenBackFilesClassTest : public WrittenBackFilesTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(WrittenBackFilesClassTest, NoSequenceOfLoadsChangesSavesAndOtherProgramsStepsLosesBytesOrReportsASaveItDidNotMake) {
  constexpr unsigned kSeeds = 20;
  constexpr int kSteps = 30;
  const Kind kind = std::move(Kinds()[GetParam()]);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(folder_.c_str(), NBRTest::kNobody, NBRTest::kNobody), 0);
  }
  for (unsigned seed = 1; seed <= kSeeds; ++seed) {
    const fs::path folder = folder_ / std::to_string(seed);
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(folder.c_str(), NBRTest::kNobody, NBRTest::kNobody), 0);
    }
    wholeclass::Run run(kind, folder, seed);
    Platform::SetFileNoticeSink([&run](const std::string& text) { run.notices += text + "\n"; });
    const std::string fault = run.Go(kSteps);
    Platform::SetFileNoticeSink({});
    EXPECT_EQ(fault, "") << kind.name << ", seed " << seed;
    fs::remove_all(folder);
  }
}

// The sequences a random run may meet only now and then, each checked as the random runs are.
TEST_P(WrittenBackFilesClassTest, GivenSequencesLoseNoVersionOfTheUsersOrAnotherPrograms) {
  using namespace wholeclass;
  const Kind kind = std::move(Kinds()[GetParam()]);
  const struct {
    const char* name;
    std::vector<unsigned> steps;
  } scripts[] = {
      {"another program's version after the session's own save",
       {kLoad, kChange, kSave, kTheirs + kTheirSave, kSave}},
      {"another program's version after the session's own save, then a change",
       {kLoad, kChange, kSave, kTheirs + kTheirSave, kChange, kSave}},
      {"another program's version after the session's own save, the exit's alone",
       {kLoad, kChange, kSave, kTheirs + kTheirSave}},
      {"a change in place seconds after the session's own save", {kLoad, kChange, kSave, kTheirs + kInPlaceSecondsLater}},
      {"a change in place seconds after the load", {kLoad, kChange, kTheirs + kInPlaceSecondsLater, kSave}},
  };
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(folder_.c_str(), NBRTest::kNobody, NBRTest::kNobody), 0);
  }
  unsigned n = 0;
  for (const auto& script : scripts) {
    const fs::path folder = folder_ / ("script" + std::to_string(++n));
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(folder.c_str(), NBRTest::kNobody, NBRTest::kNobody), 0);
    }
    wholeclass::Run run(kind, folder, n);
    run.Seed();
    Platform::SetFileNoticeSink([&run](const std::string& text) { run.notices += text + "\n"; });
    const std::string fault = run.Script(script.steps);
    Platform::SetFileNoticeSink({});
    EXPECT_EQ(fault, "") << kind.name << ", " << script.name;
  }
}

// Two sessions of one folder, each holding a change of the user's, and another program's save
// after both loads: their exits are refused at the same moment, each reaching its copy only
// once the other has come too (not a matter of timing). Each session's version is on disk or
// whole in a copy its own notices named. Files read before they are written (the INI merges,
// the catalog takes the other save) keep no copy and are left out.
TEST_P(WrittenBackFilesClassTest, TwoSessionsExitingAtOnceLoseNeitherVersion) {
  using namespace wholeclass;
  const Kind kind = std::move(Kinds()[GetParam()]);
  if (kind.appeared != Kind::LeftAndTold) GTEST_SKIP() << "read before it is written";
  const fs::path file = folder_ / kind.file;
  WriteText(file, kind.good);
  const Session sessions[] = {kind.start(folder_), kind.start(folder_)};
  const std::string markers[] = {"markOfTheFirst", "markOfTheSecond"};
  for (int i = 0; i < 2; ++i) {
    sessions[i].load(file);
    sessions[i].change(markers[i]);
  }
  WriteText(folder_ / ".theirs", TheirSave(kind, 1));
  fs::rename(folder_ / ".theirs", file);
  std::string firstTold;
  const NBRTest::TwoAtOnce run = NBRTest::RunMeetingAtTheCopy(
      [&] {
        Platform::SetFileNoticeSink([&firstTold](const std::string& text) { firstTold += text + "\n"; });
        (void)sessions[0].save(file);
      },
      [&] {
        std::string told;
        Platform::SetFileNoticeSink([&told](const std::string& text) { told += text + "\n"; });
        (void)sessions[1].save(file);
        return told;
      });
  Platform::SetFileNoticeSink({});
  const bool met = run.met;
  ASSERT_TRUE(met) << "the first session kept no copy: " << firstTold;
  const std::string told[] = {firstTold, run.there};
  EXPECT_EQ(ReadText(file), TheirSave(kind, 1));
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(OnDiskOrInANamedCopy(file, Marked(kind, markers[i]), told[i])) << markers[i] << "; told:\n" << told[i];
}

// Two windows on one folder closed one after the other, each with the same change: the
// second exit finds its version byte for byte in place. It is saved: nothing is kept beside
// the file and nothing is told. Files read before they are written are left out.
TEST_P(WrittenBackFilesClassTest, TwoSessionsClosedOneAfterTheOtherWithOneVersionKeepNoCopyAndTellNothing) {
  const Kind kind = std::move(Kinds()[GetParam()]);
  if (kind.appeared != Kind::LeftAndTold) GTEST_SKIP() << "read before it is written";
  const fs::path file = folder_ / kind.file;
  WriteText(file, kind.good);
  const Session sessions[] = {kind.start(folder_), kind.start(folder_)};
  for (const Session& session : sessions) {
    session.load(file);
    session.change("markOfBoth");
  }
  ASSERT_TRUE(sessions[0].save(file));
  const std::string first = ReadText(file);
  ASSERT_NE(first, kind.good);
  Notices notices;
  EXPECT_TRUE(sessions[1].save(file));
  EXPECT_EQ(notices.said, "");
  EXPECT_EQ(ReadText(file), first);
  for (const auto& entry : fs::directory_iterator(folder_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name != kind.file && name.rfind(kind.file, 0) == 0) << name << " kept beside it";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFileWrittenBack, WrittenBackFilesClassTest, ::testing::Range(size_t{0}, Kinds().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           for (const char c : std::string(Kinds()[info.param].file))
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

// ---- A kill at any step of a save ----
namespace killed {

using wholeclass::ChangedInPlace;
using wholeclass::IsIni;
using wholeclass::TakesTheirs;
using wholeclass::TheirSave;
using wholeclass::TitleIn;

// Another program's save: written beside and renamed in.
void PutBytes(const fs::path& folder, const std::string& name, const std::string& bytes) {
  const fs::path temporary = folder / ".their-save";
  WriteText(temporary, bytes);
  fs::rename(temporary, folder / name);
}

// ---- The location set: a shapefile's members saved as one ----

constexpr char kLocations[] = "MyLocations.shp";
fs::path MemberOf(const fs::path& shp, const std::string& extension) { return fs::path(shp).replace_extension(extension); }

// The user's locations as the map windows keep them: the set read whole (or kept aside, the
// command refused in words), a named point added to the set as it is on disk then, saved as one.
Session LocationsSession() {
  struct Held {
    std::shared_ptr<MapKit::FileVectorLayer> layer;
    std::string pending;
  };
  auto held = std::make_shared<Held>();
  const auto open = [held](const fs::path& shp) {
    held->layer.reset();
    std::error_code ec;
    held->layer = fs::exists(fs::symlink_status(shp, ec))
                      ? LocationSet::Read(shp.string(), "Locations")
                      : LocationSet::Create(shp.string(), MapKit::Extent::Of(-125, 24, -66, 50));
  };
  return Session{open, [held](const std::string& marker) { held->pending = marker; },
                 [held, open](const fs::path& shp) {
                   if (held->pending.empty()) return false;
                   if (!held->layer) open(shp);
                   const bool saved = LocationSet::Change(held->layer, "Locations", [&](MapKit::FileVectorLayer& set) {
                     const auto shape = set.CreateShape(MapKit::XgisShapeTypePoint);
                     shape->Lock(99);
                     shape->AddPart();
                     shape->AddPoint({-97.5, 35.5});
                     shape->SetField("Type", "MyLocation");
                     shape->SetField("Name", held->pending);
                     shape->Unlock();
                     return true;
                   });
                   held->pending.clear();
                   return saved;
                 },
                 {}};
}

// The set holding these locations, each member's bytes by name (none: not written).
std::map<std::string, std::optional<std::string>> MadeSet(const std::vector<std::string>& names) {
  const fs::path scratch = MakeTempFolder();
  const fs::path shp = scratch / kLocations;
  for (const std::string& name : names) {
    const Session session = LocationsSession();
    session.load(shp);
    session.change(name);
    if (!session.save(shp)) throw std::runtime_error("the location set was not made");
  }
  std::map<std::string, std::optional<std::string>> set;
  for (const std::string& extension : MapKit::ShapefileSetExtensions()) {
    const fs::path member = MemberOf(shp, extension);
    set[member.filename().string()] = fs::exists(member) ? std::optional<std::string>(ReadText(member)) : std::nullopt;
  }
  fs::remove_all(scratch);
  return set;
}

std::uint32_t Little32(const std::string& bytes, size_t at) {
  std::uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}
std::uint32_t Big32(const std::string& bytes, size_t at) {
  std::uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Why the set's .shp, .shx and .dbf do not make one whole set; empty when they do: all there
// and holding the same number of records.
std::string SetDisagrees(const fs::path& shp) {
  std::string files[3];
  const char* extensions[3] = {".shp", ".shx", ".dbf"};
  for (int i = 0; i < 3; ++i) {
    const fs::path member = MemberOf(shp, extensions[i]);
    std::error_code ec;
    if (!fs::is_regular_file(member, ec)) return std::string("the ") + extensions[i] + " is missing";
    files[i] = ReadText(member);
  }
  if (files[0].size() < 100 || files[1].size() < 100 || files[2].size() < 32) return "a member is cut short";
  long shpRecords = 0;
  for (size_t at = 100; at + 8 <= files[0].size(); at += 8 + 2 * size_t{Big32(files[0], at + 4)}) ++shpRecords;
  const long shxRecords = static_cast<long>((files[1].size() - 100) / 8);
  const long dbfRecords = Little32(files[2], 4);
  if (shpRecords != shxRecords || shxRecords != dbfRecords)
    return "the .shp holds " + std::to_string(shpRecords) + " records, the .shx " + std::to_string(shxRecords) +
           " and the .dbf " + std::to_string(dbfRecords);
  return {};
}

// ---- What a save is tried on ----

// A file, or a set of files saved as one.
struct Saved {
  std::string name;
  std::string file;                // the name the session loads and saves
  std::vector<std::string> names;  // every file of it in the folder
  std::function<void(const fs::path& folder)> putBefore;  // the version the session loads
  std::function<void(const fs::path& folder)> putTheirs;  // another program's save after the load
  std::function<Session(const fs::path& folder)> start;
  // The bytes as compared: the catalog's save time left out.
  std::function<std::string(std::string bytes)> compared = [](std::string bytes) { return bytes; };
  // Why the files on disk are no whole version; empty when they are.
  std::function<std::string(const fs::path& folder)> whole = [](const fs::path&) { return std::string(); };
};

std::vector<Saved> AllSaved() {
  std::vector<Saved> all;
  for (const Kind& kind : Kinds()) {
    Saved saved;
    saved.name = kind.name;
    saved.file = kind.file;
    saved.names = {kind.file};
    saved.putBefore = [file = std::string(kind.file), good = kind.good](const fs::path& folder) {
      PutBytes(folder, file, good);
    };
    saved.putTheirs = [file = std::string(kind.file), theirs = TheirSave(kind, 1)](const fs::path& folder) {
      PutBytes(folder, file, theirs);
    };
    saved.start = kind.start;
    if (TakesTheirs(kind))
      saved.compared = [](std::string bytes) {
        const size_t at = bytes.find(" lastupdated=\"");
        if (at != std::string::npos) bytes.erase(at, bytes.find('"', at + 14) + 1 - at);
        return bytes;
      };
    all.push_back(std::move(saved));
  }
  Saved set;
  set.name = "the location set";
  set.file = kLocations;
  for (const std::string& extension : MapKit::ShapefileSetExtensions())
    set.names.push_back(fs::path(kLocations).replace_extension(extension).string());
  const auto put = [](const std::map<std::string, std::optional<std::string>>& members) {
    return [members](const fs::path& folder) {
      for (const auto& [name, bytes] : members)
        if (bytes) PutBytes(folder, name, *bytes);
        else fs::remove(folder / name);
    };
  };
  set.putBefore = put(MadeSet({"Alpha", "Bravo"}));
  set.putTheirs = put(MadeSet({"Alpha", "Bravo", "their save"}));
  set.start = [](const fs::path&) { return LocationsSession(); };
  set.whole = [](const fs::path& folder) { return SetDisagrees(folder / kLocations); };
  all.push_back(std::move(set));
  return all;
}

// Every file of it as it is on disk, as compared.
std::string VersionOf(const Saved& saved, const fs::path& folder) {
  std::string version;
  for (const std::string& name : saved.names) {
    std::error_code ec;
    const fs::path file = folder / name;
    version += "== " + name + ": " +
               (fs::is_regular_file(fs::symlink_status(file, ec)) ? saved.compared(ReadText(file))
                : fs::exists(fs::symlink_status(file, ec))            ? std::string("(not a regular file)")
                                                                      : std::string("(none)")) +
               "\n";
  }
  return version;
}

// A version's files and their sizes, for a message.
std::string Sizes(const std::string& version) {
  std::string sizes;
  for (size_t at = 0; (at = version.find("== ", at)) != std::string::npos;) {
    const size_t colon = version.find(": ", at), next = version.find("\n== ", colon);
    const size_t end = next == std::string::npos ? version.size() - 1 : next;
    sizes += version.substr(at + 3, colon - at - 3) + ": " + std::to_string(end - colon - 2) + " bytes\n";
    at = end;
  }
  return sizes;
}

// A session on the folder laid with the version before: it loaded the file (a load that fails
// leaves what the session has) and holds the user's change `marker`, ready to save.
Session LoadedAndChanged(const Saved& saved, const fs::path& folder, const std::string& marker) {
  saved.putBefore(folder);
  Session session = saved.start(folder);
  try {
    session.load(folder / saved.file);
  } catch (...) {
  }
  session.change(marker);
  return session;
}

// The session's save with its notices kept for the next start in `unseen`, as at the exit.
void SaveKeepingNotices(const Session& session, const fs::path& file, const fs::path& unseen) {
  TestPrompt prompt;
  FileNotices atTheExit(prompt, unseen);
  atTheExit.KeepForNextStart();
  Platform::SetFileNoticeSink([&](const std::string& text) { atTheExit.Tell(text); });
  try {
    (void)session.save(file);
  } catch (...) {
  }
  Platform::SetFileNoticeSink({});
}

// A step as the two ways of stopping a save list it: its name and the name of its file.
std::string StepLine(Platform::SaveStep step, const fs::path& about) {
  return std::string(Platform::NameOf(step)) + " " + about.filename().string();
}

// Runs the session's save in a child process that ends right before its step `stopAt` as a
// kill there would (-1: never), its notices kept for the next start in `unseen` as at the
// exit. The steps it came to, one a line, and "done" where the save ran to its end.
std::vector<std::string> SaveInAChild(const Session& session, const fs::path& file, const fs::path& unseen, int stopAt) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    // Only the save and the end: nothing of the test's own runs here.
    ::close(out[0]);
    int steps = 0;
    Platform::SetSaveStepHook([&](Platform::SaveStep step, const fs::path& about) {
      if (steps++ == stopAt) ::_exit(0);
      const std::string line = StepLine(step, about) + "\n";
      (void)!::write(out[1], line.data(), line.size());
    });
    SaveKeepingNotices(session, file, unseen);
    (void)!::write(out[1], "done\n", 5);
    ::_exit(0);
  }
  ::close(out[1]);
  std::string said;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got > 0) said.append(buffer, static_cast<size_t>(got));
    else if (got == 0 || errno != EINTR) break;
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(said.substr(at, end - at));
  return lines;
}

// The session's save as SaveInAChild runs it, in this process: once it comes to its step
// `stopAt`, the folder it saves in is put back as it was right then, after the save has run
// on, as a kill there leaves it (AStopInThisProcessLeavesWhatAKillAtTheSameStepLeaves shows
// it). The steps it came to, and "done" where the save ran to its end.
std::vector<std::string> SaveStoppedAt(const Session& session, const fs::path& file, const fs::path& unseen, int stopAt) {
  std::vector<std::string> lines;
  std::optional<NBRTest::FolderImage> image;
  int steps = 0;
  Platform::SetSaveStepHook([&](Platform::SaveStep step, const fs::path& about) {
    if (steps++ == stopAt) image.emplace(file.parent_path());
    if (!image) lines.push_back(StepLine(step, about));
  });
  SaveKeepingNotices(session, file, unseen);
  Platform::SetSaveStepHook({});
  if (image) image->PutBack();
  else lines.push_back("done");
  return lines;
}

}  // namespace killed

// One file, or the location set, each.
class WrittenBackFilesKillTest : public WrittenBackFilesTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(WrittenBackFilesKillTest, AKillAtAnyStepOfASaveLeavesTheVersionBeforeOrTheOneSavedWholeAndEveryCopyNamedAtTheNextStart) {
  const killed::Saved saved = std::move(killed::AllSaved()[GetParam()]);
  const std::string marker = "mark4711";
  for (const bool theirsFirst : {false, true}) {
    SCOPED_TRACE(saved.name + (theirsFirst ? ", another program's save after the load" : ", as loaded"));
    int round = 0;
    // The folder with the session that loaded it and holds the user's change, ready to save.
    const auto ready = [&](fs::path& folder) {
      folder = folder_ / std::to_string(round++);
      fs::create_directories(folder);
      Session session = killed::LoadedAndChanged(saved, folder, marker);
      if (theirsFirst) saved.putTheirs(folder);
      return session;
    };
    fs::path folder;
    std::optional<Session> session = ready(folder);
    const std::string before = killed::VersionOf(saved, folder);
    const std::vector<std::string> steps = killed::SaveStoppedAt(*session, folder / saved.file, UnseenNoticesFile(folder), -1);
    session.reset();
    ASSERT_FALSE(steps.empty());
    ASSERT_EQ(steps.back(), "done");
    const std::string after = killed::VersionOf(saved, folder);
    if (!theirsFirst) {
      ASSERT_NE(after.find(marker), std::string::npos) << after;
    }
    for (size_t stop = 0; stop + 1 < steps.size(); ++stop) {
      SCOPED_TRACE("killed right before step " + std::to_string(stop) + ", the " + steps[stop]);
      session = ready(folder);
      const std::vector<std::string> names = NBRTest::Names(folder);
      const fs::path unseen = UnseenNoticesFile(folder);
      const std::vector<std::string> reached = killed::SaveStoppedAt(*session, folder / saved.file, unseen, static_cast<int>(stop));
      session.reset();
      EXPECT_EQ(reached.size(), stop);
      // The next start: the notices the exit kept, and those of the next read, which finishes
      // or undoes a save it finds interrupted.
      std::vector<std::string> copies;
      for (const std::string& name : NBRTest::Names(folder))
        if (std::find(names.begin(), names.end(), name) == names.end() && name != unseen.filename() &&
            name.rfind(".nbr-save.", 0) != 0)
          copies.push_back(name);
      TestPrompt prompt;
      FileNotices next(prompt, unseen);
      std::string told;
      {
        Notices notices;
        Session start = saved.start(folder);
        try {
          start.load(folder / saved.file);
        } catch (const std::exception& error) {
          told += error.what();
        } catch (...) {
        }
        told += notices.said;
      }
      next.ShowOver(nullptr);
      for (const QString& text : prompt.notifications) told += text.toStdString() + "\n";
      // The version before the save or the one saved, whole.
      const std::string version = killed::VersionOf(saved, folder);
      EXPECT_TRUE(version == before || version == after)
          << "neither the version before the save nor the one saved:\n" << killed::Sizes(version) << "before:\n"
          << killed::Sizes(before) << "saved:\n" << killed::Sizes(after) << told;
      EXPECT_EQ(saved.whole(folder), "");
      for (const std::string& copy : copies)
        EXPECT_NE(told.find(copy), std::string::npos) << "the copy " << copy << " is named nowhere at the next start:\n" << told;
    }
  }
}

// A stop in this process, as the kill tests here stop a save, leaves on disk what a kill of a
// process at the same step leaves, at every step of the save of each file and of the set.
TEST_P(WrittenBackFilesKillTest, AStopInThisProcessLeavesWhatAKillAtTheSameStepLeaves) {
  const killed::Saved saved = std::move(killed::AllSaved()[GetParam()]);
  // The folder, laid anew under one name, with the session that loaded it and holds the
  // user's change, ready to save.
  const auto ready = [&](fs::path& folder) {
    folder = folder_ / "set";
    fs::remove_all(folder);
    fs::create_directories(folder);
    return killed::LoadedAndChanged(saved, folder, "mark4711");
  };
  // The folder as compared: a save's time in a file left out (the catalog's, the .dbf's date).
  const auto left = [&](const fs::path& folder) {
    auto files = NBRTest::Comparable(folder);
    for (auto& [name, bytes] : files) {
      bytes = saved.compared(bytes);
      if (name.ends_with(".dbf") && bytes.size() >= 4) bytes.replace(1, 3, 3, '\0');
    }
    return files;
  };
  fs::path folder;
  std::optional<Session> session = ready(folder);
  const std::vector<std::string> steps = killed::SaveInAChild(*session, folder / saved.file, UnseenNoticesFile(folder), -1);
  session.reset();
  ASSERT_FALSE(steps.empty());
  ASSERT_EQ(steps.back(), "done");
  for (size_t stop = 0; stop < steps.size(); ++stop) {
    SCOPED_TRACE("stopped right before step " + std::to_string(stop) + ", the " + steps[stop]);
    session = ready(folder);
    const auto killedAt = killed::SaveInAChild(*session, folder / saved.file, UnseenNoticesFile(folder), static_cast<int>(stop));
    session.reset();
    const auto afterTheKill = left(folder);
    session = ready(folder);
    const auto stoppedAt = killed::SaveStoppedAt(*session, folder / saved.file, UnseenNoticesFile(folder), static_cast<int>(stop));
    session.reset();
    ASSERT_EQ(stoppedAt.size(), killedAt.size());
    for (size_t step = 0; step < killedAt.size(); ++step) EXPECT_EQ(NBRTest::WithoutTail(stoppedAt[step]), NBRTest::WithoutTail(killedAt[step]));
    EXPECT_EQ(left(folder), afterTheKill);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFileWrittenBack, WrittenBackFilesKillTest, ::testing::Range(size_t{0}, Kinds().size() + 1),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           const std::string file = info.param < Kinds().size() ? Kinds()[info.param].file : killed::kLocations;
                           for (const char c : file)
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

// The location set in seeded random sequences of the user's adds and other programs' steps on
// its members: after each step the set is whole where it was whole before, a save that said it
// saved holds every location the set on disk held and the new one once, and one that raised
// left the set as it was.
TEST_F(WrittenBackFilesTest, NoSequenceOfAddsAndOtherProgramsStepsLeavesTheLocationSetMixedOrAddsALocationTwice) {
  constexpr unsigned kSeeds = 6;
  constexpr int kSteps = 16;
  const auto theirs = killed::MadeSet({"Alpha", "Bravo", "their save"});
  const killed::Saved set = std::move(killed::AllSaved().back());
  // The names the set on disk holds, or nothing where it does not read whole.
  const auto namesIn = [](const fs::path& shp) -> std::optional<std::multiset<std::string>> {
    try {
      const auto layer = std::dynamic_pointer_cast<MapKit::FileVectorLayer>(MapKit::OpenFileLayer(shp.string(), "check"));
      if (!layer) return std::nullopt;
      std::multiset<std::string> names;
      for (const auto& shape : layer->Shapes()) names.insert(shape->GetField("Name"));
      return names;
    } catch (...) {
      return std::nullopt;
    }
  };
  for (unsigned seed = 1; seed <= kSeeds; ++seed) {
    const fs::path folder = folder_ / ("set" + std::to_string(seed));
    fs::create_directories(folder);
    const fs::path shp = folder / killed::kLocations;
    std::mt19937 random(seed);
    std::optional<Session> session;
    std::string steps = "seed " + std::to_string(seed);
    for (int step = 0; step < kSteps && !HasFailure(); ++step) {
      SCOPED_TRACE(steps);
      const std::string whole = fs::exists(shp) ? killed::SetDisagrees(shp) : "none";
      const std::string before = killed::VersionOf(set, folder);
      switch (random() % 8) {
        case 0:  // a start: the set read
          session = killed::LocationsSession();
          try {
            session->load(shp);
          } catch (...) {
          }
          steps += "; read";
          break;
        case 1:
        case 2:
        case 3: {  // Add Location
          if (!session) session = killed::LocationsSession();
          const std::string name = "loc" + std::to_string(step);
          const std::optional<std::multiset<std::string>> held = namesIn(shp);
          bool saved = false, raised = false;
          session->change(name);
          try {
            saved = session->save(shp);
          } catch (...) {
            raised = true;
          }
          steps += "; add " + name + (raised ? ": raised" : saved ? ": saved" : ": not saved");
          if (raised) {
            EXPECT_EQ(killed::VersionOf(set, folder), before) << "a raised add changed the set";
          }
          if (saved) {
            const std::optional<std::multiset<std::string>> now = namesIn(shp);
            ASSERT_TRUE(now) << "a saved add left a set that does not read whole: " << killed::SetDisagrees(shp);
            EXPECT_EQ(now->count(name), 1u) << "the new location is in the set " << now->count(name) << " times";
            for (const std::string& kept : held.value_or(std::multiset<std::string>{})) {
              EXPECT_GE(now->count(kept), held->count(kept)) << "the add lost the location " << kept;
            }
          }
          break;
        }
        case 4:  // their save of the whole set
          for (const auto& [name, bytes] : theirs)
            if (bytes) killed::PutBytes(folder, name, *bytes);
          steps += "; their save";
          break;
        case 5: {  // a line end appended to one member, renamed in
          const fs::path prj = shp.parent_path() / "MyLocations.prj";
          if (!fs::exists(prj)) break;
          killed::PutBytes(folder, "MyLocations.prj", ReadText(prj) + "\n");
          steps += "; .prj changed";
          break;
        }
        case 6: {  // a member cut short
          const fs::path dbf = shp.parent_path() / "MyLocations.dbf";
          if (!fs::exists(dbf)) break;
          fs::resize_file(dbf, fs::file_size(dbf) / 2);
          steps += "; .dbf cut";
          continue;  // no longer whole, by another program's hand
        }
        default:
          for (const std::string& extension : MapKit::ShapefileSetExtensions())
            fs::remove(killed::MemberOf(shp, extension));
          steps += "; removed";
          continue;
      }
      if (whole.empty()) {
        EXPECT_EQ(killed::SetDisagrees(shp), "") << "a whole set is no longer whole";
      }
    }
    session.reset();
    fs::remove_all(folder);
  }
}

// ---- The location set's save killed, then a second actor before the next read ----
namespace secondActor {

using Members = std::map<std::string, std::string>;  // a member's name, its bytes

Members MembersIn(const fs::path& folder) {
  Members members;
  for (const std::string& extension : MapKit::ShapefileSetExtensions()) {
    const fs::path member = killed::MemberOf(folder / killed::kLocations, extension);
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(member, ec))) members[member.filename().string()] = ReadText(member);
  }
  return members;
}
Members FilesIn(const fs::path& folder) {
  Members files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && !entry.is_symlink()) files[entry.path().filename().string()] = ReadText(entry.path());
  return files;
}
// A .dbf's date of its last save and a member's save mark left out: the same records saved
// again, also within a set of other records (whose mark differs), compare equal.
std::string Undated(const std::string& member, std::string bytes) {
  if (member.ends_with(".dbf") && bytes.size() >= 4) bytes.replace(1, 3, 3, '\0');
  const auto mark = MapKit::SaveMarkPlace(fs::path(member).extension().string());
  if (mark && MapKit::SaveMarkOf(bytes, fs::path(member).extension().string()))
    bytes.replace(mark->At, mark->Length, mark->Length, '\0');
  return bytes;
}
// Where the folder held `bytes` of `member` under a name: empty when nowhere.
std::vector<std::string> HeldUnder(const Members& files, const std::string& member, const std::string& bytes) {
  std::vector<std::string> names;
  for (const auto& [name, held] : files)
    if (Undated(member, held) == Undated(member, bytes)) names.push_back(name);
  return names;
}
// Every member of the version held somewhere in the folder.
bool HeldWhole(const Members& version, const Members& files) {
  return std::all_of(version.begin(), version.end(),
                     [&](const auto& member) { return !HeldUnder(files, member.first, member.second).empty(); });
}
// The user's check of a version: each member in place, or held whole under a name the words give.
std::string NotKept(const Members& version, const fs::path& folder, const std::string& told) {
  const Members now = FilesIn(folder);
  for (const auto& [member, bytes] : version) {
    const auto in = now.find(member);
    if (in != now.end() && Undated(member, in->second) == Undated(member, bytes)) continue;
    const std::vector<std::string> under = HeldUnder(now, member, bytes);
    if (std::none_of(under.begin(), under.end(), [&](const std::string& name) { return told.find(name) != std::string::npos; }))
      return member;
  }
  return {};
}

// The next start's read of the set, in a process of its own that is ended once it takes
// longer than `bound`: what it told, or nothing where it did not end in time.
std::optional<std::string> ReadInAChild(const killed::Saved& set, const fs::path& folder, std::chrono::milliseconds bound) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string told;
    {
      Notices notices;
      Session start = set.start(folder);
      try {
        start.load(folder / set.file);
      } catch (const std::exception& error) {
        told += error.what();
      } catch (...) {
      }
      told += notices.said;
    }
    for (size_t at = 0; at < told.size();) {
      const ssize_t put = ::write(out[1], told.data() + at, told.size() - at);
      if (put <= 0) break;
      at += static_cast<size_t>(put);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::string told;
  bool ended = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{out[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) break;
    char buffer[4096];
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got > 0) {
      told.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      ended = got == 0;
      break;
    }
  }
  ::close(out[0]);
  if (!ended) ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return ended ? std::optional<std::string>(told) : std::nullopt;
}

enum class Actor { OneMember, WholeSet, CopiedBack, AnotherUsersRecord };
const char* NameOf(Actor actor) {
  switch (actor) {
    case Actor::OneMember: return "another program's save of the .prj (a line end added)";
    case Actor::WholeSet: return "another program's save of the whole set";
    case Actor::CopiedBack: return "the folder copied away and back (cp -a)";
    case Actor::AnotherUsersRecord: return "the record another user's, under another process's lock";
  }
  return "";
}

}  // namespace secondActor

// The location set's save killed right before each of its steps, then a second actor before
// the next read: another program's save of one member or of the whole set, the folder copied
// away and back (every file another inode), or the record another user's with a lock held.
// The user's check: the next read takes bounded time; the set is one whole version that
// someone made (the old, the killed save's, or the other program's); the other program's
// files are never lost, and where its version stays in place every other version the folder
// held whole is kept whole beside it under names the words give. Another user's record and
// the set are left as they are, and the words tell of it.
class LocationSetSecondActorTest : public WrittenBackFilesTest, public ::testing::WithParamInterface<secondActor::Actor> {};

TEST_P(LocationSetSecondActorTest, ASaveKilledAtAnyStepThenTheActorIsReadAsOneWholeVersionWithEveryOtherKeptAndNamed) {
  using namespace secondActor;
  const Actor actor = GetParam();
  if (actor == Actor::AnotherUsersRecord && ::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to another user";
  const killed::Saved set = std::move(killed::AllSaved().back());
  const std::string marker = "mark4711";
  constexpr std::chrono::milliseconds kBound{10000};
  Members theirSet;
  for (const auto& [name, bytes] : killed::MadeSet({"Alpha", "Bravo", "their save"}))
    if (bytes) theirSet[name] = *bytes;
  int round = 0;
  // The folder with the session that loaded it and holds the user's change, ready to save.
  const auto ready = [&](fs::path& folder) {
    folder = folder_ / ("actor" + std::to_string(round++));
    fs::create_directories(folder);
    set.putBefore(folder);
    Session session = set.start(folder);
    session.load(folder / set.file);
    session.change(marker);
    return session;
  };
  fs::path folder;
  std::optional<Session> session = ready(folder);
  const Members old = MembersIn(folder);
  const std::vector<std::string> steps = killed::SaveStoppedAt(*session, folder / set.file, UnseenNoticesFile(folder), -1);
  session.reset();
  ASSERT_FALSE(steps.empty());
  ASSERT_EQ(steps.back(), "done");
  const Members saved = MembersIn(folder);
  ASSERT_NE(saved.at("MyLocations.dbf").find(marker), std::string::npos);

  for (size_t stop = 0; stop + 1 < steps.size(); ++stop) {
    SCOPED_TRACE(std::string(NameOf(actor)) + ", killed right before step " + std::to_string(stop) + ", the " + steps[stop]);
    session = ready(folder);
    const fs::path unseen = UnseenNoticesFile(folder);
    (void)killed::SaveStoppedAt(*session, folder / set.file, unseen, static_cast<int>(stop));
    session.reset();

    Members theirs;
    std::optional<NBRTest::HeldLock> lock;
    const fs::path record = folder / ".nbr-save.MyLocations.shp.set-record";
    std::error_code ec;
    const bool recorded = fs::exists(fs::symlink_status(record, ec));
    switch (actor) {
      case Actor::OneMember: {
        const std::string prj = ReadText(folder / "MyLocations.prj") + "\n";
        killed::PutBytes(folder, "MyLocations.prj", prj);
        theirs["MyLocations.prj"] = prj;
        break;
      }
      case Actor::WholeSet:
        for (const auto& [name, bytes] : theirSet) killed::PutBytes(folder, name, bytes);
        theirs = theirSet;
        break;
      case Actor::CopiedBack: {
        // The folder's own files stay until the copy is back, so that no inode is used again.
        const fs::path away = folder_ / "away", was = folder_ / "was";
        const auto inode = [&] { return StateOf(folder / set.file).info.st_ino; };
        const ino_t before = inode();
        ASSERT_EQ(QProcess::execute("cp", {"-a", QString::fromStdString(folder.string()), QString::fromStdString(away.string())}), 0);
        fs::rename(folder, was);
        ASSERT_EQ(QProcess::execute("cp", {"-a", QString::fromStdString(away.string()), QString::fromStdString(folder.string())}), 0);
        fs::remove_all(away);
        fs::remove_all(was);
        ASSERT_NE(inode(), before);
        break;
      }
      case Actor::AnotherUsersRecord:
        if (!recorded) break;
        ASSERT_EQ(::chown(record.c_str(), 65534, 65534), 0);
        lock.emplace(record, std::chrono::seconds(120));
        ASSERT_TRUE(lock->Held());
        break;
    }
    const Members heldBefore = FilesIn(folder), membersBefore = MembersIn(folder);
    const std::string recordBefore = recorded ? ReadText(record) : std::string();

    // The next start's read, and what it told.
    TestPrompt prompt;
    FileNotices next(prompt, unseen);
    const std::optional<std::string> read = ReadInAChild(set, folder, kBound);
    EXPECT_TRUE(read) << "the read waited past " << kBound.count() << " ms";
    std::string told = read.value_or("");
    next.ShowOver(nullptr);
    for (const QString& text : prompt.notifications) told += text.toStdString() + "\n";

    if (actor == Actor::AnotherUsersRecord && recorded) {
      EXPECT_EQ(MembersIn(folder), membersBefore) << "the set was changed for another user's record";
      EXPECT_EQ(ReadText(record), recordBefore);
      EXPECT_NE(told.find(record.string()), std::string::npos) << told;
      continue;
    }
    // One whole version that someone made.
    EXPECT_EQ(set.whole(folder), "") << told;
    const Members now = MembersIn(folder);
    for (const auto& [member, bytes] : now) {
      const auto madeBy = [&, &member = member, &bytes = bytes](const Members& version) {
        const auto in = version.find(member);
        return in != version.end() && Undated(member, in->second) == Undated(member, bytes);
      };
      EXPECT_TRUE(madeBy(old) || madeBy(saved) || madeBy(theirs)) << member << " holds a version nobody made";
    }
    // The other program's files are never lost.
    if (HeldWhole(theirs, heldBefore)) {
      EXPECT_EQ(NotKept(theirs, folder, told), "") << "the other program's file is lost\n" << told;
    }
    // Where the members that tell the old set from the saved one hold neither (the other
    // program's version stands in place), the save was neither finished nor undone: the
    // old version and the killed save's (once its record named it), where the folder held
    // them whole, are kept whole beside it and named.
    const auto holds = [&](const Members& version, const std::string& member) {
      const auto in = now.find(member), of = version.find(member);
      return in != now.end() && of != version.end() && Undated(member, in->second) == Undated(member, of->second);
    };
    bool oldsOrSaveds = false;
    for (const auto& [member, bytes] : old)
      if (saved.contains(member) && Undated(member, bytes) != Undated(member, saved.at(member)))
        oldsOrSaveds = oldsOrSaveds || holds(old, member) || holds(saved, member);
    if (!oldsOrSaveds) {
      if (HeldWhole(old, heldBefore)) {
        EXPECT_EQ(NotKept(old, folder, told), "") << "the old version is lost\n" << told;
      }
      if (recorded && HeldWhole(saved, heldBefore)) {
        EXPECT_EQ(NotKept(saved, folder, told), "") << "the killed save's version is lost\n" << told;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryActor, LocationSetSecondActorTest,
                         ::testing::Values(secondActor::Actor::OneMember, secondActor::Actor::WholeSet,
                                           secondActor::Actor::CopiedBack, secondActor::Actor::AnotherUsersRecord),
                         [](const ::testing::TestParamInfo<secondActor::Actor>& info) {
                           switch (info.param) {
                             case secondActor::Actor::OneMember: return std::string("TheirSaveOfOneMember");
                             case secondActor::Actor::WholeSet: return std::string("TheirSaveOfTheWholeSet");
                             case secondActor::Actor::CopiedBack: return std::string("TheFolderCopiedAwayAndBack");
                             case secondActor::Actor::AnotherUsersRecord: return std::string("AnotherUsersLockedRecord");
                           }
                           return std::string();
                         });

// Another program's same-size change in place, its file time put back: more than two seconds
// after the file was last written (a load of an old file; the program's own save, the file
// clock then three seconds on), where the file time shows it no more and the change time
// does; and within the two seconds after another program's write or the program's own save
// on a file system whose times advance in steps of two seconds, where no time shows it and
// only the bytes do.
TEST_F(WrittenBackFilesTest, AChangeInPlaceWithItsTimePutBackIsSeenAndNotWrittenOver) {
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t startNs = std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
  std::int64_t clockNs = startNs;
  Platform::SetFileClockForTesting([&clockNs] { return clockNs; });
  enum When { AfterTheLoadOfAnOldFile, LongAfterItsOwnSave, WithinTheStepOfItsLoad, WithinTheStepOfItsOwnSave };
  for (const When when : {AfterTheLoadOfAnOldFile, LongAfterItsOwnSave, WithinTheStepOfItsLoad, WithinTheStepOfItsOwnSave}) {
    const bool ownSave = when == LongAfterItsOwnSave || when == WithinTheStepOfItsOwnSave;
    const bool coarse = when == WithinTheStepOfItsLoad || when == WithinTheStepOfItsOwnSave;
    const char* whenName[] = {"loaded-", "saved-", "coarse-loaded-", "coarse-saved-"};
    // Every file time in one step of two seconds, the clock a second into it; after the
    // program's own save, three seconds on (a share whose clock runs behind this machine's):
    // only what the save itself knows, that it just wrote, leaves the stamp in doubt.
    const std::int64_t stepNs = startNs - startNs % 2'000'000'000;
    if (coarse) Platform::SetFileTimesForTesting([stepNs](std::int64_t) { return stepNs; });
    for (const Kind& kind : Kinds()) {
      SCOPED_TRACE(std::string(kind.name) + ", " + whenName[when]);
      clockNs = !coarse ? startNs : when == WithinTheStepOfItsLoad ? stepNs + 1'000'000'000 : stepNs + 3'000'000'000;
      const fs::path folder = folder_ / (whenName[when] + std::string(kind.file));
      fs::create_directories(folder);
      const fs::path file = folder / kind.file;
      WriteText(file, kind.good);
      if (when == AfterTheLoadOfAnOldFile) {
        // Last written ten seconds ago.
        const timespec tenSecondsAgo[2] = {{0, UTIME_OMIT}, {now.tv_sec - 10, now.tv_nsec}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), tenSecondsAgo, 0), 0);
        clockNs = startNs + 10'000'000'000;
      }
      Notices notices;
      const Session session = kind.start(folder);
      session.load(file);
      session.change("mine2");
      if (ownSave) {
        ASSERT_TRUE(session.save(file));
        session.change("mine3");
        if (when == LongAfterItsOwnSave) clockNs = startNs + 3'000'000'000;
      }
      const std::string was = ReadText(file);
      const std::string theirs = wholeclass::IsIni(kind) ? Replaced(was, "=mine\n", "=MINE\n")
                                                         : wholeclass::ChangedInPlace(kind, was, 0).value_or("");
      ASSERT_EQ(theirs.size(), was.size());
      struct stat info {};
      ASSERT_EQ(::stat(file.c_str(), &info), 0);
      {
        const timespec putBack[2] = {{0, UTIME_OMIT}, info.st_mtim};
        const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, theirs.data(), theirs.size(), 0), static_cast<ssize_t>(theirs.size()));
        ASSERT_EQ(::futimens(fd, putBack), 0);
        ::close(fd);
      }
      bool saved = false;
      try {
        saved = session.save(file);
      } catch (...) {
        ADD_FAILURE() << Platform::AsError(std::current_exception()).Description();
      }
      const std::string is = ReadText(file);
      const std::string mine = ownSave ? "mine3" : "mine2";
      if (wholeclass::IsIni(kind)) {
        EXPECT_NE(is.find("useridentifier=MINE\n"), std::string::npos) << is;
      } else if (wholeclass::TakesTheirs(kind)) {
        EXPECT_EQ(wholeclass::TitleIn(is), wholeclass::TitleIn(theirs));
      } else {
        EXPECT_FALSE(saved);
        EXPECT_EQ(is, theirs);
        bool kept = false;
        for (const fs::path& copy : wholeclass::CopiesBeside(file, ".unsaved"))
          kept = kept || (ReadText(copy).find(mine) != std::string::npos &&
                          notices.said.find(copy.filename().string()) != std::string::npos);
        EXPECT_TRUE(kept) << notices.said;
        EXPECT_NE(notices.said.find("changed by another program"), std::string::npos) << notices.said;
      }
    }
    Platform::SetFileTimesForTesting({});
  }
  Platform::SetFileClockForTesting({});
}

}  // namespace
}  // namespace NBRClient::Testing
