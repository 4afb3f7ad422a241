// The position-tracking profile, the avatar picker and the introduction, with the custom
// avatar served from a loopback server of the test's own.
#include "PosTrackConfig.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QList>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>

#include "AvatarPicker.h"
#include "Avatars.h"
#include "DialogsTest.h"
#include "MapManager.h"
#include "PTAboutForm.h"
#include "PictureDownload.h"
#include "QueueManager.h"

namespace NBRClient::Testing {
namespace {

std::string User(const char* key) { return Platform::DefaultSettingsStore().Get("Nimbrel 2.5", "UserSettings", key, "<none>"); }
void SetUser(const char* key, const std::string& value) {
  Platform::DefaultSettingsStore().Set("Nimbrel 2.5", "UserSettings", key, value);
}

// Answers every request with the body, or, when told to hang, never answers.
class AvatarServer : public QTcpServer {
 public:
  // Requests are answered by handlers in the test's own event loop, so a test that blocks instead
  // of running the loop gets no answer. With hang set, the connection stays open and silent.
  explicit AvatarServer(QByteArray body, bool hang = false) : body_(std::move(body)), hang_(hang) {
    connect(this, &QTcpServer::newConnection, this, [this] {
      // One signal may stand for several waiting connections, so they are taken until none is
      // left.
      while (QTcpSocket* socket = nextPendingConnection()) {
        ++connections;
        connect(socket, &QTcpSocket::disconnected, this, [this] { ++disconnections; });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          // The request is read and dropped; the path makes no difference to the answer.
          socket->readAll();
          ++requests;
          if (hang_) return;
          socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                        QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
          // The socket closes after the bytes still waiting have been sent, so the body is not cut
          // short.
          socket->disconnectFromHost();
        });
      }
    });
    // Port 0 lets the system pick a free one, which avoids clashes between test runs. Address
    // reads it back and is therefore valid only after this call.
    listen(QHostAddress::LocalHost, 0);
  }
  // The address has no scheme, so a successful fetch also shows that the window accepts one typed
  // without it.
  std::string Address(const char* path) const { return "127.0.0.1:" + std::to_string(serverPort()) + path; }
  // Plain integers are enough for the counters, as the server and the tests run in one thread.
  int connections = 0;
  int requests = 0;
  int disconnections = 0;

 private:
  QByteArray body_;
  bool hang_;
};

// A square of one colour, with the side in pixels, encoded in memory so that no picture file is
// needed.
QByteArray Png(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Runs the event loop until the condition holds or five seconds have passed.
bool WaitFor(const std::function<bool()>& condition) {
  QEventLoop loop;
  QTimer poll;
  // The condition is tried every 10 ms. The loop is the context of both timers' handlers, so
  // neither can fire into it once it is gone.
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (condition()) loop.quit();
  });
  poll.start(10);
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  // Asking first avoids waiting for something already true; a quit issued before exec would have
  // no effect.
  if (!condition()) loop.exec();
  // The condition is asked once more, so running out of time returns false unless it came true at
  // the last moment.
  return condition();
}

// The config, catalog and queue are shared with the window, so a test can change them after
// opening it and see what the window did to them.
class PosTrackTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    maps = std::make_shared<NBRMap::MapManager>();
    queue = std::make_shared<NBRDownload::QueueManager>();
    // 35.25 is the known starting latitude; finding it again after a refused save shows that
    // nothing was written.
    config->GPSConfig->HomeLatitude = 35.25;
    config->GPSConfig->HomeLongitude = -97.5;
    config->AppConfig->UserIdentifier = "user-7";
  }
  // The prompt and clock are passed as bare pointers into the fixture, so a window must not
  // outlive its test. The other members are shared pointers or copies.
  PosTrackConfig::Host MakePosTrackHost() {
    PosTrackConfig::Host host;
    host.Config = config;
    host.Prompt = &prompt;
    host.MapManager = maps;
    host.Queue = queue;
    host.Clock = &clock;
    host.ProgramFolder = folder;
    return host;
  }
  std::unique_ptr<PosTrackConfig> Open() { return std::make_unique<PosTrackConfig>(MakePosTrackHost()); }

  std::shared_ptr<NBRMap::MapManager> maps;
  std::shared_ptr<NBRDownload::QueueManager> queue;
  // A clock that stands still lets the test of the report time expect an exact moment.
  Platform::FixedClock clock{Platform::MakeDate(2026, 5, 3, 18, 0, 0)};
};

