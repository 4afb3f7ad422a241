// The real engine program against real HTTP and FTP servers on loopback.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>
#include <netinet/in.h>
#include <poll.h>

#include <atomic>
#include <iostream>
#include <optional>
#include <thread>

#include <QCoreApplication>

#include "ChildProcessLauncher.h"
#include "Engine.h"
#include "EngineFolderLock.h"
#include "Error.h"
#include "NfsStandIn.h"
#include "Peers.h"
#include "Protocol.h"
#include "ThisHost.h"
#include "Utils.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace NBRDownloadTest;
using NBRDLETest::OwnAddress;
using NBRDLETest::ScopedEnv;
using NBRDownload::Envelope;
namespace Protocol = NBRDownload::Protocol;

namespace {

struct Outcome {
  std::vector<Protocol::Reply> Progress;
  std::string Final;  // the final reply's text
};

std::string Content(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return s;
}

void SetModified(const fs::path& file, Platform::Date utc) {
  const timespec when{static_cast<time_t>(Platform::ToUnixSeconds(utc)), 0};
  const timespec times[2] = {when, when};
  utimensat(AT_FDCWD, file.c_str(), times, 0);
}

std::vector<std::string> PartFiles(const fs::path& temp) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(temp, ec))
    if (e.path().filename().string().find(".part") != std::string::npos) names.push_back(e.path().filename());
  return names;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = FreeUdpPort();
    WriteAppConfig(home_.Path(), "127.0.0.1", port_);
    secret_ = Envelope::NewSecret();
    pid_ = launcher_.Start(EngineProgram(), home_.Path(), secret_);
    client_ = std::make_unique<EngineClient>(port_, secret_);
    ASSERT_TRUE(client_->WaitUntilServing()) << "the engine did not answer";
  }

  fs::path Temp(const std::string& id) const { return home_.Path() / "Temp" / id; }

  std::uint32_t Get(const std::string& url, const std::string& id, Platform::Date date = 0, const std::string& user = "",
                    const std::string& password = "", const std::string& headers = "") {
    return client_->Send(Protocol::BuildGet({url, id, date, user, password, headers}));
  }

  // The replies to the command with `tag` up to its final one.
  Outcome Await(std::uint32_t tag, EngineClient* client = nullptr) {
    Outcome out;
    while (auto reply = (client ? client : client_.get())->Receive()) {
      if (reply->Tag != tag) continue;
      const Protocol::Reply r = Protocol::ReadReply(reply->Text);
      if (r.Kind == Protocol::ReplyKind::Progress) {
        out.Progress.push_back(r);
        continue;
      }
      out.Final = reply->Text;
      return out;
    }
    ADD_FAILURE() << "no final reply";
    return out;
  }

  // Waits for the first progress reply of a running download.
  void AwaitProgress(std::uint32_t tag) {
    while (auto reply = client_->Receive()) {
      if (reply->Tag == tag && Protocol::ReadReply(reply->Text).Kind == Protocol::ReplyKind::Progress) return;
      ASSERT_NE(Protocol::ReadReply(reply->Text).Kind, Protocol::ReplyKind::Error) << reply->Text;
    }
    FAIL() << "no progress";
  }

  TempFolder home_;
  TempFolder site_;
  std::uint16_t port_ = 0;
  std::string secret_;
  NBRDownload::ChildProcessLauncher launcher_;
  std::int32_t pid_ = 0;
  std::unique_ptr<EngineClient> client_;
};

// Another program holds the configured port: the engine binds a free one on the same
// address, names it in its start-up report, and serves there; the holder hears nothing.
TEST(EnginePortTest, ATakenPortIsReplacedByAFreeOneNamedInTheReport) {
  TempFolder home;
  auto holder = NBRDownload::UdpPort::BoundTo(NBRDownload::UdpEndpoint::Resolve("127.0.0.1", 0));
  WriteAppConfig(home.Path(), "127.0.0.1", holder.LocalEndpoint().Port());
  NBRDownload::ChildProcessLauncher launcher;
  const std::string secret = Envelope::NewSecret();
  const std::int32_t pid = launcher.Start(EngineProgram(), home.Path(), secret);
  std::string report;
  for (int i = 0; i < 600 && report.find('\n') == std::string::npos; ++i) {
    const int fd = launcher.ReportDescriptor(pid);
    if (fd < 0) break;
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 100);
    const std::string got = launcher.Report(pid);
    if (!got.empty()) report += got + "\n";
  }
  ASSERT_EQ(report.rfind("listening ", 0), 0u) << report;
  const int port = std::stoi(report.substr(10));
  EXPECT_NE(port, holder.LocalEndpoint().Port());
  EngineClient client(static_cast<std::uint16_t>(port), secret);
  EXPECT_TRUE(client.WaitUntilServing());
  EXPECT_FALSE(holder.Receive().has_value());
}

TEST_F(EngineTest, HttpDownloadWithLastModifiedThenNotModified) {
  const std::string content = Content(300 * 1024);
  WriteFile(site_.Path() / "obs.xml", content);
  const Platform::Date modifiedUtc = Platform::MakeDate(2026, 12, 14, 1, 5, 9);
  SetModified(site_.Path() / "obs.xml", modifiedUtc);
  HttpPeer http(site_.Path());

  const Outcome first = Await(Get(http.Url("/obs.xml"), "STOBS"));
  const Protocol::Reply complete = Protocol::ReadReply(first.Final);
  ASSERT_EQ(complete.Kind, Protocol::ReplyKind::Complete) << first.Final;
  EXPECT_DOUBLE_EQ(complete.LastModified, Platform::UtcToLocal(modifiedUtc));
  EXPECT_EQ(ReadFile(Temp("STOBS")), content);
  ASSERT_FALSE(first.Progress.empty());
  for (size_t i = 0; i < first.Progress.size(); ++i) {
    EXPECT_EQ(first.Progress[i].Total, static_cast<std::int32_t>(content.size()));
    EXPECT_LE(first.Progress[i].Received, first.Progress[i].Total);
    if (i) {
      EXPECT_GT(first.Progress[i].Received, first.Progress[i - 1].Received);
    }
  }

  // Not changed since the date the client holds: the file stays as the client left it.
  WriteFile(Temp("STOBS"), "old");
  EXPECT_EQ(Await(Get(http.Url("/obs.xml"), "STOBS", complete.LastModified)).Final, "NOT_UPDATED");
  EXPECT_EQ(ReadFile(Temp("STOBS")), "old");
  EXPECT_EQ(Protocol::ReadReply(Await(Get(http.Url("/obs.xml"), "STOBS", complete.LastModified - 1.0)).Final).Kind,
            Protocol::ReplyKind::Complete);
  EXPECT_EQ(ReadFile(Temp("STOBS")), content);

  // "REBROADCAST" repeats the last reply unchanged, with the tag of the command it answered.
  const std::uint32_t get = Get(http.Url("/nolm/obs.xml"), "STOBS", Platform::MakeDate(2026, 1, 2));
  const Outcome third = Await(get);
  client_->Send("REBROADCAST");
  const auto again = client_->Receive();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Text, third.Final);
  EXPECT_EQ(again->Tag, get);
}

TEST_F(EngineTest, WithoutLastModifiedCompleteCarriesTheDateOfTheGet) {
  WriteFile(site_.Path() / "w.xml", "<warnings/>");
  HttpPeer http(site_.Path());
  const Platform::Date sent = Platform::MakeDate(2026, 12, 14, 19, 5, 9);
  EXPECT_EQ(Await(Get(http.Url("/nolm/w.xml"), "STWarnings", sent)).Final,
            "COMPLETE " + NBRDownload::Utils::URLEncode("12/14/2026 7:05:09 PM"));
  EXPECT_EQ(ReadFile(Temp("STWarnings")), "<warnings/>");
}

