// The update check: the version file's answers, and a fetch that holds nothing of the window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Convert.h"
#include "Fixture.h"
#include "HttpServer.h"
#include "Peers.h"
#include "ProgramVersion.h"

namespace NBRClient::Testing {
namespace {

namespace fs = std::filesystem;

TEST(ProgramVersionTest, ComparesMajorAndMinorAsNumbers) {
  // The program is 2.5.
  const struct {
    const char* offered;
    bool newer;
  } cases[] = {{"2.10", true}, {"2.6", true}, {"3.0", true}, {"3", true},   {"2.5", false},
               {"2.4", false}, {"1.99", false}, {"2.5.9", false}, {" 2.7 ", true}};
  for (const auto& c : cases) EXPECT_EQ(ProgramVersion::IsNewer(c.offered), c.newer) << c.offered;
  for (const char* bad : {"", "two", "2.x", "-1.0", "2..5"})
    EXPECT_THROW(ProgramVersion::IsNewer(bad), Platform::Error) << bad;
}

// Notes the thread each answer is given on.
class ThreadNotingPrompt : public TestPrompt {
 public:
  bool AskYesNo(QWidget* parent, const QString& title, const QString& text) override {
    answeredOn.push_back(QThread::currentThread());
    return TestPrompt::AskYesNo(parent, title, text);
  }
  void Inform(QWidget* parent, const QString& title, const QString& text) override {
    answeredOn.push_back(QThread::currentThread());
    TestPrompt::Inform(parent, title, text);
  }
  std::vector<QThread*> answeredOn;
};

class UpdateCheckTest : public MainFormTest {
 protected:
  void SetUp() override {
    prompt = notingPrompt;
    MainFormTest::SetUp();
  }
  // The site's version file; held, each answer comes only `holdSeconds` after its request.
  void Serve(const std::string& versionFile, double holdSeconds = 0) {
    RemoveSite();
    site = MakeTempFolder();
    WriteText(site / "version.xml", versionFile);
    server = holdSeconds > 0 ? HttpServer::Holding(site, holdSeconds, site / "held.log") : std::make_unique<HttpServer>(site);
    WriteText(folder / "stormtracking.config", "<products><website>" + server->Address() + "</website></products>");
  }
  void TearDown() override {
    RemoveSite();
    MainFormTest::TearDown();
  }
  // A test that serves several files leaves no folder of the earlier ones behind.
  void RemoveSite() {
    server.reset();
    std::error_code ec;
    if (!site.empty()) fs::remove_all(site, ec);
    site.clear();
  }
  // How many times the console holds `text`.
  std::size_t TimesSaid(const std::string& text) const {
    const std::string console = ConsoleText();
    std::size_t times = 0;
    for (std::size_t at = 0; (at = console.find(text, at)) != std::string::npos; at += text.size()) ++times;
    return times;
  }
  // The check's answer comes on the window's thread once the fetch beside it has ended.
  void WaitForTheAnswer() {
    QElapsedTimer waited;
    waited.start();
    while (global->CheckingForUpdates() && waited.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(global->CheckingForUpdates());
    QCoreApplication::processEvents();  // the status line shows the turn's newest line
  }
  // How often the held site saw `line` ("GET /version.xml", "hung up").
  std::size_t HeldSiteSaw(const std::string& line) const {
    std::istringstream lines(ReadText(site / "held.log"));
    std::size_t seen = 0;
    for (std::string text; std::getline(lines, text);) seen += text == line;
    return seen;
  }
  fs::path site;
  std::unique_ptr<HttpServer> server;
  std::shared_ptr<ThreadNotingPrompt> notingPrompt = std::make_shared<ThreadNotingPrompt>();
};

TEST_F(UpdateCheckTest, ANewerVersionIsOfferedWithItsAddress) {
  Serve("<version version=\"2.10\"><url>http://127.0.0.1:1/get/nimbrel</url></version>");
  prompt->yesNoAnswers = {true};
  global->CheckUpdates(false);
  WaitForTheAnswer();
  ASSERT_EQ(prompt->questions.size(), 1u);
  EXPECT_TRUE(prompt->questions[0].startsWith("There is a newer version available, download now?"));
  EXPECT_TRUE(prompt->questions[0].contains("http://127.0.0.1:1/get/nimbrel"));
  EXPECT_EQ(prompt->urls, std::vector<QString>{"http://127.0.0.1:1/get/nimbrel"});
}

TEST_F(UpdateCheckTest, OnlyAWebAddressIsOpened) {
  Serve("<version version=\"9.0\"><url>file:///etc/passwd</url></version>");
  prompt->yesNoAnswers = {true};
  global->CheckUpdates(false);
  WaitForTheAnswer();
  EXPECT_TRUE(prompt->urls.empty());
  EXPECT_NE(ConsoleText().find(" *** Global:CheckUpdates error"), std::string::npos);
}

TEST_F(UpdateCheckTest, AnUpToDateProgramIsConfirmedOnlyWhenAsked) {
  Serve("<version version=\"2.5\"><url>http://127.0.0.1:1/</url></version>");
  global->CheckUpdates(false);
  WaitForTheAnswer();
  EXPECT_TRUE(prompt->notices.empty());
  Form();
  Command("UpgradesUpdates")->trigger();
  WaitForTheAnswer();
  EXPECT_EQ(prompt->notices, std::vector<QString>{"You have the latest version."});
  EXPECT_TRUE(prompt->questions.empty());
}

TEST_F(UpdateCheckTest, AFailedCheckTheUserAskedForSaysSoInTheStatusBar) {
  Serve("<version version=\"2.5\"><url>http://127.0.0.1:1/</url></version>");
  server.reset();  // the site does not answer
  Form();
  Command("UpgradesUpdates")->trigger();
  WaitForTheAnswer();
  const QString status = Form().Panel("Status")->text().trimmed();
  EXPECT_TRUE(status.startsWith("Could not check for updates: Download failed: ")) << status.toStdString();
  EXPECT_TRUE(prompt->notices.empty());
  // The weekly check, which nobody asked for, leaves it at the console's error line.
  global->CheckUpdates(false);
  WaitForTheAnswer();
  const std::string console = ConsoleText();
  std::size_t told = 0;
  for (std::size_t at = 0; (at = console.find("Could not check for updates", at)) != std::string::npos; ++at) ++told;
  EXPECT_EQ(told, 1u);
}

// A version file that does not read is logged, without a message; so is one behind more
// redirects than the five the check follows.
TEST_F(UpdateCheckTest, ABadVersionFileIsLoggedWithoutAMessage) {
  const struct {
    std::string file;
    int redirects = 0;  // before the site's version file, each naming the rest of the way
  } rows[] = {
      {"<version><url>http://x/</url></version>"}, {"<version version=\"two\"><url>u</url></version>"},
      {"<version version=\"3.0\"/>"}, {"garbage"},
      {"<version version=\"2.5\"><url>http://127.0.0.1:1/</url></version>", 6},
  };
  const NBRDownloadTest::TempFolder nothing;
  const NBRDownloadTest::HttpPeer redirecting(nothing.Path());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    Serve(row.file);
    std::string website = server->Address();
    for (int i = 0; i < row.redirects; ++i) website = redirecting.Url("/redirect?to=" + website);
    WriteText(folder / "stormtracking.config", "<products><website>" + website + "</website></products>");
    global->CheckUpdates(true);
    WaitForTheAnswer();
    server.reset();
  }
  EXPECT_TRUE(prompt->notices.empty());
  EXPECT_TRUE(prompt->questions.empty());
  EXPECT_EQ(TimesSaid("Global:CheckUpdates error"), 5u);  // one console line per bad file
  EXPECT_EQ(TimesSaid("Maximum (5) redirects followed"), 2u);  // its error line and its status line
}

// The weekly check as the start runs it (its bookkeeping done at once, as before), else the
// user's from the menu.
void AskForTheCheck(MainForm& form, QAction& menu, Platform::MemorySettingsStore& settings, bool weekly) {
  if (!weekly) return menu.trigger();
  const Platform::Date now = Platform::SystemClock::Instance().LocalNow();
  settings.Set("Nimbrel 2.5", "UserSettings", "LastVersionCheck", Platform::FromDate(now - 10));
  form.LoadStartupDefaults();
  EXPECT_NEAR(Platform::ToDate(settings.Get("Nimbrel 2.5", "UserSettings", "LastVersionCheck")), now, 1.0 / 24 / 60);
}

// A slow site, proxy or resolver holds the version file 15 s: the window goes on meanwhile (a
// timer keeps its schedule), a check asked for again meanwhile is answered by the one under way
// (one request; the user's asking makes an up-to-date answer shown), and the answer comes after.
TEST_F(UpdateCheckTest, AHeldVersionFileHoldsNothingOfTheWindow) {
  const struct {
    const char* name;
    const char* offered;
    bool weekly;  // the start's weekly check first, else the menu's; the menu's again after 1 s
    std::vector<QString> notices;
    std::size_t questions;
  } rows[] = {
      {"the weekly check, the user's meanwhile", "2.5", true, {"You have the latest version."}, 0},
      {"the user's, twice", "2.10", false, {}, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Serve(std::string("<version version=\"") + row.offered + "\"><url>http://127.0.0.1:1/get</url></version>", 15);
    prompt->notices.clear();
    prompt->questions.clear();
    notingPrompt->answeredOn.clear();
    MainForm& form = Form();
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> ticks{0};
    std::optional<qint64> answered;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
      ticks.push_back(clock.elapsed());
      if (!prompt->notices.empty() || !prompt->questions.empty()) answered = clock.elapsed();
      if (answered || clock.elapsed() > 40000) loop.quit();
    });
    tick.start();
    QTimer::singleShot(1000, &loop, [&] { Command("UpgradesUpdates")->trigger(); });
    const std::size_t saidBefore = TimesSaid(" Checking for updates...");
    AskForTheCheck(form, *Command("UpgradesUpdates"), *settings, row.weekly);
    // Said at once, whoever asked.
    EXPECT_EQ(TimesSaid(" Checking for updates..."), saidBefore + 1);
    loop.exec();
    tick.stop();
    // Once: the check asked for again joined the one under way.
    EXPECT_EQ(TimesSaid(" Checking for updates..."), saidBefore + 1);

    ASSERT_TRUE(answered);
    EXPECT_GE(*answered, 14900);  // not before the site answered
    qint64 longest = 0;
    for (std::size_t i = 1; i < ticks.size(); ++i) longest = std::max(longest, ticks[i] - ticks[i - 1]);
    EXPECT_LT(longest, 3000) << "the window thread was held";
    EXPECT_GT(ticks.size(), 40u);
    // Once, for both checks.
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(prompt->notices, row.notices);
    EXPECT_EQ(prompt->questions.size(), row.questions);
    EXPECT_EQ(notingPrompt->answeredOn, std::vector<QThread*>{QCoreApplication::instance()->thread()});
    EXPECT_EQ(HeldSiteSaw("GET /version.xml"), 1u);
  }
}

// An exit during a held check ends within 2 s: the check is cancelled (the site sees the client
// leave), its thread has ended, and no answer is shown after the window has gone.
TEST_F(UpdateCheckTest, AnExitDuringAHeldCheckEndsItAndShowsNothing) {
  const struct {
    const char* name;
    bool weekly;
    std::function<void()> exit;
  } rows[] = {
      {"the main window closes during the user's check", false,
       [this] {
         Form().close();
         global->frmMain.reset();
       }},
      {"the program ends during the weekly check", true, [this] { global.reset(); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MakeGlobal({});
    prompt->notices.clear();
    prompt->questions.clear();
    Serve("<version version=\"2.5\"><url>http://127.0.0.1:1/get</url></version>", 15);
    MainForm& form = Form();
    QElapsedTimer clock;
    clock.start();
    std::optional<qint64> exitStarted, exitEnded;
    QEventLoop loop;
    QTimer::singleShot(500, &loop, [&] {
      exitStarted = clock.elapsed();
      row.exit();
      exitEnded = clock.elapsed();
      loop.quit();
    });
    QTimer::singleShot(40000, &loop, [&] { loop.quit(); });
    AskForTheCheck(form, *Command("UpgradesUpdates"), *settings, row.weekly);
    loop.exec();

    ASSERT_TRUE(exitStarted && exitEnded);
    EXPECT_LT(*exitStarted, 5000) << "the window thread was held";
    EXPECT_LT(*exitEnded - *exitStarted, 2000);
    QElapsedTimer after;
    after.start();
    while (HeldSiteSaw("hung up") == 0 && after.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(HeldSiteSaw("hung up"), 1u);
    while (after.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(prompt->notices.empty());
    EXPECT_TRUE(prompt->questions.empty());
  }
}

// A reply that came while the window thread was busy, and the window closed before it took it
// up, is no one's: nothing is answered and nothing of the ended check is touched. The version
// file does not read, so an answer would be a console line, which the closed window's prompt
// does not swallow: a console of the test's own, set once the window's is released, hears none.
TEST_F(UpdateCheckTest, AReplyThatCameAsTheWindowClosedIsAnsweredByNobody) {
  Serve("garbage");
  MainForm& form = Form();
  Command("UpgradesUpdates")->trigger();
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the site answers meanwhile
  EXPECT_EQ(TimesSaid("Global:CheckUpdates"), 0u);  // not taken up yet
  form.close();
  const auto afterTheClose = std::make_shared<ErrorController>(folder);
  ClientContext::Instance().errorController = afterTheClose;
  QElapsedTimer after;
  after.start();
  while (after.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(global->CheckingForUpdates());
  EXPECT_TRUE(prompt->questions.empty());
  const std::string said = afterTheClose->GetConsole()->GetOutput();
  EXPECT_EQ(said.find("Global:CheckUpdates"), std::string::npos) << said;
  EXPECT_EQ(said.find("Could not check for updates"), std::string::npos) << said;
}

}  // namespace
}  // namespace NBRClient::Testing