// With tracking off, "abc" is not even read: the save succeeds and the old latitude stays. With
// tracking on, text that is no number gives -123, while a zero or a value out of range gives -124.
// The limits themselves are valid, as -90 and 180 show.
TEST_F(PosTrackTest, TheHomePositionIsCheckedOnlyWhileTrackingIsOn) {
  // A null message goes with error 0. The long latitude shows that the full precision of a double
  // survives, since the text and the literal must end up as the same value.
  struct Case {
    bool tracking;
    const char* lat;
    const char* lon;
    std::int32_t error;  // 0: saved
    const char* message;
    double storedLat;
  } cases[] = {
      {false, "abc", "0", 0, nullptr, 35.25},
      {true, "0", "-97", -124, "Latitude/Longitude must not equal 0", 35.25},
      {true, "181", "-97", -124, "Latitude and/or Longitude is out of range. Please re-enter in decimal-degree format.", 35.25},
      {true, "95", "-97", -124, "Latitude and/or Longitude is out of range. Please re-enter in decimal-degree format.", 35.25},
      {true, "35", "-181", -124, "Latitude and/or Longitude is out of range. Please re-enter in decimal-degree format.", 35.25},
      {true, "N35", "-97", -123, "Values must be in decimal format.", 35.25},
      {true, "36.1234567890123456789", "-97", 0, nullptr, 36.1234567890123456789},
      {true, "-90", "180", 0, nullptr, -90},
  };
  for (const Case& c : cases) {
    // Earlier rows may have saved a latitude and a reporting switch, so both are put back;
    // otherwise a refused save could not be told from a leftover.
    config->GPSConfig->HomeLatitude = 35.25;
    Platform::DefaultSettingsStore().Remove("Nimbrel 2.5", "UserSettings", "PositionReporting");
    prompt.notices.clear();
    auto window = Open();
    window->PositionTrackingCheck()->setChecked(c.tracking);
    window->LatText()->setText(c.lat);
    window->LonText()->setText(c.lon);
    window->OKButton()->click();
    EXPECT_EQ(window->SaveError(), c.error) << c.lat << " " << c.lon;
    EXPECT_EQ(config->GPSConfig->HomeLatitude, c.storedLat) << c.lat;
    if (c.message) {
      ASSERT_EQ(prompt.notices.size(), 1u) << c.lat;
      EXPECT_EQ(prompt.notices.front(), c.message);
      EXPECT_FALSE(window->isHidden() && window->result() == QDialog::Accepted);
      // A refused save must not store the switch either, so the key removed above is still
      // missing.
      EXPECT_EQ(User("PositionReporting"), c.tracking ? "<none>" : "0");
    } else {
      EXPECT_TRUE(prompt.notices.empty()) << c.lat;
      EXPECT_EQ(window->result(), QDialog::Accepted);
      EXPECT_EQ(User("PositionReporting"), c.tracking ? "1" : "0");
    }
  }
}