TEST_F(EngineTest, FailuresKeepThePreviousFile) {
  HttpPeer http(site_.Path());
  fs::create_directories(home_.Path() / "Temp");
  WriteFile(Temp("m1"), "old");
  struct Case {
    std::string url;
    std::string final;
  };
  const Case cases[] = {
      {http.Url("/missing.xml"), "ERROR 404 "},
      {http.Url("/status/500"), "ERROR 500 "},
      {"file:///etc/passwd", "ERROR 502 " + NBRDownload::Utils::URLEncode("Unrecognized Protocol: file:///etc/passwd. ")},
      {"gopher://127.0.0.1/x", "ERROR 502 "},
      // Redirects may lead to http, https and ftp only.
      {http.Url("/redirect?to=file:///etc/passwd"), "ERROR 1 "},
      {"http://127.0.0.1:1/none", "ERROR 7 "},
  };
  for (const auto& c : cases) {
    const std::string final = Await(Get(c.url, "m1")).Final;
    EXPECT_EQ(final.substr(0, c.final.size()), c.final) << c.url;
    EXPECT_EQ(ReadFile(Temp("m1")), "old") << c.url;
  }
  EXPECT_TRUE(PartFiles(home_.Path() / "Temp").empty());
}

// No product is an empty file: an answer that brought no byte, whatever its status, is told
// as an error and the file the client holds stays as it was. A 304 to a condition the request
// carried, among the map's own headers too, is "not updated", the held file kept the same way.
TEST_F(EngineTest, AnAnswerThatBroughtNothingKeepsThePreviousFile) {
  WriteFile(site_.Path() / "empty.xml", "");
  WriteFile(site_.Path() / "kept.xml", "new");
  const Platform::Date changedUtc = Platform::MakeDate(2026, 3, 4, 5, 6, 7);
  SetModified(site_.Path() / "kept.xml", changedUtc);
  const std::string tag = "\"3-" + std::to_string(static_cast<std::int64_t>(Platform::ToUnixSeconds(changedUtc))) + "\"";
  HttpPeer http(site_.Path());
  FtpPeer ftp(site_.Path(), "anonymous", "");
  const struct {
    std::string url;
    std::string headers;  // the map's own; no date is sent
    std::string answer;   // as the error's description names it; empty for "not updated"
  } rows[] = {
      {http.Url("/status/204"), "", "The answer HTTP/1.0 204 No Content"},
      // Asked with no date: a 304 answers nothing the engine asked.
      {http.Url("/status/304"), "", "The answer HTTP/1.0 304 Not Modified"},
      {http.Url("/empty.xml"), "", "The answer HTTP/1.0 200 OK"},
      {ftp.Url("/empty.xml"), "", "The download"},
      // The map's own condition, whatever the case of its name.
      {http.Url("/etag/kept.xml"), "If-None-Match: " + tag, ""},
      {http.Url("/kept.xml"), "If-Modified-Since: Sat, 04 Jul 2026 12:00:00 GMT", ""},
      {http.Url("/etag/kept.xml"), "X-One: 1\r\nif-none-match: " + tag, ""},
      // "Name;" goes out with an empty value; "Name:" with nothing after it does not go out.
      {http.Url("/status/304"), "If-None-Match;", ""},
      {http.Url("/status/304"), "If-None-Match:", "The answer HTTP/1.0 304 Not Modified"},
      {http.Url("/status/304"), "X-If-None-Match: " + tag, "The answer HTTP/1.0 304 Not Modified"},
  };
  fs::create_directories(home_.Path() / "Temp");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url + " with " + row.headers);
    WriteFile(Temp("m1"), "old");
    const std::string final = Await(Get(row.url, "m1", 0, "", "", row.headers)).Final;
    if (row.answer.empty()) {
      EXPECT_EQ(final, "NOT_UPDATED");
    } else {
      const Protocol::Reply reply = Protocol::ReadReply(final);
      EXPECT_EQ(reply.Kind, Protocol::ReplyKind::Error);
      EXPECT_EQ(reply.ErrorCode, CURLE_GOT_NOTHING);
      EXPECT_EQ(reply.Description, row.answer + " brought no bytes; nothing is stored.");
    }
    EXPECT_EQ(ReadFile(Temp("m1")), "old");
  }
  EXPECT_TRUE(PartFiles(home_.Path() / "Temp").empty());
}

TEST_F(EngineTest, CancelActsOnlyForTheSenderOfTheRunningGet) {
  const std::string content = Content(256 * 1024);
  WriteFile(site_.Path() / "big.bin", content);
  HttpPeer http(site_.Path());
  fs::create_directories(home_.Path() / "Temp");
  WriteFile(Temp("big"), "old");

  // From another port, even with the secret: nothing happens.
  EngineClient other(port_, secret_);
  std::uint32_t get = Get(http.Url("/hold/big.bin"), "big");
  AwaitProgress(get);
  other.Send("CANCEL");
  WriteFile(site_.Path() / "big.bin.release", "");
  EXPECT_EQ(Protocol::ReadReply(Await(get).Final).Kind, Protocol::ReplyKind::Complete);
  EXPECT_EQ(ReadFile(Temp("big")), content);

  // From the client that asked: the transfer ends with 20302 and the file stays.
  fs::remove(site_.Path() / "big.bin.release");
  WriteFile(Temp("big"), "old");
  get = Get(http.Url("/hold/big.bin"), "big");
  AwaitProgress(get);
  client_->Send("CANCEL");
  EXPECT_EQ(Await(get).Final.substr(0, 11), "ERROR 20302");
  EXPECT_EQ(ReadFile(Temp("big")), "old");
  EXPECT_TRUE(PartFiles(home_.Path() / "Temp").empty());
  WriteFile(site_.Path() / "big.bin.release", "");
}

// What an engine wrote over its input until it ended (or 20 s passed).
std::string ReportUntilEnd(NBRDownload::ChildProcessLauncher& launcher, std::int32_t pid) {
  std::string report;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < give_up) {
    const int fd = launcher.ReportDescriptor(pid);
    if (fd < 0) return report;  // its input has closed: it ended
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 100);
    const std::string got = launcher.Report(pid);
    if (!got.empty()) report += got + "\n";
  }
  ADD_FAILURE() << "the second engine is still running; it said: " << report;
  return report;
}

