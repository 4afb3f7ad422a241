// The position card: its fields, its links and what they hand to the desktop, and the
// user's own icon fetched from a real server on loopback.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include "PositionCardsFixture.h"
#include "PictureDownload.h"
#include "Util.h"

namespace NBRClient {
namespace {

namespace fs = std::filesystem;
using NBRSTManager::Position;

// Adds a full sample position and the steps to show it and to wait for its icon. The user's place,
// the links and pages handed to the desktop, the warnings and the loopback server come from the
// base fixture.
class PositionCardTest : public Testing::PositionCardsTest {
 protected:
  // A mobile user two hours' drive away, reported 5 minutes ago, with every link.
  Position Sample() const {
    Position p;
    p.ID = "kc0abc";
    p.Label = "KC0ABC|Storm Team";
    p.Comment = "Chasing|near Ames";
    // Dates count in days, so minutes are divided by 1440, the minutes in a day.
    p.ReportDate = clock_.UtcNow() - 5.0 / 1440;
    p.Direction = 90;
    p.Latitude = 42.03;
    p.Longitude = -93.62;
    p.GroupCode = "7";
    p.Email = "kc0abc@example.org";
    p.WebsiteURL = "www.example.org/chase";
    p.WebcamURL = server_.HostAndPath("/cam.png").toStdString();
    p.MSNChatID = "kc0abc@jabber.example.org";
    p.Frequencies = "146.520, 444.000";
    p.Icon = 7;
    return p;
  }
  // Shows the position on the one shared card. Later calls return the same object, so a reference
  // taken from an earlier call reads the newest position, and nothing a test sets on the card is
  // undone by a fresh copy.
  PositionDetail& Show(const Position& p) {
    PositionDetail& card = SingleCard<PositionDetail>::Get();
    card.SetLeft(4275);
    card.SetTop(4340);
    card.ShowPosition(p);
    return card;
  }
  static std::string Text(QLabel* label) { return label->text().toStdString(); }
  static QColor Color(QLabel* label) { return label->palette().color(QPalette::WindowText); }
  // Runs the icon download of the card to its end.
  bool WaitIcon(PositionDetail& card) {
    // Both conditions are needed: the download may be over a moment before the card has put its
    // result in place of Loading.
    return WaitUntil([&card] { return !card.HTTP1().Busy() && card.IconShown() != "Loading"; });
  }
};

TEST_F(PositionCardTest, ShowsThePositionAsPlainText) {
  config_->AppConfig->UserIdentifier = "me";
  // The user stands where the sample position is, which is why the distance below is 0 miles.
  from = {42.03, -93.62};
  PositionDetail& card = Show(Sample());
  EXPECT_TRUE(card.isVisible());
  EXPECT_EQ(card.mPositionID, "kc0abc");
  // The bar inside a label or comment is shown as a slash on the card, while the position list
  // keeps the bar.
  EXPECT_EQ(Text(card.Callsign), "KC0ABC/Storm Team");
  EXPECT_EQ(Text(card.Comment), "Chasing/near Ames");
  EXPECT_EQ(Text(card.LastReport), "5 minutes ago");
  EXPECT_EQ(Text(card.Location), "Mobile, " + Util::FormatDirection(90));
  EXPECT_EQ(Text(card.LatLon), Util::FormatLatitude(42.03) + ", " + Util::FormatLongitude(-93.62));
  EXPECT_EQ(Text(card.Distance), "0 miles");
  EXPECT_EQ(Text(card.GroupCode), "Group: 7");
  EXPECT_EQ(Text(card.Frequencies), "Monitoring: 146.520, 444.000");
  EXPECT_EQ(card.IconShown(), "Icon7");
  EXPECT_EQ(card.mBackgroundKey, "DownLeft");
  // A QLabel left on its default format would draw a callsign with tags as rich text, and text()
  // would still return the raw string. The format itself is therefore checked.
  for (QLabel* label : {card.Callsign, card.Comment, card.Frequencies}) EXPECT_EQ(label->textFormat(), Qt::PlainText);
  // The user moves 0.44 degrees south so that the saved picture shows a distance other than zero.
  from = {41.59, -93.62};
  Show(Sample()).grab().save(Testing::PicturePath("position-card.png"));

  // Markup from another user stays text; a home position, group "0" and no frequencies.
  Position home = Sample();
  home.Label = "<b>Big</b>";
  home.Direction = -1;
  home.GroupCode = "0";
  home.Frequencies = "";
  Show(home);
  EXPECT_EQ(Text(card.Callsign), "<b>Big</b>");
  EXPECT_EQ(Text(card.Location), "Home Position");
  EXPECT_EQ(Text(card.GroupCode), "");
  EXPECT_EQ(Text(card.Frequencies), "");
}

TEST_F(PositionCardTest, LocationAndGroupSitSideBySideInTheirFonts) {
  // The pairs vary the width of both labels: ordinary ones, the home text, no group at all, and a
  // code too long to fit whole.
  const struct {
    int direction;
    const char* group;
  } cases[] = {{225, "OKSPOT"}, {338, "7"}, {-1, "OKSPOT"}, {90, "0"}, {225, "A-GROUP-CODE-FAR-TOO-LONG-FOR-ANY-CARD"}};
  for (const auto& c : cases) {
    Position p = Sample();
    p.Direction = c.direction;
    p.GroupCode = c.group;
    PositionDetail& card = Show(p);
    SCOPED_TRACE(Text(card.Location) + " | " + Text(card.GroupCode));
    // The places are read after Show, since the widths depend on the texts just set.
    const QRect place = card.Location->geometry();
    const QRect group = card.GroupCode->geometry();
    // Each label holds its whole text as drawn in its own font, and the two do not meet.
    EXPECT_LE(card.Location->fontMetrics().horizontalAdvance(card.Location->text()), place.width());
    EXPECT_LE(card.GroupCode->fontMetrics().horizontalAdvance(card.GroupCode->text()), group.width());
    if (!card.GroupCode->text().isEmpty()) {
      // QRect's right() is the last column inside the rectangle, so with 50 columns starting at 0
      // it is 49 and a group starting at 50 passes: touching is allowed, sharing a column is not.
      EXPECT_LT(place.right(), group.left());
    }
    EXPECT_LE(group.right(), card.Distance->geometry().right());
    EXPECT_TRUE(card.rect().contains(place.united(group)));
  }
  // The short texts are shown whole.
  Position p = Sample();
  p.Direction = 225;
  p.GroupCode = "OKSPOT";
  PositionDetail& card = Show(p);
  EXPECT_EQ(Text(card.Location), "Mobile, " + Util::FormatDirection(225));
  EXPECT_EQ(Text(card.GroupCode), "Group: OKSPOT");
  card.grab().save(Testing::PicturePath("position-card-group.png"));
}

TEST_F(PositionCardTest, DistanceDropsTheFraction) {
  // 12.9 statute miles due north of the user.
  const double degrees = 12.9 / Util::GetRange(40, -95, 41, -95);
  from = {40, -95};
  Position p = Sample();
  p.Latitude = 40 + degrees;
  p.Longitude = -95;
  EXPECT_EQ(Text(Show(p).Distance), "12 miles");
}

TEST_F(PositionCardTest, AgeColourTurnsAtSixtyMinutes) {
  const QColor green(0, 128, 0), darkRed(128, 0, 0);
  // Colour and caption turn together: at 59 minutes the age is still green and counted in minutes,
  // at 60 it is dark red and given as a time of day. A negative age counts as new.
  const struct {
    double minutes;
    QColor color;
    std::string caption;
  } table[] = {
      {0, green, "0 minutes ago"},
      {59, green, "59 minutes ago"},
      {60, darkRed, "9:30 PM"},  // the local time of day (UTC here) of a report at 21:30
      {-3, green, "0 minutes ago"},  // a report from a clock ahead of ours
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.minutes);
    Position p = Sample();
    p.ReportDate = clock_.UtcNow() - row.minutes / 1440;
    PositionDetail& card = Show(p);
    EXPECT_EQ(Color(card.LastReport), row.color);
    EXPECT_EQ(Text(card.LastReport), row.caption);
  }
}

TEST_F(PositionCardTest, LinksFollowTheirFieldsAndOwnChatIsOff) {
  const QColor active(17, 17, 255), inactive(173, 156, 132);
  // Chat is the one link that depends on whose position it is: on the client's own position it is
  // switched off and its stored contact is emptied, although the record has one, while the other
  // three stay on.
  const struct {
    const char* what;
    std::string id, email, web, cam, chat;
    bool emailOn, webOn, camOn, chatOn;
  } table[] = {
      {"another user with every link", "kc0abc", "a@b.org", "b.org", "b.org/c.jpg", "x@j.org", true, true, true, true},
      {"this client's own position", "me", "a@b.org", "b.org", "b.org/c.jpg", "x@j.org", true, true, true, false},
      {"no links at all", "kc0abc", "", "", "", "", false, false, false, false},
  };
  config_->AppConfig->UserIdentifier = "me";
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    Position p = Sample();
    p.ID = row.id;
    p.Email = row.email;
    p.WebsiteURL = row.web;
    p.WebcamURL = row.cam;
    p.MSNChatID = row.chat;
    PositionDetail& card = Show(p);
    // The member is held by reference, so the table reads the card's own stored address, which is
    // what a click would use, and not just the look of the link.
    const struct {
      QLabel* link;
      bool on;
      const std::string& member;
      std::string want;
    } links[] = {{card.Email, row.emailOn, card.mEmail, row.email},
                 {card.Website, row.webOn, card.mWebsiteURL, row.web},
                 {card.Webcam, row.camOn, card.mWebcamURL, row.cam},
                 {card.Chat, row.chatOn, card.mChatID, row.chatOn ? row.chat : ""}};
    for (const auto& l : links) {
      EXPECT_EQ(l.link->isEnabled(), l.on) << Text(l.link);
      EXPECT_EQ(Color(l.link), l.on ? active : inactive) << Text(l.link);
      EXPECT_EQ(l.member, l.want) << Text(l.link);
    }
  }
  // A disabled link does nothing, not even hide the card.
  PositionDetail& card = SingleCard<PositionDetail>::Get();
  // The clicks rely on the last row of the table, the one without links, still being on the card.
  // A row added after it would leave links that work.
  for (QLabel* link : {card.Email, card.Website, card.Chat, card.Webcam}) QTest::mouseClick(link, Qt::LeftButton);
  EXPECT_TRUE(card.isVisible());
  EXPECT_TRUE(this->links.empty());
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(SingleCard<WebcamDetail>::Loaded());
}

