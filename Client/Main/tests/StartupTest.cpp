#include <gtest/gtest.h>

#include <functional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QMdiSubWindow>
#include <QSocketNotifier>
#include <QTreeWidget>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <optional>
#include <sstream>

#include <regex>

#include "Branding.h"
#include "FifoGuard.h"
#include "Fixture.h"
#include "HeldPipe.h"
#include "MapManager.h"
#include "Peers.h"
#include "PollEventPump.h"
#include "QtEventPump.h"
#include "RegularFile.h"
#include "ProgramVersion.h"
#include "QueueManager.h"
#include "QueueWindow.h"
#include "SAPManager.h"
#include "SettingsDialogs.h"
#include "SplashForm.h"
#include "StartupFixture.h"
#include "StormTrackingManager.h"
#include "DownloadController.h"
#include "EngineLauncher.h"
#include "Envelope.h"
#include "UdpPort.h"
#include "Viewer.h"
#include "Xml.h"

namespace NBRClient::Testing {
namespace {

namespace fs = std::filesystem;

TEST_F(StartupTest, StartsInOrderAndClosingSavesSettingsCatalogAndLayout) {
  SeedFolder();
  AgreeAtDisclaimer(true);
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  const std::string console = global->g_ErrorController->GetConsole()->GetOutput();
  ExpectInOrder(console, {
                             " Nimbrel Version " + ProgramVersion::Full() + " " + global->g_EditionName,
                             " Nimbrel Configuration Components v2.",
                             " Nimbrel Map Manager v",
                             " Nimbrel Queue Manager v",
                             " Nimbrel Download Controller v",
                             " Nimbrel Storm Tracking Manager v",
                             " Nimbrel Storm Alert Perimeter v",
                             " Loading Configuration...",
                             " Backing up app.config...",
                             " Setting Application Timezone...",
                             " Loading Perimeter...",
                             " Loading Custom Layers...",
                             " Loading Client Interface...",
                             " Splash Screen...",
                             " Setting components... ",
                             " Loading interface... ",
                             " Executing LoadCommands... ",
                             " Executing LoadForms... ",
                             " Starting Download Engine...",
                             " Loading Startup Defaults...",
                             " System ready.",
                         });
  // A first run has no last map: the made-up ID is reported (one console line) and
  // nothing else is.
  std::vector<std::string> errors;
  for (auto at = console.find(" *** "); at != std::string::npos; at = console.find(" *** ", at + 1))
    errors.push_back(console.substr(at, console.find(':', at) - at));
  EXPECT_EQ(errors, (std::vector<std::string>{" *** OpenMap error [91]"})) << console;
  // The same lines reach console.log.
  EXPECT_NE(ConsoleText().find("System ready."), std::string::npos);
  EXPECT_EQ(prompt->modals, std::vector<QString>{"SplashForm"});
  EXPECT_TRUE(fs::exists(folder / "~app.config"));
  EXPECT_NE(global->g_DownloadController->EngineProcessID(), 0);
  EXPECT_EQ(global->g_SAPManager->PerimeterCollection()->Count() > 0, true);

  // The feed addresses of stormtracking.config and this machine's time zone replace the stored ones.
  const auto& config = *global->g_ConfigurationManager;
  EXPECT_EQ(config.STConfig->WarningConfig->URL, "http://127.0.0.1:9/primary/Warnings.xml");
  EXPECT_EQ(config.STConfig->WatchConfig->URL, "http://127.0.0.1:8643/feeds/Watches.xml");
  const Platform::Date utc = Platform::SystemClock::Instance().UtcNow();
  EXPECT_EQ(config.AppConfig->LocalTime,
            Platform::BoundariesCrossed(Platform::DateUnit::Hour, utc, Platform::UtcToLocal(utc)));
  MainForm& form = *global->frmMain;
  EXPECT_EQ(form.CatalogPath(), (folder / "catalogs" / "demo.nbr").string());
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.grab().save(PicturePath("StartedClient.png")));

