// Two machines on one program folder that a synchronising tool keeps in step, played by two
// real clients on this one, each given its machine's identity. An Add killed inside the renames
// of its save on machine A; the tool delivers the record and part of A's hidden files to B's copy
// of the folder before B's client starts. B reads no location, says whose save it is, that A's
// next start settles it and the way out if A is gone, and touches nothing, an Add there
// included; A's next start then settles the set whole, and once the tool has carried that to B,
// B reads it too.
#include <gtest/gtest.h>

#include <signal.h>

#include <QCoreApplication>
#include <QProcess>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "DocumentForm.h"
#include "GisFiles.h"
#include "MapWindow/tests/LocationNameTyped.h"
#include "StartupFixture.h"
#include "TestSeams.h"
#include "VectorLayer.h"
#include "Viewer.h"

namespace NBRClient::Testing::TwoMachines {
namespace {

namespace fs = std::filesystem;

// What the child process started by the test is given: the program folder, the machine it
// plays, and the step of its Add's save it is killed at (see KillAtStep).
constexpr const char* kChildFolder = "NBR_TWO_MACHINES_FOLDER";
constexpr const char* kChildMachine = "NBR_TWO_MACHINES_MACHINE";
constexpr const char* kChildKillAt = "NBR_TWO_MACHINES_KILL_AT";
constexpr const char* kA = "machine-a";
constexpr const char* kB = "machine-b";

bool IsHidden(const fs::path& file) { return file.filename().string().rfind(".nbr-save.", 0) == 0; }

// The files of a folder (not below it) by name, with their bytes.
std::map<std::string, std::string> FilesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && !entry.is_symlink()) files[entry.path().filename().string()] = ReadText(entry.path());
  return files;
}

// A program folder the test made, removed with it.
struct Folder {
  fs::path path = MakeTempFolder();
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

class TwoMachinesTest : public StartupTest {
 protected:
  void TearDown() override {
    Platform::SetSaveStepHook({});
    Platform::SetMachineForTesting("");
    StartupTest::TearDown();
  }

  // The client started as `machine` on the program folder `at`, the last map opened at once.
  void StartAs(const char* machine, const fs::path& at) {
    folder = at;
    Platform::SetMachineForTesting(machine);
    prompt->notifications.clear();
    prompt->errors.clear();
    settings->Set("Nimbrel 2.5", "UserSettings", "LastMap", "DemoPlains");
    ASSERT_EQ(Start(), Global::StartResult::Ready);
    const auto documents = global->frmMain->MapDocuments();
    ASSERT_EQ(documents.size(), 1u);
    map = qobject_cast<DocumentForm*>(documents[0]);
    ASSERT_NE(map, nullptr);
  }
  void ExitTheClient() {
    Exit();
    map = nullptr;
    folder = a.path;
  }
  std::string Console() const { return global->g_ErrorController->GetConsole()->GetOutput(); }

  // The user right-clicks at the map point, picks Add Location and types the name.
  void Add(MapKit::Point p, const std::string& name) {
    const QPoint pixel = map->GIS->MapToScreen(p);
    map->mMenuPointX = pixel.x();
    map->mMenuPointY = pixel.y();
    prompt->onModal = [name](QDialog& dialog) { return TypeLocationName(dialog, name); };
    global->frmMain->dsMain.Command("GISAddLocation")->trigger();
  }
  std::vector<std::string> ShownNames() const {
    std::vector<std::string> names;
    if (const auto layer = map->GIS->GetVector("My Locations"))
      for (const auto& shape : layer->Shapes()) names.push_back(shape->GetField("Name"));
    return names;
  }
  // The members of the set in a program folder, by name; a .dbf's date of its last save left out.
  static std::map<std::string, std::string> Members(const fs::path& programFolder) {
    std::map<std::string, std::string> members;
    for (const std::string& extension : MapKit::ShapefileSetExtensions()) {
      std::string bytes = ReadText(programFolder / "data" / ("MyLocations" + extension));
      if (extension == ".dbf" && bytes.size() >= 4) bytes.replace(1, 3, 3, '\0');
      members["MyLocations" + extension] = bytes;
    }
    return members;
  }