TEST_F(PositionCardTest, MailRefusesAddressesThatCarryMore) {
  // In a mailto address a question mark starts header fields, an ampersand parts them and a
  // percent sign can encode a line break. An address with one of these, or with a real line break,
  // could add a copy or an attachment to the mail, so the click opens nothing and writes to the
  // console.
  const struct {
    const char* email;
    const char* opened;  // empty: refused
  } table[] = {
      {"kc0abc@example.org", "mailto:kc0abc@example.org"},
      {"kc0abc@example.org?attach=/home/me/.ssh/id_rsa", ""},
      {"kc0abc@example.org&cc=x@evil.example", ""},
      {"kc0abc@example.org\r\nBcc: x@evil.example", ""},
      {"kc0abc@example.org\nBcc: x@evil.example", ""},
      {"kc0abc@example.org%0D%0ABcc:x@evil.example", ""},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.email);
    links.clear();
    Position p = Sample();
    p.Email = row.email;
    PositionDetail& card = Show(p);
    QTest::mouseClick(card.Email, Qt::LeftButton);
    EXPECT_TRUE(card.isVisible());  // the card stays
    if (*row.opened) {
      EXPECT_EQ(links, std::vector<std::string>{row.opened});
    } else {
      EXPECT_TRUE(links.empty());
      EXPECT_NE(ConsoleText().find("PositionDetail:Email_Click"), std::string::npos);
    }
  }
}