  fs::remove(folder / "app.config");
  fs::remove(folder / "catalogs" / "demo.nbr");
  form.close();
  EXPECT_TRUE(form.Unloaded());
  EXPECT_TRUE(fs::exists(folder / "app.config"));
  EXPECT_TRUE(fs::exists(folder / "catalogs" / "demo.nbr"));
  EXPECT_TRUE(fs::exists(folder / "client.dsl"));
  EXPECT_TRUE(fs::exists(folder / "layers.xml"));
  ExpectInOrder(ConsoleText(), {"Unloading Main Form...", "Unload complete.", "Shutting down..."});
  // The disclaimer's tick reached the settings file.
  const auto saved = Platform::XmlDocument::LoadFile(folder / "app.config");
  EXPECT_EQ(saved.Root().FirstChild("appconfig").FirstChild("splash").Text(), "False");
  const auto catalog = Platform::XmlDocument::LoadFile(folder / "catalogs" / "demo.nbr");
  EXPECT_EQ(catalog.Root().Attribute("title").value_or(""), "Nimbrel demo maps");
}

// The engine says when its port is bound, so its first "STATUS" is heard: the engine
// answers on a download clock that stands still, where the 2 s re-ask could never go out.
// Should the first reply ever be lost, the wait for it ends after 30 s and the test fails.
TEST_F(StartupTest, SystemReadyWithoutAReAskWhenTheEngineStartsNormally) {
  class StillClockPump final : public QtEventPump {
   public:
    explicit StillClockPump(Platform::FixedClock& clock) : clock_(clock) {}
    void WaitFor(int fd, std::chrono::milliseconds timeout) override {
      QtEventPump::WaitFor(fd, timeout);
      if (++waits_ == 120) clock_.Advance(std::chrono::seconds(60));
    }

   private:
    Platform::FixedClock& clock_;
    int waits_ = 0;
  };
  SeedFolder();
  AgreeAtDisclaimer(true);
  Platform::FixedClock still(Platform::MakeDate(2026, 12, 14, 12, 0, 0));
  StillClockPump pump(still);
  // The client goes before the pump and the clock it was handed, however the test ends.
  const struct Release {
    std::unique_ptr<Global>& client;
    ~Release() { client.reset(); }
  } release{global};
  Global::Options options;
  options.ProgramFolder = folder;
  options.Prompt = prompt;
  options.DownloadHost.Clock = &still;
  options.DownloadHost.Pump = &pump;
  global = std::make_unique<Global>(std::move(options));
  ASSERT_EQ(global->Main(), Global::StartResult::Ready);
  // The start-up does not wait for the engine; its answer comes while the client runs.
  QElapsedTimer waited;
  waited.start();
  while (global->g_DownloadController->EngineStarting() && waited.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_FALSE(global->g_DownloadController->EngineStarting());
  const std::string console = global->g_ErrorController->GetConsole()->GetOutput();
  ExpectInOrder(console, {" Starting Download Engine...", " Loading Startup Defaults...", " System ready."});
  EXPECT_EQ(console.find("Unable to start Download Engine"), std::string::npos) << console;
  EXPECT_EQ(global->g_DownloadController->Status(), NBRDownload::DownloadStatus::Ready);
}

// File > Restart Download Engine with the real engine: the console says the engine is being
// restarted, a new engine starts at once, and the console says when it answers.
TEST_F(StartupTest, RestartingTheEngineSaysSoAndWhenTheNewOneAnswers) {
  SeedFolder();
  AgreeAtDisclaimer(true);
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  NBRDownload::DownloadController& engine = *global->g_DownloadController;
  // A guard against a hang, not a measure.
  const auto answered = [&engine] {
    QElapsedTimer waited;
    waited.start();
    while (engine.EngineStarting() && waited.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return !engine.EngineStarting();
  };
  ASSERT_TRUE(answered());
  const std::int32_t first = engine.EngineProcessID();
  const std::size_t before = global->g_ErrorController->GetConsole()->GetOutput().size();
  global->frmMain->dsMain.Command("FileRestartDLE")->trigger();
  EXPECT_TRUE(engine.EngineStarting());
  ASSERT_TRUE(answered());
  EXPECT_NE(engine.EngineProcessID(), first);
  const std::string restart = global->g_ErrorController->GetConsole()->GetOutput().substr(before);
  ExpectInOrder(restart, {" Restarting Download Engine...", " Download Engine restarted."});
  EXPECT_EQ(restart.find("***"), std::string::npos) << restart;
  std::cout << "The restart on the console:" << restart << "\n";
}

// An engine that leaves every ask before a download unanswered (stopped here) is replaced
// after 5 seconds, and the console says so and why.
TEST_F(StartupTest, AnEngineReplacedForItsSilenceIsToldWithTheReason) {
  SeedFolder();
  AgreeAtDisclaimer(true);
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  NBRDownload::DownloadController& engine = *global->g_DownloadController;
  QElapsedTimer waited;
  waited.start();
  while (engine.EngineStarting() && waited.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_FALSE(engine.EngineStarting());
  const std::int32_t silent = engine.EngineProcessID();
  Console& console = *global->g_ErrorController->GetConsole();
  const std::size_t before = console.GetOutput().size();
  ASSERT_EQ(kill(silent, SIGSTOP), 0);
  NBRMap::Map m;
  m.ID = "STMD";
  m.URL = "http://127.0.0.1:9/md.xml";
  engine.DownloadMap(m);
  EXPECT_NE(engine.EngineProcessID(), silent);
  const std::string told = "Download Engine error [1003]: The Download Engine (process " + std::to_string(silent) +
                           ") did not answer for 5 seconds; it is ended and a new one started.";
  EXPECT_NE(console.GetOutput().find(told, before), std::string::npos) << console.GetOutput().substr(before);
  engine.CancelDownload();
}

// Both callers that restart the engine: the menu command and the settings dialog after a
// change of the connection.
class RestartDuringADownloadTest : public SlowDownloadTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void Restart() {
    if (std::string(GetParam()) == "menu")
      global->frmMain->dsMain.Command("FileRestartDLE")->trigger();
    else
      MakeConfigFormHost(*global->frmMain).RestartEngine();
  }
};

// A restart during a slow map's download ends the download at once (the console says so and
// the entry stays due), the engine that ran it is gone within 5 s, and the map is downloaded
// again from the new engine within 20 s, not after the 90 s connection time-out.
TEST_P(RestartDuringADownloadTest, EndsTheDownloadAndTheNextGoesToTheNewEngine) {
  ASSERT_NO_FATAL_FAILURE(StartTheSlowDownload());
  const std::string slow = kSlowMap;
  NBRDownload::QueueManager& queue = *global->g_QueueManager;
  NBRDownload::DownloadController& engine = *global->g_DownloadController;
  Console& console = *global->g_ErrorController->GetConsole();
  const Platform::Date scheduled = queue.Item(slow)->LastUpdated;
  const std::int32_t old = engine.EngineProcessID();
  const std::size_t before = console.GetOutput().size();
  QElapsedTimer sinceRestart;
  sinceRestart.start();
  Restart();
  EXPECT_EQ(engine.Status(), NBRDownload::DownloadStatus::Ready);
  EXPECT_EQ(queue.Item(slow)->LastUpdated, scheduled);  // due again
  ReleaseTheSlowMap();
  EXPECT_TRUE(RunUntil([old] { return kill(old, 0) == -1 && errno == ESRCH; }, 5000 - sinceRestart.elapsed()))
      << "the old engine is still there";
  EXPECT_TRUE(RunUntil([&] { return console.GetOutput().find("Download complete.", before) != std::string::npos; },
                       20000 - sinceRestart.elapsed()))
      << console.GetOutput().substr(before);
  ExpectInOrder(console.GetOutput().substr(before),
                {" Restarting Download Engine...",
                 "Download error [1003]: The Download Engine was restarted during the download; it is due again.",
                 " Download Engine restarted.", " Downloading \"Contiguous United States\"...", " Download complete."});
  std::cout << "A restart during a download on the console:" << console.GetOutput().substr(before) << "\n";
}

INSTANTIATE_TEST_SUITE_P(Callers, RestartDuringADownloadTest, ::testing::Values("menu", "settings"));

// The children of this process that have ended and wait to be reaped.
std::vector<std::string> Zombies() {
  std::vector<std::string> zombies;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;  // not a process
    const std::string stat = ReadText(entry.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    if (fields >> state >> parent && state == "Z" && parent == ::getpid()) zombies.push_back(stat);
  }
  return zombies;
}

// An engine killed during a slow map's download is noticed at once, not after the 90 s
// connection time-out: it is reaped (no zombie 5 s after), the console and the error log say
// that it ended and how, and the map is downloaded again from a new engine within 20 s.
TEST_F(SlowDownloadTest, AnEngineKilledDuringADownloadIsReapedToldAndItsMapGoesToANewOne) {
  ASSERT_NO_FATAL_FAILURE(StartTheSlowDownload());
  NBRDownload::DownloadController& engine = *global->g_DownloadController;
  Console& console = *global->g_ErrorController->GetConsole();
  const std::int32_t old = engine.EngineProcessID();
  const std::size_t before = console.GetOutput().size();
  QElapsedTimer sinceKill;
  sinceKill.start();
  ASSERT_EQ(kill(old, SIGKILL), 0);
  const std::string again = " Downloading \"Contiguous United States\"...";
  EXPECT_TRUE(RunUntil([&] { return console.GetOutput().find(again, before) != std::string::npos; }, 20000))
      << console.GetOutput().substr(before);
  EXPECT_NE(engine.EngineProcessID(), old);
  ReleaseTheSlowMap();
  RunUntil([] { return false; }, 5000 - sinceKill.elapsed());
  EXPECT_EQ(Zombies(), std::vector<std::string>{});
  EXPECT_TRUE(kill(old, 0) == -1 && errno == ESRCH) << "the killed engine was not reaped";
  EXPECT_TRUE(RunUntil([&] { return console.GetOutput().find("Download complete.", before) != std::string::npos; },
                       20000 - sinceKill.elapsed()))
      << console.GetOutput().substr(before);
  const std::string ended = "Download Engine error [1004]: The Download Engine ended without being asked: signal 9 (SIGKILL)";
  ExpectInOrder(console.GetOutput().substr(before),
                {ended, "Download error [1004]: The Download Engine ended during the download; it is due again.", again,
                 " Download complete."});
  EXPECT_EQ(console.GetOutput().find("Rebroadcasting", before), std::string::npos);
  EXPECT_NE(ReadText(console.ErrorLogPath()).find(ended), std::string::npos);
  std::cout << "An engine killed during a download on the console:" << console.GetOutput().substr(before) << "\n";
}

// A second client on a program folder that another client's engine serves: its engine is
// refused at every start, and each due download ends at once with that reason, counting no
// strike; the queue takes the next due entry at its next tick and asks nothing again of an
// engine that is not there.
TEST_F(StartupTest, AClientWhoseEngineCannotStartEndsEachDownloadAtOnceAndGoesOn) {
  SeedFolder();
  AgreeAtDisclaimer(true);
  for (const char* family : {"_Warning", "_Watch", "_MD", "_SA"})
    settings->Set("Nimbrel 2.5", "LayerSettings", family, "True");  // not cached: due after the start
  auto config = std::make_shared<NBRConfig::ConfigurationManager>();
  config->Load((folder / "app.config").string());
  config->AppConfig->AppPath = folder.string();
  NBRDownload::PollEventPump pump;
  NBRDownload::DownloadController first(NBRDownload::DownloadController::Host{&pump, nullptr, nullptr});
  first.SetEngineProgram(NBRDownloadTest::EngineProgram());
  first.Initialize(config);

  ASSERT_EQ(Start(), Global::StartResult::Ready);
  Console& console = *global->g_ErrorController->GetConsole();
  const auto count = [&console](const std::string& text) {
    std::size_t n = 0;
    const std::string output = console.GetOutput();
    for (std::size_t at = 0; (at = output.find(text, at)) != std::string::npos; at += text.size()) ++n;
    return n;
  };
  const std::string refused = "Download error [1001]: Unable to start Download Engine: another download engine (process " +
                              std::to_string(first.EngineProcessID()) + ") already serves";
  EXPECT_TRUE(RunUntil([&] { return count(refused) >= 3; }, 60000)) << console.GetOutput();
  EXPECT_EQ(count(" Downloading \""), count(refused)) << console.GetOutput();
  EXPECT_EQ(global->g_DownloadController->Status(), NBRDownload::DownloadStatus::Ready);
  EXPECT_EQ(console.GetOutput().find("Rebroadcasting"), std::string::npos) << console.GetOutput();
  EXPECT_EQ(console.GetOutput().find("Strike"), std::string::npos) << console.GetOutput();
  std::cout << "A client whose engine cannot start on the console:" << console.GetOutput() << "\n";
}

// Every window of the client, the map windows and the dialogs too, carries the program's icon,
// and none is named after the executable.
TEST_F(StartupTest, EveryWindowCarriesTheProgramsIconAndName) {
  SeedFolder();
  SeedLastMap();
  WindowFactories windows;
  RegisterSettingsWindows(windows);
  Global::Options options;
  options.ProgramFolder = folder;
  options.Prompt = prompt;
  options.Windows = std::move(windows);
  global = std::make_unique<Global>(std::move(options));
  ASSERT_EQ(global->Main(), Global::StartResult::Ready);
  MainForm& form = *global->frmMain;
  const QImage icon = ProgramIcon().pixmap(32).toImage();
  ASSERT_FALSE(icon.isNull());
  std::vector<std::string> checked;
  const auto check = [&](const QWidget& window) {
    const std::string name = window.metaObject()->className() + std::string(" ") + window.objectName().toStdString();
    checked.push_back(window.objectName().toStdString());
    EXPECT_EQ(window.windowIcon().pixmap(32).toImage(), icon) << name;
    // A window without a title of its own is shown with the application's name.
    const QString title = window.windowTitle().isEmpty() ? QApplication::applicationDisplayName() : window.windowTitle();
    EXPECT_FALSE(title.contains("NBRClient")) << name << ": " << title.toStdString();
  };
  prompt->onModal = [&](QDialog& dialog) {
    dialog.show();
    check(dialog);
    return static_cast<int>(QDialog::Rejected);
  };
  for (const char* command : {"SettingsApplication", "SettingsSAP", "SettingsCustomLayers", "PosTrackSettings", "HelpAbout",
                              "HelpGettingStarted"})
    form.dsMain.Command(command)->trigger();
  ShowPTAboutForm(form);
  EXPECT_EQ(prompt->modals, (std::vector<QString>{"ConfigForm", "SAPConfigForm", "CustomLayersForm", "PosTrackConfig",
                                                  "AboutForm", "GettingStartedForm", "PTAboutForm"}));
  check(form);
  ASSERT_FALSE(form.dsMain.DocumentWindows().isEmpty()) << "the last map opens at the start";
  for (QMdiSubWindow* map : form.dsMain.DocumentWindows()) check(*map);
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible()) check(*window);
  // The map window as the main window shows it, its tab beside its icon.
  EXPECT_TRUE(form.grab().save(PicturePath("MapWindowIcon.png")));
}

// Stands in for the engine program: started through the launcher seam, it reports and
// answers only when the test says so, on a loopback port of its own.
class HeldEngine final : public NBRDownload::EngineLauncher {
 public:
  HeldEngine() : udp_(NBRDownload::UdpPort::BoundTo(NBRDownload::UdpEndpoint::Resolve("127.0.0.1", 0))) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, reports_) != 0) throw std::runtime_error("socketpair");
  }
  ~HeldEngine() override {
    close(reports_[0]);
    close(reports_[1]);
  }
  std::int32_t Start(const fs::path&, const fs::path&, const std::string& secret) override {
    secret_ = secret;
    return 4242;
  }
  void Kill(std::int32_t) override {}
  std::string Report(std::int32_t) override {
    std::string report;
    char buffer[256];
    for (ssize_t got = 0; (got = recv(reports_[0], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) report.append(buffer, static_cast<size_t>(got));
    return report;
  }
  int ReportDescriptor(std::int32_t) override { return reports_[0]; }

  // Binds (another port than the configured one) and from now on answers every "STATUS"
  // from the client's event loop, as the real engine would while the client waits.
  void SayListeningAndAnswer() {
    answering_ = std::make_unique<QSocketNotifier>(udp_.Descriptor(), QSocketNotifier::Read);
    QObject::connect(answering_.get(), &QSocketNotifier::activated, [this] { Verbs(true); });
    const std::string line = NBRDownload::ListeningReport(udp_.LocalEndpoint().Port()) + "\n";
    ASSERT_EQ(send(reports_[1], line.data(), line.size(), 0), static_cast<ssize_t>(line.size()));
  }
  // The verbs received so far, answering "STATUS" once `answer` is set.
  std::vector<std::string> Verbs(bool answer) {
    while (auto d = udp_.Receive()) {
      const auto opened = NBRDownload::Envelope::Open(secret_, d->Text);
      if (!opened) continue;
      const std::string verb = opened->Text.substr(0, opened->Text.find(' '));
      verbs_.push_back(verb);
      if (answer && verb == "STATUS")
        udp_.SendTo(d->Sender, NBRDownload::Envelope::Seal(secret_, opened->Tag, "Ready", NBRDownload::Envelope::Direction::Reply));
    }
    return verbs_;
  }

 private:
  NBRDownload::UdpPort udp_;
  int reports_[2] = {-1, -1};
  std::string secret_;
  std::vector<std::string> verbs_;
  std::unique_ptr<QSocketNotifier> answering_;
};

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

// The window and the last map, drawn from the cache, never wait for the engine; a due
// download waits for the engine's answer and goes out once it comes.
TEST_F(StartupTest, TheLastMapIsDrawnBeforeTheEngineAnswersAndNoDownloadStartsBeforeIt) {
  SeedFolder();
  SeedLastMap();
  settings->Set("Nimbrel 2.5", "LayerSettings", "_Warning", "True");  // not cached: due at once

  HeldEngine engine;
  ASSERT_EQ(Start(&engine), Global::StartResult::Ready);
  ASSERT_TRUE(global->g_DownloadController->EngineStarting());

  auto* viewer = global->frmMain->findChild<MapKit::Viewer*>();
  ASSERT_NE(viewer, nullptr) << global->g_ErrorController->GetConsole()->GetOutput();
  PaintCounter counter;
  viewer->installEventFilter(&counter);
  // Past a tick of the queue pane (every 4 s): the map is drawn, nothing is sent.
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 4500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_GT(counter.paints, 0);
  EXPECT_TRUE(global->frmMain->isVisible());
  EXPECT_TRUE(global->g_DownloadController->EngineStarting());
  EXPECT_TRUE(engine.Verbs(false).empty());
  viewer->WaitForBackgroundFrame();
  const QImage drawn = viewer->grab().toImage();
  EXPECT_TRUE(drawn.save(PicturePath("MapBeforeTheEngine.png")));
  EXPECT_NE(drawn.pixel(drawn.width() / 2, drawn.height() / 2), drawn.pixel(2, 2));  // the picture, not the background

  // The engine binds its port (another than the configured one) and answers: the due
  // download goes out, after the answer.
  engine.SayListeningAndAnswer();
  std::vector<std::string> verbs;
  waited.restart();
  while (waited.elapsed() < 10000 && std::find(verbs.begin(), verbs.end(), "GET") == verbs.end()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    verbs = engine.Verbs(true);
  }
  ASSERT_FALSE(verbs.empty());
  EXPECT_EQ(verbs.front(), "STATUS");
  EXPECT_NE(std::find(verbs.begin(), verbs.end(), "GET"), verbs.end())
      << ::testing::PrintToString(verbs) << global->g_ErrorController->GetConsole()->GetOutput();
  EXPECT_FALSE(global->g_DownloadController->EngineStarting());
}

// Two maps open and the first one in front at the exit, moved off its opening view and zoomed
// out twelve steps, wider than the world: the next start opens that map at that very view,
// with no error on the console; not the other map, nor the map's own extent.
TEST_F(StartupTest, TheNextStartOpensTheMapThatWasInFrontAtTheExitAtItsView) {
  SeedFolder();
  SeedLastMap();
  const auto mapWindows = [this] {
    std::vector<DocumentForm*> windows;
    for (MapDocument* document : global->frmMain->MapDocuments())
      if (auto* window = qobject_cast<DocumentForm*>(document)) windows.push_back(window);
    return windows;
  };
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  global->g_MapManager->OpenMap("DemoUSStates");
  QCoreApplication::processEvents();
  std::vector<DocumentForm*> windows = mapWindows();
  ASSERT_EQ(windows.size(), 2u) << global->g_ErrorController->GetConsole()->GetOutput();
  DocumentForm* plains = windows[0];
  ASSERT_EQ(plains->Tag(), "DemoPlains");
  global->frmMain->cmdWindowNextMap_Click();
  ASSERT_TRUE(plains->bActive());
  const MapKit::Extent opened = plains->GIS->VisibleExtent();
  global->frmMain->dsMain.Command("PanRight")->trigger();
  global->frmMain->dsMain.Command("PanUp")->trigger();
  for (int click = 0; click < 12; ++click) global->frmMain->Window_KeyDown(Qt::Key_Minus, 0);
  QCoreApplication::processEvents();
  const MapKit::Extent shown = plains->GIS->VisibleExtent();
  ASSERT_GT(shown.Width(), 360.0);
  ASSERT_GT(shown.Center().X, opened.Center().X + 1);
  ASSERT_GT(shown.Center().Y, opened.Center().Y + 1);
  global->frmMain->close();
  global.reset();

  ASSERT_EQ(Start(), Global::StartResult::Ready);
  windows = mapWindows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->Tag(), "DemoPlains");
  QCoreApplication::processEvents();
  const MapKit::Extent view = windows[0]->GIS->VisibleExtent();
  const double near = 1e-9 * shown.Width();
  EXPECT_NEAR(view.XMin, shown.XMin, near) << DocumentForm::ExtentToText(view);
  EXPECT_NEAR(view.YMin, shown.YMin, near) << DocumentForm::ExtentToText(view);
  EXPECT_NEAR(view.XMax, shown.XMax, near) << DocumentForm::ExtentToText(view);
  EXPECT_NEAR(view.YMax, shown.YMax, near) << DocumentForm::ExtentToText(view);
  // Neither run reports a view it could not take.
  const std::string console = ConsoleText();
  std::istringstream lines(console);
  for (std::string line; std::getline(lines, line);)
    EXPECT_FALSE(line.find(" *** ") != std::string::npos && line.find("Extent") != std::string::npos) << line;
  EXPECT_TRUE(Grab(*global->frmMain).save(PicturePath("NextStartOpensTheMapInFront.png")));
}

