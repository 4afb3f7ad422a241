// The user's locations in the real client. A Delete Location killed at each rename of its
// save (strace stops the client there with SIGKILL): the next start reads the set whole, the
// old one or the new one, never a mix, and saves the next Add. Another program's save of a
// file of the set while the client saves an Add: the client goes on, and the set holds the
// new location once beside all the others.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "DocumentForm.h"
#include "MyLocationDetail.h"
#include "SaveSteps.h"
#include "StartupFixture.h"
#include "VectorLayer.h"
#include "Viewer.h"

namespace NBRClient::Testing {
namespace {

namespace fs = std::filesystem;

// Where a child process started by the test finds the program folder it is to use.
constexpr const char* kChildFolder = "NBR_LOCATIONS_CHILD_FOLDER";

struct Location {
  std::string name;
  MapKit::Point at;
  bool operator==(const Location&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Location& l) { return out << l.name << "@" << l.at.X << "," << l.at.Y; }

// The number of records each of the .shp, .shx and .dbf holds, as each counts them itself.
struct Records {
  std::uint64_t shp = 0, shx = 0, dbf = 0;
};
std::uint32_t Big32(const std::string& b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint8_t(b[at + 3]);
}
Records RecordsOf(const fs::path& shp) {
  Records records;
  const std::string bytes = ReadText(shp), index = ReadText(fs::path(shp).replace_extension(".shx")),
                    table = ReadText(fs::path(shp).replace_extension(".dbf"));
  for (std::size_t at = 100; at + 8 <= bytes.size(); at += 8 + 2 * std::size_t(Big32(bytes, at + 4))) ++records.shp;
  records.shx = index.size() < 100 ? 0 : (index.size() - 100) / 8;
  if (table.size() >= 8)
    for (int i = 3; i >= 0; --i) records.dbf = records.dbf << 8 | std::uint8_t(table[4 + static_cast<std::size_t>(i)]);
  return records;
}

class LocationsRealClientTest : public StartupTest {
 protected:
  void TearDown() override {
    Platform::SetSaveStepHook({});
    StartupTest::TearDown();
  }

  // A start on the folder as it is, with the last map opened at once.
  void StartOnTheFolder() {
    settings->Set("Nimbrel 2.5", "UserSettings", "LastMap", "DemoPlains");
    ASSERT_EQ(Start(), Global::StartResult::Ready);
    const auto documents = global->frmMain->MapDocuments();
    ASSERT_EQ(documents.size(), 1u);
    map = qobject_cast<DocumentForm*>(documents[0]);
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->bActive());
  }
  void Exit() {
    global->frmMain->close();
    EXPECT_TRUE(global->frmMain->Unloaded());
    global.reset();
    map = nullptr;
  }
  // The demo's folder, with no custom layer yet.
  void SeedTheUsersFolder() {
    SeedFolder();
    SeedLastMap();
    WriteText(folder / "layers.xml", "<?xml version=\"1.0\"?>\n<layers>\n</layers>\n");
  }
  void EmptyFolder() {
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
  }

  // The user right-clicks at the map point and picks the command; for an add, types the name.
  void RightClickAndPick(MapKit::Point p, const char* command, const std::string& name = {}) {
    const QPoint pixel = map->GIS->MapToScreen(p);
    map->mMenuPointX = pixel.x();
    map->mMenuPointY = pixel.y();
    prompt->onModal = [name](QDialog& dialog) {
      auto& detail = dynamic_cast<MyLocationDetail&>(dialog);
      detail.LocationNameText->setText(QString::fromStdString(name));
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QCoreApplication::sendEvent(detail.LocationNameText, &enter);
      return detail.result();
    };
    global->frmMain->dsMain.Command(command)->trigger();
  }
  // What the map shows of the locations, in the order of the file.
  std::vector<Location> Shown() const {
    std::vector<Location> shown;
    if (const auto layer = map->GIS->GetVector("My Locations"))
      for (const auto& shape : layer->Shapes()) shown.push_back({shape->GetField("Name"), shape->PointOnShape()});
    return shown;
  }
  fs::path Set() const { return folder / "data" / "MyLocations.shp"; }

  // The set on disk and on the map: .shp, .shx and .dbf agreeing, the map showing `expected`.
  void ExpectTheSetHolds(const std::vector<Location>& expected) {
    const Records records = RecordsOf(Set());
    EXPECT_EQ(records.shp, expected.size());
    EXPECT_EQ(records.shx, expected.size());
    EXPECT_EQ(records.dbf, expected.size());
    EXPECT_EQ(Shown(), expected);
  }