TEST_F(PositionCardTest, WebSiteGetsASchemeOnlyWhenItHasNone) {
  // A site without a scheme gets http in front, and only http and https are opened. The scheme is
  // matched without regard to case, and the address goes out with it in lower case.
  const struct {
    const char* site;
    const char* opened;  // empty: refused
  } table[] = {
      {"www.example.org/chase", "http://www.example.org/chase"},
      {"http://www.example.org/", "http://www.example.org/"},
      {"https://www.example.org/", "https://www.example.org/"},
      {"HTTP://www.example.org/", "http://www.example.org/"},
      {"file:///etc/passwd", ""},
      {"ftp://example.org/", ""},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.site);
    opened.clear();
    Position p = Sample();
    p.WebsiteURL = row.site;
    PositionDetail& card = Show(p);
    QTest::mouseClick(card.Website, Qt::LeftButton);
    EXPECT_TRUE(card.isVisible());
    EXPECT_EQ(opened, *row.opened ? std::vector<std::string>{row.opened} : std::vector<std::string>{});
  }
}

TEST_F(PositionCardTest, ChatOpensTheContactOrSaysItCannot) {
  PositionDetail& card = Show(Sample());
  QTest::mouseClick(card.Chat, Qt::LeftButton);
  EXPECT_EQ(links, std::vector<std::string>{"xmpp:kc0abc@jabber.example.org"});
  EXPECT_TRUE(warnings.empty());

  // The contact is the same as before, so the console line and the warning come from the desktop's
  // refusal alone.
  linkHandled = false;  // nothing on this desktop handles xmpp:
  QTest::mouseClick(card.Chat, Qt::LeftButton);
  EXPECT_NE(ConsoleText().find("PositionDetail:Chat_Click:kc0abc@jabber.example.org"), std::string::npos);
  EXPECT_EQ(warnings,
            std::vector<std::string>{"Chat Client|Unable to start chat. Make sure you are signed in to MSN Messenger."});

  // A contact that would add an action to the address never reaches the desktop.
  links.clear();
  Position p = Sample();
  // In an xmpp address the part after a question mark names an action, here one that would remove
  // the contact.
  p.MSNChatID = "x@j.org?remove";
  QTest::mouseClick(Show(p).Chat, Qt::LeftButton);
  EXPECT_TRUE(links.empty());
}