// The demo's custom layer with a pipe where its attributes should be: the layer is refused
// with its reason, the start-up goes on to the end and the program closes.
TEST_F(StartupTest, ACustomLayerWithAPipeForASideFileIsRefusedAndTheStartUpFinishes) {
  SeedFolder();
  SeedLastMap();
  fs::copy(kDemo / "layers", folder / "layers", fs::copy_options::recursive);
  WriteText(folder / "layers.xml", ReadText(kDemo / "layers.xml"));
  fs::remove(folder / "layers" / "spotter-sites.dbf");
  const NBRTest::HeldPipe pipe(folder / "layers" / "spotter-sites.dbf");

  HeldEngine engine;
  ASSERT_EQ(Start(&engine), Global::StartResult::Ready);
  const std::string console = global->g_ErrorController->GetConsole()->GetOutput();
  ExpectInOrder(console, {"Generating Custom Layer \"Spotter meeting points\"...",
                          "/layers/spotter-sites.dbf\" beside \"" + (folder / "layers" / "spotter-sites.shp").string() +
                              "\" is not a regular file (a pipe, socket or device), so the layer is not opened.",
                          " System ready."});
  EXPECT_EQ(pipe.Released(), 0) << "the start-up waited on the pipe";

  global->frmMain->close();
  EXPECT_TRUE(global->frmMain->Unloaded());
  ExpectInOrder(ConsoleText(), {"Unloading Main Form...", "Unload complete.", "Shutting down..."});
}

