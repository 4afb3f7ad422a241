// The user's locations in the real client. A Delete Location killed at each rename of its
// save (strace stops the client there with SIGKILL): the next start reads the set whole, the
// old one or the new one, never a mix, and saves the next Add. Another program's save of a
// file of the set while the client saves an Add: the client goes on, and the set holds the
// new location once beside all the others. A save killed, then another program's save or the
// folder copied away and back: the next start reads one whole version and names every other
// version it keeps. Another user's record, locked: the client starts all the same. A set with
// some of its files not yet delivered: neither read nor written until they are there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "DocumentForm.h"
#include "FileLayers.h"
#include "FileVectorLayer.h"
#include "GisFiles.h"
#include "HeldLock.h"
#include "MapWindow/tests/LocationNameTyped.h"
#include "TestSeams.h"
#include "StartupFixture.h"
#include "VectorLayer.h"
#include "Viewer.h"

namespace NBRClient::Testing {
namespace {

namespace fs = std::filesystem;

// Where a child process started by the test finds the program folder it is to use, and the
// command it runs once told to: "delete" (Alpha), "add" (Delta) or "none".
constexpr const char* kChildFolder = "NBR_LOCATIONS_CHILD_FOLDER";
constexpr const char* kChildCommand = "NBR_LOCATIONS_CHILD_COMMAND";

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

// One system call of a strace log: its name and its arguments as written.
struct Call {
  std::string name, arguments;
};
std::vector<Call> CallsIn(const std::string& trace) {
  std::vector<Call> calls;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t open = line.find('(');
    if (open == std::string::npos || open == 0 || line[0] == '+' || line[0] == '-') continue;
    calls.push_back({line.substr(0, open), line.substr(open + 1)});
  }
  return calls;
}
// The `n`th quoted path (from 0) among a call's arguments; empty when there are fewer.
std::string QuotedPath(const Call& call, int n) {
  std::size_t at = 0;
  for (int i = 0;; ++i) {
    const std::size_t start = call.arguments.find('"', at);
    if (start == std::string::npos) return {};
    const std::size_t end = call.arguments.find('"', start + 1);
    if (end == std::string::npos) return {};
    if (i == n) return call.arguments.substr(start + 1, end - start - 1);
    at = end + 1;
  }
}
bool IsRename(const Call& call) { return call.name.rfind("rename", 0) == 0; }
bool IsLink(const Call& call) { return call.name == "link" || call.name == "linkat"; }
// A rename that puts a file in place under a name of the set.
bool RenamesAMember(const Call& call) {
  if (!IsRename(call)) return false;
  const std::string name = fs::path(QuotedPath(call, 1)).filename().string();
  for (const char* member : {"MyLocations.shp", "MyLocations.shx", "MyLocations.dbf", "MyLocations.prj", "MyLocations.cpg"})
    if (name == member) return true;
  return false;
}
// The strace expression that kills the process at the call `index` of the log, counted as
// strace counts: among the calls of its own name.
QStringList KillAt(const std::vector<Call>& calls, std::size_t index) {
  int nth = 0;
  for (std::size_t i = 0; i <= index; ++i) nth += calls[i].name == calls[index].name;
  const QString name = QString::fromStdString(calls[index].name);
  return {"-e", "trace=" + name, "-e", "inject=" + name + ":signal=SIGKILL:when=" + QString::number(nth)};
}
const QStringList kLogTheFileCalls = {"-e", "trace=rename,renameat,renameat2,link,linkat,unlink,unlinkat,fsync,fdatasync"};

// Every file of a folder (not below it) by name, with its bytes.
std::map<std::string, std::string> FilesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && !entry.is_symlink()) files[entry.path().filename().string()] = ReadText(entry.path());
  return files;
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
    StartupTest::Exit();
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
    prompt->onModal = [this, name](QDialog& dialog) {
      if (whileNaming) whileNaming();
      return TypeLocationName(dialog, name);
    };
    global->frmMain->dsMain.Command(command)->trigger();
  }
  std::function<void()> whileNaming;  // run while the prompt for a new location's name is open
  // What the map shows of the locations, in the order of the file.
  std::vector<Location> Shown() const {
    std::vector<Location> shown;
    if (const auto layer = map->GIS->GetVector("My Locations"))
      for (const auto& shape : layer->Shapes()) shown.push_back({shape->GetField("Name"), shape->PointOnShape()});
    return shown;
  }
  fs::path Set() const { return folder / "data" / "MyLocations.shp"; }
  // The client started on the user's folder, Alpha, Bravo and Charlie added; what it shows.
  std::vector<Location> StartWithAlphaBravoAndCharlie() {
    SeedTheUsersFolder();
    StartOnTheFolder();
    RightClickAndPick(kAlpha, "GISAddLocation", "Alpha");
    RightClickAndPick(kBravo, "GISAddLocation", "Bravo");
    RightClickAndPick(kCharlie, "GISAddLocation", "Charlie");
    return Shown();
  }

  // The set on disk and on the map: .shp, .shx and .dbf agreeing, the map showing `expected`.
  void ExpectTheSetHolds(const std::vector<Location>& expected) {
    const Records records = RecordsOf(Set());
    EXPECT_EQ(records.shp, expected.size());
    EXPECT_EQ(records.shx, expected.size());
    EXPECT_EQ(records.dbf, expected.size());
    EXPECT_EQ(Shown(), expected);
  }

  // What a run of the client in a process of its own came to.
  struct ChildRun {
    bool killed = false, finished = false;
    std::string trace;    // what strace logged of it
    qint64 readyMs = -1;  // from its start to its main window, with the locations shown
    std::string console;  // once started
    std::vector<std::string> notices;  // once started, one each
  };
  // Starts the client on the folder in a process of its own and, once it has started, runs
  // `command` there, strace following its main thread by `expression` (none: untraced). Skips
  // the test where strace cannot follow a process here.
  void RunInAChild(const std::string& command, const QStringList& expression, ChildRun& run,
                   qint64 readyWithinMs = 120000) {
    const QString strace = QStandardPaths::findExecutable("strace");
    if (!expression.isEmpty() && strace.isEmpty()) GTEST_SKIP() << "strace is not installed (scripts/setup installs it)";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildFolder, QString::fromStdString(folder.string()));
    environment.insert(kChildCommand, QString::fromStdString(command));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer started;
    started.start();
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests",
                 "--gtest_filter=LocationsRealClientTest.DISABLED_ALocationCommandInAProcessOfItsOwn"});
    ASSERT_TRUE(child.waitForStarted(30000));
    const auto ready = [&] { return fs::exists(folder / "child.ready"); };
    RunUntil([&] { return ready() || child.state() == QProcess::NotRunning; }, readyWithinMs);
    if (!ready()) {
      child.kill();
      child.waitForFinished(30000);
    }
    ASSERT_TRUE(ready()) << "the client did not start within " << readyWithinMs << " ms\n"
                         << child.readAllStandardOutput().toStdString();
    run.readyMs = started.elapsed();
    run.console = ReadText(folder / "child.console");
    const std::string notices = ReadText(folder / "child.notices");
    for (std::size_t at = 0, end; (end = notices.find('\f', at)) != std::string::npos; at = end + 1)
      run.notices.push_back(notices.substr(at, end - at));
    const QString pid = QString::number(child.processId());

    QProcess tracer;
    const fs::path log = folder / "calls.txt";
    if (!expression.isEmpty()) {
      tracer.start(strace, QStringList{"-qq", "-o", QString::fromStdString(log.string()), "-p", pid} + expression);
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
    }
    WriteText(folder / "child.go", "");
    ASSERT_TRUE(child.waitForFinished(120000));
    if (!expression.isEmpty()) tracer.waitForFinished(30000);
    run.killed = child.exitStatus() == QProcess::CrashExit;
    run.finished = !run.killed && fs::exists(folder / "child.done");
    ASSERT_TRUE(run.killed || run.finished) << child.readAllStandardOutput().toStdString();
    if (fs::exists(log)) run.trace = ReadText(log);
    for (const char* file : {"child.console", "child.notices", "child.ready", "child.go", "child.done", "calls.txt"})
      fs::remove(folder / file);
  }

  // The folder as `kept` holds it, every file made since gone.
  void PutBack(const fs::path& kept) {
    EmptyFolder();
    fs::copy(kept, folder, fs::copy_options::recursive);
  }
  // The names the map shows, in the order of the file.
  std::vector<std::string> ShownNames() const {
    std::vector<std::string> names;
    for (const Location& location : Shown()) names.push_back(location.name);
    return names;
  }
  fs::path Data() const { return folder / "data"; }
  // Foxtrot added without a refusal: shown after `names`, saved whole, and read so at the
  // next start.
  void AddFoxtrotAndReadItAfterARestart(std::vector<std::string> names) {
    prompt->errors.clear();
    RightClickAndPick(kFoxtrot, "GISAddLocation", "Foxtrot");
    EXPECT_EQ(prompt->errors, std::vector<QString>{});
    names.push_back("Foxtrot");
    EXPECT_EQ(ShownNames(), names);
    ExpectTheSetHolds(Shown());
    Exit();
    StartOnTheFolder();
    EXPECT_EQ(ShownNames(), names);
    ExpectTheSetHolds(Shown());
    Exit();
  }

  // Another program's save of `version` (members by name), one member after the other, each
  // written beside it and renamed in.
  void TheirSave(const std::map<std::string, std::string>& version) {
    for (const auto& [name, bytes] : version) {
      WriteText(Data() / ".their-save", bytes);
      fs::rename(Data() / ".their-save", Data() / name);
    }
  }
  // The set in `data` with a location added by another program.
  static std::map<std::string, std::string> WithLocationAdded(const fs::path& data, MapKit::Point at, const std::string& name) {
    const fs::path scratch = MakeTempFolder();
    for (const std::string& extension : MapKit::ShapefileSetExtensions())
      fs::copy_file(fs::path(data / "MyLocations").replace_extension(extension),
                    fs::path(scratch / "MyLocations").replace_extension(extension));
    const auto layer = std::dynamic_pointer_cast<MapKit::FileVectorLayer>(
        MapKit::OpenFileLayer((scratch / "MyLocations.shp").string(), "another program's"));
    const auto shape = layer->CreateShape(MapKit::XgisShapeTypePoint);
    shape->Lock(99);
    shape->AddPart();
    shape->AddPoint(at);
    shape->SetField("Type", "MyLocation");
    shape->SetField("Name", name);
    shape->Unlock();
    EXPECT_TRUE(layer->SaveAll());
    std::map<std::string, std::string> version;
    for (const std::string& extension : MapKit::ShapefileSetExtensions())
      version["MyLocations" + extension] = ReadText(fs::path(scratch / "MyLocations").replace_extension(extension));
    fs::remove_all(scratch);
    return version;
  }
  // Machine A's save of the set in `data`, made as a client's save makes it: Bravo deleted and
  // Delta added, as many records as before.
  std::map<std::string, std::string> SavedOnAnotherMachine(const fs::path& data) const {
    const fs::path scratch = MakeTempFolder();
    for (const std::string& extension : MapKit::ShapefileSetExtensions())
      fs::copy_file(fs::path(data / "MyLocations").replace_extension(extension),
                    fs::path(scratch / "MyLocations").replace_extension(extension));
    const auto layer = std::dynamic_pointer_cast<MapKit::FileVectorLayer>(
        MapKit::OpenFileLayer((scratch / "MyLocations.shp").string(), "machine A's"));
    for (const auto& shape : std::vector<std::shared_ptr<MapKit::Shape>>(layer->Shapes()))
      if (shape->GetField("Name") == "Bravo") layer->Delete(shape->Uid());
    const auto shape = layer->CreateShape(MapKit::XgisShapeTypePoint);
    shape->Lock(99);
    shape->AddPart();
    shape->AddPoint(kDelta);
    shape->SetField("Type", "MyLocation");
    shape->SetField("Name", "Delta");
    shape->Unlock();
    EXPECT_TRUE(layer->SaveAll());
    std::map<std::string, std::string> version;
    for (const std::string& extension : MapKit::ShapefileSetExtensions())
      version["MyLocations" + extension] = ReadText(fs::path(scratch / "MyLocations").replace_extension(extension));
    fs::remove_all(scratch);
    return version;
  }
  // The set's members as they are in the folder.
  std::map<std::string, std::string> MembersNow() const {
    std::map<std::string, std::string> members;
    for (const std::string& extension : MapKit::ShapefileSetExtensions())
      members["MyLocations" + extension] = ReadText(Data() / ("MyLocations" + extension));
    return members;
  }

  // The user's check of a version someone made: in place, or every member where it differs
  // from the set in place held whole by a file the notices name. A .dbf's date of its last
  // save is left out, so that a version saved again on the same content compares equal.
  void ExpectInPlaceOrKeptAndNamed(const std::map<std::string, std::string>& version, const std::string& notices,
                                   const std::string& whose) {
    const auto dated = [](const std::string& name, std::string bytes) {
      if (name.ends_with(".dbf") && bytes.size() >= 4) bytes.replace(1, 3, 3, '\0');
      return bytes;
    };
    const auto now = FilesIn(Data());
    for (const auto& [member, bytes] : version) {
      const auto in = now.find(member);
      if (in != now.end() && dated(member, in->second) == dated(member, bytes)) continue;
      bool named = false;
      for (const auto& [name, held] : now)
        named = named || (dated(member, held) == dated(member, bytes) && notices.find(name) != std::string::npos);
      EXPECT_TRUE(named) << whose << " " << member << " is neither in place nor kept whole under a name the notices give\n"
                         << notices;
    }
  }
  // Every file in the set's folder that is not in `before`'s is named by the notices.
  void ExpectEveryNewFileNamed(const std::map<std::string, std::string>& before, const std::string& notices) {
    for (const auto& [name, bytes] : FilesIn(Data()))
      if (!before.contains(name)) {
        EXPECT_NE(notices.find(name), std::string::npos) << "the file " << name << " is named nowhere\n" << notices;
      }
  }

  // The set kept by the test's first start (Alpha, Bravo and Charlie, as machine B holds it), and
  // machine A's save of it: Bravo deleted and Delta added.
  void KeepBsSetAndMakeAsSave() {
    shownOnB = StartWithAlphaBravoAndCharlie();
    ASSERT_EQ(shownOnB.size(), 3u);
    Exit();
    fs::copy(folder, onB.path, fs::copy_options::recursive);
    onA = SavedOnAnotherMachine(Data());
  }
  std::string Console() const { return global->g_ErrorController->GetConsole()->GetOutput(); }

  DocumentForm* map = nullptr;
  const MapKit::Point kAlpha{-97.4, 35.2}, kBravo{-97.3, 37.7}, kCharlie{-96.0, 36.0}, kDelta{-99.0, 39.0},
      kFoxtrot{-98.0, 33.0};
  struct Kept {
    fs::path path = MakeTempFolder();
    ~Kept() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } onB;
  std::vector<Location> shownOnB;
  std::map<std::string, std::string> onA;
  const std::vector<std::string> fromA{"Alpha", "Charlie", "Delta"};
};

