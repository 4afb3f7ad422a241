#include "Console.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "ClientContext.h"
#include "ErrorController.h"
#include "HeldPipe.h"
#include "StaleDescriptor.h"
#include "TestSupport.h"

namespace NBRClient {
namespace {

using Testing::ReadAll;
using Testing::WriteAll;

// 14 December 2026, 15:07:09 UTC; the tests run in UTC, so local time is the same.
const Platform::Date kNow = Platform::MakeDate(2026, 12, 14, 15, 7, 9);
const std::string kStamp = "12/14/2026 3:07:09 PM - ";

class ConsoleTest : public Testing::TempFolderTest {
 protected:
  Platform::FixedClock clock_{kNow};
};

TEST_F(ConsoleTest, ErrorLineGoesToBothLogsAndOnceToTheConsole) {
  Console console(folder_, clock_);
  std::vector<std::string> raised;
  console.OutputEvent.Connect([&](const std::string& text) { raised.push_back(text); });

  console.OutputError("MainForm:RefreshStormData", -50, "Object required");

  const std::string line = "\r\n *** MainForm:RefreshStormData error [-50]: Object required (15:07).";
  EXPECT_EQ(console.GetOutput(), line);
  EXPECT_EQ(raised, (std::vector<std::string>{line}));
  const std::string logLine = kStamp + " *** MainForm:RefreshStormData error [-50]: Object required (15:07).\r\n";
  EXPECT_EQ(ReadAll(console.ConsoleLogPath()), logLine);
  EXPECT_EQ(ReadAll(console.ErrorLogPath()), logLine);
}

TEST_F(ConsoleTest, OutputContinuesTheConsoleLineButWritesItsOwnLogLine) {
  Console console(folder_, clock_);
  console.OutputLine("Configuration Manager ");
  console.Output("v2.5.0");
  console.OutputLine("");

  EXPECT_EQ(console.GetOutput(), "\r\n Configuration Manager v2.5.0\r\n ");
  EXPECT_EQ(ReadAll(console.ConsoleLogPath()),
            kStamp + " Configuration Manager \r\n" + kStamp + "v2.5.0\r\n" + kStamp + " \r\n");
  EXPECT_FALSE(std::filesystem::exists(console.ErrorLogPath()));
}

TEST_F(ConsoleTest, EventIsRaisedBeforeTheLogFileIsWritten) {
  Console console(folder_, clock_);
  console.OutputLine("first");
  std::string logAtEvent;
  console.OutputEvent.Connect([&](const std::string&) { logAtEvent = ReadAll(console.ConsoleLogPath()); });

  console.OutputLine("second");

  EXPECT_EQ(logAtEvent, kStamp + " first\r\n");
  EXPECT_EQ(ReadAll(console.ConsoleLogPath()), kStamp + " first\r\n" + kStamp + " second\r\n");
}

TEST_F(ConsoleTest, ForeignLineBreaksCannotForgeLogLines) {
  Console console(folder_, clock_);
  const std::string foreign = "Server said: bad\r\n12/1/2026 1:00:00 AM - forged\nmore\rend";
  console.OutputError("QueueWindow:Download", 404, foreign);

  // The console keeps the text as it came; each log holds exactly one line for it.
  EXPECT_NE(console.GetOutput().find(foreign), std::string::npos);
  const std::string expected =
      kStamp + " *** QueueWindow:Download error [404]: Server said: bad12/1/2026 1:00:00 AM - forged more end (15:07).\r\n";
  EXPECT_EQ(ReadAll(console.ConsoleLogPath()), expected);
  EXPECT_EQ(ReadAll(console.ErrorLogPath()), expected);
}

TEST_F(ConsoleTest, UnwritableLogNeverThrowsAndKeepsTheConsoleText) {
  std::filesystem::create_directory(folder_ / "console.log");  // a folder where the log should be
  for (const auto& logFolder : {folder_, folder_ / "missing" / "folder"}) {
    Console console(logFolder, clock_, [] { return std::optional<std::int32_t>(1); });
    int raised = 0;
    console.OutputEvent.Connect([&](const std::string&) { ++raised; });
    console.OutputEvent.Connect([](const std::string&) { throw std::runtime_error("handler failed"); });

    EXPECT_NO_THROW(console.OutputLine("still shown"));
    EXPECT_NO_THROW(console.OutputError("Startup", 75, "Path/File access error"));

    // The folder in the log's place is told once as well.
    const bool folderTold = logFolder == folder_;
    EXPECT_EQ(raised, folderTold ? 3 : 2);
    EXPECT_EQ(console.GetOutput().substr(0, 14), "\r\n still shown");
    EXPECT_EQ(console.GetOutput().find("console.log' is a folder, not a regular file; it is not written.") != std::string::npos,
              folderTold);
  }
  // The error log beside the broken console log is still written.
  EXPECT_EQ(ReadAll(folder_ / "error.log"), kStamp + " *** Startup error [75]: Path/File access error (15:07).\r\n");
}

// A log stays open between lines. One that another program moved away (as a log rotation
// does) or replaced by a named pipe gets the lines after the next look at its name at that
// name; one removed, or cut by another session sharing the folder (a new file renamed onto
// its name), takes the very next line at its name, and so does one whose kept handle fails
// (a network file system declares it stale once another machine's session cut the log),
// whether or not its name still leads to the same file. No line is lost or waited on.
TEST_F(ConsoleTest, ALogMovedRemovedCutElsewhereOrReplacedMeanwhileGetsTheNextLinesAtItsName) {
  enum class Then { Moved, Removed, CutByAnotherSession, Pipe, HandleFails, HandleFailsCutOnAnotherMachine };
  for (const Then then : {Then::Moved, Then::Removed, Then::CutByAnotherSession, Then::Pipe, Then::HandleFails,
                          Then::HandleFailsCutOnAnotherMachine}) {
    SCOPED_TRACE(static_cast<int>(then));
    const std::filesystem::path logs = folder_ / std::to_string(static_cast<int>(then));
    std::filesystem::create_directories(logs);
    Console console(logs, clock_);
    const std::filesystem::path log = logs / "console.log";
    console.OutputLine("before");
    std::unique_ptr<NBRTest::UnreadPipe> pipe;
    std::unique_ptr<NBRTest::StaleDescriptor> stale;
    std::string kept;
    switch (then) {
      case Then::Moved:
        std::filesystem::rename(log, logs / "console.log.1");
        break;
      case Then::Removed:
        std::filesystem::remove(log);
        break;
      case Then::CutByAnotherSession:
        kept = ReadAll(log);
        WriteAll(logs / "cut", kept);
        std::filesystem::rename(logs / "cut", log);
        break;
      case Then::Pipe:
        std::filesystem::remove(log);
        pipe = std::make_unique<NBRTest::UnreadPipe>(log);
        break;
      case Then::HandleFails:
        stale = std::make_unique<NBRTest::StaleDescriptor>(log);
        kept = ReadAll(log);
        break;
      case Then::HandleFailsCutOnAnotherMachine:
        stale = std::make_unique<NBRTest::StaleDescriptor>(log);
        kept = ReadAll(log);
        WriteAll(logs / "cut", kept);
        std::filesystem::rename(logs / "cut", log);
        break;
    }
    if (then == Then::Moved || then == Then::Pipe)
      std::this_thread::sleep_for(Console::kNameLookInterval + std::chrono::milliseconds(50));
    console.OutputLine("after");
    if (then == Then::Moved) {
      EXPECT_EQ(ReadAll(logs / "console.log.1"), kStamp + " before\r\n");
    }
    if (then == Then::Pipe) {
      EXPECT_NE(console.GetOutput().find("is a named pipe, not a regular file; it is not written."), std::string::npos);
      continue;
    }
    EXPECT_EQ(ReadAll(log), kept + kStamp + " after\r\n");
  }
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// A log name that is no regular file (a named pipe nobody reads would hold every write for
// good, a device swallows it) is never waited on and never written: the console says once
// which log it is and what. A log name that is a link to a regular file is written through it.
TEST_F(ConsoleTest, ALogThatIsNoRegularFileIsToldOnceAndNeverWaitedOn) {
  enum class Put { File, Pipe, LinkToNull, LinkToFile };
  const struct {
    const char* name;
    Put console;
    Put error;
  } rows[] = {
      {"console.log a named pipe nobody reads", Put::Pipe, Put::File},
      {"error.log a named pipe nobody reads", Put::File, Put::Pipe},
      {"both named pipes nobody reads", Put::Pipe, Put::Pipe},
      {"console.log a link to /dev/null", Put::LinkToNull, Put::File},
      {"both links to regular files", Put::LinkToFile, Put::LinkToFile},
  };
  int made = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::filesystem::path logs = folder_ / std::to_string(++made);
    std::filesystem::create_directories(logs);
    std::vector<std::unique_ptr<NBRTest::UnreadPipe>> pipes;
    // Puts the log in place; gives what the console is to call it, empty for a regular file.
    const auto put = [&](const std::string& log, Put how) -> std::string {
      switch (how) {
        case Put::File:
          return "";
        case Put::Pipe:
          pipes.push_back(std::make_unique<NBRTest::UnreadPipe>(logs / log));
          return "a named pipe";
        case Put::LinkToNull:
          std::filesystem::create_symlink("/dev/null", logs / log);
          return "a character device";
        case Put::LinkToFile:
          std::filesystem::create_symlink(logs / ("linked-" + log), logs / log);
          return "";
      }
      return "";
    };
    const std::map<std::string, std::string> kinds = {{"console.log", put("console.log", row.console)},
                                                      {"error.log", put("error.log", row.error)}};

    Console console(logs, clock_);
    console.OutputLine("first");
    console.OutputError("Startup", 75, "Path/File access error");
    console.OutputLine("second");

    for (const auto& pipe : pipes) EXPECT_EQ(pipe->Written(), 0u) << "a log that is a named pipe was written";
    const std::string errorLine = " *** Startup error [75]: Path/File access error (15:07).";
    for (const auto& [log, kind] : kinds) {
      SCOPED_TRACE(log);
      const std::string notice = "The log file '" + (logs / log).string() + "' is " + kind + ", not a regular file; it is not written.";
      EXPECT_EQ(Occurrences(console.GetOutput(), notice), kind.empty() ? 0u : 1u) << console.GetOutput();
      if (!kind.empty()) continue;
      const std::string text = ReadAll(logs / log);
      if (log == "error.log") {
        EXPECT_EQ(text, kStamp + errorLine + "\r\n");
      } else {
        EXPECT_EQ(text.rfind(kStamp + " first\r\n" + kStamp + errorLine + "\r\n", 0), 0u) << text;
        EXPECT_NE(text.find(kStamp + " second\r\n"), std::string::npos) << text;
      }
    }
    // A linked log stays a link.
    if (row.console == Put::LinkToFile) {
      EXPECT_TRUE(std::filesystem::is_symlink(logs / "console.log"));
    }
  }
}

// Lines of the log before the write under test: one first line of a chosen length, then
// full lines of 100 bytes each.
std::string Prefill(size_t firstLine, size_t fullLines) {
  std::string text(firstLine - 2, 'f');
  text += "\r\n";
  for (size_t i = 0; i < fullLines; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    line.resize(98, '.');
    text += line + "\r\n";
  }
  return text;
}

struct LimitCase {
  const char* name;
  std::optional<std::int32_t> kilobytes;  // nullopt: no configuration yet
  size_t firstLine;
  size_t fullLines;
  int keptLines;  // the full lines kept beside the new one; -1: nothing cut
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class ConsoleLimitTest : public ConsoleTest, public ::testing::WithParamInterface<LimitCase> {};

// The line written by the test is kStamp + "x" + CR LF: 27 bytes. A log over its limit keeps
// its newest lines within half the limit.
TEST_P(ConsoleLimitTest, ALogOverItsLimitKeepsItsNewestLinesWithinHalfOfIt) {
  const LimitCase& c = GetParam();
  const std::string before = Prefill(c.firstLine, c.fullLines);
  WriteAll(folder_ / "console.log", before);
  Console console(folder_, clock_, [&] { return c.kilobytes; });

  console.Output("x");

  const std::string newLine = kStamp + "x\r\n";
  ASSERT_EQ(newLine.size(), 27u);
  const std::string after = ReadAll(console.ConsoleLogPath());
  if (c.keptLines >= 0) {
    EXPECT_EQ(after, before.substr(before.size() - 100 * static_cast<size_t>(c.keptLines)) + newLine);
    EXPECT_LE(static_cast<std::int64_t>(after.size()), *c.kilobytes * 512);
  } else {
    EXPECT_EQ(after, before + newLine);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleLimitTest,
    ::testing::Values(LimitCase{"OneKbExactlyFull", 1, 97, 9, -1},          // 1024 bytes stay
                      LimitCase{"OneKbOneOver", 1, 98, 9, 4},               // 1025: 427 bytes stay
                      LimitCase{"HundredKbExactlyFull", 100, 73, 1023, -1},  // 102400 stay
                      LimitCase{"HundredKbOneOver", 100, 74, 1023, 511},     // 102401: 51127 stay
                      LimitCase{"ThreeTimesTheLimitInOneStep", 1, 100, 30, 4},
                      LimitCase{"ZeroIsNoLimit", 0, 98, 20, -1},
                      LimitCase{"NegativeIsNoLimit", -5, 98, 20, -1},
                      LimitCase{"NoConfigurationYet", std::nullopt, 98, 20, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, LimitCutsAtALineStartAndKeepsAnOverlongNewestLine) {
  Console console(folder_, clock_, [] { return std::optional<std::int32_t>(1); });
  WriteAll(console.ConsoleLogPath(), Prefill(100, 9));  // 1000 bytes
  console.Output(std::string(60, 'a'));                 // 85 more: over by 61
  const std::string cut = ReadAll(console.ConsoleLogPath());
  EXPECT_EQ(cut, Prefill(100, 9).substr(100 + 5 * 100) + kStamp + std::string(60, 'a') + "\r\n");

  const std::string huge(3000, 'h');
  console.Output(huge);
  EXPECT_EQ(ReadAll(console.ConsoleLogPath()), kStamp + huge + "\r\n");
}

// A flood of error lines through both logs at their limit: every line is written, each log
// holds the newest lines within its limit, and it is cut only once per half limit of lines.
TEST_F(ConsoleTest, AFloodOfLinesCutsEachLogOncePerHalfItsLimit) {
  Console console(folder_, clock_, [] { return std::optional<std::int32_t>(4); });
  const std::string full = Prefill(100, 41);  // 4200 bytes: over the limit already
  WriteAll(console.ConsoleLogPath(), full);
  WriteAll(console.ErrorLogPath(), full);
  std::string written;  // every line each log was given
  std::map<std::filesystem::path, int> cuts;
  std::map<std::filesystem::path, std::uintmax_t> lengths;
  const int lines = 2000;
  for (int i = 0; i < lines; ++i) {
    const std::string description = "row " + std::to_string(i);
    console.OutputError("ReportSummaryWindow:STM_OnReportUpdate", 13, description);
    written += kStamp + " *** ReportSummaryWindow:STM_OnReportUpdate error [13]: " + description + " (15:07).\r\n";
    for (const auto& log : {console.ConsoleLogPath(), console.ErrorLogPath()}) {
      const std::uintmax_t length = std::filesystem::file_size(log);
      ASSERT_LE(length, 4096u) << log;
      if (length < lengths[log]) ++cuts[log];
      lengths[log] = length;
    }
  }
  for (const auto& log : {console.ConsoleLogPath(), console.ErrorLogPath()}) {
    SCOPED_TRACE(log.string());
    const std::string kept = ReadAll(log);
    ASSERT_GE(kept.size(), 1024u);
    EXPECT_EQ(kept, written.substr(written.size() - kept.size())) << "not the newest lines, whole";
    EXPECT_EQ(kept.rfind(kStamp, 0), 0u);
    // About 90 bytes a line, 2048 bytes between cuts: some 90 cuts, where one a line is 2000.
    EXPECT_LE(cuts[log], lines * 90 / 1800) << "cut again before half the limit had filled";
    EXPECT_GE(cuts[log], lines * 90 / 4096);
  }
}

// The console's own text keeps the newest of a flood, from a line start, within its bound.
TEST_F(ConsoleTest, TheConsoleTextKeepsTheNewestWithinItsBound) {
  Console console(folder_, clock_);
  std::string shown;
  int raised = 0;
  console.OutputEvent.Connect([&](const std::string&) { ++raised; });
  std::string line(200, '.');
  const int lines = static_cast<int>(3 * Console::kMostText / (line.size() + 3));
  for (int i = 0; i < lines; ++i) {
    const std::string text = std::to_string(i) + line;
    console.OutputLine(text);
    shown += "\r\n " + text;
    ASSERT_LE(console.GetOutput().size(), Console::kMostText);
  }
  EXPECT_EQ(raised, lines);
  const std::string& kept = console.GetOutput();
  EXPECT_GE(kept.size(), Console::kKeptText);
  EXPECT_EQ(kept.rfind("\r\n ", 0), 0u) << "starts within a line";
  EXPECT_EQ(kept, shown.substr(shown.size() - kept.size()));
}

TEST_F(ConsoleTest, ControllerOwnsTheConsoleAndFollowsTheContextLimit) {
  auto controller = std::make_shared<ErrorController>(folder_, clock_);
  ClientContext::Instance().errorController = controller;
  ASSERT_NE(controller->GetConsole(), nullptr);
  EXPECT_EQ(ClientContext::Instance().GetConsole(), controller->GetConsole().get());

  // No configuration yet: no limit.
  WriteAll(folder_ / "console.log", Prefill(98, 9));
  WriteLine("a");
  EXPECT_GT(std::filesystem::file_size(folder_ / "console.log"), 1024u);

  auto configuration = std::make_shared<NBRConfig::ConfigurationManager>();
  ClientContext::Instance().configurationManager = configuration;
  configuration->AppConfig->ConsoleLogSize = 0;  // a new configuration: no limit yet
  WriteLine("a");
  EXPECT_GT(std::filesystem::file_size(folder_ / "console.log"), 1024u);

  configuration->AppConfig->ConsoleLogSize = 1;
  WriteLine("b");
  EXPECT_LE(std::filesystem::file_size(folder_ / "console.log"), 1024u);

  ReportError("Global:CheckUpdates", Platform::Error(13, "x", "Type mismatch"));
  EXPECT_NE(ReadAll(folder_ / "error.log").find(" *** Global:CheckUpdates error [13]: Type mismatch (15:07)."),
            std::string::npos);

  auto replacement = std::make_shared<Console>(folder_ / "other", clock_);
  controller->SetConsole(replacement);
  EXPECT_EQ(ClientContext::Instance().GetConsole(), replacement.get());
}

}  // namespace
}  // namespace NBRClient