TEST_F(StartupTest, QuitAtTheDisclaimerWritesNothing) {
  SeedFolder();
  const std::string before = ReadText(folder / "app.config");
  prompt->yesNoAnswers = {false, true};
  int asked = 0;
  prompt->onModal = [&](QDialog& dialog) {
    auto& splash = dynamic_cast<SplashForm&>(dialog);
    splash.cmdQuit_Click();  // "No": the disclaimer stays
    EXPECT_EQ(splash.result(), 0);
    splash.cmdQuit_Click();  // "Yes"
    ++asked;
    return splash.result();
  };
  EXPECT_EQ(Start(), Global::StartResult::Quit);
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(prompt->questions.size(), 2u);
  EXPECT_EQ(prompt->questions[0], "Are your sure you want to exit the program?");
  global.reset();
  EXPECT_EQ(ReadText(folder / "app.config"), before);
  EXPECT_FALSE(fs::exists(folder / "client.dsl"));
  EXPECT_EQ(ReadText(folder / "catalogs" / "demo.nbr"), ReadText(kData / "demo.nbr"));
}

TEST_F(StartupTest, AMissingSettingsFileIsReportedAndStartUpGoesOn) {
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  const std::string console = global->g_ErrorController->GetConsole()->GetOutput();
  ExpectInOrder(console, {" Loading Configuration...", " *** Startup error [", " Backing up app.config...",
                          " *** Startup error [101]", " Setting Application Timezone...", " System ready."});
  // The disclaimer of a new configuration is off, and nothing was kept aside: there was nothing.
  EXPECT_TRUE(prompt->modals.empty());
  EXPECT_FALSE(fs::exists(folder / "app.config.bad"));
  // Errors go to error.log as well.
  EXPECT_NE(ReadText(folder / "error.log").find("Startup error"), std::string::npos);
}

// A log that is a named pipe nobody reads never holds up the start: the client reaches
// "System ready." and says once which log it does not write. Each start lacks its settings,
// so that the error log is written to as well.
TEST_F(StartupTest, ALogThatIsANamedPipeNobodyReadsNeverHoldsUpTheStart) {
  for (const char* log : {"console.log", "error.log"}) {
    SCOPED_TRACE(log);
    for (const char* gone : {"app.config", "console.log", "error.log"}) fs::remove(folder / gone);
    NBRTest::UnreadPipe pipe(folder / log);
    ASSERT_EQ(Start(), Global::StartResult::Ready);
    const std::string console = global->g_ErrorController->GetConsole()->GetOutput();
    const std::string notice =
        "The log file '" + (folder / log).string() + "' is a named pipe, not a regular file; it is not written.";
    ExpectInOrder(console, {" *** Startup error [", " System ready."});
    const std::size_t told = console.find(notice);
    EXPECT_NE(told, std::string::npos) << console;
    EXPECT_EQ(console.find(notice, told + 1), std::string::npos) << console;
    global.reset();
    EXPECT_EQ(pipe.Written(), 0u) << "the log was written into the pipe";
  }
}