TEST_F(PositionCardTest, BuiltInIcons) {
  // On the card 0 to 24 are built in, and numbers outside that range, here 30 and -2, fall back to
  // Icon0, unlike the position list, which shows Custom for 25. The value -1 is left out because
  // it means the user's own icon, which has to be fetched.
  const struct {
    std::int16_t icon;
    const char* shown;
  } table[] = {{0, "Icon0"}, {24, "Icon24"}, {30, "Icon0"}, {-2, "Icon0"}};
  for (const auto& row : table) {
    Position p = Sample();
    p.Icon = row.icon;
    PositionDetail& card = Show(p);
    EXPECT_EQ(card.IconShown(), row.shown) << row.icon;
    EXPECT_FALSE(card.HTTP1().Busy());
    // A null image would mean that the label was given no picture, even though the name of the
    // icon is right.
    ASSERT_NE(card.IconImage->pixmap().toImage(), QImage()) << row.icon;
  }
}

TEST_F(PositionCardTest, OwnIconIsFetchedIntoTemp) {
  server_.Set("/me.png", {"HTTP/1.1 200 OK\r\n", Testing::Png(32, 32, QColor(200, 30, 30))});
  Position p = Sample();
  p.Icon = -1;
  p.IconURL = server_.HostAndPath("/me.png").toStdString();  // no scheme: http is put in front
  PositionDetail& card = Show(p);
  // The download needs the event loop to go on, so directly after Show the card is still loading;
  // WaitIcon then lets it finish.
  EXPECT_EQ(card.IconShown(), "Loading");
  EXPECT_TRUE(card.HTTP1().Busy());
  EXPECT_EQ(card.HTTP1().Address().toString(), server_.Url("/me.png"));
  ASSERT_TRUE(WaitIcon(card));
  EXPECT_EQ(card.IconShown(), "Custom");
  // The file is named after the position's id, which is why an id unfit for a file name has a test
  // of its own below.
  EXPECT_TRUE(fs::is_regular_file(folder_ / "Temp" / "kc0abc_icon"));
  const QImage shown = card.IconImage->pixmap().toImage();
  // The served picture is a single colour, so its middle pixel keeps that colour however the card
  // scales it.
  EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(200, 30, 30));
  card.grab().save(Testing::PicturePath("position-card-own-icon.png"));
}

