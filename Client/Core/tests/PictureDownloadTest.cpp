/*
 * Runs picture downloads against a loopback HTTP server in the test's own event loop and checks
 * what they signal, what they leave on disk, and which addresses and file names they accept. A
 * transfer test registers replies on a server, ties an Outcome to the download with Watch, calls
 * Get and turns the event loop in WaitEnd until the download has signalled its end. The server
 * answers only while that loop runs, so nothing may block between Get and WaitEnd. Target files
 * lie in the Temp folder that SetUp makes inside the test's private folder. The remaining tests
 * check the address, file name and decoding helpers without any transfer.
 */
#include "PictureDownload.h"

#include <gtest/gtest.h>

#include <set>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimeZone>

#include "Console.h"
#include "EngineSeams.h"
#include "ErrorController.h"
#include "LoopbackHttpServer.h"
#include "TestSupport.h"

namespace NBRClient {
namespace {

namespace fs = std::filesystem;
using Testing::LoopbackHttpServer;

// Uses the process's existing application if there is one and otherwise creates one that is never
// deleted. When one existed at the first call, app stays null and every call asks instance()
// again. QCoreApplication keeps references to argc and argv, so all three are static and not
// locals of the first call.
QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "PictureDownloadTest";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  return app ? *app : *QCoreApplication::instance();
}

// Encodes the picture in memory. The tests tell pictures apart by their pixel size alone, so each
// width and height must survive the encoding.
QByteArray Picture(int width, int height, const char* format = "PNG") {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// Everything one download reported.
struct Outcome {
  // Lists and not single values, so that a signal sent twice shows as a second entry.
  std::vector<std::pair<int, QString>> errors;
  std::vector<QDateTime> headers;
  std::vector<int> disconnects;
};

// The application exists before the fixture's server.
struct WithApp {
  // Does its work by being a base class: bases are built before members, so the application is
  // there when server_ starts to listen.
  WithApp() { App(); }
};

class PictureDownloadTest : private WithApp, public Testing::TempFolderTest {
 protected:
  // The base SetUp goes first: it gives folder_ its value and resets the client context, which
  // would undo the assignments made here.
  void SetUp() override {
    TempFolderTest::SetUp();
    ClientContext::Instance().programFolder = folder_;
    ClientContext::Instance().errorController = std::make_shared<ErrorController>(folder_);
    // WriteAll opens its file with an ofstream, which creates no folders, so Temp has to be there
    // before a test puts a file in it.
    fs::create_directories(folder_ / "Temp");
  }
  std::string Console() { return ClientContext::Instance().GetConsole()->GetOutput(); }

  // Called before Get, so that no signal is missed, and once per download, since a second call
  // would record everything twice. The lambdas write through a reference to out and have no
  // context object, so the connections last as long as the download.
  void Watch(PictureDownload& download, Outcome& out) {
    QObject::connect(&download, &PictureDownload::Error, [&out](int code, const QString& why) { out.errors.emplace_back(code, why); });
    QObject::connect(&download, &PictureDownload::Headers, [&out](const QDateTime& when) { out.headers.push_back(when); });
    QObject::connect(&download, &PictureDownload::Disconnected, [&out](int status) { out.disconnects.push_back(status); });
  }
  // Runs the event loop until the download has ended (a guard against a hang, not a measure).
  static void WaitEnd(const Outcome& out, std::size_t ends = 1) {
    // Each turn of the loop waits 50 ms at most for events, so the 20 s guard is looked at even
    // when nothing happens. ends is the total number of disconnects since out was made, not the
    // number still to come.
    QElapsedTimer guard;
    guard.start();
    while (out.disconnects.size() < ends && guard.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // A fatal assertion leaves only this function: the calling test goes on after the failure is
    // recorded.
    ASSERT_EQ(out.disconnects.size(), ends);
  }

  // GoogleTest builds a new fixture for each test, so replies and counters start empty every time.
  LoopbackHttpServer server_;
};

TEST_F(PictureDownloadTest, StoresThePictureAndReadsLastModifiedWhateverTheCaseOfItsName) {
  const struct {
    const char* header;
  } table[] = {{"Last-Modified"}, {"last-modified"}, {"LAST-MODIFIED"}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.header);
    // The head given here ends with a line break but not with the blank line: the server adds
    // Content-Length, Connection and the blank line itself.
    server_.Set("/cam.png", {QByteArray("HTTP/1.1 200 OK\r\n") + row.header + ": Mon, 14 Dec 2026 15:20:00 GMT\r\n",
                             Picture(40, 30)});
    PictureDownload download;
    Outcome out;
    Watch(download, out);
    download.Get(QUrl(server_.Url("/cam.png")), folder_ / "Temp" / "u1_webcam");
    // Busy must hold as soon as Get returns, before the event loop has turned once.
    EXPECT_TRUE(download.Busy());
    WaitEnd(out);
    EXPECT_FALSE(download.Busy());
    EXPECT_TRUE(out.errors.empty());
    EXPECT_EQ(out.disconnects, std::vector<int>{200});
    ASSERT_EQ(out.headers.size(), 1u);
    // The header's 15:20 GMT must be read as that instant in UTC; QDateTime compares instants.
    EXPECT_EQ(out.headers[0], QDateTime(QDate(2026, 12, 14), QTime(15, 20), Qt::UTC));
    EXPECT_EQ(download.LoadPicture().size(), QSize(40, 30));
  }
}

// One reply has a date that cannot be read and the other has none. In both cases Headers is still
// signalled once, with an invalid date, and the test would fail if the signal were left out.
TEST_F(PictureDownloadTest, NoLastModifiedGivesAnInvalidDate) {
  server_.Set("/a.png", {"HTTP/1.1 200 OK\r\nLast-Modified: yesterday-ish\r\n", Picture(2, 2)});
  server_.Set("/b.png", {"HTTP/1.1 200 OK\r\n", Picture(2, 2)});
  for (const char* path : {"/a.png", "/b.png"}) {
    PictureDownload download;
    Outcome out;
    Watch(download, out);
    download.Get(QUrl(server_.Url(path)), folder_ / "Temp" / "x_icon");
    WaitEnd(out);
    ASSERT_EQ(out.headers.size(), 1u);
    EXPECT_FALSE(out.headers[0].isValid());
  }
}

// Each of these ends in an error, leaves no file (not even the earlier one) and says so once.
TEST_F(PictureDownloadTest, RefusedTransfersLeaveNoFile) {
  // Sent in Whole mode, so the reply states its length of 3 x 1024 x 1024 = 3145728 bytes before
  // any of the body comes.
  server_.Set("/big", {"HTTP/1.1 200 OK\r\n", QByteArray(3 * 1024 * 1024, 'x')});
  server_.Set("/endless", {"HTTP/1.1 200 OK\r\n", {}, LoopbackHttpServer::Mode::Endless});
  // States 100000 bytes, sends six and keeps the connection open, so only the download's own time
  // limit can end it.
  server_.Set("/slow", {"HTTP/1.1 200 OK\r\n", "GIF89a", LoopbackHttpServer::Mode::HeadOnly});
  server_.Set("/to-file", {"HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\n", {}});
  server_.Set("/to-ftp", {"HTTP/1.1 301 Moved\r\nLocation: ftp://127.0.0.1/x.png\r\n", {}});
  // An error status may carry a body. It must not end up in the target file, and the error code is
  // the HTTP status itself.
  server_.Set("/gone", {"HTTP/1.1 410 Gone\r\n", "no picture here"});
  server_.Set("/loop", {"HTTP/1.1 302 Found\r\nLocation: /loop\r\n", {}});
  // /hop1 leads to /hop2 and so on up to /hop6, five redirects in all. The next test shows that
  // three are followed, so the picture at /hop6 is out of reach.
  for (int hop = 1; hop <= 5; ++hop)
    server_.Set("/hop" + QByteArray::number(hop),
                {"HTTP/1.1 301 Moved\r\nLocation: /hop" + QByteArray::number(hop + 1) + "\r\n", {}});
  server_.Set("/hop6", {"HTTP/1.1 200 OK\r\n", Picture(3, 3)});
  server_.Set("/empty", {"HTTP/1.1 200 OK\r\n", {}});
  server_.Set("/no-content", {"HTTP/1.1 204 No Content\r\n", {}});
  server_.Set("/not-modified", {"HTTP/1.1 304 Not Modified\r\n", {}});
  const struct {
    const char* path;
    int code;
    // The default lies beyond the 20000 ms guard in WaitEnd, so a row that gives no limit of its
    // own cannot pass by timing out: it would fail in WaitEnd first.
    int timeoutMs = 30000;
  } table[] = {
      {"/big", PictureDownload::kTooLarge},        // stated length over the cap
      {"/endless", PictureDownload::kTooLarge},    // no length, counted as it comes
      {"/slow", PictureDownload::kTimedOut, 300},  // the head, then nothing
      {"/to-file", PictureDownload::kRefused},
      {"/to-ftp", PictureDownload::kRefused},
      {"/gone", 410},
      {"/missing", 404},
      {"/loop", PictureDownload::kRefused},  // redirected to itself
      {"/hop1", PictureDownload::kRefused},  // more redirects than allowed
      {"/empty", PictureDownload::kNoPicture},
      {"/no-content", PictureDownload::kNoPicture},
      {"/not-modified", PictureDownload::kRefused},
  };
  for (const auto& row : table) {
    PictureDownload::Limits limits;
    limits.TimeoutMs = row.timeoutMs;
    SCOPED_TRACE(row.path);
    const fs::path target = folder_ / "Temp" / "u_webcam";
    // A good picture is put at the target before each row. Without it, the check that no file
    // exists would also pass for a download that leaves an old picture in place.
    Testing::WriteAll(target, Picture(3, 3).toStdString());
    PictureDownload download(limits, nullptr);
    Outcome out;
    Watch(download, out);
    download.Get(QUrl(server_.Url(row.path)), target);
    WaitEnd(out);
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_EQ(out.errors[0].first, row.code) << out.errors[0].second.toStdString();
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(download.LoadPicture().isNull());
  }
}

// A picture behind as many redirects as are allowed arrives every time, each hop a request
// of its own (relative or absolute addresses alike); one redirect more is refused.
TEST_F(PictureDownloadTest, APictureBehindRedirectsWithinTheLimitArrivesEveryTime) {
  const QByteArray picture = Picture(5, 4);
  // "/rN-K": the K-th hop of a chain of N redirects.
  for (int redirects = 1; redirects <= 4; ++redirects) {
    // For two redirects, /r2-1 points to /r2-2, /r2-2 points to /r2-3, and the picture lies at
    // /r2-3.
    const QByteArray chain = "/r" + QByteArray::number(redirects) + "-";
    for (int hop = 1; hop <= redirects; ++hop) {
      const QByteArray next = chain + QByteArray::number(hop + 1);
      // Odd hops give a bare path and even hops a full address, so every chain of two or more
      // redirects mixes both kinds.
      const QByteArray location = hop % 2 == 0 ? server_.Url(next).toLatin1() : next;
      server_.Set(chain + QByteArray::number(hop), {"HTTP/1.1 302 Found\r\nLocation: " + location + "\r\n", "moved"});
    }
    server_.Set(chain + QByteArray::number(redirects + 1), {"HTTP/1.1 200 OK\r\n", picture});
  }
  const fs::path target = folder_ / "Temp" / "u_icon";
  for (int redirects = 1; redirects <= 4; ++redirects) {
    // Each run uses a new download but the same target, so an outcome that depends on the order of
    // events has many chances to show.
    for (int run = 0; run < 20; ++run) {
      SCOPED_TRACE(testing::Message() << redirects << " redirects, run " << run);
      PictureDownload download;
      Outcome out;
      Watch(download, out);
      download.Get(QUrl(server_.Url("/r" + QByteArray::number(redirects) + "-1")), target);
      WaitEnd(out);
      // Three redirects are the most that are followed. The chain of four does end in a picture,
      // so only the count can be the reason for refusing it.
      if (redirects <= 3) {
        ASSERT_TRUE(out.errors.empty()) << out.errors[0].second.toStdString();
        EXPECT_EQ(out.disconnects, std::vector<int>{200});
        // Only the final reply's headers are reported; the redirects passed on the way signal
        // nothing.
        EXPECT_EQ(out.headers.size(), 1u);
        ASSERT_EQ(download.LoadPicture().size(), QSize(5, 4));
      } else {
        ASSERT_EQ(out.errors.size(), 1u);
        EXPECT_EQ(out.errors[0].first, PictureDownload::kRefused) << out.errors[0].second.toStdString();
        EXPECT_FALSE(fs::exists(target));
      }
    }
  }
}

// A redirect whose body is a fast stream without end is followed, or refused, on its headers:
// its body is never waited for, and what arrives stays within the picture's cap (the server
// could push no more than the socket buffers hold before the connection was dropped).
TEST_F(PictureDownloadTest, ARedirectIsTakenOnItsHeadersWithoutReadingAnEndlessBody) {
  const QByteArray picture = Picture(6, 5);
  server_.Set("/cam.png", {"HTTP/1.1 200 OK\r\n", picture});
  // In Endless mode the server states no length and keeps adding 64 KiB blocks while less than 1
  // MiB waits to be sent, so a client that reads the body to its end would never get to the next
  // address.
  server_.Set("/moved", {"HTTP/1.1 302 Found\r\nLocation: /cam.png\r\n", {}, LoopbackHttpServer::Mode::Endless});
  server_.Set("/moved-twice", {"HTTP/1.1 301 Moved\r\nLocation: /moved\r\n", {}, LoopbackHttpServer::Mode::Endless});
  server_.Set("/to-ftp", {"HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x.png\r\n", {}, LoopbackHttpServer::Mode::Endless});
  server_.Set("/loop", {"HTTP/1.1 307 Again\r\nLocation: /loop\r\n", {}, LoopbackHttpServer::Mode::Endless});
  const struct {
    const char* path;
    const char* endless;  // the redirect whose body has no end
    int code;             // 0: the picture arrives
  } table[] = {
      {"/moved", "/moved", 0},
      {"/moved-twice", "/moved-twice", 0},
      {"/to-ftp", "/to-ftp", PictureDownload::kRefused},
      {"/loop", "/loop", PictureDownload::kRefused},
  };
  // Far more than any socket buffer holds, far less than a stream read to its end.
  constexpr qint64 kMostSent = 64LL * 1024 * 1024;
  for (const auto& row : table) {
    SCOPED_TRACE(row.path);
    // Sent adds up over all requests for a path since the server was made, and /moved is passed
    // again on the way from /moved-twice. The difference is what this row alone caused.
    const qint64 sentBefore = server_.Sent(row.endless);
    const fs::path target = folder_ / "Temp" / "u_webcam";
    PictureDownload download;
    Outcome out;
    Watch(download, out);
    download.Get(QUrl(server_.Url(row.path)), target);
    WaitEnd(out);
    if (row.code == 0) {
      EXPECT_TRUE(out.errors.empty()) << out.errors[0].second.toStdString();
      EXPECT_EQ(download.LoadPicture().size(), QSize(6, 5));
    } else {
      ASSERT_EQ(out.errors.size(), 1u);
      EXPECT_EQ(out.errors[0].first, row.code) << out.errors[0].second.toStdString();
      EXPECT_FALSE(fs::exists(target));
    }
    EXPECT_LE(download.Received(), PictureDownload::Limits{}.MaxBytes);
    // Whatever the server still had on its way is let go with the connection.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_LT(server_.Sent(row.endless) - sentBefore, kMostSent);
  }
}

// 127.0.0.2 stands for another machine. A site there cannot lead a picture to this machine,
// and nothing is asked of this machine's server; a picture behind a redirect to a site
// elsewhere arrives.
TEST_F(PictureDownloadTest, ASiteElsewhereCannotLeadAPictureToThisMachine) {
  NBRDownload::SetElsewhereForTesting("127.0.0.2");
  LoopbackHttpServer elsewhere(QHostAddress(QStringLiteral("127.0.0.2")));
  ASSERT_TRUE(elsewhere.isListening()) << elsewhere.errorString().toStdString();
  LoopbackHttpServer here;
  for (LoopbackHttpServer* site : {&elsewhere, &here}) site->Set("/cam.png", {"HTTP/1.1 200 OK\r\n", Picture(7, 3)});
  // The address has to be a full one: a bare path would stay on the site that sent the redirect.
  const auto movedTo = [](const LoopbackHttpServer& site) {
    return LoopbackHttpServer::Reply{"HTTP/1.1 302 Found\r\nLocation: " + site.Url("/cam.png").toLatin1() + "\r\n", {}};
  };
  elsewhere.Set("/to-here", movedTo(here));
  elsewhere.Set("/to-elsewhere", movedTo(elsewhere));
  here.Set("/to-elsewhere", movedTo(elsewhere));
  const struct {
    const char* what;
    LoopbackHttpServer* first;
    const char* path;
    bool arrives;
  } table[] = {
      {"from elsewhere to this machine", &elsewhere, "/to-here", false},
      {"from this machine to elsewhere", &here, "/to-elsewhere", true},
      {"from elsewhere to elsewhere", &elsewhere, "/to-elsewhere", true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    // Connections are counted and not requests, so even a connection opened and dropped without a
    // request would be noticed.
    const int askedHere = here.Connections();
    PictureDownload download;
    Outcome out;
    Watch(download, out);
    download.Get(QUrl(row.first->Url(row.path)), folder_ / "Temp" / "u_icon");
    WaitEnd(out);
    if (row.arrives) {
      EXPECT_TRUE(out.errors.empty()) << out.errors[0].second.toStdString();
      EXPECT_EQ(download.LoadPicture().size(), QSize(7, 3));
    } else {
      ASSERT_EQ(out.errors.size(), 1u);
      EXPECT_EQ(out.errors[0].first, 7) << out.errors[0].second.toStdString();
      EXPECT_FALSE(out.errors[0].second.isEmpty());
      // All rows share this target. The refused row comes first, so no picture from another row
      // can be lying there.
      EXPECT_FALSE(fs::exists(folder_ / "Temp" / "u_icon"));
      // A connection counts only once the server has taken it in the event loop, so the loop gets
      // some turns before the number is compared.
      for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      EXPECT_EQ(here.Connections(), askedHere);
    }
  }
  NBRDownload::SetElsewhereForTesting("");
}

// Get throws for these addresses at once, so there is no signal to wait for. The last one has an
// accepted scheme but no host. One download serves all rows, which also shows that a refused call
// does not leave it busy.
TEST_F(PictureDownloadTest, OnlyWebAddressesAreFetched) {
  PictureDownload download;
  for (const char* address : {"ftp://127.0.0.1/x.png", "file:///etc/passwd", "data:image/png;base64,AAAA", "http://"}) {
    SCOPED_TRACE(address);
    try {
      download.Get(QUrl(address), folder_ / "Temp" / "x_icon");
      ADD_FAILURE() << "fetched";
    } catch (const Platform::Error& e) {
      EXPECT_EQ(e.Number(), 5);
    }
    EXPECT_FALSE(download.Busy());
  }
}

// A second get ends the first: only the second reports, and only its file is written.
TEST_F(PictureDownloadTest, ASecondGetEndsTheFirstAndItsRepliesAreIgnored) {
  // The first reply never completes, so it is still open when the second Get comes.
  server_.Set("/first", {"HTTP/1.1 200 OK\r\n", "GIF89a", LoopbackHttpServer::Mode::HeadOnly});
  server_.Set("/second", {"HTTP/1.1 200 OK\r\n", Picture(5, 5)});
  PictureDownload download;
  Outcome out;
  Watch(download, out);
  download.Get(QUrl(server_.Url("/first")), folder_ / "Temp" / "first_icon");
  // Waits until the server has read the first request. Otherwise the second Get might replace a
  // transfer that had not yet reached the server, and the test would prove less.
  QElapsedTimer guard;
  guard.start();
  while (server_.Requests("/first") == 0 && guard.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  download.Get(QUrl(server_.Url("/second")), folder_ / "Temp" / "second_icon");
  WaitEnd(out);
  // Nothing more arrives for the first.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // A single entry: the first transfer ends without a Disconnected or an Error of its own.
  EXPECT_EQ(out.disconnects, std::vector<int>{200});
  EXPECT_TRUE(out.errors.empty());
  EXPECT_FALSE(fs::exists(folder_ / "Temp" / "first_icon"));
  EXPECT_EQ(download.LoadPicture().size(), QSize(5, 5));
  EXPECT_EQ(download.Target(), folder_ / "Temp" / "second_icon");
}

TEST_F(PictureDownloadTest, APictureThatDeclaresAHugeSizeIsNotDecoded) {
  // A real PNG whose header claims 20000 x 20000 pixels: a few bytes that would ask for 1.6 GB.
  QByteArray png = Picture(1, 1);
  // PNG stores numbers with the highest byte first: 20000 is 0x4E20 and becomes 00 00 4E 20.
  const auto put32 = [&png](int at, quint32 v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
  };
  // The 8-byte signature, the 4-byte chunk length and the 4-byte type IHDR come first, so the
  // width is at 16 and the height at 20.
  put32(16, 20000);
  put32(20, 20000);
  quint32 crc = 0xffffffffu;  // the header chunk's CRC-32, over its type and data
  // Bytes 12 to 15 are the chunk type and 16 to 28 its 13 data bytes; the checksum itself follows
  // at 29. It must fit the new size, or the file could be turned down as damaged before its size
  // matters.
  for (int i = 12; i < 29; ++i) {
    crc ^= static_cast<quint8>(png[i]);
    // 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so the polynomial
    // is mixed in only for a set bit.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  put32(29, ~crc);
  const fs::path file = folder_ / "Temp" / "huge_icon";
  Testing::WriteAll(file, png.toStdString());
  EXPECT_TRUE(PictureDownload::LoadPicture(file, 4096).isNull());
  // A null image alone could also mean a damaged file; the size in the message shows that the
  // header was read and the size was the reason.
  EXPECT_NE(Console().find("20000 x 20000 pixels"), std::string::npos) << Console();

  Testing::WriteAll(file, "<html>not a picture</html>");
  EXPECT_TRUE(PictureDownload::LoadPicture(file, 4096).isNull());
  EXPECT_NE(Console().find("LoadPicture2"), std::string::npos) << Console();
}

// Blanks around the address are dropped, a line break inside refuses it, and a scheme comes back
// in lower case. In example.com:8080/cam the part before the colon could pass for a scheme by its
// characters, yet it must be taken as a host and port.
TEST_F(PictureDownloadTest, WebAddressAddsASchemeOnlyWhereThereIsNone) {
  const struct {
    const char* typed;
    const char* address;  // empty: refused
  } table[] = {
      {"example.com/me.jpg", "http://example.com/me.jpg"},
      {"http://example.com/me.jpg", "http://example.com/me.jpg"},
      {"https://example.com/me.jpg", "https://example.com/me.jpg"},
      {"HTTP://example.com/me.jpg", "http://example.com/me.jpg"},
      {"HTTPS://example.com/", "https://example.com/"},
      {"  example.com:8080/cam  ", "http://example.com:8080/cam"},
      {"ftp://example.com/me.jpg", ""},
      {"file:///etc/passwd", ""},
      {"javascript://alert(1)", ""},
      {"example.com/a\r\nb", ""},
      {"", ""},
      {"http://", ""},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.typed);
    const auto url = PictureDownload::WebAddress(QString::fromUtf8(row.typed));
    // No address is compared as an empty string, which is how the table marks a refusal.
    EXPECT_EQ(url ? url->toString().toStdString() : std::string(), row.address);
  }
}

// An ID that is fit to be a file name is its own stem, which kept marks; any other gets a
// different stem, free of slashes, so that the file stays directly in Temp.
TEST_F(PictureDownloadTest, IDsNameFilesInsideTempOnly) {
  const struct {
    const char* id;
    bool kept;
  } table[] = {
      {"W0XYZ-7", true}, {"john.doe_2", true}, {"../../x", false}, {"a/b", false}, {"..", false},
      {".profile", false}, {"", false}, {"a..b", false}, {"a b", false}, {"/etc/passwd", false},
  };
  const fs::path temp = folder_ / "Temp";
  std::set<std::string> stems;
  for (const auto& row : table) {
    SCOPED_TRACE(row.id);
    const std::string stem = PictureDownload::FileStem(row.id);
    stems.insert(stem);
    EXPECT_EQ(stem == row.id, row.kept);
    EXPECT_EQ(stem.find('/'), std::string::npos);
    const fs::path file = PictureDownload::TempFile(folder_, row.id, "_icon");
    EXPECT_EQ(file.parent_path(), temp);
    EXPECT_EQ(file.filename().string(), stem + "_icon");
  }
  // The set drops duplicates, so ten IDs must give ten stems, the replaced ones included.
  EXPECT_EQ(stems.size(), std::size(table));  // no two IDs share a file
  // Common file systems take names of at most 255 bytes, so 300 plain letters cannot be kept as
  // they are.
  EXPECT_NE(PictureDownload::FileStem(std::string(300, 'a')).size(), 300u);
}

}  // namespace
}  // namespace NBRClient