TEST_F(StartupTest, AnUnreadableSettingsFileIsKeptAsideAndNeverOverwritten) {
  SeedFolder();
  const std::string goodBackup = ReadText(folder / "app.config");
  WriteText(folder / "~app.config", goodBackup);
  const std::string broken = "<configuration><appconfig><splash>Tr";
  WriteText(folder / "app.config", broken);

  ASSERT_EQ(Start(), Global::StartResult::Ready);
  const std::string console = global->g_ErrorController->GetConsole()->GetOutput();
  ExpectInOrder(console, {" Loading Configuration...", " *** Startup error [",
                          "kept as app.config.bad beside it; this session starts from the last whole copy ~app.config.",
                          " System ready."});
  // It was read: no backup error says otherwise.
  EXPECT_EQ(console.find(" *** Startup error [101]"), std::string::npos) << console;
  EXPECT_EQ(ReadText(folder / "app.config.bad"), broken);
  // The last good copy is not replaced by the broken file.
  EXPECT_EQ(ReadText(folder / "~app.config"), goodBackup);
  global->frmMain->close();
  global.reset();
  // The shut-down saved over app.config; the user's file is still there, aside.
  EXPECT_NE(ReadText(folder / "app.config"), broken);
  EXPECT_EQ(ReadText(folder / "app.config.bad"), broken);

  // A later start with another broken file keeps the first one too.
  WriteText(folder / "app.config", "not xml at all");
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  EXPECT_EQ(ReadText(folder / "app.config.bad"), broken);
  EXPECT_EQ(ReadText(folder / "app.config.bad.1"), "not xml at all");
}

// app.config cut half way, started and closed twice. With the last copy ~app.config whole the
// sessions run on it and the exit writes it back; with the copy cut too the first session runs
// on defaults, and the next start does not copy the file written from them over the last copy.
TEST_F(StartupTest, ACutSettingsFileStartsFromTheLastWholeCopyAndDefaultsNeverReplaceIt) {
  struct Row {
    const char* name;
    bool copyCut;
    std::int32_t maxShapes;   // what both sessions run on: 0 is the default
    const char* firstStart;   // said at the first start
    const char* secondStart;  // said at the second
  };
  const Row rows[] = {
      {"the last copy whole", false, 4321,
       " beside it; this session starts from the last whole copy ~app.config.", " Backing up app.config..."},
      {"the last copy cut too", true, 0,
       "' did not load whole, nor did its last copy ~app.config; this session runs on defaults where it "
       "could not be read.",
       "' was written from defaults in an earlier session; the last copy ~app.config is kept."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    settings = std::make_shared<Platform::MemorySettingsStore>();
    Platform::SetDefaultSettingsStore(settings);
    settings->Set("Nimbrel 2.5", "UserSettings", "GettingStarted", "False");
    SeedFolder();
    const std::string older = ReadText(folder / "app.config");
    const std::string lastWhole = Replaced(older, "<maxshapes>5000<", "<maxshapes>4321<");
    const std::string cut = older.substr(0, older.size() / 2);
    const std::string copy = row.copyCut ? lastWhole.substr(0, lastWhole.size() / 2) : lastWhole;
    WriteText(folder / "app.config", cut);
    WriteText(folder / "~app.config", copy);
    AgreeAtDisclaimer();

    // A file that did not load is not copied, and no start says it could not be read.
    const auto startAndClose = [&](const char* said) {
      ASSERT_EQ(Start(), Global::StartResult::Ready);
      const std::string console = global->g_ErrorController->GetConsole()->GetOutput();
      EXPECT_NE(console.find(said), std::string::npos) << console;
      EXPECT_EQ(console.find(" *** Startup error [101]"), std::string::npos) << console;
      EXPECT_EQ(global->g_ConfigurationManager->AppConfig->MaxShapes, row.maxShapes);
      // The engine reads the file itself: it holds what the session runs on from the start.
      if (!row.copyCut) {
        EXPECT_NE(ReadText(folder / "app.config").find("<maxshapes>4321<"), std::string::npos);
      }
      global->frmMain->close();
      global.reset();
    };
    startAndClose(row.firstStart);
    startAndClose(row.secondStart);

    EXPECT_EQ(ReadText(folder / "app.config.bad"), cut);
    const std::string saved = ReadText(folder / "app.config");
    EXPECT_NE(saved.find("<maxshapes>" + std::to_string(row.maxShapes) + "</maxshapes>"), std::string::npos);
    if (row.copyCut) {
      EXPECT_EQ(ReadText(folder / "~app.config"), copy);
      EXPECT_EQ(ReadText(folder / "~app.config.bad"), copy);
    } else {
      EXPECT_NE(ReadText(folder / "~app.config").find("<maxshapes>4321</maxshapes>"), std::string::npos);
    }
  }
}

// A synchronising tool removed app.config; its last copy ~app.config is whole. Three starts and
// exits run on the user's settings, the first says so where the user looks, and both files
// hold the user's settings at the end.
TEST_F(StartupTest, AMissingSettingsFileStartsFromTheLastWholeCopyOverThreeStarts) {
  SeedFolder();
  const std::string mine = Replaced(ReadText(folder / "app.config"), "<maxshapes>5000<", "<maxshapes>4321<");
  WriteText(folder / "~app.config", mine);
  fs::remove(folder / "app.config");
  AgreeAtDisclaimer(true);
  const std::string told = "The settings file '" + (folder / "app.config").string() +
                           "' is missing; this session starts from the last whole copy ~app.config.";
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    prompt->notifications.clear();
    ASSERT_EQ(Start(), Global::StartResult::Ready);
    EXPECT_EQ(global->g_ConfigurationManager->AppConfig->MaxShapes, 4321);
    const std::string console = global->g_ErrorController->GetConsole()->GetOutput();
    EXPECT_EQ(console.find(told) != std::string::npos, start == 1) << console;
    EXPECT_EQ(prompt->notifications.size(), start == 1 ? 1u : 0u);
    if (start == 1 && !prompt->notifications.empty()) {
      EXPECT_TRUE(prompt->notifications[0].contains(QString::fromStdString(told)))
          << prompt->notifications[0].toStdString();
    }
    global->frmMain->close();
    global.reset();
  }
  for (const char* file : {"app.config", "~app.config"})
    EXPECT_NE(ReadText(folder / file).find("<maxshapes>4321</maxshapes>"), std::string::npos) << file;
}

// The same unreadable file at every start costs one copy; one too large to read costs none
// and is never saved over.
TEST_F(StartupTest, ASettingsFileRefusedAtEveryStartIsKeptOnceAndATooLargeOneIsLeftAsItWas) {
  SeedFolder();
  const fs::path file = folder / "app.config";
  const std::string broken = "<configuration><appconfig><splash>Tr";
  const auto startAndClose = [&] {
    EXPECT_EQ(Start(), Global::StartResult::Ready);
    const std::string console = global->g_ErrorController->GetConsole()->GetOutput();
    global->frmMain->close();
    global.reset();
    return console;
  };
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    WriteText(file, broken);
    const std::string console = startAndClose();
    EXPECT_NE(console.find("kept as app.config.bad beside it"), std::string::npos);
    EXPECT_NE(console.find("' did not load whole and there is no last copy ~app.config; this session runs on "
                           "defaults where it could not be read."),
              std::string::npos)
        << console;
    EXPECT_EQ(ReadText(folder / "app.config.bad"), broken);
    EXPECT_FALSE(fs::exists(folder / "app.config.bad.1"));
  }
  fs::resize_file(file, Platform::kMaxLocalFileBytes + 1);  // sparse
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("too large, start " + std::to_string(start));
    const std::string console = startAndClose();
    EXPECT_NE(console.find("app.config' is too large to be read; it is left as it was and not written for the rest of "
                           "this session."),
              std::string::npos)
        << console;
    EXPECT_EQ(fs::file_size(file), Platform::kMaxLocalFileBytes + 1);
    EXPECT_FALSE(fs::exists(folder / "app.config.bad.1"));
  }
}