  DocumentForm* map = nullptr;
  const MapKit::Point kAlpha{-97.4, 35.2}, kBravo{-97.3, 37.7}, kCharlie{-96.0, 36.0}, kDelta{-99.0, 39.0};
};

// Run by the test below in a process of its own, which strace kills: the real client started
// on the folder the parent made, Delete Location on Alpha once the parent says so.
TEST_F(LocationsRealClientTest, DISABLED_DeleteAlphaInAProcessOfItsOwn) {
  const char* given = std::getenv(kChildFolder);
  if (!given) GTEST_SKIP() << "run by KilledAtEachRenameOfADeleteTheNextStartReadsTheOldOrTheNewSet";
  fs::remove_all(folder);
  folder = given;
  StartOnTheFolder();
  WriteText(folder / "child.ready", std::to_string(::getpid()));
  for (int waited = 0; !fs::exists(folder / "child.go") && waited < 120000; waited += 10) QThread::msleep(10);
  RightClickAndPick(kAlpha, "GISDeleteLocation");
  WriteText(folder / "child.done", global->g_ErrorController->GetConsole()->GetOutput());
  // The folder is the parent's: nothing here is cleaned up.
  std::_Exit(0);
}

TEST_F(LocationsRealClientTest, KilledAtEachRenameOfADeleteTheNextStartReadsTheOldOrTheNewSet) {
  const QString strace = QStandardPaths::findExecutable("strace");
  if (strace.isEmpty()) GTEST_SKIP() << "strace is not installed (scripts/setup installs it)";
  // The user's folder with Alpha, Bravo and Charlie added, kept to start each round from.
  SeedTheUsersFolder();
  StartOnTheFolder();
  RightClickAndPick(kAlpha, "GISAddLocation", "Alpha");
  RightClickAndPick(kBravo, "GISAddLocation", "Bravo");
  RightClickAndPick(kCharlie, "GISAddLocation", "Charlie");
  const std::vector<Location> before = Shown();
  ASSERT_EQ(before.size(), 3u);
  Exit();
  const std::vector<Location> after(before.begin() + 1, before.end());
  const fs::path kept = MakeTempFolder();
  const struct Removed {
    fs::path folder;
    ~Removed() {
      std::error_code ec;
      fs::remove_all(folder, ec);
    }
  } keptGoes{kept};
  fs::copy(folder, kept, fs::copy_options::recursive);

  int killed = 0, told = 0;
  bool finished = false;
  std::string outcomes;
  for (int rename = 1; rename <= 20 && !finished; ++rename) {
    SCOPED_TRACE("killed at rename " + std::to_string(rename) + " of the delete");
    EmptyFolder();
    fs::copy(kept, folder, fs::copy_options::recursive);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildFolder, QString::fromStdString(folder.string()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests",
                 "--gtest_filter=LocationsRealClientTest.DISABLED_DeleteAlphaInAProcessOfItsOwn"});
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(RunUntil([&] { return fs::exists(folder / "child.ready") || child.state() == QProcess::NotRunning; }, 120000));
    ASSERT_TRUE(fs::exists(folder / "child.ready")) << child.readAllStandardOutput().toStdString();
    const QString pid = QString::number(child.processId());

    // strace stops the client's main thread at its rename number `rename` from here on.
    QProcess tracer;
    tracer.start(strace, {"-qq", "-o", QString::fromStdString((folder / "renames.txt").string()), "-p", pid, "-e",
                          "trace=rename", "-e", "inject=rename:signal=SIGKILL:when=" + QString::number(rename)});
    ASSERT_TRUE(tracer.waitForStarted(30000));
    const auto traced = [&] {
      const std::string status = ReadText("/proc/" + pid.toStdString() + "/status");
      const std::size_t at = status.find("TracerPid:");
      return at != std::string::npos && std::atoi(status.c_str() + at + 10) != 0;
    };
    if (!RunUntil([&] { return traced() || tracer.state() == QProcess::NotRunning; }, 30000) || !traced()) {
      child.kill();
      child.waitForFinished(30000);
      GTEST_SKIP() << "strace cannot attach to a process here: " << tracer.readAllStandardError().toStdString();
    }
    WriteText(folder / "child.go", "");
    ASSERT_TRUE(child.waitForFinished(120000));
    tracer.waitForFinished(30000);
    const bool wasKilled = child.exitStatus() == QProcess::CrashExit;
    finished = !wasKilled && fs::exists(folder / "child.done");
    ASSERT_TRUE(wasKilled || finished) << child.readAllStandardOutput().toStdString();
    killed += wasKilled;
    for (const char* file : {"child.ready", "child.go", "child.done", "renames.txt"}) fs::remove(folder / file);

    // The next start: the old set or the new one, whole, and the next Add saved.
    prompt->errors.clear();
    StartOnTheFolder();
    const std::vector<Location> read = Shown();
    EXPECT_TRUE(read == before || read == after) << ::testing::PrintToString(read);
    ExpectTheSetHolds(read);
    if (!wasKilled) {
      EXPECT_EQ(read, after);
    }
    // A save stopped once its record was beside the set is finished or undone, and told.
    const std::string console = global->g_ErrorController->GetConsole()->GetOutput();
    const std::string interrupted = "An interrupted save of '" + Set().string() + "' and the files saved with it was ";
    const bool finishedSave = console.find(interrupted + "finished") != std::string::npos;
    const bool undoneSave = console.find(interrupted + "undone") != std::string::npos;
    EXPECT_TRUE(!finishedSave || read == after);
    EXPECT_TRUE(!undoneSave || read == before);
    told += finishedSave + undoneSave;
    outcomes += "rename " + std::to_string(rename) + (wasKilled ? ": killed, " : ": not killed, ") +
                (read == after ? "new set" : "old set") + (finishedSave ? ", told finished" : "") +
                (undoneSave ? ", told undone" : "") + "\n";
    RightClickAndPick(kDelta, "GISAddLocation", "Delta");
    std::vector<Location> added = read;
    ASSERT_EQ(Shown().size(), read.size() + 1);
    added.push_back(Shown().back());
    EXPECT_EQ(added.back().name, "Delta");
    ExpectTheSetHolds(added);
    EXPECT_EQ(prompt->errors, std::vector<QString>{});
    Exit();
  }
  EXPECT_TRUE(finished) << "the delete never ran to its end";
  EXPECT_GE(killed, 2) << "a save of the set renames each of its files";
  EXPECT_GE(told, 1) << outcomes;
  std::cout << outcomes;
}

// Another program saves MyLocations.prj (one line end appended, renamed in) while the client
// writes and flushes the set of an Add: the client goes on, and the set holds the new location
// once beside all the others.
TEST_F(LocationsRealClientTest, AnotherProgramsSaveDuringAnAddLeavesTheClientRunningAndTheLocationAddedOnce) {
  SeedTheUsersFolder();
  StartOnTheFolder();
  RightClickAndPick(kAlpha, "GISAddLocation", "Alpha");
  RightClickAndPick(kBravo, "GISAddLocation", "Bravo");
  RightClickAndPick(kCharlie, "GISAddLocation", "Charlie");
  const std::vector<Location> before = Shown();
  ASSERT_EQ(before.size(), 3u);

  const fs::path prj = folder / "data" / "MyLocations.prj";
  int saved = 0;
  Platform::SetSaveStepHook([&](Platform::SaveStep step, const fs::path& file) {
    if (step != Platform::SaveStep::Flush || file.filename() != "MyLocations.shp" || saved++ > 0) return;
    WriteText(prj.string() + ".other", ReadText(prj) + "\n");
    fs::rename(prj.string() + ".other", prj);
  });
  RightClickAndPick(kDelta, "GISAddLocation", "Delta");
  Platform::SetSaveStepHook({});
  EXPECT_EQ(saved, 2) << "the save refused, then the one after it";

  EXPECT_FALSE(global->frmMain->Unloaded());
  EXPECT_TRUE(map->isVisible());
  std::vector<Location> expected = before;
  ASSERT_EQ(Shown().size(), 4u);
  expected.push_back(Shown().back());
  EXPECT_EQ(expected.back().name, "Delta");
  ExpectTheSetHolds(expected);
  EXPECT_EQ(prompt->errors, std::vector<QString>{});
  const std::string console = global->g_ErrorController->GetConsole()->GetOutput();
  EXPECT_NE(console.find("\"Delta\" location added."), std::string::npos) << console;
  Exit();

  // And the next start reads the same.
  StartOnTheFolder();
  ExpectTheSetHolds(expected);
  Exit();
}

}  // namespace
}  // namespace NBRClient::Testing