// The limits are 50 characters for callsign, comment and frequencies, and 255 for the website. The
// email, website and frequencies lose their outer blanks, while the comment keeps them. A blank
// group code becomes "0", in the store and in the box.
TEST_F(PosTrackTest, TextsAreTrimmedAndCut) {
  auto window = Open();
  const QString longText(300, 'x');
  window->CallsignText()->setText(QString(60, 'c'));
  window->CommentText()->setText("   leading kept" + QString(60, ' ') + "y");
  window->GroupCodeText()->setText("    ");
  Control<QLineEdit>(*window, "EmailText")->setText("  me@example.org  ");
  Control<QLineEdit>(*window, "WebsiteText")->setText("  " + longText);
  Control<QLineEdit>(*window, "FrequenciesText")->setText(" 146.52 " + longText);
  window->OKButton()->click();
  EXPECT_EQ(config->GPSConfig->HomeLabel, std::string(50, 'c'));
  // The visible part is 15 characters long, so 35 of the blanks fill the 50, and the final "y" is
  // cut off.
  EXPECT_EQ(User("PositionComment"), ("   leading kept" + QString(35, ' ')).toStdString());
  EXPECT_EQ(User("PositionGroupCode"), "0");
  EXPECT_EQ(window->GroupCodeText()->text(), "0");
  EXPECT_EQ(User("PositionEmail"), "me@example.org");
  // Trimming comes before cutting: cut first, the two leading blanks would use up two places and
  // leave 253 letters.
  EXPECT_EQ(User("PositionWebsite"), std::string(255, 'x'));
  EXPECT_EQ(User("PositionFrequencies"), ("146.52 " + longText).left(50).toStdString());
}

TEST_F(PosTrackTest, AnAvatarNumberOutsideTheListBecomesTheFirst) {
  // Both values lie one step outside the valid range, which runs from -1, the custom avatar, to
  // 24. The number is corrected in the config too, not just on screen.
  for (const std::int16_t icon : {25, -2}) {
    config->GPSConfig->HomeIcon = icon;
    auto window = Open();
    window->LoadIcon();
    EXPECT_EQ(config->GPSConfig->HomeIcon, 0);
    EXPECT_EQ(window->AvatarShown(), "Icon0");
  }
  config->GPSConfig->HomeIcon = 24;
  auto window = Open();
  window->LoadIcon();
  EXPECT_EQ(window->AvatarShown(), "Icon24");
}

TEST_F(PosTrackTest, ClosingMakesThePositionReportDue) {
  auto product = std::make_shared<NBRMap::Map>();
  product->ID = "STPosTrack";
  product->DownloadInterval = 5;
  {
    // No catalog map, then a catalog map without a queue entry: nothing to do.
    auto window = Open();
    window->OKButton()->click();
    // The catalog now knows the product, but the queue holds no entry for it, so closing must
    // still succeed.
    maps->MapCollection()->Add(product, "STPosTrack");
    auto again = Open();
    again->OKButton()->click();
    EXPECT_EQ(again->result(), QDialog::Accepted);
  }
  // The queue gets an object of its own, apart from the catalog's, so the check below is about the
  // entry in the queue.
  auto entry = std::make_shared<NBRMap::Map>();
  entry->ID = "STPosTrack";
  entry->DownloadInterval = 5;
  queue->Add(entry, "STPosTrack");
  auto window = Open();
  window->OKButton()->click();
  // The last update is set back by the interval of 5 minutes, from 18:00 to 17:55, so the next
  // report is due at once. The tolerance absorbs floating-point rounding.
  EXPECT_NEAR(entry->LastUpdated, Platform::AddTo(Platform::DateUnit::Minute, -5, clock.LocalNow()), 1e-9);
}

TEST_F(PosTrackTest, TheCustomAvatarIsFetchedOncePerAddress) {
  AvatarServer server(Png(40));
  config->GPSConfig->HomeIcon = -1;
  config->AppConfig->UserIdentifier = "../evil id";
  SetUser("PositionIconURL", server.Address("/me.png"));
  auto window = Open();
  window->LoadIcon();
  // LoadIcon returns before the transfer is done; the server cannot answer until the wait below
  // runs the loop.
  EXPECT_EQ(window->AvatarShown(), "Loading");
  ASSERT_TRUE(WaitFor([&] { return window->AvatarShown() == "Custom"; })) << window->AvatarShown().toStdString();
  // An identifier that cannot name a file stays inside Temp.
  EXPECT_EQ(window->AvatarFile(), PictureDownload::TempFile(folder, "../evil id", "_icon"));
  EXPECT_EQ(window->AvatarFile().parent_path(), folder / "Temp");
  EXPECT_TRUE(std::filesystem::is_regular_file(window->AvatarFile()));
  window->LoadIcon();
  EXPECT_EQ(window->AvatarShown(), "Custom");
  // The second LoadIcon showed the picture at once and opened no further connection, as the
  // address had not changed.
  EXPECT_EQ(server.connections, 1);
}