TEST_F(StartupTest, FeedAddressesComeFromTheStormTrackingFile) {
  WriteText(folder / "stormtracking.config", ReadText(kData / "stormtracking.config"));
  Global::Options options;
  options.ProgramFolder = folder;
  options.Prompt = prompt;
  Global g(std::move(options));
  g.g_ConfigurationManager = std::make_shared<NBRConfig::ConfigurationManager>();
  const auto& st = g.g_ConfigurationManager->STConfig;
  st->METARConfig->URL = "http://stored/obs";
  st->WatchConfig->URL = "http://stored/watches";

  g.LoadDataFeedURLs("", nullptr);
  EXPECT_EQ(st->WarningConfig->URL, "http://127.0.0.1:9/primary/Warnings.xml");
  EXPECT_EQ(st->OutlookConfig->URL, "http://127.0.0.1:9/primary/Outlooks.xml");
  EXPECT_EQ(st->METARConfig->URL, "http://stored/obs");  // "STObs" is not "STOBS"
  EXPECT_EQ(st->WatchConfig->URL, "http://stored/watches");
  EXPECT_EQ(settings->Get("Nimbrel 2.5", "StormTracking", "StormReportsURL"), "http://127.0.0.1:9/primary/Reports.xml");
  EXPECT_EQ(settings->Get("Nimbrel 2.5", "StormTracking", "PosTrackURL"), "http://127.0.0.1:9/primary/PosTrack.xml");

  // The secondary site: queue entries and catalog maps as the settings, and a product without
  // a secondary address keeps its own.
  NBRDownload::QueueManager queue;
  g.g_MapManager = std::make_shared<NBRMap::MapManager>();
  g.g_MapManager->MapCollection(std::make_shared<NBRMap::MapCollection>());
  for (const char* id : {"stwarnings", "STReports", "STPosTrack"}) {
    for (const char* owner : {"queued", "catalog"}) {
      auto map = std::make_shared<NBRMap::Map>();
      map->ID = id;
      map->URL = "http://" + std::string(owner) + "/" + id;
      if (owner == std::string("queued"))
        queue.Add(map, id);
      else
        g.g_MapManager->MapCollection()->Add(map, id);
    }
  }
  const auto catalog = [&g](const char* id) { return g.g_MapManager->MapCollection()->Item(id)->URL; };
  g.LoadDataFeedURLs("2", &queue);
  EXPECT_EQ(st->WarningConfig->URL, "http://127.0.0.1:9/secondary/Warnings.xml");
  EXPECT_EQ(queue.Item("STWarnings")->URL, "http://127.0.0.1:9/secondary/Warnings.xml");
  EXPECT_EQ(catalog("STWarnings"), "http://127.0.0.1:9/secondary/Warnings.xml");
  EXPECT_EQ(queue.Item("STReports")->URL, "http://queued/STReports");
  EXPECT_EQ(catalog("STReports"), "http://catalog/STReports");
  EXPECT_EQ(settings->Get("Nimbrel 2.5", "StormTracking", "StormReportsURL"), "http://127.0.0.1:9/primary/Reports.xml");
  // The position feed's settings, queue entry and catalog map move together.
  EXPECT_EQ(settings->Get("Nimbrel 2.5", "StormTracking", "PosTrackURL"), "http://127.0.0.1:9/secondary/PosTrack.xml");
  EXPECT_EQ(queue.Item("STPosTrack")->URL, "http://127.0.0.1:9/secondary/PosTrack.xml");
  EXPECT_EQ(catalog("STPosTrack"), "http://127.0.0.1:9/secondary/PosTrack.xml");
  g.LoadDataFeedURLs("", &queue);
  EXPECT_EQ(settings->Get("Nimbrel 2.5", "StormTracking", "PosTrackURL"), "http://127.0.0.1:9/primary/PosTrack.xml");
  EXPECT_EQ(queue.Item("STPosTrack")->URL, "http://127.0.0.1:9/primary/PosTrack.xml");
  EXPECT_EQ(catalog("STPosTrack"), "http://127.0.0.1:9/primary/PosTrack.xml");
}

// The user identifier is made at the first start, kept in the per-user settings file and
// read back, unchanged, by every later start.
// Settings that cannot be saved never end the start: a settings folder that cannot be made
// (a file stands in its place) and a settings file that is a link leading nowhere. The
// session goes on with what it holds and says once that the settings are not saved.
TEST_F(StartupTest, SettingsThatCannotBeSavedNeverStopTheStart) {
  const struct {
    const char* kind;
    std::function<fs::path(const fs::path& base)> make;  // the settings folder
  } rows[] = {
      {"a file where the folder belongs", [](const fs::path& base) {
         WriteText(base / "blocked", "not a folder");
         return base / "blocked" / "nimbrel";
       }},
      {"a link that leads nowhere", [](const fs::path& base) {
         fs::create_directories(base / "cfg");
         fs::create_symlink(base / "gone" / "settings.ini", base / "cfg" / "Nimbrel 2.5.ini");
         return base / "cfg";
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    SeedFolder();
    AgreeAtDisclaimer();
    const fs::path base = folder / "settings-base";
    fs::remove_all(base);
    fs::create_directories(base);
    Platform::SetDefaultSettingsStore(std::make_shared<Platform::IniSettingsStore>(row.make(base)));
    ASSERT_EQ(Start(), Global::StartResult::Ready);
    const std::string console = global->g_ErrorController->GetConsole()->GetOutput();
    EXPECT_NE(console.find("System ready."), std::string::npos);
    const std::size_t told = console.find("cannot be saved");
    EXPECT_NE(told, std::string::npos) << console;
    EXPECT_EQ(console.find("cannot be saved", told + 1), std::string::npos) << console;
    EXPECT_FALSE(global->g_ConfigurationManager->AppConfig->UserIdentifier.empty());
    global.reset();
    Platform::SetDefaultSettingsStore(settings);
  }
}

TEST_F(StartupTest, TheUserIdentifierIsMadeOnceAndKept) {
  SeedFolder();
  AgreeAtDisclaimer();
  const fs::path store = folder / "config";
  auto first = std::make_shared<Platform::IniSettingsStore>(store);
  first->Set("Nimbrel 2.5", "UserSettings", "GettingStarted", "False");
  Platform::SetDefaultSettingsStore(first);
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  const std::string id = global->g_ConfigurationManager->AppConfig->UserIdentifier;
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))) << id;
  global.reset();

  // A later start reads the file afresh.
  Platform::SetDefaultSettingsStore(std::make_shared<Platform::IniSettingsStore>(store));
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  EXPECT_EQ(global->g_ConfigurationManager->AppConfig->UserIdentifier, id);
  global.reset();

  // Another user (another settings file) gets another identifier.
  Platform::SetDefaultSettingsStore(std::make_shared<Platform::IniSettingsStore>(folder / "other-user"));
  Platform::DefaultSettingsStore().Set("Nimbrel 2.5", "UserSettings", "GettingStarted", "False");
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  EXPECT_NE(global->g_ConfigurationManager->AppConfig->UserIdentifier, id);
  EXPECT_FALSE(global->g_ConfigurationManager->AppConfig->UserIdentifier.empty());
  global.reset();
  Platform::SetDefaultSettingsStore(settings);
}