// A folder the test made, removed with it.
struct TemporaryFolder {
  fs::path path = MakeTempFolder();
  ~TemporaryFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Run by the tests below in a process of its own, which strace may kill: the real client
// started on the folder the parent made, the command run once the parent says so.
TEST_F(LocationsRealClientTest, DISABLED_ALocationCommandInAProcessOfItsOwn) {
  const char* given = std::getenv(kChildFolder);
  if (!given) GTEST_SKIP() << "run by the tests below";
  fs::remove_all(folder);
  folder = given;
  StartOnTheFolder();
  std::string notices;
  for (const QString& text : prompt->notifications) notices += text.toStdString() + "\f";
  WriteText(folder / "child.notices", notices);
  WriteText(folder / "child.console", global->g_ErrorController->GetConsole()->GetOutput());
  WriteText(folder / "child.ready", std::to_string(::getpid()));
  for (int waited = 0; !fs::exists(folder / "child.go") && waited < 120000; waited += 10) QThread::msleep(10);
  const std::string command = std::getenv(kChildCommand) ? std::getenv(kChildCommand) : "delete";
  if (command == "delete") RightClickAndPick(kAlpha, "GISDeleteLocation");
  if (command == "add") RightClickAndPick(kDelta, "GISAddLocation", "Delta");
  WriteText(folder / "child.done", global->g_ErrorController->GetConsole()->GetOutput());
  // The folder is the parent's: nothing here is cleaned up.
  std::_Exit(0);
}

TEST_F(LocationsRealClientTest, KilledAtEachRenameOfADeleteTheNextStartReadsTheOldOrTheNewSet) {
  // The user's folder with Alpha, Bravo and Charlie added, kept to start each round from.
  const std::vector<Location> before = StartWithAlphaBravoAndCharlie();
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

    ChildRun child;
    RunInAChild("delete", {"-e", "trace=rename", "-e", "inject=rename:signal=SIGKILL:when=" + QString::number(rename)}, child);
    if (HasFatalFailure() || IsSkipped()) return;
    const bool wasKilled = child.killed;
    finished = child.finished;
    killed += wasKilled;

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
  const std::vector<Location> before = StartWithAlphaBravoAndCharlie();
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


// The user's folder with Alpha, Bravo and Charlie, and a run of Add Delta logged by strace on
// a copy of it: the calls of its save, and the set it saved.
class KilledAddTest : public LocationsRealClientTest {
 protected:
  void SetUp() override {
    LocationsRealClientTest::SetUp();
    ASSERT_EQ(StartWithAlphaBravoAndCharlie().size(), 3u);
    Exit();
    fs::copy(folder, kept.path, fs::copy_options::recursive);
    ChildRun logged;
    RunInAChild("add", kLogTheFileCalls, logged);
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(logged.finished);
    calls = CallsIn(logged.trace);
    withDelta = MembersNow();
    for (std::size_t i = 0; i < calls.size(); ++i)
      if (RenamesAMember(calls[i])) memberRenames.push_back(i);
    ASSERT_FALSE(memberRenames.empty()) << logged.trace;
  }
  // The Add run on the folder as kept and killed by strace at the logged call `index`.
  void KillTheAddAt(std::size_t index) {
    ASSERT_LT(index, calls.size());
    PutBack(kept.path);
    ChildRun run;
    RunInAChild("add", KillAt(calls, index), run);
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(run.killed) << "not killed at " << calls[index].name << "(" << calls[index].arguments;
  }
  // The logged call of the save's first link of an old file of the set, if it made one.
  std::optional<std::size_t> FirstLink() const {
    const auto link = std::find_if(calls.begin(), calls.end(), [](const Call& call) {
      return IsLink(call) && QuotedPath(call, 0).find("MyLocations.") != std::string::npos;
    });
    if (link == calls.end()) return std::nullopt;
    return static_cast<std::size_t>(link - calls.begin());
  }
  // The Add killed at its save's first link: the set's record is on disk.
  void KillTheAddAtItsFirstLink() {
    const std::optional<std::size_t> link = FirstLink();
    ASSERT_TRUE(link) << "the save links no old file";
    KillTheAddAt(*link);
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(fs::exists(Record()));
  }
  fs::path Record() const { return Data() / ".nbr-save.MyLocations.shp.set-record"; }
  // The next start, the time it took: the set read whole, one of `versions`, on the map.
  void StartAndExpectOneOf(const std::vector<std::vector<std::string>>& versions) {
    prompt->notifications.clear();
    StartOnTheFolder();
    const std::vector<Location> read = Shown();
    EXPECT_NE(std::find(versions.begin(), versions.end(), ShownNames()), versions.end())
        << ::testing::PrintToString(ShownNames());
    ExpectTheSetHolds(read);
    std::cout << "read " << ::testing::PrintToString(ShownNames()) << ", told: " << Notices();
  }

  TemporaryFolder kept;
  std::vector<Call> calls;
  std::vector<std::size_t> memberRenames;  // the calls that put a member in place
  std::map<std::string, std::string> withDelta;
  const std::vector<std::string> kOld{"Alpha", "Bravo", "Charlie"}, kAdded{"Alpha", "Bravo", "Charlie", "Delta"};
};

// Add Delta killed at its save's first link; another program then saves the set with Foxtrot
// added, member by member. The next start reads one whole version someone made, and keeps the
// other beside it, named in the notice.
TEST_F(KilledAddTest, KilledAtTheFirstLinkThenAnotherProgramSavesTheSetTheOtherVersionIsKeptBesideAndNamed) {
  const std::optional<std::size_t> link = FirstLink();
  ASSERT_TRUE(link) << "the save links no old file";
  const std::map<std::string, std::string> withFoxtrot = WithLocationAdded(kept.path / "data", kFoxtrot, "Foxtrot");
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    KillTheAddAt(*link);
    if (HasFatalFailure() || IsSkipped()) return;
    TheirSave(withFoxtrot);
    StartAndExpectOneOf({kOld, kAdded, {"Alpha", "Bravo", "Charlie", "Foxtrot"}});
    const std::string notices = Notices();
    ExpectInPlaceOrKeptAndNamed(withFoxtrot, notices, "the other program's");
    ExpectInPlaceOrKeptAndNamed(withDelta, notices, "the killed save's");
    Exit();
  }
}

// Add Delta killed after its save's last rename; another program then saves the .dbf alone
// (Delta renamed Dodge). The next start finishes the save: the new .shp and .shx in place, and
// the other program's .dbf in place or kept beside, named in the notice.
TEST_F(KilledAddTest, KilledAfterTheLastRenameThenAnotherProgramSavesTheDbfTheSaveIsFinishedAndTheirDbfKept) {
  const std::size_t after = memberRenames.back() + 1;
  ASSERT_LT(after, calls.size()) << "nothing follows the last rename of the save";
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    KillTheAddAt(after);
    if (HasFatalFailure() || IsSkipped()) return;
    std::string dbf = ReadText(Data() / "MyLocations.dbf");
    const std::size_t at = dbf.find("Delta");
    ASSERT_NE(at, std::string::npos) << "the killed save's .dbf is not in place";
    dbf.replace(at, 5, "Dodge");
    const std::map<std::string, std::string> theirs{{"MyLocations.dbf", dbf}};
    TheirSave(theirs);
    StartAndExpectOneOf({kAdded, {"Alpha", "Bravo", "Charlie", "Dodge"}});
    EXPECT_EQ(ReadText(Data() / "MyLocations.shp"), withDelta["MyLocations.shp"]);
    EXPECT_EQ(ReadText(Data() / "MyLocations.shx"), withDelta["MyLocations.shx"]);
    ExpectInPlaceOrKeptAndNamed(theirs, Notices(), "the other program's");
    Exit();
  }
}