// A second engine started on `home` refuses, naming the `first`, and leaves its part files as
// they were (`parts`).
void ExpectASecondEngineRefused(const fs::path& home, std::int32_t first, const std::vector<std::string>& parts) {
  NBRDownload::ChildProcessLauncher launcher;
  const std::int32_t second = launcher.Start(EngineProgram(), home, Envelope::NewSecret());
  const std::string report = ReportUntilEnd(launcher, second);
  EXPECT_NE(report.find("another download engine (process " + std::to_string(first) + ") already serves"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("listening"), std::string::npos) << report;
  EXPECT_EQ(PartFiles(home / "Temp"), parts);
}

// A second engine on the same program folder (its port taken, so it would serve on a free
// one) refuses to start, and the first one's download goes on with its part file.
TEST_F(EngineTest, ASecondEngineOnTheSameFolderRefusesAndLeavesTheFirstOnesDownload) {
  const std::string content = Content(256 * 1024);
  WriteFile(site_.Path() / "big.bin", content);
  HttpPeer http(site_.Path());
  const std::uint32_t get = Get(http.Url("/hold/big.bin"), "big");
  AwaitProgress(get);
  const std::vector<std::string> parts = PartFiles(home_.Path() / "Temp");
  ASSERT_EQ(parts.size(), 1u);

  ExpectASecondEngineRefused(home_.Path(), pid_, parts);

  WriteFile(site_.Path() / "big.bin.release", "");
  EXPECT_EQ(Protocol::ReadReply(Await(get).Final).Kind, Protocol::ReplyKind::Complete);
  EXPECT_EQ(ReadFile(Temp("big")), content);
}

// Sends what the program started meanwhile writes to its standard error into a file.
class CapturedStderr {
 public:
  explicit CapturedStderr(const fs::path& file) : saved_(dup(STDERR_FILENO)) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~CapturedStderr() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A program folder on a file system that locks only what is open for writing (NFS): the folder
// itself cannot take the lock. The engine serves there, says so once, clears the part files an
// ended engine left, and its lock file alone keeps a second engine out of the folder, which
// leaves the first one's download as it is. The client still sees who serves the folder. Run
// by the run of the tests as on NFS, the stand-in for its locks preloaded in every process.
class EngineOnNfsTest : public EngineTest {
 protected:
  void SetUp() override {
    if (!NBRTest::LocksAsOnNfs()) GTEST_SKIP() << "run as on NFS (OnNfs.EnginePartFiles)";
    fs::create_directories(home_.Path() / "Temp");
    WriteFile(home_.Path() / "Temp" / ".left.partQ1w2E3", "left by an engine that ended");
    const CapturedStderr captured(stderrFile_.Path() / "engine.err");
    EngineTest::SetUp();
  }
  std::string EngineStderr() const { return ReadFile(stderrFile_.Path() / "engine.err"); }
  TempFolder stderrFile_;
};

TEST_F(EngineOnNfsTest, TheLockFileAloneKeepsASecondEngineOutAndNoPartFileOfTheFirstGoes) {
  EXPECT_TRUE(PartFiles(home_.Path() / "Temp").empty()) << "the stale part file stays";
  const std::string content = Content(256 * 1024);
  WriteFile(site_.Path() / "big.bin", content);
  HttpPeer http(site_.Path());
  const std::uint32_t get = Get(http.Url("/hold/big.bin"), "big");
  AwaitProgress(get);
  const std::vector<std::string> parts = PartFiles(home_.Path() / "Temp");
  ASSERT_EQ(parts.size(), 1u);

  ExpectASecondEngineRefused(home_.Path(), pid_, parts);
  EXPECT_EQ(NBRDownload::EngineLockHolder(home_.Path()), std::optional<std::int32_t>(pid_));

  WriteFile(site_.Path() / "big.bin.release", "");
  EXPECT_EQ(Protocol::ReadReply(Await(get).Final).Kind, Protocol::ReplyKind::Complete);
  EXPECT_EQ(ReadFile(Temp("big")), content);
  const std::string said = EngineStderr();
  EXPECT_EQ(Count(said, "cannot be locked (Bad file descriptor); its lock file NBRDLE.lock alone keeps a second download engine out"), 1u)
      << said;
}

// A write error that only the close of the part file tells (a network file system, a quota):
// the engine answers "ERROR" and the file under the final name stays as it was, never a short
// one. The stand-in for such a file system cuts each part file in half at its close and fails it.
TEST(EngineWriteTest, AWriteErrorToldOnlyAtTheCloseLeavesTheFinalNameAsItWas) {
  TempFolder home, site;
  fs::create_directories(home.Path() / "Temp");
  WriteFile(home.Path() / "Temp" / "m1", "old");
  WriteFile(site.Path() / "m1.bin", Content(300 * 1024));
  HttpPeer http(site.Path());
  const std::uint16_t port = FreeUdpPort();
  WriteAppConfig(home.Path(), "127.0.0.1", port);
  const std::string secret = Envelope::NewSecret();
  NBRDownload::ChildProcessLauncher launcher;
  {
    const char* asan = std::getenv("ASAN_OPTIONS");
    const ScopedEnv order("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
    const ScopedEnv preload("LD_PRELOAD", NBR_FAILING_CLOSE);
    const ScopedEnv under("NBR_TEST_FAIL_CLOSE_UNDER", (home.Path() / "Temp").string() + "/");
    launcher.Start(EngineProgram(), home.Path(), secret);
  }
  EngineClient client(port, secret);
  ASSERT_TRUE(client.WaitUntilServing());
  const std::uint32_t tag = client.Send(Protocol::BuildGet({http.Url("/m1.bin"), "m1", 0, "", "", ""}));
  std::optional<Envelope::Opened> reply;
  while ((reply = client.Receive()) && Protocol::ReadReply(reply->Text).Kind == Protocol::ReplyKind::Progress) {
  }
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Tag, tag);
  const Protocol::Reply error = Protocol::ReadReply(reply->Text);
  EXPECT_EQ(error.Kind, Protocol::ReplyKind::Error) << reply->Text;
  EXPECT_NE(error.Description.find("Input/output error"), std::string::npos) << error.Description;
  EXPECT_EQ(ReadFile(home.Path() / "Temp" / "m1"), "old");
  EXPECT_TRUE(PartFiles(home.Path() / "Temp").empty());
}

// A proxy port setting that is no port number is told on the engine's standard error once, as
// it reads its settings, with the port used instead; a blank one, which the settings dialog
// writes, is not told. The engine downloads through the proxy at the port its address names.
TEST(EngineProxySettingTest, APortSettingThatIsNoPortNumberIsToldOnce) {
  TempFolder site, logs;
  WriteFile(site.Path() / "w.xml", "<warnings/>");
  HttpPeer http(site.Path());
  ProxyPeer proxy({}, logs.Path() / "proxy");
  const std::string proxyAt = "127.0.0.1:" + std::to_string(proxy.Port());
  const std::string notPort = "is not a port number";
  for (const std::string portText : {"", "8080x"}) {
    SCOPED_TRACE("\"" + portText + "\"");
    TempFolder home;
    const std::uint16_t port = FreeUdpPort();
    WriteAppConfig(home.Path(), "127.0.0.1", port, proxy.Port(), proxyAt, portText);
    const std::string secret = Envelope::NewSecret();
    NBRDownload::ChildProcessLauncher launcher;
    {
      const CapturedStderr captured(logs.Path() / "engine.err");
      launcher.Start(EngineProgram(), home.Path(), secret);
    }
    EngineClient client(port, secret);
    ASSERT_TRUE(client.WaitUntilServing());
    fs::remove(logs.Path() / "proxy");
    for (int i = 0; i < 2; ++i) {
      const std::uint32_t tag = client.Send(Protocol::BuildGet({http.Url("/w.xml"), "w", 0, "", "", ""}));
      std::optional<Envelope::Opened> reply;
      while ((reply = client.Receive()) && Protocol::ReadReply(reply->Text).Kind == Protocol::ReplyKind::Progress) {
      }
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->Tag, tag);
      EXPECT_EQ(Protocol::ReadReply(reply->Text).Kind, Protocol::ReplyKind::Complete) << reply->Text;
    }
    EXPECT_EQ(ReadFile(logs.Path() / "proxy"), http.Url("/w.xml\n") + http.Url("/w.xml\n"));
    const std::string said = ReadFile(logs.Path() / "engine.err");
    EXPECT_EQ(Count(said, notPort), portText.empty() ? 0u : 1u) << said;
    if (!portText.empty()) {
      const std::string told = "NBRDLE: The proxy port setting \"8080x\" " + notPort + ": the proxy is reached at " + proxyAt +
                               ", the port its address names.\n";
      EXPECT_EQ(Count(said, told), 1u) << said;
    }
  }
}

// The test build of the engine on `home`, taking 127.0.0.2 for another machine: every test
// site is on loopback.
struct EngineTakingElsewhere {
  explicit EngineTakingElsewhere(const fs::path& home) {
    WriteAppConfig(home, "127.0.0.1", port);
    const ScopedEnv elsewhereAddress("NBR_TEST_ELSEWHERE", "127.0.0.2");
    launcher.Start(EngineForTestsProgram(), home, secret);
  }
  std::uint16_t port = FreeUdpPort();
  std::string secret = Envelope::NewSecret();
  NBRDownload::ChildProcessLauncher launcher;
};

// A redirect from a data site that is not on this machine to one that is (loopback, or this
// machine's own address, also in their IPv4-mapped IPv6 forms) is refused with the reason, and
// nothing is written; loopback to loopback and elsewhere to elsewhere are followed. Every test
// site is on loopback: the test build of the engine takes 127.0.0.2 for another machine.
TEST(EngineRedirectTest, ASiteElsewhereCannotLeadTheEngineToThisMachine) {
  TempFolder home, site;
  WriteFile(site.Path() / "w.xml", "<warnings/>");
  HttpPeer here(site.Path());
  HttpPeer elsewhere(site.Path(), "127.0.0.2");
  const std::string own = OwnAddress();
  std::optional<HttpPeer> ownPeer;
  if (!own.empty()) ownPeer.emplace(site.Path(), own);
  const EngineTakingElsewhere engine(home.Path());
  EngineClient client(engine.port, engine.secret);
  ASSERT_TRUE(client.WaitUntilServing());
  const auto redirect = [](const std::string& from, const std::string& to) {
    return from + "/redirect?to=" + NBRDownload::Utils::URLEncode(to + "/w.xml");
  };
  const auto at = [](const std::string& host, const PeerProcess& peer) {
    return "http://" + host + ":" + std::to_string(peer.Port());
  };
  const std::string refusal = "is, is refused: a site elsewhere may not reach this machine's own services.";
  const struct {
    std::string name;
    std::string url;
    std::string refused;  // the refusal's words, empty where it is followed
  } table[] = {
      {"elsewhere to this machine", redirect(at("127.0.0.2", elsewhere), at("127.0.0.1", here)),
       "A redirect from the data site at 127.0.0.2, which is not on this machine, to 127.0.0.1, which " + refusal},
      {"elsewhere to this machine, IPv4-mapped", redirect(at("127.0.0.2", elsewhere), at("[::ffff:127.0.0.1]", here)),
       "A redirect from the data site at 127.0.0.2, which is not on this machine, to ::ffff:127.0.0.1, which " + refusal},
      {"elsewhere, IPv4-mapped, to this machine", redirect(at("[::ffff:127.0.0.2]", elsewhere), at("127.0.0.1", here)),
       "A redirect from the data site at ::ffff:127.0.0.2, which is not on this machine, to 127.0.0.1, which " + refusal},
      {"this machine to this machine", redirect(at("127.0.0.1", here), at("[::ffff:127.0.0.1]", here)), ""},
      {"elsewhere to elsewhere", redirect(at("127.0.0.2", elsewhere), at("[::ffff:127.0.0.2]", elsewhere)), ""},
  };
  std::vector<std::decay_t<decltype(table[0])>> rows(std::begin(table), std::end(table));
  if (ownPeer) {
    rows.push_back({"elsewhere to this machine's own address", redirect(at("127.0.0.2", elsewhere), at(own, *ownPeer)),
                    "A redirect from the data site at 127.0.0.2, which is not on this machine, to " + own + ", which " +
                        refusal});
    rows.push_back({"elsewhere to this machine's own address, IPv4-mapped",
                    redirect(at("127.0.0.2", elsewhere), at("[::ffff:" + own + "]", *ownPeer)),
                    "A redirect from the data site at 127.0.0.2, which is not on this machine, to ::ffff:" + own +
                        ", which " + refusal});
  } else {
    std::cout << "no own address but loopback: the rows of this machine's own address are left out\n";
  }
  for (const auto& c : rows) {
    SCOPED_TRACE(c.name);
    const fs::path target = home.Path() / "Temp" / "w";
    std::error_code ignored;
    fs::remove(target, ignored);
    const std::uint32_t tag = client.Send(Protocol::BuildGet({c.url, "w", 0, "", "", ""}));
    std::optional<Envelope::Opened> reply;
    while ((reply = client.Receive()) && Protocol::ReadReply(reply->Text).Kind == Protocol::ReplyKind::Progress) {
    }
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Tag, tag);
    const Protocol::Reply r = Protocol::ReadReply(reply->Text);
    if (c.refused.empty()) {
      EXPECT_EQ(r.Kind, Protocol::ReplyKind::Complete) << reply->Text;
      EXPECT_EQ(ReadFile(target), "<warnings/>");
    } else {
      EXPECT_EQ(r.Kind, Protocol::ReplyKind::Error) << reply->Text;
      EXPECT_EQ(r.Description, c.refused);
      EXPECT_FALSE(fs::exists(target));
    }
  }
}