// A per-user INI written or saved by hand, in each form editors leave it, is the user's own:
// the start loads it whole (nothing told, no copy kept), keeps the identifier it holds and
// opens no first-run window: neither Getting Started nor, when the position feed falls due,
// the position-tracking introduction.
TEST_F(StartupTest, AnIniWrittenByHandKeepsTheUsersIdentifierAndOpensNoFirstRunWindow) {
  constexpr char kId[] = "0C0FFEE0-1234-4321-ABCD-00000000BEEF";
  const std::string id = std::string("UserIdentifier=") + kId;
  const struct {
    const char* form;
    std::string text;
  } rows[] = {
      {"a byte-order mark", "\xEF\xBB\xBF[UserSettings]\n" + id + "\nGettingStarted=False\nPositionReporting=1\n"},
      {"blanks and tabs around =",
       "[UserSettings]\nUserIdentifier = " + std::string(kId) + "\nGettingStarted\t=\tFalse\n  PositionReporting =1 \n"},
      {"blanks around and inside the brackets",
       "[LayerSettings]\n_Warning=False\n  [ UserSettings ] \n" + id + "\nGettingStarted=False\nPositionReporting=1\n"},
      {"CRLF line ends", "[UserSettings]\r\n" + id + "\r\nGettingStarted=False\r\nPositionReporting=1\r\n"},
      {"no final line end", "[UserSettings]\nGettingStarted=False\nPositionReporting=1\n" + id},
      {"trailing blank lines", "[UserSettings]\n" + id + "\nGettingStarted=False\nPositionReporting=1\n\n\t\n  "},
      {"comments with leading blanks",
       "  ; written by hand\n[UserSettings]\n" + id + "\nGettingStarted=False\nPositionReporting=1\n\t# the end"},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.form);
    SeedFolder();
    AgreeAtDisclaimer();
    prompt->modals.clear();
    const std::size_t consoleFrom = ConsoleText().size();
    const fs::path store = folder / ("hand-written-" + std::to_string(++n));
    WriteText(store / "Nimbrel 2.5.ini", row.text);
    Platform::SetDefaultSettingsStore(std::make_shared<Platform::IniSettingsStore>(store));
    ASSERT_EQ(Start(), Global::StartResult::Ready);
    EXPECT_EQ(global->g_ConfigurationManager->AppConfig->UserIdentifier, kId);
    // The position feed falls due.
    auto& queue = *global->g_QueueManager;
    if (!queue.Item("STPosTrack"))
      queue.Add(std::make_shared<NBRMap::Map>(*global->g_MapManager->MapCollection()->Item("STPosTrack")), "STPosTrack");
    queue.Item("STPosTrack")->LastUpdated = 0;
    const auto& engine = *global->g_DownloadController;
    ASSERT_TRUE(RunUntil([&] { return engine.Status() == NBRDownload::DownloadStatus::Ready && !engine.EngineStarting(); }, 60000));
    auto* queuePane = global->frmMain->findChild<QueueWindow*>();
    ASSERT_NE(queuePane, nullptr);
    queuePane->Tick();
    QCoreApplication::processEvents();
    for (const char* window : {"GettingStartedForm", "PTAboutForm"})
      EXPECT_EQ(std::count(prompt->modals.begin(), prompt->modals.end(), QString(window)), 0) << window;
    EXPECT_EQ(ConsoleText().find("First Run", consoleFrom), std::string::npos);
    global.reset();
    EXPECT_EQ(Platform::IniSettingsStore(store).Get("Nimbrel 2.5", "UserSettings", "UserIdentifier"), kId);
    for (const auto& entry : fs::directory_iterator(store)) EXPECT_EQ(entry.path().filename(), "Nimbrel 2.5.ini");
  }
  Platform::SetDefaultSettingsStore(settings);
}

TEST_F(MainFormTest, FirstRunCentresTheWindowAndShowsTheTutorialOnce) {
  settings->Remove("Nimbrel 2.5", "UserSettings", "GettingStarted");
  global->frmMain = std::make_unique<MainForm>(*global);
  MainForm& form = *global->frmMain;
  ASSERT_TRUE(form.Initialize());
  const auto& app = *global->g_ConfigurationManager->AppConfig;
  const QRect screen = form.screen()->geometry();
  // The settings hold the place as shown: a window no smaller than its panes allow.
  const int width = static_cast<int>(0.97 * screen.width() * 15), height = static_cast<int>(0.92 * screen.height() * 15);
  EXPECT_EQ(app.FormWidth, std::max(width / 15, form.minimumSizeHint().width()) * 15);
  EXPECT_EQ(app.FormHeight, std::max(height / 15, form.minimumSizeHint().height()) * 15);
  EXPECT_EQ(app.FormLeft, std::lrint((screen.width() * 15 - width) / 2.0));
  EXPECT_EQ(app.FormTop, std::lrint((screen.height() * 15 - height) / 2.0 - 300));
  EXPECT_EQ(prompt->modals, std::vector<QString>{"GettingStartedForm"});
  EXPECT_EQ(settings->Get("Nimbrel 2.5", "UserSettings", "GettingStarted"), "False");
  EXPECT_NE(ConsoleText().find("First Run, loading Getting Started Tutorial..."), std::string::npos);
}

TEST_F(MainFormTest, ShutDownClampsTheStoredRectangleAndKeepsItWhenMaximised) {
  MainForm& form = Form();
  const auto config = global->g_ConfigurationManager;  // the shut-down releases the global one
  auto& app = *config->AppConfig;
  form.setGeometry(3000, 40, 900, 600);  // far out on a wide desktop: 45000 twips
  QApplication::processEvents();
  global->frmMain->Form_Unload();
  EXPECT_EQ(app.FormWindowState, 0);
  EXPECT_EQ(app.FormLeft, 32767);
  EXPECT_EQ(app.FormTop, 600);
  EXPECT_EQ(app.FormWidth, 900 * 15);
}

TEST_F(MainFormTest, AMaximisedWindowKeepsTheRectangleStoredBefore) {
  MainForm& form = Form();
  const auto config = global->g_ConfigurationManager;  // the shut-down releases the global one
  auto& app = *config->AppConfig;
  form.showMaximized();
  QApplication::processEvents();
  form.Form_Unload();
  EXPECT_EQ(app.FormWindowState, 2);
  EXPECT_EQ(app.FormLeft, 15 * 20);
  EXPECT_EQ(app.FormWidth, 15 * 1000);
}

// A start that could not read app.config (a pipe in its place): the place the window took when
// the start showed it is no change of the user's, a move or a resize afterwards is one, kept
// beside the file at the exit.
TEST_F(MainFormTest, OnlyAPlaceTheUserGaveTheWindowIsKeptBesideASettingsFileThatCouldNotBeRead) {
  const struct {
    const char* kind;
    QRect asked;
    std::optional<QRect> byTheUser;
    bool kept;
  } rows[] = {{"left where the start showed it", QRect(20, 20, 1000, 700), std::nullopt, false},
              {"smaller than its panes allow, grown by the start", QRect(20, 20, 100, 100), std::nullopt, false},
              {"moved", QRect(20, 20, 1000, 700), QRect(60, 50, 1000, 700), true},
              {"resized", QRect(20, 20, 1000, 700), QRect(20, 20, 1100, 760), true}};
  const fs::path file = folder / "app.config", unsaved = folder / "app.config.unsaved";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    std::error_code ec;
    fs::remove(file, ec);
    fs::remove(unsaved, ec);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    MakeGlobal({});
    EXPECT_ANY_THROW(global->g_ConfigurationManager->Load(file.string()));
    auto& app = *global->g_ConfigurationManager->AppConfig;
    std::tie(app.FormLeft, app.FormTop) = std::pair(row.asked.x() * 15, row.asked.y() * 15);
    std::tie(app.FormWidth, app.FormHeight) = std::pair(row.asked.width() * 15, row.asked.height() * 15);
    global->frmMain = std::make_unique<MainForm>(*global);
    MainForm& form = *global->frmMain;
    ASSERT_TRUE(form.Initialize());
    if (row.byTheUser) form.setGeometry(*row.byTheUser);
    QApplication::processEvents();
    form.Form_Unload();
    EXPECT_EQ(fs::exists(unsaved), row.kept);
    if (row.kept && fs::exists(unsaved)) {
      EXPECT_NE(ReadText(unsaved).find("<left>" + std::to_string(row.byTheUser->x() * 15) + "<"), std::string::npos);
    }
  }
}

TEST_F(MainFormTest, AFailingShutDownStepDoesNotCostTheLaterSaves) {
  MainForm& form = Form();
  form.CatalogPath((folder / "no such folder" / "x.nbr").string());
  global->g_ConfigurationManager->LayerConfig->Filepath = (folder / "layers.xml").string();
  const auto console = global->g_ErrorController->GetConsole();
  form.Form_Unload();
  const std::string text = console->GetOutput();
  EXPECT_NE(text.find(" *** MainForm:Form_Unload:Catalog error"), std::string::npos) << text;
  EXPECT_TRUE(fs::exists(folder / "layers.xml"));
  EXPECT_TRUE(fs::exists(folder / "app.config"));
  EXPECT_TRUE(fs::exists(folder / "client.dsl"));
  EXPECT_NE(text.find("Shutting down..."), std::string::npos);
  // The components are released; the perimeters stay to the end of the process.
  EXPECT_EQ(global->g_ConfigurationManager, nullptr);
  EXPECT_EQ(global->g_MapManager, nullptr);
}