// Add Delta killed at each rename that puts a member in place and right after the last; the
// program folder then copied away and back (cp -a: every file another inode). The next start
// reads the old set or the new one, whole; the notice names every file kept, and says undone
// only where it put something back.
TEST_F(KilledAddTest, KilledInTheRenamesThenTheFolderCopiedAwayAndBackTheSetIsWholeAndEveryKeptFileNamed) {
  const QString cp = QStandardPaths::findExecutable("cp");
  ASSERT_FALSE(cp.isEmpty());
  const auto members = FilesIn(kept.path / "data");
  std::vector<std::size_t> kills = memberRenames;
  if (kills.back() + 1 < calls.size()) kills.push_back(kills.back() + 1);
  for (const std::size_t rename : kills)
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE("killed at " + calls[rename].name + "(" + calls[rename].arguments + ", round " + std::to_string(round));
      KillTheAddAt(rename);
      if (HasFatalFailure() || IsSkipped()) return;
      // The folder's own files stay until the copy is back, so that no inode is used again.
      const TemporaryFolder away;
      const auto inode = [&] {
        struct stat st {};
        return ::stat(Set().c_str(), &st) == 0 ? st.st_ino : 0;
      };
      const ino_t before = inode();
      ASSERT_EQ(QProcess::execute(cp, {"-a", QString::fromStdString(folder.string()), QString::fromStdString((away.path / "p").string())}), 0);
      fs::rename(folder, away.path / "was");
      ASSERT_EQ(QProcess::execute(cp, {"-a", QString::fromStdString((away.path / "p").string()), QString::fromStdString(folder.string())}), 0);
      ASSERT_NE(inode(), before);
      const auto copiedBack = FilesIn(Data());
      StartAndExpectOneOf({kOld, kAdded});
      const std::string notices = Notices();
      ExpectEveryNewFileNamed(members, notices);
      if (notices.find("undone") != std::string::npos) {
        EXPECT_EQ(ShownNames(), kOld);
        EXPECT_NE(FilesIn(Data()), copiedBack) << "told undone, and nothing was put back\n" << notices;
      }
      Exit();
    }
}