// A user name and password, and an Authorization, Proxy-Authorization or Cookie line among the
// extra headers, go only to the scheme, host and port the download named: a redirect to
// another path of that site keeps them, one to another host (the same site's address written
// another way) or another port drops them. The other extra headers go to every hop.
TEST(EngineRedirectTest, CredentialsGoOnlyToTheAddressTheDownloadNamed) {
  TempFolder home, site;
  HttpPeer elsewhere(site.Path(), "127.0.0.2");
  HttpPeer otherPort(site.Path(), "127.0.0.2");
  const EngineTakingElsewhere engine(home.Path());
  EngineClient client(engine.port, engine.secret);
  ASSERT_TRUE(client.WaitUntilServing());
  const auto at = [](const std::string& host, const PeerProcess& peer) {
    return "http://" + host + ":" + std::to_string(peer.Port());
  };
  const std::string origin = at("127.0.0.2", elsewhere);
  const struct {
    std::string name;
    std::string to;
    bool kept;
  } hops[] = {
      {"the same site", origin + "/echo", true},
      {"the same site, relative", "/echo", true},
      {"the same site's address, IPv4-mapped", at("[::ffff:127.0.0.2]", elsewhere) + "/echo", false},
      {"another port", at("127.0.0.2", otherPort) + "/echo", false},
  };
  const struct {
    std::string name;
    std::string user, password, headers;
    std::vector<std::string> secrets;  // as the site is sent them
  } senders[] = {
      {"a user name and password", "joe", "pw", "X-Plain: 1", {"Authorization: Basic am9lOnB3\n"}},
      {"Authorization and Cookie lines", "", "", "Authorization: Bearer t0ken\r\nCookie: c=1\r\nX-Plain: 1",
       {"Authorization: Bearer t0ken\n", "Cookie: c=1\n"}},
      {"a Proxy-Authorization line", "", "", "Proxy-Authorization: Basic cHg6cHc=\r\nX-Plain: 1",
       {"Proxy-Authorization: Basic cHg6cHc=\n"}},
  };
  const fs::path target = home.Path() / "Temp" / "echo";
  for (const auto& sender : senders) {
    SCOPED_TRACE(sender.name);
    for (const auto& hop : hops) {
      SCOPED_TRACE(hop.name);
      std::error_code ignored;
      fs::remove(target, ignored);
      const std::string url = origin + "/redirect?to=" + NBRDownload::Utils::URLEncode(hop.to);
      const std::uint32_t tag =
          client.Send(Protocol::BuildGet({url, "echo", 0, sender.user, sender.password, sender.headers}));
      std::optional<Envelope::Opened> reply;
      while ((reply = client.Receive()) && Protocol::ReadReply(reply->Text).Kind == Protocol::ReplyKind::Progress) {
      }
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->Tag, tag);
      ASSERT_EQ(Protocol::ReadReply(reply->Text).Kind, Protocol::ReplyKind::Complete) << reply->Text;
      const std::string sent = ReadFile(target);
      EXPECT_NE(sent.find("X-Plain: 1\n"), std::string::npos) << sent;
      for (const std::string& line : sender.secrets)
        EXPECT_EQ(sent.find(line) != std::string::npos, hop.kept) << line << " in:\n" << sent;
    }
  }
}

