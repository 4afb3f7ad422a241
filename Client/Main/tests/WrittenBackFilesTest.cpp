// Every file the client reads and writes back keeps the user's bytes whatever stood in the
// way of reading it: a file that could not be read, one that did not load whole, one that was
// absent at the load and is there at the save, a link to a device node or a FIFO, a link that
// another user planted in a shared sticky folder. Each survives unchanged, or as a whole copy
// beside it that the notices name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AnotherUser.h"
#include "AppName.h"
#include "CatalogStamp.h"
#include "CatalogStructure.h"
#include "ConfigurationManager.h"
#include "DockingControl.h"
#include "Fixture.h"
#include "KnownFile.h"
#include "MapManager.h"
#include "SAPManager.h"
#include "SettingsStore.h"

namespace NBRClient::Testing {
namespace {

namespace fs = std::filesystem;

// One load and the saves after it, as the program does them, on one kind of file.
struct Session {
  std::function<void(const fs::path&)> load;  // may raise, as the program's own load does
  std::function<void(const fs::path&)> save;
};

struct Kind {
  const char* name;
  const char* file;    // its name in the folder
  std::string good;    // loads whole
  std::string broken;  // does not load whole; empty where no content can fail the load
  std::function<Session(const fs::path& folder)> start;
  // What it does with a file that appeared or changed since its load: left as it is and told
  // in the notices, or read first and the change written over it (the INI's keys, merged).
  enum { LeftAndTold, LeftAndToldByItsOwner, ReadFirst } appeared = LeftAndTold;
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
                        [=](const fs::path& f) { manager->Save(f.string()); }};
       }},
      {"the per-user INI", "Nimbrel 2.5.ini", "[usersettings]\nuseridentifier=mine\nlastmap=Plains\n", "",
       [](const fs::path& folder) {
         auto store = std::make_shared<Platform::IniSettingsStore>(folder);
         return Session{[=](const fs::path&) { (void)store->Get(kApp, "UserSettings", "LastMap"); },
                        [=](const fs::path&) { store->Set(kApp, "UserSettings", "LastMap", "Hills"); }};
       },
       Kind::ReadFirst},
      {"layers.xml", "layers.xml", layers, layers.substr(0, layers.size() - 20),
       [](const fs::path&) {
         auto manager = std::make_shared<NBRMap::MapManager>();
         return Session{[=](const fs::path& f) { manager->LoadCustomLayers(f.string()); },
                        [=](const fs::path& f) { manager->SaveCustomLayers(f.string()); }};
       }},
      {"the perimeter file", "perimeters.xml", perimeters,
       Replaced(perimeters, "<soundalarm>True</soundalarm>", "<soundalarm>Yes</soundalarm>"),
       [](const fs::path&) {
         auto manager = std::make_shared<NBRSAP::SAPManager>();
         return Session{[=](const fs::path& f) { manager->Load(f.string()); },
                        [=](const fs::path& f) { manager->Save(f.string()); }};
       }},
      {"client.dsl", "client.dsl", layout, layout.substr(0, layout.size() - 12),
       [](const fs::path&) {
         auto window = std::make_shared<QMainWindow>();
         auto docking = std::make_shared<DockingControl>(*window);
         return Session{[=](const fs::path& f) { docking->LoadLayout(f); },
                        [=, keep = window](const fs::path& f) { docking->SaveLayout(f); }};
       }},
      {"the catalog", "mine.nbr", catalog, catalog.substr(0, catalog.size() / 2),
       [](const fs::path&) {
         auto manager = std::make_shared<NBRMap::MapManager>();
         auto stamp = std::make_shared<NBRMap::CatalogStamp>();
         return Session{[=](const fs::path& f) {
                          auto reading = stamp->StartReading(f.string());
                          manager->Load(f.string());
                          reading.Done();
                        },
                        [=](const fs::path& f) {
                          stamp->SetPath(f.string());
                          const auto structure = NBRMap::CatalogStructure::FromXml(manager->ToXML());
                          stamp->Write([&](const std::string& path, const Platform::ReplaceCheck& check) {
                            return manager->Save(path, structure, check);
                          });
                        }};
       },
       // The client's catalog file reads such a file and says so on its console.
       Kind::LeftAndToldByItsOwner},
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

}  // namespace
}  // namespace NBRClient::Testing