TEST_F(PositionCardTest, FailedIconsShowError) {
  // The page arrives with status 200, so it can be turned down only for not being a picture.
  server_.Set("/page", {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", "<html>no picture</html>"});
  server_.Set("/huge", {"HTTP/1.1 200 OK\r\n", QByteArray(3 * 1024 * 1024, 'x')});
  const struct {
    const char* what;
    std::string address;
  } table[] = {
      {"not a picture", server_.Url("/page").toStdString()},
      {"missing", server_.Url("/none.png").toStdString()},
      {"larger than the cap", server_.Url("/huge").toStdString()},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    Position p = Sample();
    p.Icon = -1;
    p.IconURL = row.address;
    PositionDetail& card = Show(p);
    ASSERT_TRUE(WaitIcon(card));
    EXPECT_EQ(card.IconShown(), "Error");
  }
  // An address of another scheme is never fetched.
  Position p = Sample();
  p.Icon = -1;
  p.IconURL = "file:///etc/passwd";
  PositionDetail& card = Show(p);
  // No wait is needed here: the scheme is refused before a download starts, so the card shows
  // Error as soon as Show returns.
  EXPECT_EQ(card.IconShown(), "Error");
  EXPECT_FALSE(card.HTTP1().Busy());
  EXPECT_NE(ConsoleText().find("PositionDetail:LoadIcon"), std::string::npos);
}

// An avatar address comes from the positions feed: a feed whose address is not this machine
// (or is not known) cannot name this machine's server, which is asked nothing; a feed served
// from this machine may.
TEST_F(PositionCardTest, AnAvatarTheFeedNamedReachesThisMachineOnlyFromAFeedOnIt) {
  // A second server keeps its own count of connections, apart from whatever else the fixture's
  // server is asked.
  Testing::LoopbackHttpServer avatars;
  avatars.Set("/a.png", {"HTTP/1.1 200 OK\r\n", Testing::Png(16, 16, QColor(20, 160, 60))});
  // The row that loads must stay last. It leaves the icon file in Temp, and the refused rows check
  // that this same file does not exist.
  const struct {
    const char* what;
    std::string feed;
    bool loads;
  } table[] = {
      {"a feed elsewhere", "http://positions.example/feed.xml", false},
      {"a feed whose address is not known", "", false},
      {"a feed on this machine", server_.Url("/feed.xml").toStdString(), true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    // The host is copied, given a new feed address and set again, so the fixture's other callbacks
    // stay as they were. The address is captured by value because the callback is called after
    // this statement is over.
    CardHost host = GetCardHost();
    host.PositionsFeed = [feed = row.feed] { return feed; };
    SetCardHost(host);
    const int asked = avatars.Connections();
    Position p = Sample();
    p.ID = "kc0avatar";
    p.Icon = -1;
    p.IconURL = avatars.Url("/a.png").toStdString();
    PositionDetail& card = SingleCard<PositionDetail>::Get();
    std::vector<std::pair<int, std::string>> errors;
    // The watch is in place before Show, so an error raised while the card is being shown is
    // caught too.
    const auto watch = QObject::connect(&card.HTTP1(), &PictureDownload::Error, [&errors](int code, const QString& why) {
      errors.emplace_back(code, why.toStdString());
    });
    Show(p);
    ASSERT_TRUE(WaitIcon(card));
    // The card outlives this pass of the loop while the errors list does not, so the connection
    // must be cut before the list is gone.
    QObject::disconnect(watch);
    if (row.loads) {
      EXPECT_EQ(card.IconShown(), "Custom");
      EXPECT_TRUE(errors.empty()) << errors[0].second;
      continue;
    }
    EXPECT_EQ(card.IconShown(), "Error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 7);
    ASSERT_FALSE(errors[0].second.empty());
    // The refusal's own words reach the console under the card's source.
    const std::string console = ConsoleText();
    EXPECT_NE(console.find("PositionDetail:HTTP1_Disconnected error [7]: " + errors[0].second), std::string::npos) << console;
    EXPECT_FALSE(fs::exists(folder_ / "Temp" / "kc0avatar_icon"));
    Settle();
    // The count is compared after Settle, so that a connection made a little late would still be
    // seen. No change means the server was never reached, not merely that its answer was dropped.
    EXPECT_EQ(avatars.Connections(), asked);
  }
}

TEST_F(PositionCardTest, HostileIDWritesNothingOutsideTemp) {
  server_.Set("/me.png", {"HTTP/1.1 200 OK\r\n", Testing::Png(8, 8, Qt::green)});
  fs::create_directories(folder_ / "a" / "b");
  Position p = Sample();
  // From the Temp folder this id climbs two levels if it is used as a path, which ends in the
  // folder named a, two levels above Temp.
  p.ID = "../../x";
  p.Icon = -1;
  p.IconURL = server_.Url("/me.png").toStdString();
  // The program folder two levels down, so that "../../x" would land inside the test folder.
  CardHost host = GetCardHost();
  host.ProgramFolder = folder_ / "a" / "b";
  fs::create_directories(host.ProgramFolder / "Temp");
  SetCardHost(host);
  PositionDetail& card = Show(p);
  ASSERT_TRUE(WaitIcon(card));
  EXPECT_EQ(card.IconShown(), "Custom");
  std::vector<std::string> written;
  // The whole test folder is searched and not just Temp, so a file that landed higher up would be
  // found and the count would no longer be one.
  for (const auto& entry : fs::recursive_directory_iterator(folder_))
    if (entry.is_regular_file()) written.push_back(fs::relative(entry.path(), folder_).string());
  ASSERT_EQ(written.size(), 1u);
  // The icon still loads; its file only gets the name that FileStem makes of the id, so the
  // expected name is asked from the same function.
  EXPECT_EQ(written[0], "a/b/Temp/" + PictureDownload::FileStem("../../x") + "_icon");
}

TEST_F(PositionCardTest, ASecondShowEndsTheFirstDownload) {
  // The server sends the head of the answer and does not complete it, so this download stays open
  // until the card ends it.
  server_.Set("/slow.png", {"HTTP/1.1 200 OK\r\n", "\x89PNG", Testing::LoopbackHttpServer::Mode::HeadOnly});
  Position first = Sample();
  first.ID = "first";
  first.Icon = -1;
  first.IconURL = server_.Url("/slow.png").toStdString();
  PositionDetail& card = Show(first);
  // Waiting for the request to arrive makes sure that the second Show interrupts a running
  // download and not one that has yet to begin.
  ASSERT_TRUE(WaitUntil([this] { return server_.Requests("/slow.png") == 1; }));
  Position second = Sample();
  second.Icon = 3;
  Show(second);
  EXPECT_FALSE(card.HTTP1().Busy());
  Settle();
  // Nothing of the first position may turn up late: neither its picture over the second one's icon
  // nor its file in Temp.
  EXPECT_EQ(card.IconShown(), "Icon3");
  EXPECT_FALSE(fs::exists(folder_ / "Temp" / "first_icon"));
}

TEST_F(PositionCardTest, CloseEndsTheDownload) {
  server_.Set("/slow.png", {"HTTP/1.1 200 OK\r\n", "\x89PNG", Testing::LoopbackHttpServer::Mode::HeadOnly});
  Position p = Sample();
  p.Icon = -1;
  p.IconURL = server_.Url("/slow.png").toStdString();
  PositionDetail& card = Show(p);
  card.PicButton->setVisible(false);
  QTest::mouseClick(card.PicButtonHot, Qt::LeftButton);
  EXPECT_FALSE(card.isVisible());
  EXPECT_FALSE(card.HTTP1().Busy());
  // Closing hides the card but keeps the object, so the download is not ended by a destructor; the
  // close itself has to stop it.
  EXPECT_TRUE(SingleCard<PositionDetail>::Loaded());
}

// The webcam card is laid on the corner of the position card that the key names. For DownLeft the
// top is 2000 + 3450 - 3840 = 1610, so both lower edges lie at 5450. For UpRight the left is 1000
// + 3240 - 4050 = 190, so both right edges lie at 4240. The webcam card is the larger one here, so
// it reaches past the opposite sides.
TEST_F(PositionCardTest, WebcamPlacementTable) {
  const double l = 1000, t = 2000, w = 3240, h = 3450, cw = 4050, ch = 3840;
  const struct {
    const char* key;
    double left, top;
  } table[] = {
      {"DownLeft", l, t + h - ch},
      {"UpLeft", l, t},
      {"UpRight", l + w - cw, t},
      {"DownRight", l + w - cw, t + h - ch},
  };
  for (const auto& row : table) {
    const auto at = PositionDetail::WebcamPlace(row.key, l, t, w, h, cw, ch);
    EXPECT_DOUBLE_EQ(at.Left, row.left) << row.key;
    EXPECT_DOUBLE_EQ(at.Top, row.top) << row.key;
  }
}

TEST_F(PositionCardTest, WebcamLinkOpensTheWebcamCardOnTheSameCorner) {
  server_.Set("/cam.png", {"HTTP/1.1 200 OK\r\n", Testing::Png(320, 240, QColor(40, 90, 160))});
  PositionDetail& card = Show(Sample());
  QTest::mouseClick(card.Webcam, Qt::LeftButton);
  // The position card makes way for the webcam card, but it keeps its place and size while hidden,
  // and the expected corner is worked out from them below.
  EXPECT_FALSE(card.isVisible());
  ASSERT_TRUE(SingleCard<WebcamDetail>::Loaded());
  WebcamDetail& webcam = SingleCard<WebcamDetail>::Get();
  EXPECT_TRUE(webcam.isVisible());
  // Both cards must use the same key, or the webcam card's background would point to another
  // corner than the one it was placed on.
  EXPECT_EQ(webcam.PictureKey(), card.mBackgroundKey);
  const auto at = PositionDetail::WebcamPlace(card.mBackgroundKey, card.Left(), card.Top(), card.Width(),
                                            card.Height(), webcam.Width(), webcam.Height());
  EXPECT_DOUBLE_EQ(webcam.Left(), at.Left);
  EXPECT_DOUBLE_EQ(webcam.Top(), at.Top);
  EXPECT_EQ(webcam.Webcam->text(), "KC0ABC/Storm Team's Webcam");
  // The target is set from the position's id when the card opens, so it can be checked without
  // waiting for the picture.
  EXPECT_EQ(webcam.HTTP1().Target(), folder_ / "Temp" / "kc0abc_webcam");
}

}  // namespace
}  // namespace NBRClient
