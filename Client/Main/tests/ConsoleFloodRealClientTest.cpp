// A flood of console lines through the real client and its engine: a valid Storm Reports feed
// of 20,000 reports inside two open map windows, each report with a time written in a form the
// client cannot read, fetched from a data site on loopback while both logs stand at their
// limit. Each map window writes an error line a report, the reports list one for them all.
// Every line reaches the console, each log keeps its newest lines within the limit, and a
// request to end (SIGTERM) sent as the flood starts is answered with the shut-down's saves.
#include <gtest/gtest.h>

#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "DownloadController.h"
#include "GPSPane.h"
#include "HttpServer.h"
#include "MapManager.h"
#include "QueueManager.h"
#include "QueueWindow.h"
#include "SettingsDialogs.h"
#include "StartupFixture.h"
#include "StormProducts.h"
#include "SummaryPanes.h"
#include "TerminationRequest.h"

namespace NBRClient::Testing {
namespace {

namespace fs = std::filesystem;

// Where the client run in a process of its own finds its program folder and the data site.
constexpr const char* kChildFolder = "NBR_CONSOLE_FLOOD_FOLDER";
constexpr const char* kChildSite = "NBR_CONSOLE_FLOOD_SITE";
constexpr int kReports = 20000;
constexpr int kBoundMs = 120000;
constexpr std::uintmax_t kLimit = 512 * 1024;  // the settings' consolelogsize, 512 KB
const std::string kListError = "*** ReportSummaryWindow:STM_OnReportUpdate error [";
const std::string kMapError = "*** DocumentForm:OnReportUpdate error [";
// A time as an honest site may write it, which the client does not read.
constexpr const char* kUnreadableTime = "20 May 2024 22:09 UTC";
// Both maps open in the test, plains and the whole country, hold every report.
constexpr const char* kMaps[] = {"DemoPlains", "DemoUSStates"};

const StormProducts::Product& Reports() {
  for (const StormProducts::Product& product : StormProducts::All())
    if (std::string(product.Kind) == "Report") return product;
  throw std::logic_error("no storm reports product");
}

// A log at its limit: whole lines of an earlier run, exactly kLimit bytes.
std::string LogAtItsLimit() {
  std::string text;
  for (int i = 0; text.size() + 100 <= kLimit; ++i) {
    std::string line = "12/14/2026 3:07:09 PM - an earlier line " + std::to_string(i) + " ";
    line.resize(98, '.');
    text += line + "\r\n";
  }
  std::string last(kLimit - text.size() - 2, '.');
  return text + last + "\r\n";
}

// Report i on a grid over Oklahoma, inside both maps.
std::string ReportElement(int i) {
  const std::string latitude = std::to_string(34.0 + (i % 100) * 0.02);
  const std::string longitude = std::to_string(-99.0 + (i / 100) * 0.02);
  return "<report><type>Hail</type><time>" + std::string(kUnreadableTime) +
         "</time><measure>175</measure><location>NORMAN</location><county>CLEVELAND</county><state>OK</state>"
         "<latitude>" + latitude + "</latitude><longitude>" + longitude + "</longitude><comments>SPOTTER.</comments></report>";
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class ConsoleFloodRealClientTest : public StartupTest {};

// Run by the test below in a process of its own, which the test asks to end: the client
// started on the folder, the storm reports fetched from the site; the console's error lines
// for the reports are counted until the client has ended.
TEST_F(ConsoleFloodRealClientTest, DISABLED_TheClientInAProcessOfItsOwn) {
  const char* given = std::getenv(kChildFolder);
  const char* site = std::getenv(kChildSite);
  if (!given || !site) GTEST_SKIP() << "run by the test below";
  fs::remove_all(folder);
  folder = given;
  // The windows the program registers, the reports list among them.
  RegisterSettingsWindows(windows);
  AddSummaryPanes(windows);
  windows.Panes["GPSWindow"] = MakeGPSWindow;
  settings->Set("Nimbrel 2.5", "UserSettings", "LastMap", "DemoPlains");
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  auto& queue = *global->g_QueueManager;
  std::vector<std::string> queued;
  for (const auto& entry : queue)
    if (entry) queued.push_back(entry->ID);
  for (const std::string& id : queued) queue.Remove(id);
  ASSERT_TRUE(RunUntil([&] { return global->g_DownloadController->Status() == NBRDownload::DownloadStatus::Ready; },
                       60000));

  // The second map window, beside the last map's.
  global->g_MapManager->OpenMap(kMaps[1]);
  MainForm* form = global->frmMain.get();
  ASSERT_EQ(form->MapDocuments().size(), std::size(kMaps));

  const auto errors = global->g_ErrorController;  // the shut-down releases the global's
  int mapLines = 0, listLines = 0;
  std::string listLine;
  const Platform::ScopedConnection counting(
      errors->GetConsole()->OutputEvent, errors->GetConsole()->OutputEvent.Connect([&](const std::string& text) {
        if (text.find(kMapError) != std::string::npos) {
          ++mapLines;
        } else if (text.find(kListError) != std::string::npos) {
          ++listLines;
          listLine = text;
        } else {
          return;
        }
        if (mapLines + listLines == 1) WriteText(folder / "flood.started", "");
      }));
  ASSERT_TRUE(OnTerminationRequest(form, [form] { EndAfterSaves(form); }));

  const StormProducts::Product& product = Reports();
  auto map = global->g_MapManager->MapCollection()->Item(product.ID);
  ASSERT_NE(map, nullptr);
  map->URL = std::string(site) + "/Reports.xml";
  map->LastUpdated = 0;
  auto entry = std::make_shared<NBRMap::Map>(*map);
  entry->LastUpdated = 0;  // due at once
  queue.Add(entry, product.ID);
  QTimer::singleShot(0, form, [form] { form->findChild<QueueWindow*>()->Tick(); });
  const int rc = QApplication::exec();
  WriteText(folder / "flood.list", listLine);
  WriteText(folder / "flood.counted", std::to_string(mapLines) + " " + std::to_string(listLines) + " " +
                                          std::to_string(rc) + " " + (form->Unloaded() ? "unloaded" : "running"));
  // The folder is the parent's: nothing here is cleaned up.
  std::_Exit(0);
}

TEST_F(ConsoleFloodRealClientTest, EveryLineOfAFloodIsWrittenAndARequestToEndIsAnsweredWithTheSaves) {
  SeedFolder();
  SeedLastMap();  // the plains map's window opens at the start
  fs::copy_file(kDemo / "site" / "maps" / "us-states.png", folder / "Cache" / (std::string(kMaps[1]) + "_1.jpg"));
  NBRDownloadTest::TempFolder siteFolder;
  std::string feed = R"(<?xml version="1.0" encoding="utf-8"?>)" "\n" R"(<reports updated="5/20/2024 10:00:00 PM">)";
  for (int i = 0; i < kReports; ++i) feed += ReportElement(i);
  NBRDownloadTest::WriteFile(siteFolder.Path() / "Reports.xml", feed + "</reports>\n");
  HttpServer site(siteFolder.Path());
  const std::string earlier = LogAtItsLimit();
  ASSERT_EQ(earlier.size(), kLimit);
  WriteText(folder / "console.log", earlier);
  WriteText(folder / "error.log", earlier);

  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(kChildFolder, QString::fromStdString(folder.string()));
  environment.insert(kChildSite, QString::fromStdString(site.Address()));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_also_run_disabled_tests",
               "--gtest_filter=ConsoleFloodRealClientTest.DISABLED_TheClientInAProcessOfItsOwn"});
  ASSERT_TRUE(child.waitForStarted(30000));
  const bool started = RunUntil(
      [&] { return fs::exists(folder / "flood.started") || child.state() == QProcess::NotRunning; }, 180000);
  ASSERT_TRUE(started && fs::exists(folder / "flood.started")) << "the flood never started\n" << ReadText(folder / "console.log");