  // A's client in a process of its own, its Add of Delta killed right before the `killAt`th step
  // of its save KillAtStep counts (0: started, and closed, with no Add); whether it was killed.
  bool AddKilledOnA(int killAt) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildFolder, QString::fromStdString(a.path.string()));
    environment.insert(kChildMachine, kA);
    environment.insert(kChildKillAt, QString::number(killAt));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=TwoMachinesTest.DISABLED_AnAddKilledInItsSave"});
    EXPECT_TRUE(child.waitForStarted(30000));
    EXPECT_TRUE(child.waitForFinished(180000));
    return child.exitStatus() == QProcess::CrashExit;
  }

  // B's copy of the folder as the tool last brought it in step (`synced`), its own path where
  // the settings name the folder's files (as on a second machine with the same home), and then
  // what the tool delivers first of A's folder: the record, and every other hidden file of A's save.
  void DeliverToB(const fs::path& synced) {
    for (const auto& entry : fs::directory_iterator(b.path)) fs::remove_all(entry.path());
    fs::copy(synced, b.path, fs::copy_options::recursive);
    for (const char* file : {"app.config", "layers.xml"}) {
      std::string text = ReadText(b.path / file);
      for (std::size_t at; (at = text.find(a.path.string() + "/")) != std::string::npos;)
        text.replace(at, a.path.string().size(), b.path.string());
      WriteText(b.path / file, text);
    }
    int n = 0;
    for (const auto& [name, bytes] : FilesIn(a.path / "data"))
      if (IsHidden(name) && (name == Record().filename() || n++ % 2 == 0)) WriteText(b.path / "data" / name, bytes);
  }
  fs::path Record() const { return folder / "data" / ".nbr-save.MyLocations.shp.set-record"; }

  // A's folder with Alpha, Bravo and Charlie added, as the tool brought it to B too (`synced`).
  void AddAlphaBravoAndCharlieOnA() {
    fs::remove_all(folder);
    folder = a.path;
    SeedFolder();
    SeedLastMap();
    WriteText(folder / "layers.xml", "<?xml version=\"1.0\"?>\n<layers>\n</layers>\n");
    StartAs(kA, a.path);
    Add(kAlpha, "Alpha");
    Add(kBravo, "Bravo");
    Add(kCharlie, "Charlie");
    ASSERT_EQ(ShownNames(), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
    ExitTheClient();
    fs::copy(a.path, synced.path, fs::copy_options::recursive);
  }

  Folder a, b, synced;
  DocumentForm* map = nullptr;
  const MapKit::Point kAlpha{-97.4, 35.2}, kBravo{-97.3, 37.7}, kCharlie{-96.0, 36.0}, kDelta{-99.0, 39.0},
      kFoxtrot{-98.0, 33.0};
};

// The steps of a save the child is killed at, counted from 1: each rename that puts a member
// of the set in place, then each removal that follows them (of the old files kept).
void KillAtStep(int killAt) {
  int counted = 0, renames = 0;
  Platform::SetSaveStepHook([=](Platform::SaveStep step, const fs::path& file) mutable {
    const bool member = step == Platform::SaveStep::Rename && file.stem() == "MyLocations" && !IsHidden(file);
    renames += member;
    if ((member || (step == Platform::SaveStep::Remove && renames > 0)) && ++counted == killAt) {
      std::cerr << "killed before the " << Platform::NameOf(step) << " of " << file.filename() << "\n";
      ::raise(SIGKILL);
    }
  });
}

// Run by the tests below in a process of its own: the real client as machine A on the folder
// the parent made, its Add of Delta killed in its save (with no step to kill at: started only).
TEST_F(TwoMachinesTest, DISABLED_AnAddKilledInItsSave) {
  const char* given = std::getenv(kChildFolder);
  if (!given) GTEST_SKIP() << "run by the test below";
  fs::remove_all(folder);
  StartAs(std::getenv(kChildMachine), given);
  // None: the start alone, which settles a save stopped there.
  if (const int killAt = std::atoi(std::getenv(kChildKillAt)); killAt > 0) {
    KillAtStep(killAt);
    Add(kDelta, "Delta");
  }
  // Not killed: the save had fewer steps. The folder is the parent's: nothing is cleaned up.
  std::_Exit(0);
}