// Add Delta killed at each rename that puts a member in place and right after the last, in a
// client that reached My Locations through a link to the program folder; the next start
// reaches it by the folder's own path (the program's configuration names the folder's files
// by full paths, so the folder itself is not moved). The start reads the old set or the new
// one, whole, and leaves no file of the save hidden.
TEST_F(KilledAddTest, KilledInTheRenamesThroughALinkThenReadByTheFoldersOwnPathTheSetIsWhole) {
  std::vector<std::size_t> kills = memberRenames;
  if (kills.back() + 1 < calls.size()) kills.push_back(kills.back() + 1);
  const TemporaryFolder away;
  const fs::path link = away.path / "link";
  fs::create_symlink(folder, link);
  // The custom layer's file named through the link, or by the folder's own path.
  const auto layersName = [&](const fs::path& layers, const fs::path& from, const fs::path& to) {
    std::string text = ReadText(layers);
    for (std::size_t at; (at = text.find(from.string() + "/")) != std::string::npos;) text.replace(at, from.string().size(), to.string());
    WriteText(layers, text);
  };
  layersName(kept.path / "layers.xml", folder, link);
  for (const std::size_t rename : kills) {
    SCOPED_TRACE("killed at " + calls[rename].name + "(" + calls[rename].arguments);
    KillTheAddAt(rename);
    if (HasFatalFailure() || IsSkipped()) return;
    layersName(folder / "layers.xml", link, folder);
    StartAndExpectOneOf({kOld, kAdded});
    for (const auto& [name, bytes] : FilesIn(Data()))
      EXPECT_NE(name.rfind(".nbr-save.MyLocations", 0), 0u) << name << " left\n" << Notices();
    Exit();
  }
}