TEST_F(EngineTest, CommandsWaitForTheRunningGetAndShutdownComesLast) {
  WriteFile(site_.Path() / "sa.xml", Content(64 * 1024));
  HttpPeer http(site_.Path());
  const std::uint32_t get = Get(http.Url("/hold/sa.xml"), "STSA");
  AwaitProgress(get);
  const std::uint32_t status = client_->Send("STATUS");
  client_->Send("SHUTDOWN");
  WriteFile(site_.Path() / "sa.xml.release", "");

  std::vector<std::pair<std::uint32_t, std::string>> replies;
  while (auto r = client_->Receive()) {
    if (Protocol::ReadReply(r->Text).Kind == Protocol::ReplyKind::Progress) continue;
    replies.emplace_back(r->Tag, r->Text);
    if (r->Tag == status) break;
  }
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].first, get);
  EXPECT_EQ(Protocol::ReadReply(replies[0].second).Kind, Protocol::ReplyKind::Complete);
  EXPECT_EQ(replies[1].second, "Ready");

  // The engine ends on the shutdown queued behind them.
  int status_code = -1;
  pid_t ended = 0;
  for (int i = 0; i < 600 && ended == 0; ++i) {
    ended = waitpid(pid_, &status_code, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(ended, pid_);
  EXPECT_TRUE(WIFEXITED(status_code));
}

TEST_F(EngineTest, FtpWithUserAndPassword) {
  const std::string content = Content(100 * 1024);
  WriteFile(site_.Path() / "md.xml", content);
  FtpPeer ftp(site_.Path(), "joe", "s3cret pw");
  const Platform::Date sent = Platform::MakeDate(2026, 5, 4, 3, 2, 1);
  const Outcome ok = Await(Get(ftp.Url("/md.xml"), "STMD", sent, "joe", "s3cret pw"));
  EXPECT_EQ(ok.Final, Protocol::CompleteReply(sent));
  EXPECT_TRUE(ok.Progress.empty());
  EXPECT_EQ(ReadFile(Temp("STMD")), content);

  WriteFile(Temp("STMD"), "old");
  const std::string denied = Await(Get(ftp.Url("/md.xml"), "STMD", sent, "joe", "wrong")).Final;
  EXPECT_EQ(Protocol::ReadReply(denied).Kind, Protocol::ReplyKind::Error) << denied;
  EXPECT_EQ(ReadFile(Temp("STMD")), "old");

  // Reached by a redirect from a web site, an FTP server's refusal is told in FTP's terms: its
  // reply code is no HTTP status.
  FtpPeer open(site_.Path(), "anonymous", "");
  HttpPeer web(site_.Path());
  const Protocol::Reply missing = Protocol::ReadReply(
      Await(Get(web.Url("/redirect?to=" + NBRDownload::Utils::URLEncode(open.Url("/none.xml"))), "STMD", sent)).Final);
  EXPECT_EQ(missing.Kind, Protocol::ReplyKind::Error);
  EXPECT_EQ(missing.ErrorCode, CURLE_REMOTE_FILE_NOT_FOUND) << missing.Description;
  EXPECT_EQ(missing.Description.find("HTTP"), std::string::npos) << missing.Description;
  EXPECT_EQ(ReadFile(Temp("STMD")), "old");
}

// An http address that redirects to an ftp file: the date the client holds is held against the
// file's modification time (libcurl asks MDTM on the ftp hop). Unchanged since, it is not
// modified, and the copy the client holds stays as it was, not an empty file told complete;
// changed since, it comes whole with its new date.
TEST_F(EngineTest, AnHttpAddressRedirectingToAnFtpFileIsNotModifiedWhileTheFileIsNot) {
  const std::string content = Content(20 * 1024);
  WriteFile(site_.Path() / "fe.xml", content);
  const Platform::Date modifiedUtc = Platform::MakeDate(2026, 3, 4, 5, 6, 7);
  SetModified(site_.Path() / "fe.xml", modifiedUtc);
  FtpPeer ftp(site_.Path(), "anonymous", "");
  HttpPeer web(site_.Path());
  const std::string url = web.Url("/redirect?to=" + NBRDownload::Utils::URLEncode(ftp.Url("/fe.xml")));

  const Protocol::Reply first = Protocol::ReadReply(Await(Get(url, "STFE")).Final);
  ASSERT_EQ(first.Kind, Protocol::ReplyKind::Complete) << first.Description;
  EXPECT_DOUBLE_EQ(first.LastModified, Platform::UtcToLocal(modifiedUtc));
  EXPECT_EQ(ReadFile(Temp("STFE")), content);

  WriteFile(Temp("STFE"), "kept");
  EXPECT_EQ(Await(Get(url, "STFE", first.LastModified)).Final, "NOT_UPDATED");
  EXPECT_EQ(ReadFile(Temp("STFE")), "kept");

  const Platform::Date changedUtc = Platform::MakeDate(2026, 3, 4, 6, 6, 7);
  SetModified(site_.Path() / "fe.xml", changedUtc);
  const Protocol::Reply changed = Protocol::ReadReply(Await(Get(url, "STFE", first.LastModified)).Final);
  ASSERT_EQ(changed.Kind, Protocol::ReplyKind::Complete) << changed.Description;
  EXPECT_DOUBLE_EQ(changed.LastModified, Platform::UtcToLocal(changedUtc));
  EXPECT_EQ(ReadFile(Temp("STFE")), content);
}

TEST_F(EngineTest, ExtraHeadersAgentAndCredentials) {
  HttpPeer http(site_.Path());
  Await(Get(http.Url("/echo"), "echo1", 0, "joe", "pw", "X-One: 1\r\n\r\nX-Two: 2\n"));
  const std::string sent = ReadFile(Temp("echo1"));
  EXPECT_NE(sent.find("User-Agent: Nimbrel\n"), std::string::npos) << sent;
  EXPECT_NE(sent.find("X-One: 1\n"), std::string::npos) << sent;
  EXPECT_NE(sent.find("X-Two: 2\n"), std::string::npos) << sent;
  EXPECT_NE(sent.find("Authorization: Basic am9lOnB3\n"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("If-Modified-Since"), std::string::npos) << "a never-set date sends none";

  Await(Get(http.Url("/echo"), "echo2", Platform::MakeDate(2026, 12, 14, 19, 5, 9), "joe", ""));
  const std::string second = ReadFile(Temp("echo2"));
  EXPECT_EQ(second.find("Authorization"), std::string::npos) << second;
  const Platform::Date utc = Platform::LocalToUtc(Platform::MakeDate(2026, 12, 14, 19, 5, 9));
  const Platform::CivilTime t = Platform::Split(utc);
  char expected[64];
  std::snprintf(expected, sizeof(expected), "If-Modified-Since: Mon, %02d Dec 2026 %02d:%02d:%02d GMT", t.day, t.hour,
                t.minute, t.second);
  if (t.day == 14) {
    EXPECT_NE(second.find(expected), std::string::npos) << second;
  }
}

// Dates cross between UTC and local time by the zone rules of each date, not by one offset
// taken at start-up: a summer date and a winter date differ by an hour in Chicago.
class EngineInChicagoTest : public EngineTest {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    if (tz) savedTz_ = tz;
    setenv("TZ", "America/Chicago", 1);
    tzset();
    EngineTest::SetUp();
  }
  void TearDown() override {
    if (savedTz_)
      setenv("TZ", savedTz_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::optional<std::string> savedTz_;
};

TEST_F(EngineInChicagoTest, DatesFollowTheZoneRulesOfEachDate) {
  WriteFile(site_.Path() / "summer.xml", "s");
  WriteFile(site_.Path() / "winter.xml", "w");
  SetModified(site_.Path() / "summer.xml", Platform::MakeDate(2026, 7, 1, 12, 0, 0));
  SetModified(site_.Path() / "winter.xml", Platform::MakeDate(2026, 12, 14, 12, 0, 0));
  HttpPeer http(site_.Path());
  EXPECT_EQ(Await(Get(http.Url("/summer.xml"), "summer")).Final, Protocol::CompleteReply(Platform::MakeDate(2026, 7, 1, 7, 0, 0)));
  EXPECT_EQ(Await(Get(http.Url("/winter.xml"), "winter")).Final, Protocol::CompleteReply(Platform::MakeDate(2026, 12, 14, 6, 0, 0)));

  Await(Get(http.Url("/echo"), "echo", Platform::MakeDate(2026, 7, 1, 7, 0, 0)));
  const std::string sent = ReadFile(Temp("echo"));
  EXPECT_NE(sent.find("If-Modified-Since: Wed, 01 Jul 2026 12:00:00 GMT"), std::string::npos) << sent;
}

TEST_F(EngineTest, BadInputIsAnsweredAndTheEngineKeepsServing) {
  HttpPeer http(site_.Path());
  WriteFile(site_.Path() / "obs.xml", "x");
  struct Case {
    std::string datagram;
    std::string prefix;
  };
  const Case cases[] = {
      {"GET " + NBRDownload::Utils::URLEncode(http.Url("/obs.xml")) + " m1 notadate   ", "ERROR 13 "},
      {"GET " + NBRDownload::Utils::URLEncode(http.Url("/obs.xml")) + " m1", "ERROR 5 "},
      {"GET " + NBRDownload::Utils::URLEncode(http.Url("/obs.xml")) + " ../escape 1%2F1%2F2026   ", "ERROR 5 "},
      {"GET " + NBRDownload::Utils::URLEncode(http.Url("/obs.xml")) + " .hidden 1%2F1%2F2026   ", "ERROR 5 "},
      {"get " + NBRDownload::Utils::URLEncode("HTTP://127.0.0.1:" + std::to_string(http.Port()) + "/obs.xml") +
           " caps 1%2F1%2F2026   ",
       "COMPLETE "},
  };
  for (const auto& c : cases) {
    const std::string final = Await(client_->Send(c.datagram)).Final;
    EXPECT_EQ(final.substr(0, c.prefix.size()), c.prefix) << c.datagram;
  }
  EXPECT_FALSE(fs::exists(home_.Path() / "escape"));
  EXPECT_FALSE(fs::exists(Temp(".hidden")));
  EXPECT_EQ(ReadFile(Temp("caps")), "x");

  // Unknown verbs, and "CANCEL" in another form, are logged and not answered.
  client_->Send("HELLO");
  client_->Send("cancel");
  client_->Send("CANCEL ");
  client_->Send("");
  const std::uint32_t status = client_->Send("STATUS");
  const auto reply = client_->Receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Tag, status);
  EXPECT_EQ(reply->Text, "Ready");
}

TEST_F(EngineTest, ControlCharactersInCredentialsNeverReachTheServer) {
  // A listening socket that nobody accepts on: any connection attempt would be pending.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string url = "ftp://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/victim";
  const struct {
    std::string user, password, headers;
  } cases[] = {
      {"u\r\nDELE victim", "p", ""},
      {"u", "p\nDELE victim", ""},
      {"u", "p\r", ""},
      {"u", "p", "X-A: 1\r\nX-B: 2\x01"},
  };
  for (const auto& c : cases) {
    const std::string final = Await(Get(url, "m1", 0, c.user, c.password, c.headers)).Final;
    EXPECT_EQ(final.substr(0, 8), "ERROR 5 ") << final;
    EXPECT_EQ(final.find("DELE"), std::string::npos);
  }
  const int flags = fcntl(listener, F_GETFL);
  fcntl(listener, F_SETFL, flags | O_NONBLOCK);
  EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "a connection reached the server";
  close(listener);
}

TEST_F(EngineTest, AddressesAreMaskedInRepliesAndTheLog) {
  const std::string final = Await(Get("gopher://joe:top/secret@127.0.0.1/x", "m1")).Final;
  const Protocol::Reply reply = Protocol::ReadReply(final);
  EXPECT_EQ(reply.ErrorCode, 502);
  EXPECT_EQ(reply.Description, "Unrecognized Protocol: gopher://joe:***@127.0.0.1/x. ");
}

// The real engine started with a user settings file that holds `ini`.
class EngineWithSettings {
 public:
  explicit EngineWithSettings(const std::string& ini) {
    fs::create_directories(config_.Path() / "nimbrel");
    WriteFile(config_.Path() / "nimbrel" / "Nimbrel 2.5.ini", ini);
    const char* before = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = before ? before : "";
    setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
    const std::uint16_t port = FreeUdpPort();
    WriteAppConfig(home_.Path(), "127.0.0.1", port);
    const std::string secret = Envelope::NewSecret();
    launcher_.Start(EngineProgram(), home_.Path(), secret);
    if (before) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    client_ = std::make_unique<EngineClient>(port, secret);
  }
  EngineClient& Client() { return *client_; }
  fs::path Temp() const { return home_.Path() / "Temp"; }

  // Sends a GET of url and gives its final reply; `progress` counts the progress replies.
  std::optional<NBRDownload::Envelope::Opened> Download(const std::string& url, int* progress = nullptr) {
    const std::uint32_t tag = client_->Send(Protocol::BuildGet({url, "m1", 0, "", "", ""}));
    std::optional<NBRDownload::Envelope::Opened> reply;
    while ((reply = client_->Receive()) && Protocol::ReadReply(reply->Text).Kind == Protocol::ReplyKind::Progress) {
      if (progress) ++*progress;
    }
    EXPECT_TRUE(reply);
    if (reply) {
      EXPECT_EQ(reply->Tag, tag);
    }
    return reply;
  }

 private:
  TempFolder home_, config_;
  NBRDownload::ChildProcessLauncher launcher_;
  std::unique_ptr<EngineClient> client_;
};

// The engine takes its size limit from the user's settings and answers "ERROR" for a body
// that never ends, keeping no part of it.
TEST(EngineLimitTest, TheLargestDownloadComesFromTheUsersSettings) {
  TempFolder site;
  EngineWithSettings engine("[DownloadEngine]\nMaxDownloadSize=100000\n");
  ASSERT_TRUE(engine.Client().WaitUntilServing());
  HttpPeer http(site.Path());

  const auto reply = engine.Download(http.Url("/endless"));
  ASSERT_TRUE(reply);
  const Protocol::Reply error = Protocol::ReadReply(reply->Text);
  EXPECT_EQ(error.Kind, Protocol::ReplyKind::Error) << reply->Text;
  EXPECT_EQ(error.ErrorCode, 63) << error.Description;
  EXPECT_NE(error.Description.find("100000 bytes"), std::string::npos) << error.Description;
  EXPECT_FALSE(fs::exists(engine.Temp() / "m1"));
  EXPECT_TRUE(PartFiles(engine.Temp()).empty());
}

// The client's cap for one download, sealed with its "GET": the engine stops an endless body
// there itself, having written at most that much to Temp, and keeps no part of it. A cap
// above the engine's own limit leaves that limit; a "GET" without one has the engine's.
TEST(EngineLimitTest, TheEngineStopsADownloadAtTheCapItsClientGave) {
  TempFolder site;
  EngineWithSettings engine("[DownloadEngine]\nMaxDownloadSize=3000000\n");
  ASSERT_TRUE(engine.Client().WaitUntilServing());
  HttpPeer http(site.Path());
  const struct {
    std::int64_t cap;
    std::int64_t stopsAt;
  } table[] = {{1'000'000, 1'000'000}, {50'000'000, 3'000'000}, {0, 3'000'000}};
  for (const auto& c : table) {
    SCOPED_TRACE(c.cap);
    const std::uint32_t tag = engine.Client().Send(Protocol::BuildGet({http.Url("/endless"), "m1", 0, "", "", ""}), c.cap);
    // Watches Temp while the engine writes: its part file never holds more than the cap.
    std::atomic<bool> done{false};
    std::atomic<std::int64_t> largest{0};
    std::thread watcher([&] {
      while (!done.load()) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(engine.Temp(), ec)) {
          std::error_code sizeError;
          const auto size = static_cast<std::int64_t>(fs::file_size(e.path(), sizeError));
          if (!sizeError && size > largest.load()) largest.store(size);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    std::optional<Envelope::Opened> reply;
    while ((reply = engine.Client().Receive()) && Protocol::ReadReply(reply->Text).Kind == Protocol::ReplyKind::Progress) {
    }
    done.store(true);
    watcher.join();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Tag, tag);
    const Protocol::Reply error = Protocol::ReadReply(reply->Text);
    EXPECT_EQ(error.Kind, Protocol::ReplyKind::Error) << reply->Text;
    EXPECT_EQ(error.ErrorCode, Protocol::kTooLarge);
    EXPECT_NE(error.Description.find("limit of " + std::to_string(c.stopsAt) + " bytes"), std::string::npos)
        << error.Description;
    EXPECT_LE(largest.load(), c.stopsAt);
    EXPECT_TRUE(PartFiles(engine.Temp()).empty());
    EXPECT_FALSE(fs::exists(engine.Temp() / "m1"));
  }
}

// The engine in this test's process, with an allowance scaled down below what the user's
// settings may hold (they may not go below a minute).
class ScaledEngine {
 public:
  explicit ScaledEngine(const NBRDownload::TransferAllowance& allowance) {
    NBRDLE::EngineSettings settings;
    settings.Host = "127.0.0.1";
    settings.Allowance = allowance;
    const std::string secret = Envelope::NewSecret();
    engine_ = std::make_unique<NBRDLE::Engine>(settings, secret, home_.Path());
    engine_->Start();
    client_ = std::make_unique<EngineClient>(engine_->LocalEndpoint().Port(), secret);
  }
  EngineClient& Client() { return *client_; }
  fs::path Temp() const { return home_.Path() / "Temp"; }

  // The next reply, while the engine's events run.
  std::optional<Envelope::Opened> Receive(std::chrono::steady_clock::time_point until) {
    std::optional<Envelope::Opened> reply;
    while (!reply && std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      reply = client_->Receive(std::chrono::milliseconds(10));
    }
    return reply;
  }
  // The final reply to `tag`; `progress` counts the progress replies before it.
  std::string FinalOf(std::uint32_t tag, int* progress = nullptr) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (const auto reply = Receive(until)) {
      if (reply->Tag != tag) continue;
      if (Protocol::ReadReply(reply->Text).Kind != Protocol::ReplyKind::Progress) return reply->Text;
      if (progress) ++*progress;
    }
    return std::string();
  }

 private:
  int argc_ = 1;
  char name_[12] = "NBRDLETests";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_{argc_, argv_};
  TempFolder home_;
  std::unique_ptr<NBRDLE::Engine> engine_;
  std::unique_ptr<EngineClient> client_;
};

// A server that drips 200 bytes a second under a large stated length passes the low-speed
// check for ever; the time a transfer may take grows only with what it has received, so the
// drip is given up (here after the one second allowed before any data), while a download
// that keeps a sane pace runs well past that second and completes.
TEST(EngineLimitTest, ATransferMayTakeOnlyAsLongAsWhatItReceivedAllows) {
  TempFolder site;
  NBRDownload::TransferAllowance allowance;
  allowance.BaseSeconds = 1;
  allowance.SecondsPerMillionBytes = 60;
  ScaledEngine engine(allowance);
  HttpPeer http(site.Path());

  int progress = 0;
  const std::string dripped =
      engine.FinalOf(engine.Client().Send(Protocol::BuildGet({http.Url("/drip/200/100000000"), "m1", 0, "", "", ""})), &progress);
  const Protocol::Reply error = Protocol::ReadReply(dripped);
  EXPECT_EQ(error.Kind, Protocol::ReplyKind::Error) << dripped;
  EXPECT_EQ(error.ErrorCode, 28) << error.Description;
  EXPECT_NE(error.Description.find("took longer than the 1 seconds allowed"), std::string::npos) << error.Description;
  EXPECT_GT(progress, 0) << "the drip did make progress";
  EXPECT_FALSE(fs::exists(engine.Temp() / "m1"));
  EXPECT_TRUE(PartFiles(engine.Temp()).empty());

  // 600,000 bytes at 200,000 a second: three seconds, each of them earning twelve more.
  const std::string steady =
      engine.FinalOf(engine.Client().Send(Protocol::BuildGet({http.Url("/drip/200000/600000"), "m1", 0, "", "", ""})));
  EXPECT_EQ(Protocol::ReadReply(steady).Kind, Protocol::ReplyKind::Complete) << steady;
  EXPECT_EQ(fs::file_size(engine.Temp() / "m1"), 600000u);
}

// A map served at 20 KB/s keeps well ahead of what its bytes earn, so only the bound on a
// transfer's whole time ends it; the warnings queued behind it then arrive. A map that fits
// in the bound completes. (The bound is scaled down to four seconds.)
TEST(EngineLimitTest, ASlowMapHoldsTheWarningsQueuedBehindItNoLongerThanTheBound) {
  TempFolder site;
  WriteFile(site.Path() / "warnings.xml", "<warnings/>");
  HttpPeer http(site.Path());
  NBRDownload::TransferAllowance allowance;
  allowance.LongestSeconds = 4;
  ScaledEngine engine(allowance);
  EngineClient& client = engine.Client();

  const auto sent = std::chrono::steady_clock::now();
  const std::uint32_t map = client.Send(Protocol::BuildGet({http.Url("/drip/20000/1000000000"), "Radar", 0, "", "", ""}));
  const std::uint32_t warnings = client.Send(Protocol::BuildGet({http.Url("/warnings.xml"), "STWarnings", 0, "", "", ""}));
  std::string mapFinal, warningsFinal;
  // A guard against the old hang, far beyond the bound.
  while (warningsFinal.empty()) {
    const auto reply = engine.Receive(sent + std::chrono::seconds(30));
    if (!reply) break;
    if (Protocol::ReadReply(reply->Text).Kind == Protocol::ReplyKind::Progress) continue;
    if (reply->Tag == map) mapFinal = reply->Text;
    if (reply->Tag == warnings) warningsFinal = reply->Text;
  }
  ASSERT_FALSE(warningsFinal.empty()) << "the warnings still wait behind the map";
  const Protocol::Reply ended = Protocol::ReadReply(mapFinal);
  EXPECT_EQ(ended.Kind, Protocol::ReplyKind::Error) << mapFinal;
  EXPECT_EQ(ended.ErrorCode, 28) << ended.Description;
  EXPECT_NE(ended.Description.find("4 at most"), std::string::npos) << ended.Description;
  EXPECT_EQ(Protocol::ReadReply(warningsFinal).Kind, Protocol::ReplyKind::Complete) << warningsFinal;
  EXPECT_EQ(ReadFile(engine.Temp() / "STWarnings"), "<warnings/>");
  EXPECT_FALSE(fs::exists(engine.Temp() / "Radar"));

  const std::string fits =
      engine.FinalOf(client.Send(Protocol::BuildGet({http.Url("/drip/100000/150000"), "m1", 0, "", "", ""})));
  EXPECT_EQ(Protocol::ReadReply(fits).Kind, Protocol::ReplyKind::Complete) << fits;
  EXPECT_EQ(fs::file_size(engine.Temp() / "m1"), 150000u);
}

// The user's settings cannot make the allowance absurd: a longest time of 0, or a base of 0
// with nothing per million bytes (every transfer, storm feeds too, would end after a second),
// is refused with a line, and the defaults hold.
TEST(EngineLimitTest, AnAbsurdAllowanceInTheSettingsIsRefusedAndTheDefaultsHold) {
  TempFolder site;
  EngineWithSettings engine("[DownloadEngine]\nTransferTimeLongest=0\nTransferTimeBase=0\nTransferTimePerMB=0\n");
  ASSERT_TRUE(engine.Client().WaitUntilServing());
  HttpPeer http(site.Path());
  // Two seconds at 100,000 bytes a second: ended after one with the setting taken.
  const auto reply = engine.Download(http.Url("/drip/100000/200000"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(Protocol::ReadReply(reply->Text).Kind, Protocol::ReplyKind::Complete) << reply->Text;
  EXPECT_EQ(ReadFile(engine.Temp() / "m1").size(), 200000u);
}

// A non-loopback address of this machine, when it has one.
std::optional<NBRDownload::UdpEndpoint> OwnOutsideAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::optional<NBRDownload::UdpEndpoint> found;
  for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    NBRDownload::UdpEndpoint e(a->ifa_addr, sizeof(sockaddr_in));
    if (!e.IsLoopback()) found = e;
  }
  freeifaddrs(list);
  return found;
}

TEST_F(EngineTest, DatagramsWithoutTheSecretOrFromOutsideAreIgnored) {
  client_->SendRaw("STATUS");
  client_->SendRaw(Envelope::Seal(Envelope::NewSecret(), 7, "STATUS"));
  std::string nearly = secret_;  // one digit off
  nearly.back() = nearly.back() == '0' ? '1' : '0';
  client_->SendRaw(Envelope::Seal(nearly, 8, "SHUTDOWN"));
  if (const auto outside = OwnOutsideAddress()) {
    auto port = NBRDownload::UdpPort::BoundTo(*outside);
    const auto engine = NBRDownload::UdpEndpoint::Resolve("127.0.0.1", port_);
    try {
      port.SendTo(engine, Envelope::Seal(secret_, 9, "SHUTDOWN"));
    } catch (const Platform::Error&) {
      // Some hosts do not route to loopback from another address; nothing to show then.
    }
  }
  const std::uint32_t status = client_->Send("STATUS");
  const auto reply = client_->Receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Tag, status);
  EXPECT_EQ(reply->Text, "Ready");
  // Still running: the forged shutdowns were dropped.
  EXPECT_EQ(waitpid(pid_, nullptr, WNOHANG), 0);
}

TEST(EngineStartTest, RefusesToRunWithoutASecret) {
  TempFolder home;
  WriteAppConfig(home.Path(), "127.0.0.1", FreeUdpPort());
  const std::string command = EngineProgram().string() + " --home " + home.Path().string() + " </dev/null 2>/dev/null";
  const int rc = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 2);
}

}  // namespace