TEST_F(PosTrackTest, AnAvatarTooLargeOrNotAPictureShowsNone) {
  // Three ways to fail: a picture of 2000 by 2000 pixels, bytes that are no picture, and a body 10
  // bytes over the limit.
  for (const QByteArray& body : {Png(2000), QByteArray("not a picture"), QByteArray(PosTrackConfig::kMaxAvatarBytes + 10, 'x')}) {
    AvatarServer server(body);
    config->GPSConfig->HomeIcon = -1;
    SetUser("PositionIconURL", "HTTP://" + server.Address("/big.png"));
    auto window = Open();
    window->LoadIcon();
    // The test waits for the end of loading, whatever comes after it, and then rules out just the
    // success state.
    ASSERT_TRUE(WaitFor([&] { return window->AvatarShown() != "Loading"; }));
    EXPECT_NE(window->AvatarShown(), "Custom");
  }
}

TEST_F(PosTrackTest, ATransferErrorIsLoggedUnderTheHttpSource) {
  quint16 port = 0;
  {
    QTcpServer closed;  // a port that was free a moment ago: the connection is refused
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // The number is noted while the socket is open; leaving the block closes it, so nobody listens
    // there when the window connects.
    port = closed.serverPort();
  }
  config->GPSConfig->HomeIcon = -1;
  SetUser("PositionIconURL", "127.0.0.1:" + std::to_string(port) + "/me.png");
  auto window = Open();
  window->LoadIcon();
  // The wait is for the end of the transfer and not for a picture, since none will come.
  ASSERT_TRUE(WaitFor([&] { return !window->Busy(); }));
  const std::string console = ConsoleText();
  EXPECT_NE(console.find("PosTrackConfig:HTTP"), std::string::npos) << console;
  // The disconnect source begins with the same text, so the check above would also pass on that
  // entry alone; this one rules it out.
  EXPECT_EQ(console.find("PosTrackConfig:HTTP1_Disconnected"), std::string::npos) << console;
}

TEST_F(PosTrackTest, ClosingStopsTheTransfer) {
  AvatarServer server(Png(40), true);
  config->GPSConfig->HomeIcon = -1;
  SetUser("PositionIconURL", server.Address("/slow.png"));
  auto window = Open();
  window->LoadIcon();
  // The server must have seen the connection first; otherwise closing would stop a transfer that
  // had not reached it.
  ASSERT_TRUE(WaitFor([&] { return server.connections == 1; }));
  EXPECT_TRUE(window->Busy());
  window->PicButtonHot()->click();
  EXPECT_FALSE(window->Busy());
  EXPECT_EQ(window->result(), QDialog::Accepted);
  // The window drops its transfer at once, but the server learns of it through the event loop,
  // hence the wait.
  EXPECT_TRUE(WaitFor([&] { return server.disconnections == 1; }));
}

TEST_F(PosTrackTest, AnAvatarAddressThatIsNoWebAddressShowsTheErrorPicture) {
  config->GPSConfig->HomeIcon = -1;
  // Nothing stored, two schemes other than HTTP, and an address without a host. These are turned
  // down before a transfer starts, so the error picture is there without any waiting.
  for (const char* stored : {"", "ftp://127.0.0.1/me.png", "file:///etc/passwd", "http://"}) {
    SetUser("PositionIconURL", stored);
    auto window = Open();
    window->LoadIcon();
    EXPECT_EQ(window->AvatarShown(), "Error") << stored;
    EXPECT_FALSE(window->Busy()) << stored;
  }
  EXPECT_NE(ConsoleText().find("PosTrackConfig:LoadIcon"), std::string::npos);
}