// Add Delta killed at its save's first link, its record then cut short: the start does not read
// My Locations, copies nothing, and says what the user can do; the record moved aside as it
// says, the next start reads the set as it is.
TEST_F(KilledAddTest, ARecordCutShortStopsTheReadInWordsThatGiveTheWayOut) {
  KillTheAddAtItsFirstLink();
  if (HasFatalFailure() || IsSkipped()) return;
  const fs::path record = Record();
  fs::resize_file(record, fs::file_size(record) / 2);
  const auto before = FilesIn(Data());
  StartOnTheFolder();
  const std::string console = global->g_ErrorController->GetConsole()->GetOutput();
  for (const std::string& words : {std::string("cannot be understood"), record.string(), std::string("move the record aside"),
                                   std::string("no location is read or saved")})
    EXPECT_NE(console.find(words), std::string::npos) << words << "\n" << console;
  for (const auto& [name, bytes] : FilesIn(Data()))
    if (name.rfind(".nbr-save.MyLocations.", 0) == 0 && name != record.filename()) {
      EXPECT_NE(console.find(name), std::string::npos) << name << " not named\n" << console;
    }
  EXPECT_EQ(FilesIn(Data()), before) << "a file made or changed";
  EXPECT_TRUE(Shown().empty());
  Exit();
  fs::rename(record, folder / "set-record.aside");
  StartOnTheFolder();
  EXPECT_EQ(ShownNames(), kOld);
  ExpectTheSetHolds(Shown());
  Exit();
}

// Another user's record beside the set (a save of theirs killed at its first link), held
// under a shared lock by another process: the client still reaches "System ready." in bounded
// time, reads the set as it is, tells of the record once, and leaves it as it is.
TEST_F(KilledAddTest, AnotherUsersRecordUnderALockNeverHoldsTheStart) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to another user";
  KillTheAddAtItsFirstLink();
  if (HasFatalFailure() || IsSkipped()) return;
  const fs::path record = Record();
  ASSERT_EQ(::chown(record.c_str(), 65534, 65534), 0);
  const std::string recordBytes = ReadText(record);
  const auto membersBefore = MembersNow();

  // Another process holds a shared lock on it until the test ends it, past the start's bound.
  const NBRTest::HeldLock lock(record, std::chrono::seconds(120));
  ASSERT_TRUE(lock.Held());

  constexpr qint64 kBoundMs = 60000;
  ChildRun run;
  RunInAChild("none", {}, run, kBoundMs);
  if (HasFatalFailure()) return;
  EXPECT_NE(run.console.find("System ready."), std::string::npos) << run.console;
  EXPECT_EQ(std::count_if(run.notices.begin(), run.notices.end(),
                          [&](const std::string& notice) { return notice.find(record.filename().string()) != std::string::npos; }),
            1)
      << ::testing::PrintToString(run.notices);
  EXPECT_EQ(ReadText(record), recordBytes);
  EXPECT_EQ(MembersNow(), membersBefore);
  std::cout << "started in " << run.readyMs << " ms\n";
}