namespace {

// The real engine started as the client starts it, with the environment given: the test
// holds the other end of its input.
struct OwnEngine {
  pid_t pid = 0;
  int input = -1;
};

OwnEngine StartEngine(const fs::path& folder, const std::string& secret, const std::vector<std::string>& environment) {
  OwnEngine engine;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return engine;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
  const std::string program = EngineProgram().string();
  const std::string home = folder.string();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--home"), const_cast<char*>(home.c_str()),
                  nullptr};
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const int rc = posix_spawn(&engine.pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pair[1]);
  if (rc != 0) {
    close(pair[0]);
    return {};
  }
  engine.input = pair[0];
  const std::string line = secret + "\n";
  EXPECT_EQ(write(engine.input, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  return engine;
}

// This process's environment, with these variables left out.
std::vector<std::string> EnvironmentWithout(std::initializer_list<const char*> names) {
  std::vector<std::string> entries;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool dropped = false;
    for (const char* name : names) dropped = dropped || entry.rfind(std::string(name) + "=", 0) == 0;
    if (!dropped) entries.push_back(entry);
  }
  return entries;
}

// How the process ended, waited for (a guard against a hang, not a measure); nothing when it
// is still running after a minute, and then it is killed.
std::optional<int> AwaitEnd(pid_t pid) {
  int status = 0;
  for (int i = 0; i < 600; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return std::nullopt;
}

// The client holds the other end of the engine's input; when the client is gone, so is
// the engine, without any signal.
TEST(EngineStartTest, EndsWhenTheClientIsGone) {
  TempFolder home;
  const std::uint16_t port = FreeUdpPort();
  WriteAppConfig(home.Path(), "127.0.0.1", port);
  const std::string secret = Envelope::NewSecret();
  const OwnEngine engine = StartEngine(home.Path(), secret, EnvironmentWithout({}));
  ASSERT_GT(engine.pid, 0);
  EngineClient client(port, secret);
  ASSERT_TRUE(client.WaitUntilServing());

  close(engine.input);
  const std::optional<int> status = AwaitEnd(engine.pid);
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status)) << "ended by a signal";
}