// The picker has no separate save: ticks, address and picture go to the config and store as they
// change. Clicking a picture also closes it.
TEST_F(PosTrackTest, ThePickerStoresEveryChoice) {
  AvatarPicker picker(config);
  picker.Form_Activate();
  EXPECT_EQ(picker.IconURLText()->text(), "http://");
  EXPECT_EQ(User("PositionIconURL"), "http://");
  EXPECT_EQ(picker.ListView()->count(), 25);
  picker.CustomAvatarCheck()->click();
  EXPECT_EQ(config->GPSConfig->HomeIcon, -1);
  EXPECT_FALSE(picker.ListView()->isEnabled());
  picker.IconURLText()->setText("avatars.example/me.png");
  EXPECT_EQ(User("PositionIconURL"), "avatars.example/me.png");
  // The list is disabled while the custom tick is on, but it still remembers its row; clearing the
  // tick takes row 6 as the avatar.
  picker.ListView()->setCurrentRow(6);
  picker.CustomAvatarCheck()->click();
  EXPECT_EQ(config->GPSConfig->HomeIcon, 6);
  EXPECT_TRUE(picker.ListView()->isEnabled());
  // Changing the tick does not close the picker, so its result is still the initial Rejected.
  EXPECT_EQ(picker.result(), QDialog::Rejected);
  picker.ListView_Click(24);
  EXPECT_EQ(config->GPSConfig->HomeIcon, 24);
  EXPECT_EQ(picker.result(), QDialog::Accepted);
}

TEST_F(PosTrackTest, ACustomAvatarOpensThePickerTicked) {
  config->GPSConfig->HomeIcon = -1;
  SetUser("PositionIconURL", "avatars.example/me.png");
  AvatarPicker picker(config);
  picker.Form_Activate();
  EXPECT_TRUE(picker.CustomAvatarCheck()->isChecked());
  EXPECT_EQ(picker.IconURLText()->text(), "avatars.example/me.png");
  // Return in the address box accepts the picker. The avatar must still be -1 afterwards, so
  // neither activating nor closing may replace it with a row of the list.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(picker.IconURLText(), &enter);
  EXPECT_EQ(picker.result(), QDialog::Accepted);
  EXPECT_EQ(config->GPSConfig->HomeIcon, -1);
}

TEST_F(PosTrackTest, TheIntroductionStoresItsTick) {
  for (const bool on : {false, true}) {
    int profiles = 0;
    // The callback stands where the profile window would open; it must run once when the tick is
    // set and not at all otherwise.
    PTAboutForm intro([&](QWidget*) { ++profiles; });
    // The first pass stores "0", yet the second opens ticked again: the introduction does not take
    // its tick from the store.
    EXPECT_TRUE(intro.PositionTrackingCheck()->isChecked());
    intro.PositionTrackingCheck()->setChecked(on);
    intro.Command1()->click();
    EXPECT_EQ(User("PositionReporting"), on ? "1" : "0");
    EXPECT_EQ(profiles, on ? 1 : 0);
    EXPECT_EQ(intro.result(), QDialog::Accepted);
  }
}