// The set with Alpha, Bravo and Charlie, one or two of its files not yet delivered by a
// synchronising tool (absent at the start's read, taken away after it, or taken away during the
// save of an Add): My Locations is not read, Add, Delete and Delete All are refused in words that
// name what is absent, the map shows no location that is not saved, and nothing is written, moved
// or copied. Once the files are delivered the next read takes the set whole, every earlier name
// with it, and the next Add is saved.
TEST_F(LocationsRealClientTest, ASetNotAllThereIsNeitherReadNorWrittenAndReadWholeOnceDelivered) {
  ASSERT_EQ(StartWithAlphaBravoAndCharlie().size(), 3u);
  Exit();
  const TemporaryFolder kept;
  fs::copy(folder, kept.path, fs::copy_options::recursive);
  enum class Taken { AtTheStart, AfterTheStart, DuringTheAddsSave };
  const struct {
    std::vector<const char*> absent;
    Taken taken;
  } rows[] = {
      {{".dbf"}, Taken::AtTheStart},        {{".shp"}, Taken::AtTheStart},           {{".shx"}, Taken::AtTheStart},
      {{".shp", ".dbf"}, Taken::AtTheStart}, {{".dbf"}, Taken::AfterTheStart},       {{".shp"}, Taken::AfterTheStart},
      {{".dbf"}, Taken::DuringTheAddsSave},  {{".shp"}, Taken::DuringTheAddsSave},
  };
  const std::vector<std::string> old{"Alpha", "Bravo", "Charlie"};
  const auto member = [&](const char* extension) { return Data() / ("MyLocations" + std::string(extension)); };
  for (const auto& row : rows) {
    std::string what;
    for (const char* extension : row.absent) what += std::string("MyLocations") + extension + " ";
    SCOPED_TRACE(what + (row.taken == Taken::AtTheStart      ? "absent at the start"
                         : row.taken == Taken::AfterTheStart ? "taken away after the start"
                                                             : "taken away during the Add's save"));
    PutBack(kept.path);
    prompt->errors.clear();
    prompt->yesNoAnswers.clear();
    const TemporaryFolder undelivered;
    const auto takeAway = [&] {
      for (const char* extension : row.absent) fs::rename(member(extension), undelivered.path / extension);
    };
    if (row.taken == Taken::AtTheStart) takeAway();
    prompt->notifications.clear();
    StartOnTheFolder();
    std::vector<std::string> toldNotRead;  // the notices that My Locations was not read
    for (const QString& notice : prompt->notifications)
      if (notice.contains("My Locations could not be read")) toldNotRead.push_back(notice.toStdString());
    // Partly there is no file missing from where the settings name it: the set's own words say it.
    for (const QString& notice : prompt->notifications)
      EXPECT_FALSE(notice.contains("This start found no file")) << notice.toStdString();
    if (row.taken == Taken::AtTheStart) {
      EXPECT_FALSE(map->GIS->Get("My Locations")) << "read as " << ::testing::PrintToString(ShownNames());
      const std::string console = global->g_ErrorController->GetConsole()->GetOutput();
      ASSERT_EQ(toldNotRead.size(), 1u) << "told where the user looks, once";
      for (const char* extension : row.absent) {
        EXPECT_NE(console.find(member(extension).string()), std::string::npos) << console;
        EXPECT_NE(toldNotRead[0].find(member(extension).string()), std::string::npos) << toldNotRead[0];
      }
    } else {
      EXPECT_EQ(toldNotRead, std::vector<std::string>{});
      EXPECT_EQ(ShownNames(), old);
    }
    if (row.taken == Taken::AfterTheStart) takeAway();
    int saves = 0;
    if (row.taken == Taken::DuringTheAddsSave)
      Platform::SetSaveStepHook([&](Platform::SaveStep step, const fs::path& file) {
        if (step == Platform::SaveStep::Flush && file.filename() == "MyLocations.shp" && saves++ == 0) takeAway();
      });
    const std::string layersBefore = ReadText(folder / "layers.xml");

    // The point drawn while it is named is drawn away once the Add is refused.
    int paints = 0;
    QMetaObject::Connection painted;
    whileNaming = [&] {
      QCoreApplication::processEvents();
      painted = QObject::connect(map->GIS, &MapKit::Viewer::OnAfterPaint, [&] { ++paints; });
    };
    RightClickAndPick(kDelta, "GISAddLocation", "Delta");
    whileNaming = {};
    Platform::SetSaveStepHook({});
    QCoreApplication::processEvents();
    QObject::disconnect(painted);
    if (row.taken != Taken::AtTheStart) {
      EXPECT_GT(paints, 0) << "the map still shows the point refused";
    }
    EXPECT_EQ(saves, row.taken == Taken::DuringTheAddsSave ? 1 : 0);
    // What was read and saved, and nothing else: the set read whole before any file was taken.
    EXPECT_EQ(ShownNames(), row.taken == Taken::AfterTheStart ? old : std::vector<std::string>{});
    RightClickAndPick(kAlpha, "GISDeleteLocation");
    prompt->yesNoAnswers = {true};
    RightClickAndPick(kAlpha, "GISDeleteAllLocations");
    EXPECT_EQ(prompt->errors.size(), 3u) << "Add, Delete and Delete All each refused in words";
    for (const QString& error : prompt->errors) {
      const std::string told = error.toStdString();
      for (const char* extension : row.absent)
        EXPECT_NE(told.find(member(extension).string()), std::string::npos) << told;
      EXPECT_NE(told.find("read again once"), std::string::npos) << told;
    }
    const std::string console = global->g_ErrorController->GetConsole()->GetOutput();
    for (const char* done : {"location added.", "Location deleted.", "Locations deleted."})
      EXPECT_EQ(console.find(done), std::string::npos) << done << "\n" << console;
    auto delivered = FilesIn(kept.path / "data");
    for (const char* extension : row.absent) delivered.erase(member(extension).filename().string());
    EXPECT_EQ(FilesIn(Data()), delivered) << "a file written, moved or copied";
    EXPECT_EQ(ReadText(folder / "layers.xml"), layersBefore);

    // Delivered: the next read takes the set whole, and the Add is saved beside every name.
    for (const char* extension : row.absent) fs::rename(undelivered.path / extension, member(extension));
    AddFoxtrotAndReadItAfterARestart({"Alpha", "Bravo", "Charlie"});
  }
}