TEST_F(TwoMachinesTest, AnAddKilledOnOneMachineIsLeftAsItIsOnAnotherAndSettledWholeByItsOwn) {
  ASSERT_NO_FATAL_FAILURE(AddAlphaBravoAndCharlieOnA());
  const std::vector<std::string> old{"Alpha", "Bravo", "Charlie"}, added{"Alpha", "Bravo", "Charlie", "Delta"};
  const auto oldSet = Members(a.path);
  ASSERT_FALSE(AddKilledOnA(1000)) << "killed with no step to kill at";
  const auto newSet = Members(a.path);

  // Killed at the second and the fourth member's rename, and after the last.
  for (const int killAt : {2, 4, 6}) {
    SCOPED_TRACE("killed at step " + std::to_string(killAt) + " of the save");
    for (const auto& entry : fs::directory_iterator(a.path)) fs::remove_all(entry.path());
    fs::copy(synced.path, a.path, fs::copy_options::recursive);
    ASSERT_TRUE(AddKilledOnA(killAt));
    ASSERT_TRUE(fs::exists(Record()));
    const auto leftOnA = FilesIn(a.path / "data");
    DeliverToB(synced.path);

    // B: no location read, the words, and nothing touched, an Add there included.
    const auto onB = FilesIn(b.path / "data");
    StartAs(kB, b.path);
    EXPECT_TRUE(ShownNames().empty());
    const std::string console = Console();
    for (const std::string& words : std::vector<std::string>{
             "was interrupted on another machine, 'machine-a' (machine id machine-a)",
             "that machine's next start settles it", "'" + Record().string() + "'", "if that machine is gone, ",
             "move the record aside", "no location is read or saved"})
      EXPECT_NE(console.find(words), std::string::npos) << words << "\n" << console;
    if (killAt == 2) {
      std::cout << console.substr(console.find("Path/File access error")) << "\n";
      Grab(*global->frmMain).save(PicturePath("TwoMachinesOnB.png"));
    }
    Add(kFoxtrot, "Foxtrot");
    EXPECT_EQ(Console().find("\"Foxtrot\" location added."), std::string::npos) << Console();
    // Delete and Delete All are refused in a message too, as the Add is.
    global->frmMain->dsMain.Command("GISDeleteLocation")->trigger();
    prompt->yesNoAnswers = {true};
    global->frmMain->dsMain.Command("GISDeleteAllLocations")->trigger();
    EXPECT_EQ(prompt->errors.size(), 3u) << "Add, Delete and Delete All each refused in a message";
    for (const QString& error : prompt->errors)
      EXPECT_TRUE(error.contains("was interrupted on another machine")) << error.toStdString();
    ExitTheClient();
    EXPECT_EQ(FilesIn(b.path / "data"), onB) << "B changed the set's folder";
    EXPECT_EQ(FilesIn(a.path / "data"), leftOnA);

    // A's next start: the set whole, the old one or the new, nothing of the save left, and told.
    StartAs(kA, a.path);
    const std::vector<std::string> read = ShownNames();
    EXPECT_TRUE(read == old || read == added) << ::testing::PrintToString(read);
    EXPECT_EQ(Members(a.path), read == old ? oldSet : newSet);
    for (const auto& [name, bytes] : FilesIn(a.path / "data")) EXPECT_FALSE(IsHidden(name)) << name << " left";
    EXPECT_NE(Notices().find(read == old ? "was undone" : "was finished"), std::string::npos) << Notices();
    ExitTheClient();

    // The tool carries A's folder to B, removals too: B reads the same set.
    fs::remove_all(b.path / "data");
    fs::copy(a.path / "data", b.path / "data", fs::copy_options::recursive);
    StartAs(kB, b.path);
    EXPECT_EQ(ShownNames(), read);
    EXPECT_EQ(prompt->errors, std::vector<QString>{});
    ExitTheClient();
  }
}

// B's client runs, waiting for the set A's killed Add left with its record; A's next start
// settles it and the tool carries A's folder to B, the record's removal too: B's window reads
// the set by itself, with no command tried.
TEST_F(TwoMachinesTest, AWindowWaitingForAnotherMachinesSaveReadsTheSetOnceItIsSettledAndDelivered) {
  ASSERT_NO_FATAL_FAILURE(AddAlphaBravoAndCharlieOnA());
  ASSERT_TRUE(AddKilledOnA(2));
  ASSERT_TRUE(fs::exists(Record()));
  DeliverToB(synced.path);
  StartAs(kB, b.path);
  ASSERT_TRUE(ShownNames().empty());
  ASSERT_NE(Console().find("was interrupted on another machine"), std::string::npos) << Console();
  QTimer* watch = LocationsWatchOf(*map);
  ASSERT_NE(watch, nullptr) << "the window does not wait for the set";
  int looks = 0;
  QObject::connect(watch, &QTimer::timeout, [&looks] { ++looks; });
  ASSERT_TRUE(RunUntil([&] { return looks >= 2; }, 60000));
  EXPECT_TRUE(ShownNames().empty());

  // A's next start settles the save; the tool carries A's set over, each file renamed in, and
  // removes what A removed.
  EXPECT_FALSE(AddKilledOnA(0));
  for (const auto& [name, bytes] : FilesIn(a.path / "data")) EXPECT_FALSE(IsHidden(name)) << name << " left on A";
  const fs::path data = b.path / "data";
  for (const auto& [name, bytes] : FilesIn(data))
    if (!fs::exists(a.path / "data" / name)) fs::remove(data / name);
  for (const auto& [name, bytes] : FilesIn(a.path / "data")) {
    WriteText(data / ".delivered", bytes);
    fs::rename(data / ".delivered", data / name);
  }
  EXPECT_TRUE(RunUntil([&] { return !ShownNames().empty(); }, 60000)) << Console();
  const std::vector<std::string> read = ShownNames(), old{"Alpha", "Bravo", "Charlie"},
                                 added{"Alpha", "Bravo", "Charlie", "Delta"};
  EXPECT_TRUE(read == old || read == added) << ::testing::PrintToString(read);
  EXPECT_EQ(Members(b.path), Members(a.path));
  EXPECT_EQ(prompt->errors, std::vector<QString>{});
  ExitTheClient();
}

}  // namespace
}  // namespace NBRClient::Testing::TwoMachines
