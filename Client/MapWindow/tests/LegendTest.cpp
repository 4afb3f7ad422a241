// The legend above the map: looked for in Legends, downloaded once from a real server on
// loopback, and never kept when the reply is no picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "EngineSeams.h"
#include "LegendDownload.h"
#include "Peers.h"
#include "Main/tests/HttpServer.h"
#include "MapWindowHarness.h"
#include "Viewer.h"

namespace NBRClient::Testing {
namespace {

// Runs the event loop until the download has reported back.
bool WaitForLegend(DocumentForm& w) {
  QElapsedTimer timer;
  timer.start();
  // A signal sent before this connection is missed and the wait then runs its full 20 seconds, so
  // call this straight after opening the window, before any events are processed.
  bool done = false;
  auto connection = QObject::connect(w.HTTP1, &LegendDownload::Disconnected, [&] { done = true; });
  while (!done && timer.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  // The handler writes to a local variable, so it must be gone before the function returns.
  QObject::disconnect(connection);
  return done;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // Steps on by one character, so overlapping matches count too: "aa" is found twice in "aaa", at
  // 0 and 1.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The name becomes a file in Legends, so it must not lead out of that folder. The query and
// fragment are cut off, and characters such as "%", spaces and brackets are dropped. Since "%2F"
// is not decoded it cannot turn into a slash. A last part that is empty, "." or ".." gives no
// name.
TEST(LegendFileNameTest, KeepsOnlyASafeNameOfTheLastPart) {
  struct Case {
    const char* address;
    const char* name;
  } cases[] = {
      {"http://example.com/maps/legend.gif", "legend.gif"},
      {"http://example.com/legend.gif?size=2#top", "legend.gif"},
      {"http://example.com/a%2F..%2Fb.png", "a2F..2Fb.png"},
      {"http://example.com/dir/", ""},
      {"http://example.com/..", ""},
      {"http://example.com/.", ""},
      {"http://example.com/le gend (1).png", "legend1.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(DocumentForm::LegendFileName(c.address), c.name) << c.address;
}

// Holds a small web site on disk with one 150 by 40 picture, for the servers that the tests start
// on it.
class LegendTest : public ::testing::Test {
 protected:
  LegendTest() {
    std::filesystem::create_directories(site / "legends");
    QImage picture(150, 40, QImage::Format_RGB32);
    picture.fill(QColor(30, 90, 200));
    picture.save(QString::fromStdString((site / "legends" / "plains.png").string()));
  }
  ~LegendTest() override {
    // The error code form does not throw, which a destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(site, ec);
  }
  MapWindowHarness h;
  // Built from the harness's folder, so it has to be declared after h. It lies beside that folder,
  // not in it, so nothing served is mistaken for a stored legend.
  std::filesystem::path site = h.Folder().parent_path() / (h.Folder().filename().string() + "-site");
};

TEST_F(LegendTest, ALegendIsDownloadedOnceAndThenReadFromDisk) {
  HttpServer server(site);
  // Set before the window opens, because opening is what looks for the legend.
  h.Map("DemoPlains")->Legend = server.Address() + "/legends/plains.png";
  DocumentForm& first = h.Open("DemoPlains", {800, 600});
  ASSERT_TRUE(WaitForLegend(first));
  EXPECT_EQ(first.HTTP1->LastError(), "");
  EXPECT_TRUE(std::filesystem::is_regular_file(h.Folder() / "Legends" / "plains.png"));
  ASSERT_FALSE(first.LegendImage->pixmap().isNull());
  EXPECT_EQ(first.LegendImage->pixmap().size(), QSize(150, 40));
  first.SizeLegend();
  // The map starts below the legend: 40 pixels of picture and one more.
  EXPECT_EQ(first.GIS->y(), 41);
  MapWindowHarness::Save(first, "DownloadedLegend");

  DocumentForm& second = h.Open("DemoPlains", {800, 600});
  // Checked without running the event loop: the picture must be there as soon as the window is
  // open.
  EXPECT_FALSE(second.HTTP1->Busy());
  EXPECT_FALSE(second.LegendImage->pixmap().isNull());
  // Still one line after two windows, so the second asked for no download.
  EXPECT_EQ(Count(h.ConsoleText(), "Map Legend not on disk, downloading from \"" + server.Address() +
                                       "/legends/plains.png\"..."),
            1u);
}

TEST_F(LegendTest, AMissingLegendIsNotKept) {
  HttpServer server(site);
  h.Map("DemoPlains")->Legend = server.Address() + "/legends/missing.png";
  DocumentForm& w = h.Open("DemoPlains");
  ASSERT_TRUE(WaitForLegend(w));
  EXPECT_EQ(w.HTTP1->LastError(), "The server answered 404");
  EXPECT_FALSE(std::filesystem::exists(h.Folder() / "Legends" / "missing.png"));
  EXPECT_TRUE(w.LegendImage->pixmap().isNull());
  EXPECT_NE(h.ConsoleText().find("DocumentForm:HTTP1_Disconnected"), std::string::npos);
  // The next window asks again.
  h.Open("DemoPlains");
  // One line per window: the failed download left nothing on disk that the second could have taken
  // for the legend.
  EXPECT_EQ(Count(h.ConsoleText(), "Map Legend not on disk"), 2u);
}

TEST_F(LegendTest, AReplyThatIsNoPictureIsNotKept) {
  HttpServer server(site);
  // Served under a picture's name, so only the content of the reply can give it away.
  std::ofstream(site / "legends" / "page.png") << "<html>not found</html>";
  h.Map("DemoPlains")->Legend = server.Address() + "/legends/page.png";
  DocumentForm& w = h.Open("DemoPlains");
  ASSERT_TRUE(WaitForLegend(w));
  EXPECT_EQ(w.HTTP1->LastError(), "The reply is not a picture");
  EXPECT_FALSE(std::filesystem::exists(h.Folder() / "Legends" / "page.png"));
}

// 127.0.0.2 stands for another machine. A legend site there cannot lead the download to this
// machine (which is asked nothing); a legend behind a redirect to a site elsewhere arrives, but
// not one behind more redirects than the five a legend follows.
TEST_F(LegendTest, ASiteElsewhereCannotLeadALegendToThisMachine) {
  NBRDownload::SetElsewhereForTesting("127.0.0.2");
  const std::filesystem::path askedHere = h.Folder().parent_path() / (h.Folder().filename().string() + "-asked.log");
  NBRDownloadTest::HttpPeer here(site / "legends", "127.0.0.1", askedHere);
  NBRDownloadTest::HttpPeer elsewhere(site / "legends", "127.0.0.2");
  // Counts the lines logged by the peer on this machine. While the log does not exist the count is
  // 0.
  const auto asked = [&askedHere] {
    std::ifstream log(askedHere);
    return std::count(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>(), '\n');
  };
  // The legend elsewhere behind `redirects` redirects there, each naming the rest of the way.
  const auto behind = [&elsewhere](int redirects) {
    std::string address = elsewhere.Url("/plains.png");
    // Wraps the address from the inside out, so behind(6) answers with six redirects before the
    // picture, one over the limit.
    for (int i = 0; i < redirects; ++i) address = elsewhere.Url("/redirect?to=" + address);
    return address;
  };
  const struct {
    const char* what;
    std::string address;
    bool arrives;
    std::string told = "refused";  // in the error, where it does not arrive
  } table[] = {
      {"from elsewhere to this machine", elsewhere.Url("/redirect?to=" + here.Url("/plains.png")), false},
      {"from elsewhere to elsewhere", elsewhere.Url("/redirect?to=" + elsewhere.Url("/plains.png")), true},
      {"from this machine to elsewhere", here.Url("/redirect?to=" + elsewhere.Url("/plains.png")), true},
      {"six redirects elsewhere", behind(6), false, "Maximum (5) redirects followed"},
  };
  // The addresses all have the same form, so the first one's file name serves for each row.
  const std::filesystem::path stored = h.Folder() / "Legends" / DocumentForm::LegendFileName(table[0].address);
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    // A legend stored by an earlier row would be read from disk, and no download would take place.
    std::filesystem::remove(stored);
    const auto askedBefore = asked();
    h.Map("DemoPlains")->Legend = row.address;
    DocumentForm& w = h.Open("DemoPlains");
    ASSERT_TRUE(WaitForLegend(w));
    if (row.arrives) {
      EXPECT_EQ(w.HTTP1->LastError(), "");
      EXPECT_EQ(w.LegendImage->pixmap().size(), QSize(150, 40));
      continue;
    }
    EXPECT_NE(w.HTTP1->LastError().find(row.told), std::string::npos) << w.HTTP1->LastError();
    EXPECT_FALSE(std::filesystem::exists(stored));
    EXPECT_TRUE(w.LegendImage->pixmap().isNull());
    EXPECT_NE(h.ConsoleText().find(w.HTTP1->LastError()), std::string::npos) << h.ConsoleText();
    // Refused before any connection: this machine's peer has logged nothing new.
    EXPECT_EQ(asked(), askedBefore);
  }
  // Set outside the fixture, so it would otherwise still hold for the tests that follow.
  NBRDownload::SetElsewhereForTesting("");
  std::filesystem::remove(askedHere);
}

TEST_F(LegendTest, OnlyHttpAndHttpsAreFetched) {
  h.Map("DemoPlains")->Legend = "file:///etc/hostname";
  DocumentForm& w = h.Open("DemoPlains");
  // A refused address is reported through the same signal as a finished download, so the wait ends
  // normally.
  ASSERT_TRUE(WaitForLegend(w));
  EXPECT_NE(w.HTTP1->LastError(), "");
  EXPECT_FALSE(std::filesystem::exists(h.Folder() / "Legends" / "hostname"));
}

}  // namespace
}  // namespace NBRClient::Testing
