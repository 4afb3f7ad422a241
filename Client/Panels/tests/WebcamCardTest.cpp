// The webcam card against a real HTTP server on loopback, its refresh driven by the fixed
// clock: the picture and its age, the refresh a minute after each picture, and the failures.
#include <gtest/gtest.h>

#include <chrono>

#include <QLabel>
#include <QTest>
#include <QTimer>

#include "PositionCardsFixture.h"
#include "PictureDownload.h"

namespace NBRClient {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Testing::LoopbackHttpServer;

// "Mon, 20 May 2024 22:18:00 GMT": the fixture's clock (22:30 UTC) less 12 minutes.
const QByteArray kTwelveMinutesOld = "Mon, 20 May 2024 22:18:00 GMT";

// Helpers for a test that opens the card with Show and then waits in WaitPicture. The card is the
// one SingleCard holds, so a second Show in the same test works on the same object and has to
// clear what the first one left.
class WebcamCardTest : public Testing::PositionCardsTest {
 protected:
  // The id names the picture's file in the Temp folder: "kc0abc" gives Temp/kc0abc_webcam. Tests
  // that show two users pass different ids to tell their files apart.
  WebcamDetail& Show(const std::string& address, const std::string& id = "kc0abc") {
    WebcamDetail& card = SingleCard<WebcamDetail>::Get();
    card.SetBackground("DownLeft");
    card.SetLeft(4275);
    card.SetTop(1000);
    card.ShowWebcam("KC0ABC", id, address);
    return card;
  }
  // Listens only from this call on, so a PictureFinished emitted earlier is missed and the wait
  // fails. Call it once after each Show or refresh. The signal also ends failed transfers, so true
  // does not mean that a picture came.
  bool WaitPicture(WebcamDetail& card) {
    bool done = false;
    QMetaObject::Connection c = QObject::connect(&card, &WebcamDetail::PictureFinished, [&done] { done = true; });
    const bool ok = WaitUntil([&done] { return done; });
    // The lambda writes to a local of this call; left connected, the next picture would write to a
    // dead variable.
    QObject::disconnect(c);
    return ok;
  }
  // The caption is drawn by two labels that must carry the same text. A mismatch is reported here,
  // and the test goes on with the first label's text.
  static std::string Caption(const WebcamDetail& card) {
    EXPECT_EQ(card.LastReport->text(), card.LastReport2->text());
    return card.LastReport->text().toStdString();
  }
};

TEST_F(WebcamCardTest, ShowsThePictureWithItsAgeWhateverTheHeaderNameCase) {
  for (const char* name : {"Last-Modified", "last-modified"}) {
    SCOPED_TRACE(name);
    server_.Set("/cam.jpg", {QByteArray("HTTP/1.1 200 OK\r\n") + name + ": " + kTwelveMinutesOld + "\r\n",
                             Testing::Photo(320, 240)});
    // The address goes in as host and path only; the card must complete it to the full URL checked
    // below.
    WebcamDetail& card = Show(server_.HostAndPath("/cam.jpg").toStdString());
    EXPECT_EQ(card.Webcam->text(), "KC0ABC's Webcam");
    EXPECT_EQ(Caption(card), "Loading...");
    EXPECT_FALSE(card.WebcamPic->isVisible());
    EXPECT_EQ(card.HTTP1().Address().toString(), server_.Url("/cam.jpg"));
    ASSERT_TRUE(WaitPicture(card));
    EXPECT_EQ(Caption(card), "12 minutes ago");
    EXPECT_TRUE(card.WebcamPic->isVisible());
    EXPECT_EQ(card.WebcamPic->pixmap().size(), QSize(320, 240));
    EXPECT_TRUE(fs::is_regular_file(folder_ / "Temp" / "kc0abc_webcam"));
    EXPECT_TRUE(card.Timer1->isActive());
    EXPECT_EQ(card.Timer1->interval(), 5000);
  }
  SingleCard<WebcamDetail>::Get().grab().save(Testing::PicturePath("webcam-card.png"));
}

TEST_F(WebcamCardTest, RefreshesAtTheFirstCheckAfterAMinute) {
  // No date from this server: the caption keeps the state.
  server_.Set("/cam.jpg", {"HTTP/1.1 200 OK\r\n", Testing::Png(64, 48, Qt::darkGreen)});
  WebcamDetail& card = Show(server_.Url("/cam.jpg").toStdString());
  // At the 55 s check the clock stands 65 s after the request but 55 s after the picture. No
  // second get is expected there, so the minute must run from the arrival.
  clock_.Advance(10s);  // the picture takes ten seconds to come
  ASSERT_TRUE(WaitPicture(card));
  EXPECT_EQ(Caption(card), "Loading...");
  const struct {
    std::chrono::seconds after;
    // Total gets the server has seen once this check is over, the first picture included. At
    // exactly 60 s it is still 1: the refresh needs more than a minute.
    int requests;
  } checks[] = {{5s, 1}, {55s, 1}, {60s, 1}, {65s, 2}};
  std::chrono::seconds at = 0s;
  for (const auto& check : checks) {
    // The table counts from the picture while the clock moves by steps, here 5, 50, 5 and 5
    // seconds.
    clock_.Advance(check.after - at);
    at = check.after;
    card.Timer1_Timer();
    if (check.requests == 2) {
      EXPECT_EQ(Caption(card), "Refreshing...");
      // The timer rests while a transfer runs and starts again when it ends, so checks cannot pile
      // up on a slow server.
      EXPECT_FALSE(card.Timer1->isActive());
      ASSERT_TRUE(WaitPicture(card));
      EXPECT_EQ(server_.Requests("/cam.jpg"), 2);
      EXPECT_EQ(Caption(card), "Refreshing...");
      EXPECT_TRUE(card.Timer1->isActive());
    } else {
      Settle();
      EXPECT_EQ(server_.Requests("/cam.jpg"), 1) << check.after.count();
      EXPECT_FALSE(card.HTTP1().Busy());
    }
  }
}

TEST_F(WebcamCardTest, ABodyThatIsNoPictureShowsNothingAndIsTriedAgain) {
  server_.Set("/cam.jpg", {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", "<html>camera offline</html>"});
  WebcamDetail& card = Show(server_.Url("/cam.jpg").toStdString());
  ASSERT_TRUE(WaitPicture(card));
  // Unlike during loading, the picture label is visible here but holds an empty pixmap.
  EXPECT_TRUE(card.WebcamPic->isVisible());
  EXPECT_TRUE(card.WebcamPic->pixmap().isNull());
  EXPECT_TRUE(card.Timer1->isActive());
  EXPECT_NE(ConsoleText().find("LoadPicture2"), std::string::npos);
  clock_.Advance(65s);
  card.Timer1_Timer();
  ASSERT_TRUE(WaitPicture(card));
  EXPECT_EQ(server_.Requests("/cam.jpg"), 2);
}

// A failed transfer says why, and so does each refresh after it. A webcam's address came with
// the positions feed: a feed elsewhere cannot lead it to this machine, at its first get or at
// a refresh.
TEST_F(WebcamCardTest, FailedTransfersSayWhy) {
  // 3,145,728 bytes under a 200 status: the transfer must still end in an error, so a good status
  // alone is not enough.
  server_.Set("/huge.jpg", {"HTTP/1.1 200 OK\r\n", QByteArray(3 * 1024 * 1024, 'x')});
  server_.Set("/cam.jpg", {"HTTP/1.1 200 OK\r\n", Testing::Png(10, 10, Qt::red)});
  const struct {
    const char* path;
    const char* caption;
    std::string feed = {};  // the positions feed's address; empty: the fixture's, on this machine
  } table[] = {
      {"/none.jpg", "Error downloading (404)."},
      {"/huge.jpg", "Error downloading (63)."},
      {"/cam.jpg", "Error downloading (7).", "http://positions.example/feed.xml"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.path);
    // The changed host stays in force for the rest of the test, so the row that needs it stands
    // last.
    if (!row.feed.empty()) {
      CardHost host = GetCardHost();
      // The callback keeps its own copy of the address, because the host may outlive this table.
      host.PositionsFeed = [feed = row.feed] { return feed; };
      SetCardHost(host);
    }
    WebcamDetail& card = Show(server_.Url(row.path).toStdString());
    ASSERT_TRUE(WaitPicture(card));
    EXPECT_EQ(Caption(card), row.caption);
    EXPECT_TRUE(card.WebcamPic->pixmap().isNull());
    EXPECT_TRUE(card.Timer1->isActive());  // the next refresh tries again
    clock_.Advance(65s);
    card.Timer1_Timer();
    ASSERT_TRUE(WaitPicture(card));
    EXPECT_EQ(Caption(card), row.caption);
    EXPECT_TRUE(card.WebcamPic->pixmap().isNull());
  }
  // Neither the first get nor the refresh reached the server, although it would have answered both
  // with a picture.
  EXPECT_EQ(server_.Requests("/cam.jpg"), 0);
  // Another scheme is never fetched.
  WebcamDetail& card = Show("file:///etc/passwd");
  EXPECT_FALSE(card.HTTP1().Busy());
  EXPECT_NE(ConsoleText().find("WebcamDetail:ShowWebcam(URL=file:///etc/passwd)"), std::string::npos);
}

// The caption, right-aligned over the picture, shows its longest words whole: an error with a
// three-digit code, and each age.
TEST_F(WebcamCardTest, TheCaptionShowsItsWordsWhole) {
  WebcamDetail& card = Show(server_.Url("/none.jpg").toStdString());
  ASSERT_TRUE(WaitPicture(card));
  ASSERT_EQ(Caption(card), "Error downloading (404).");
  card.grab().save(Testing::PicturePath("webcam-card-error.png"));
  const QRect picture = card.WebcamPic->geometry();
  for (const QLabel* caption : {card.LastReport, card.LastReport2}) {
    EXPECT_GE(caption->geometry().left(), picture.left());
    EXPECT_LE(caption->geometry().right(), picture.right());
    // The words are measured with the label's font, so the ages need no server answer to be
    // checked.
    for (const char* words : {"Error downloading (404).", "Error downloading (481).", "59 minutes ago", "12:59 PM",
                              "Refreshing...", "Loading..."})
      EXPECT_LE(caption->fontMetrics().horizontalAdvance(words), caption->contentsRect().width()) << words;
  }
}

TEST_F(WebcamCardTest, AnotherUserEndsThePreviousTransfer) {
  server_.Set("/slow.jpg", {"HTTP/1.1 200 OK\r\n", "\xff\xd8", LoopbackHttpServer::Mode::HeadOnly});
  server_.Set("/b.jpg", {"HTTP/1.1 200 OK\r\n", Testing::Png(10, 10, Qt::red)});
  WebcamDetail& card = Show(server_.Url("/slow.jpg").toStdString(), "a");
  // The first transfer must have reached the server before the second Show; otherwise there might
  // be nothing to end.
  ASSERT_TRUE(WaitUntil([this] { return server_.Requests("/slow.jpg") == 1; }));
  Show(server_.Url("/b.jpg").toStdString(), "b");
  ASSERT_TRUE(WaitPicture(card));
  // Leaves time for a late result of the first transfer to show itself before the picture and
  // files are checked.
  Settle();
  EXPECT_EQ(card.WebcamPic->pixmap().size(), QSize(10, 10));
  EXPECT_FALSE(fs::exists(folder_ / "Temp" / "a_webcam"));
  EXPECT_TRUE(fs::exists(folder_ / "Temp" / "b_webcam"));
}

TEST_F(WebcamCardTest, AHiddenCardNeitherWaitsNorFetches) {
  server_.Set("/cam.jpg", {"HTTP/1.1 200 OK\r\n", Testing::Png(10, 10, Qt::red)});
  server_.Set("/slow.jpg", {"HTTP/1.1 200 OK\r\n", "\xff\xd8", LoopbackHttpServer::Mode::HeadOnly});
  WebcamDetail& card = Show(server_.Url("/cam.jpg").toStdString());
  ASSERT_TRUE(WaitPicture(card));
  ASSERT_TRUE(card.Timer1->isActive());
  // Hiding keeps the card loaded, so the reference stays valid for the second Show below.
  QTest::mouseClick(card.WebcamPic, Qt::LeftButton);  // a click on the picture hides
  EXPECT_FALSE(card.isVisible());
  EXPECT_TRUE(SingleCard<WebcamDetail>::Loaded());
  EXPECT_FALSE(card.Timer1->isActive());

  Show(server_.Url("/slow.jpg").toStdString());
  // The unfinished answer keeps the transfer open; without this check the one after HideCard could
  // pass with nothing to stop.
  ASSERT_TRUE(card.HTTP1().Busy());
  card.HideCard();
  EXPECT_FALSE(card.HTTP1().Busy());
}

TEST_F(WebcamCardTest, ABackgroundClickUnloadsTheCard) {
  WebcamDetail& card = Show("127.0.0.1:9/none.jpg");
  EXPECT_DOUBLE_EQ(card.Width(), 4050);
  EXPECT_DOUBLE_EQ(card.Height(), 3840);
  EXPECT_DOUBLE_EQ(card.windowOpacity(), 1.0);
  QTest::mouseClick(&card, Qt::LeftButton, Qt::NoModifier, QPoint(100, 240));
  EXPECT_FALSE(SingleCard<WebcamDetail>::Loaded());
  // Deferred deletes wait for the event loop, so they are carried out here by hand. The reference
  // to the old card must not be used from here on.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Get makes a new card, which starts with the loading caption.
  EXPECT_EQ(SingleCard<WebcamDetail>::Get().LastReport->text(), "Loading...");
}

}  // namespace
}  // namespace NBRClient