// The heading asks for Impact; a system without it draws the heading in its bold sans, never
// in a face that the font matcher happens to offer (a symbol font draws dingbats).
TEST_F(PosTrackTest, TheIntroductionHeadingIsReadableWithTheFontsOfThisSystem) {
  PTAboutForm intro([](QWidget*) {});
  intro.show();
  QApplication::processEvents();
  auto* heading = intro.findChild<QLabel*>("Label1");
  ASSERT_TRUE(heading);
  EXPECT_EQ(heading->text(), "Position Tracking");
  // QFontInfo describes the face really used, while the label's font just repeats what was asked
  // for.
  const QFontInfo resolved(heading->font());
  EXPECT_DOUBLE_EQ(heading->font().pointSizeF(), 26.25);
  if (resolved.family() != "Impact") {
    EXPECT_TRUE(resolved.bold());
    EXPECT_TRUE(QFontDatabase::writingSystems(resolved.family()).contains(QFontDatabase::Latin))
        << resolved.family().toStdString();
  }
  // Every letter of the heading is in the face that draws it, on one line that fits.
  const QFontMetrics metrics(heading->font());
  // A letter missing from the face would be drawn from another font or as a box, even if the
  // family looked right.
  for (const QChar c : heading->text()) EXPECT_TRUE(metrics.inFont(c)) << QString(c).toStdString();
  EXPECT_LE(metrics.horizontalAdvance(heading->text()), heading->width());
  EXPECT_GE(heading->height(), metrics.height());
  EXPECT_LE(heading->geometry().right(), intro.width());
  const QImage shot = intro.grab().toImage();
  EXPECT_TRUE(shot.save(PicturePath("PTAboutForm.png")));
  // The heading's ink is dark text on the white right half.
  const QRect area = heading->geometry();
  // Pixels with a grey value below 100 count as ink. More than 200 of them show that the heading
  // was really painted and not just laid out.
  int ink = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(shot.pixel(x, y)) < 100) ++ink;
  EXPECT_GT(ink, 200);
}

TEST_F(PosTrackTest, Screenshots) {
  // The profile is filled before the window opens, so the checks below also show that the stored
  // values are loaded.
  config->GPSConfig->HomeLabel = "KD5ABC";
  config->GPSConfig->HomeIcon = 9;
  SetUser("PositionComment", "Chasing near Norman");
  SetUser("PositionReporting", "1");
  auto window = Open();
  window->show();
  QApplication::processEvents();
  const QImage shot = Shot(*window, "PosTrackConfig.png");
  EXPECT_EQ(window->CallsignText()->text(), "KD5ABC");
  EXPECT_EQ(window->CommentText()->text(), "Chasing near Norman");
  EXPECT_TRUE(DrawnIn(shot, *window, *window->CallsignText()));
  EXPECT_TRUE(DrawnIn(shot, *window, *window->CommentText()));
  EXPECT_TRUE(window->PositionTrackingCheck()->isChecked());
  // On a real display the window's mask leaves only the bubble.
  if (QGuiApplication::platformName() == "xcb") {
    QApplication::processEvents();
    // The window system draws on its own time, so the test pauses between two rounds of events
    // before copying the screen.
    QThread::msleep(200);
    QApplication::processEvents();
    // The margin of 20 pixels takes in the surroundings, so the picture shows where the mask ends.
    const QRect area = window->frameGeometry().adjusted(-20, -20, 20, 20);
    EXPECT_TRUE(window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                    .save(PicturePath("PosTrackConfig-screen.png")));
  }
  AvatarPicker picker(config);
  picker.show();
  QApplication::processEvents();
  EXPECT_TRUE(picker.grab().save(PicturePath("AvatarPicker.png")));
  PTAboutForm intro({});
  intro.show();
  QApplication::processEvents();
  EXPECT_TRUE(intro.grab().save(PicturePath("PTAboutForm.png")));
  // One row of 25 cells, 52 wide and 56 high: a picture of 48 gets 2 pixels at either side and 4
  // above and below.
  QPixmap sheet(25 * 52, 56);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  for (int n = 0; n < Avatars::kCount; ++n) p.drawPixmap(n * 52 + 2, 4, Avatars::Picture(n, 48));
  // The painter has to let go of the sheet before it is saved.
  p.end();
  EXPECT_TRUE(sheet.save(PicturePath("Avatars.png")));
  window->OKButton()->click();
}

}  // namespace
}  // namespace NBRClient::Testing