  // Asked to end as the flood starts: the flood's lines go on, then the client ends and saves.
  const auto asked = fs::file_time_type::clock::now();
  ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), SIGTERM), 0);
  QElapsedTimer answered;
  answered.start();
  // A generous bound, not a measure (the speed is bench_ConsoleFloodWindows' to hold): the
  // flood's 40,001 lines take some 20 s in the sanitizer build on a lightly loaded machine,
  // a minute and more where the console pane is laid out for every line.
  const bool ended = child.waitForFinished(kBoundMs);
  const qint64 tookMs = answered.elapsed();
  if (!ended) {
    child.kill();
    child.waitForFinished(30000);
  }
  EXPECT_TRUE(ended) << "the request to end was not answered within " << kBoundMs / 1000 << " s";
  std::cout << "The client ended " << tookMs << " ms after the request, sent at the flood's first line.\n";

  const std::string counted = ReadText(folder / "flood.counted");
  if (ended) {
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(counted, std::to_string(2 * kReports) + " 1 0 unloaded")
        << "the maps' lines, the list's, the loop's exit status, the window";
    EXPECT_NE(ReadText(folder / "flood.list")
                  .find("]: " + std::to_string(kReports) + " of " + std::to_string(kReports) +
                        " reports' times could not be read; the first, report "),
              std::string::npos)
        << ReadText(folder / "flood.list");
    // The shut-down's saves, made after the request.
    for (const char* saved : {"app.config", "client.dsl"}) {
      SCOPED_TRACE(saved);
      ASSERT_TRUE(fs::exists(folder / saved));
      EXPECT_GT(fs::last_write_time(folder / saved), asked);
    }
  }
  for (const char* log : {"console.log", "error.log"}) {
    SCOPED_TRACE(log);
    const std::string text = ReadText(folder / log);
    EXPECT_LE(text.size(), kLimit);
    EXPECT_GE(text.size(), kLimit / 4) << "cut far under the limit";
    // The newest lines, whole: no earlier run's line is left, and the text starts a line.
    EXPECT_EQ(text.find("an earlier line"), std::string::npos);
    EXPECT_EQ(text.rfind("\r\n", 0), std::string::npos);
    EXPECT_GE(Occurrences(text, kMapError), 1000u);
  }
  if (ended) {
    // The console log ends with the shut-down after the flood; the error log with the flood.
    const std::string console = ReadText(folder / "console.log");
    EXPECT_GT(console.rfind("Unload complete."), console.rfind(kMapError));
    const std::string errorLog = ReadText(folder / "error.log");
    const std::size_t lastLine = errorLog.rfind("\r\n", errorLog.size() - 3);
    EXPECT_NE(errorLog.find("OnReportUpdate error [", lastLine), std::string::npos) << errorLog.substr(lastLine);
  }
}

}  // namespace
}  // namespace NBRClient::Testing