// With its window on a real screen that has no tray (the window stays shown, minimised), the
// engine still ends by itself on "SHUTDOWN" and when the client is gone: it exits, nothing
// has to kill it.
TEST(EngineStartTest, EndsByItselfWithItsWindowOnAScreen) {
  const XServer screen;
  if (screen.Display().empty()) GTEST_SKIP() << "no X server could be started here";
  for (const bool shutdown : {true, false}) {
    SCOPED_TRACE(shutdown ? "SHUTDOWN" : "the client gone");
    TempFolder home;
    const std::uint16_t port = FreeUdpPort();
    WriteAppConfig(home.Path(), "127.0.0.1", port);
    const std::string secret = Envelope::NewSecret();
    std::vector<std::string> environment = EnvironmentWithout({"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"});
    environment.push_back("DISPLAY=" + screen.Display());
    const OwnEngine engine = StartEngine(home.Path(), secret, environment);
    ASSERT_GT(engine.pid, 0);
    EngineClient client(port, secret);
    ASSERT_TRUE(client.WaitUntilServing());

    if (shutdown)
      client.Send("SHUTDOWN");
    else
      close(engine.input);
    const std::optional<int> status = AwaitEnd(engine.pid);
    if (shutdown) close(engine.input);
    ASSERT_TRUE(status) << "still running";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
}

}  // namespace