// Machine B holds Alpha, Bravo and Charlie; on machine A Bravo was deleted and Delta added, and a
// synchronising tool has delivered A's .shp and .shx but not yet its .dbf (before B's start, or
// while B runs). B reads no pairing of the two saves: My Locations is not read, or stays as it
// was read; Add, Delete and Delete All are refused in a message that says the files are of
// different saves and when the set is read again, and nothing on disk changes. While the .dbf
// is awaited the window looks at the set and reads nothing; once it arrives the window reads the
// set again by itself (also with no command tried meanwhile), Alpha, Charlie and Delta whole,
// and the next Add is saved beside them.
TEST_F(LocationsRealClientTest, TwoSavesMixedAreRefusedAndReadWholeOnceTheLastMemberArrives) {
  const std::vector<Location> onB = StartWithAlphaBravoAndCharlie();
  ASSERT_EQ(onB.size(), 3u);
  Exit();
  const TemporaryFolder kept;
  fs::copy(folder, kept.path, fs::copy_options::recursive);
  const std::map<std::string, std::string> onA = SavedOnAnotherMachine(Data());
  const std::vector<std::string> old{"Alpha", "Bravo", "Charlie"}, fromA{"Alpha", "Charlie", "Delta"};
  const struct {
    bool atTheStart, commands;
  } rows[] = {{true, true}, {false, true}, {true, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.atTheStart ? "delivered before the start" : "delivered while the client runs") +
                 (row.commands ? ", commands tried" : ", no command tried"));
    PutBack(kept.path);
    prompt->errors.clear();
    prompt->yesNoAnswers.clear();
    prompt->notifications.clear();
    // The tool delivers a member as it does: written beside, renamed in.
    const auto deliver = [&](const std::string& extension) {
      TheirSave({{"MyLocations" + extension, onA.at("MyLocations" + extension)}});
    };
    if (row.atTheStart) {
      deliver(".shp");
      deliver(".shx");
    }
    StartOnTheFolder();
    if (row.atTheStart) {
      EXPECT_FALSE(map->GIS->Get("My Locations")) << "read as " << ::testing::PrintToString(ShownNames());
      std::vector<std::string> told;
      for (const QString& notice : prompt->notifications)
        if (notice.contains("My Locations could not be read")) told.push_back(notice.toStdString());
      // Told where the user looks, once a run for each reason: the files' times are in it, and
      // those of a later row's delivery differ but for a start within the same second.
      ASSERT_LE(told.size(), 1u) << ::testing::PrintToString(prompt->notifications);
      if (&row == &rows[0]) {
        ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(prompt->notifications);
      }
      for (const std::string& notice : told) EXPECT_NE(notice.find("come from different saves"), std::string::npos) << notice;
    } else {
      EXPECT_EQ(ShownNames(), old);
      deliver(".shp");
      deliver(".shx");
    }
    const auto before = FilesIn(Data());
    const std::string layersBefore = ReadText(folder / "layers.xml");
    if (row.commands) {
      RightClickAndPick(kFoxtrot, "GISAddLocation", "Foxtrot");
      RightClickAndPick(kAlpha, "GISDeleteLocation");
      prompt->yesNoAnswers = {true};
      RightClickAndPick(kAlpha, "GISDeleteAllLocations");
      ASSERT_EQ(prompt->errors.size(), 3u) << "Add, Delete and Delete All each refused in a message";
      for (const QString& error : prompt->errors) {
        const std::string told = error.toStdString();
        for (const char* words : {"come from different saves", "no location is read or saved",
                                  "My Locations is read again by itself once its .shp, .shx and .dbf are of one save"})
          EXPECT_NE(told.find(words), std::string::npos) << words << "\n" << told;
        EXPECT_NE(told.find("\"" + (Data() / "MyLocations.dbf").string() + "\" (last changed "), std::string::npos) << told;
      }
    }
    const auto console = [&] { return global->g_ErrorController->GetConsole()->GetOutput(); };
    for (const char* done : {"location added.", "Location deleted.", "Locations deleted."})
      EXPECT_EQ(console().find(done), std::string::npos) << done << "\n" << console();
    // Never "Bravo" at Charlie's point nor "Charlie" at Delta's.
    const std::vector<std::string> shownWhileMixed = row.atTheStart ? std::vector<std::string>{} : old;
    EXPECT_EQ(ShownNames(), shownWhileMixed);
    EXPECT_EQ(FilesIn(Data()), before) << "a file written, moved or copied";
    EXPECT_EQ(ReadText(folder / "layers.xml"), layersBefore);

    // The window looks at the set while it waits, and reads nothing of it.
    QTimer* watch = LocationsWatchOf(*map);
    ASSERT_NE(watch, nullptr) << "the window does not wait for the set";
    int looks = 0;
    QObject::connect(watch, &QTimer::timeout, [&looks] { ++looks; });
    const std::string consoleWhileMixed = console();
    ASSERT_TRUE(RunUntil([&] { return looks >= 2; }, 60000));
    EXPECT_EQ(console(), consoleWhileMixed);
    EXPECT_EQ(ShownNames(), shownWhileMixed);

    // A's .dbf arrives: the window reads the set again by itself, whole.
    deliver(".dbf");
    EXPECT_TRUE(RunUntil([&] { return ShownNames() == fromA; }, 60000)) << ::testing::PrintToString(ShownNames());
    const std::vector<Location> whole{onB[0], onB[2], {"Delta", kDelta}};
    ExpectTheSetHolds(whole);
    AddFoxtrotAndReadItAfterARestart({"Alpha", "Charlie", "Delta"});
  }
}

// A synchronising tool kept machine A's .shp and .shx and B's own .dbf for good: B reads no
// location, and every start, Add, Delete and Delete All says which files are of one save and
// which of another, when each was last changed, and how to take one save whole; nothing is
// written over, at the exit neither. The user copies A's .dbf over B's, as the words say: the
// window reads A's set by itself.
TEST_F(LocationsRealClientTest, FilesOfTwoSavesKeptForGoodAreToldWithTheWayToTakeOneSaveWhole) {
  KeepBsSetAndMakeAsSave();
  TheirSave({{"MyLocations.shp", onA.at("MyLocations.shp")}, {"MyLocations.shx", onA.at("MyLocations.shx")}});
  // As the tool dated them: A's save an hour ago, B's a day ago.
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const auto dated = [&](const char* member, std::chrono::seconds ago) {
    fs::last_write_time(Data() / member, std::chrono::file_clock::from_sys(now - ago));
    return QDateTime::fromSecsSinceEpoch((now - ago).time_since_epoch().count()).toString("yyyy-MM-dd hh:mm:ss").toStdString();
  };
  const std::string savedOnA = dated("MyLocations.shp", std::chrono::hours(1));
  dated("MyLocations.shx", std::chrono::hours(1) + std::chrono::seconds(1));
  const std::string savedOnB = dated("MyLocations.dbf", std::chrono::hours(24));
  const auto before = FilesIn(Data());
  const std::string layersBefore = ReadText(folder / "layers.xml");
  const std::string named = "\"" + (Data() / "MyLocations.shp").string() + "\" and \"" + (Data() / "MyLocations.shx").string() +
                            "\" (last changed " + savedOnA + ") are of one save and \"" + (Data() / "MyLocations.dbf").string() +
                            "\" (last changed " + savedOnB + ") of another";
  const std::vector<std::string> words{
      named, "no location is read or saved, and nothing is written over",
      "My Locations is read again by itself once its .shp, .shx and .dbf are of one save",
      "To take one save whole, copy that save's .shp, .shx and .dbf from the machine that made it, or from the "
      "synchronising tool's copies of them, over these"};

  prompt->notifications.clear();
  StartOnTheFolder();
  EXPECT_FALSE(map->GIS->Get("My Locations")) << "read as " << ::testing::PrintToString(ShownNames());
  std::vector<std::string> told;
  for (const QString& notice : prompt->notifications)
    if (notice.contains("My Locations could not be read")) told.push_back(notice.toStdString());
  ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(prompt->notifications);
  RightClickAndPick(kFoxtrot, "GISAddLocation", "Foxtrot");
  RightClickAndPick(kAlpha, "GISDeleteLocation");
  prompt->yesNoAnswers = {true};
  RightClickAndPick(kAlpha, "GISDeleteAllLocations");
  ASSERT_EQ(prompt->errors.size(), 3u) << "Add, Delete and Delete All each refused in a message";
  for (const QString& error : prompt->errors) told.push_back(error.toStdString());
  told.push_back(Console());
  for (const std::string& text : told)
    for (const std::string& part : words) EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  std::cout << prompt->errors[0].toStdString() << "\n";
  for (const char* done : {"location added.", "Location deleted.", "Locations deleted."})
    EXPECT_EQ(Console().find(done), std::string::npos) << done << "\n" << Console();

  // The window looks at the set while it waits; nothing is written over, at the exit neither.
  QTimer* watch = LocationsWatchOf(*map);
  ASSERT_NE(watch, nullptr) << "the window does not wait for the set";
  int looks = 0;
  QObject::connect(watch, &QTimer::timeout, [&looks] { ++looks; });
  ASSERT_TRUE(RunUntil([&] { return looks >= 2; }, 60000));
  EXPECT_FALSE(map->GIS->Get("My Locations"));
  Exit();
  EXPECT_EQ(FilesIn(Data()), before) << "a file written, moved or copied";
  EXPECT_EQ(ReadText(folder / "layers.xml"), layersBefore);

  // The user takes A's save whole: its .dbf copied over B's. The window reads it by itself.
  StartOnTheFolder();
  fs::copy_file(onB.path / "data" / "MyLocations.dbf", Data() / "B's MyLocations.dbf");
  WriteText(Data() / "MyLocations.dbf", onA.at("MyLocations.dbf"));
  EXPECT_TRUE(RunUntil([&] { return ShownNames() == fromA; }, 60000)) << ::testing::PrintToString(ShownNames());
  AddFoxtrotAndReadItAfterARestart(fromA);
}