// Two maps open, the first one in front, zoomed in: the exit stores that map and its view as
// shown, though closing the windows makes the other one active before it closes too.
TEST_F(MainFormTest, TheExitStoresTheMapInFrontWhenItBeganAsShown) {
  OpenDemoMap({"Plains", "South"});
  MainForm& form = Form();
  const auto windows = form.MapDocuments();
  ASSERT_EQ(windows.size(), 2u);
  auto* plains = qobject_cast<DocumentForm*>(windows[0]);
  ASSERT_TRUE(plains);
  form.cmdWindowNextMap_Click();
  ASSERT_TRUE(plains->bActive());
  const double opened = plains->GIS->VisibleExtent().Width();
  form.Window_KeyDown(Qt::Key_Equal, 0);
  QApplication::processEvents();
  const MapKit::Extent shown = plains->GIS->VisibleExtent();
  ASSERT_LT(shown.Width(), opened);

  form.Form_Unload();
  EXPECT_EQ(settings->Get("Nimbrel 2.5", "UserSettings", "LastMap"), "Plains");
  EXPECT_EQ(settings->Get("Nimbrel 2.5", "UserSettings", "LastExtent"), DocumentForm::ExtentToText(shown));
}

// A map window the user closes stores its view as ever; an exit with no map open stores nothing.
TEST_F(MainFormTest, AnExitWithNoMapOpenKeepsWhatTheLastClosedMapStored) {
  DocumentForm& plains = OpenDemoMap({"Plains"});
  MainForm& form = Form();
  form.Window_KeyDown(Qt::Key_Equal, 0);  // a view of the user's own
  const std::string view = DocumentForm::ExtentToText(plains.GIS->VisibleExtent());
  form.cmdWindowCloseMap_Click();
  QApplication::processEvents();
  ASSERT_TRUE(form.MapDocuments().empty());
  EXPECT_EQ(settings->Get("Nimbrel 2.5", "UserSettings", "LastExtent"), view);

  form.Form_Unload();
  EXPECT_EQ(settings->Get("Nimbrel 2.5", "UserSettings", "LastMap"), "Plains");
  EXPECT_EQ(settings->Get("Nimbrel 2.5", "UserSettings", "LastExtent"), view);
}

// A catalog of `maps` ticked maps in folders of 100.
std::string LargeCatalog(int maps) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog title=\"Large\" lastupdated=\"6/1/2026 3:04:05 PM\" version=\"2.0\" checked=\"1\">\n";
  for (int map = 0; map < maps; ++map) {
    if (map % 100 == 0) text += std::string(map ? "</folder>\n" : "") + "<folder title=\"Region\" checked=\"1\">\n";
    const std::string id = "Radar" + std::to_string(map);
    text += "<map title=\"" + id + "\" lastupdated=\"12:00:00 AM\" id=\"" + id + "\" url=\"http://127.0.0.1:9/" + id +
            ".png\" username=\"\" password=\"\" checked=\"1\" downloadinterval=\"15\" animationframes=\"1\" headers=\"\" "
            "xmin=\"-105\" xmax=\"-90\" ymin=\"33\" ymax=\"49\"/>\n";
  }
  return text + (maps ? "</folder>\n" : "") + "</catalog>\n";
}

// A catalog of thousands of ticked maps: the start reaches "System ready." with every map
// queued and listed, the same catalog written over the open one is taken up, and the exit
// finishes with every save.
TEST_F(StartupTest, ALargeCatalogStartsAndItsExitTakesItUpAgainAndSavesEverything) {
  constexpr int kMaps = 5000;
  SeedFolder();
  const fs::path catalog = folder / "catalogs" / "demo.nbr";
  WriteText(catalog, LargeCatalog(kMaps));
  AgreeAtDisclaimer();
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  EXPECT_GE(global->g_QueueManager->Count(), kMaps);
  const auto* queuePane = global->frmMain->findChild<QueueWindow*>();
  ASSERT_NE(queuePane, nullptr);
  EXPECT_EQ(queuePane->List()->topLevelItemCount(), global->g_QueueManager->Count());
  EXPECT_NE(ConsoleText().find("System ready."), std::string::npos);

  // Written over by another program while open; the exit reads it again before it saves.
  WriteText(catalog, LargeCatalog(kMaps));
  for (const char* file : {"app.config", "client.dsl", "layers.xml"}) fs::remove(folder / file);
  global->frmMain->close();

  EXPECT_TRUE(global->frmMain->Unloaded());
  for (const char* file : {"app.config", "client.dsl", "layers.xml"}) EXPECT_TRUE(fs::exists(folder / file)) << file;
  const std::string saved = ReadText(catalog);
  EXPECT_NE(saved.find("id=\"Radar" + std::to_string(kMaps - 1) + "\""), std::string::npos);
  std::size_t ticked = 0;
  for (std::size_t at = saved.find("<map "); at != std::string::npos; at = saved.find("<map ", at + 1))
    ticked += saved.compare(saved.find("checked=", at), 11, "checked=\"1\"") == 0;
  EXPECT_EQ(ticked, static_cast<std::size_t>(kMaps));
  ExpectInOrder(ConsoleText(), {"System ready.", "Unloading Main Form...", "Unload complete.", "Shutting down..."});
}

// A named pipe at the engine lock's name, with no engine to write to it: the exit clears the
// cache without waiting on it, and every save after it runs.
TEST_F(MainFormTest, ANamedPipeAtTheEngineLockDoesNotHoldUpTheExitOrItsSaves) {
  MainForm& form = Form();
  const auto config = global->g_ConfigurationManager;  // the shut-down releases the global one
  config->AppConfig->ClearCacheOnExit = true;
  config->LayerConfig->Filepath = (folder / "layers.xml").string();
  WriteText(folder / "Temp" / "STWarnings", "a finished download");
  NBRDownloadTest::FifoGuard fifo(folder / "NBRDLE.lock");
  ASSERT_TRUE(fifo.Made());

  EXPECT_TRUE(fifo.RunsWithoutWaiting([&form] { form.Form_Unload(); })) << "the exit waited on the named pipe";

  EXPECT_FALSE(fs::exists(folder / "Temp" / "STWarnings"));
  for (const char* saved : {"layers.xml", "app.config", "client.dsl"}) EXPECT_TRUE(fs::exists(folder / saved)) << saved;
  ExpectInOrder(ReadText(folder / "console.log"), {"Clearing cache...", "Ready.", "Unload complete."});
}

// The engine does not start on a folder whose lock file is a named pipe; the client reaches
// "System ready." all the same, and its exit empties Temp, which no engine serves.
TEST_F(StartupTest, AnEngineLockThatIsANamedPipeKeepsTheEngineOutAndTheExitClearsTemp) {
  SeedFolder();
  std::string config = ReadText(folder / "app.config");
  config.replace(config.find("<splash>True"), 12, "<splash>False");
  WriteText(folder / "app.config", config);
  WriteText(folder / "Temp" / "STWarnings", "a finished download");
  NBRDownloadTest::FifoGuard fifo(folder / "NBRDLE.lock");
  ASSERT_TRUE(fifo.Made());
  bool ready = false;
  ASSERT_TRUE(fifo.RunsWithoutWaiting([&] { ready = Start() == Global::StartResult::Ready; }));
  ASSERT_TRUE(ready);
  // The start-up does not wait for the engine; its refusal comes while the client runs.
  QElapsedTimer waited;
  waited.start();
  while (global->g_DownloadController->EngineStarting() && waited.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  global->g_ConfigurationManager->AppConfig->ClearCacheOnExit = true;
  EXPECT_NE(ConsoleText().find("is a named pipe; the download engine does not use it"), std::string::npos) << ConsoleText();

  EXPECT_TRUE(fifo.RunsWithoutWaiting([this] { global->frmMain->close(); }));

  EXPECT_FALSE(fs::exists(folder / "Temp" / "STWarnings"));
  EXPECT_EQ(ConsoleText().find("Temp is left as it is"), std::string::npos);
  ExpectInOrder(ConsoleText(), {"Clearing cache...", "Ready.", "Unload complete."});
}

}  // namespace
}  // namespace NBRClient::Testing