// Machine A's save delivered to B, the last member written in place, a piece at a time, as a
// tool over a slow link writes it, while B's window waits for the set. Each look finds it half
// written and changed since the look before: no "damaged" message, no copy kept; once whole, it
// is read by itself, A's set on the map.
TEST_F(LocationsRealClientTest, AMemberWrittenInPlaceSlowlyIsReadOnceWholeWithNoMessageNorCopies) {
  KeepBsSetAndMakeAsSave();
  for (const char* written : {".dbf", ".shp"}) {
    SCOPED_TRACE(std::string("the ") + written + " written last, in place");
    PutBack(onB.path);
    prompt->errors.clear();
    prompt->notifications.clear();
    for (const char* extension : {".shp", ".shx", ".dbf"})
      if (std::string(extension) != written) TheirSave({{"MyLocations" + std::string(extension), onA.at("MyLocations" + std::string(extension))}});
    StartOnTheFolder();
    EXPECT_FALSE(map->GIS->Get("My Locations"));
    const std::size_t toldAtTheStart = prompt->notifications.size();
    const std::string consoleAtTheStart = Console();
    QTimer* watch = LocationsWatchOf(*map);
    ASSERT_NE(watch, nullptr) << "the window does not wait for the set";
    int looks = 0;
    QObject::connect(watch, &QTimer::timeout, [&looks] { ++looks; });

    // A piece more after each look, so that each look finds the member changed.
    const std::string whole = onA.at("MyLocations" + std::string(written));
    const fs::path member = Data() / ("MyLocations" + std::string(written));
    for (const std::size_t bytes : {std::size_t{0}, std::size_t{20}, std::size_t{60}, whole.size() / 2, whole.size() - 2, whole.size()}) {
      SCOPED_TRACE(std::to_string(bytes) + " of " + std::to_string(whole.size()) + " bytes written");
      const int fd = ::open(member.c_str(), O_WRONLY | O_TRUNC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, whole.data(), bytes), static_cast<ssize_t>(bytes));
      ::close(fd);
      if (bytes == whole.size()) break;
      const int seen = looks;
      ASSERT_TRUE(RunUntil([&] { return looks > seen || LocationsWatchOf(*map) != watch; }, 60000));
      ASSERT_EQ(LocationsWatchOf(*map), watch) << "the window stopped waiting for the set half written";
      EXPECT_FALSE(map->GIS->Get("My Locations")) << "read half written as " << ::testing::PrintToString(ShownNames());
    }
    EXPECT_TRUE(RunUntil([&] { return ShownNames() == fromA; }, 60000)) << ::testing::PrintToString(ShownNames());
    ExpectTheSetHolds({shownOnB[0], shownOnB[2], {"Delta", kDelta}});
    EXPECT_EQ(prompt->notifications.size(), toldAtTheStart) << ::testing::PrintToString(prompt->notifications);
    EXPECT_EQ(prompt->errors, std::vector<QString>{});
    EXPECT_EQ(Console().substr(0, consoleAtTheStart.size()), consoleAtTheStart);
    EXPECT_EQ(Console().find("copies beside them", consoleAtTheStart.size()), std::string::npos) << Console();
    for (const auto& [name, bytes] : FilesIn(Data())) EXPECT_FALSE(name.ends_with(".bad")) << name << " kept";
    Exit();
  }
}

// A set whose .shx and .dbf are named in upper case beside a lower-case .shp (as another
// program may save it) is read, and an Add is saved under those names: no second .shx or .dbf.
TEST_F(LocationsRealClientTest, MembersNamedInUpperCaseBesideTheShpAreReadAndSavedUnderTheirNames) {
  ASSERT_EQ(StartWithAlphaBravoAndCharlie().size(), 3u);
  Exit();
  fs::rename(Data() / "MyLocations.shx", Data() / "MyLocations.SHX");
  fs::rename(Data() / "MyLocations.dbf", Data() / "MyLocations.DBF");
  StartOnTheFolder();
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
  RightClickAndPick(kDelta, "GISAddLocation", "Delta");
  EXPECT_EQ(prompt->errors, std::vector<QString>{});
  const std::vector<std::string> added{"Alpha", "Bravo", "Charlie", "Delta"};
  EXPECT_EQ(ShownNames(), added);
  std::vector<std::string> members;
  for (const auto& [name, bytes] : FilesIn(Data()))
    if (name.rfind("MyLocations.", 0) == 0 && !name.ends_with(".style")) members.push_back(name);
  EXPECT_EQ(members, (std::vector<std::string>{"MyLocations.DBF", "MyLocations.SHX", "MyLocations.cpg",
                                               "MyLocations.prj", "MyLocations.shp"}));
  Exit();
  StartOnTheFolder();
  EXPECT_EQ(ShownNames(), added);
  Exit();
}

}  // namespace
}  // namespace NBRClient::Testing
