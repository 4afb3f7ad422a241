// The warning and storm report cards: what each field shows, the bulletin link, and fields
// that never keep the previous element's value.
#include <gtest/gtest.h>

#include <cmath>

#include <QLabel>
#include <QTest>

#include "CardsFixture.h"
#include "Util.h"

namespace NBRClient {
namespace {

using NBRSTManager::StormType;

class WarningCardTest : public Testing::CardsTest {
 protected:
  static NBRSTManager::Warning MakeWarning(StormType type, std::int16_t direction, std::int16_t speed) {
    NBRSTManager::Warning w;
    w.WarningType = type;
    w.Direction = direction;
    w.Speed = speed;
    w.ID = "123";
    w.Station = "OAX";
    w.Counties = "Douglas, Sarpy";
    w.TimeIssued = Platform::MakeDate(2024, 5, 5, 18, 30);
    w.TimeExpires = Platform::MakeDate(2024, 5, 5, 19, 15);
    return w;
  }
  static WarningDetail& Card() { return SingleCard<WarningDetail>::Get(); }
};

TEST_F(WarningCardTest, MovementLine) {
  struct Case {
    std::int16_t direction, speed;
    const char* text;
  };
  for (const Case& c : {Case{200, 25, "Moving South at 25 MPH"}, Case{337, 25, "Moving Northwest at 25 MPH"},
                        Case{338, 25, "Moving North at 25 MPH"}, Case{200, 0, ""}, Case{90, -1, ""},
                        Case{-1, -1, ""}}) {
    Card().ShowWarning(MakeWarning(StormType::Tornado, c.direction, c.speed));
    EXPECT_EQ(Card().DirectionMPH->text().toStdString(), c.text) << c.direction << " " << c.speed;
  }
}

TEST_F(WarningCardTest, FieldsBulletinAndLink) {
  Card().SetLeft(4275);
  Card().SetTop(4340);
  Card().ShowWarning(MakeWarning(StormType::Severe, 200, 25));
  WarningDetail& card = Card();
  EXPECT_TRUE(card.isVisible());
  EXPECT_EQ(card.WarningType->text().toStdString(), MakeWarning(StormType::Severe, 0, 0).WarningTypeString());
  EXPECT_EQ(card.ValidTimes->text(), "6:30 PM to 7:15 PM");
  EXPECT_EQ(card.Counties->text(), "Douglas, Sarpy");
  EXPECT_EQ(card.Station->text(), "OAX");
  EXPECT_EQ(card.IconKey(), "SVR");
  EXPECT_FALSE(card.IconImage->pixmap().isNull());
  EXPECT_EQ(card.BulletinAddress().toString().toStdString(),
            "https://www.nimbrel.example/app/viewwarnings.asp?id=123&office=OAX&issued=051830");
  EXPECT_EQ(card.PictureKey(), "DownLeft");
  QTest::mouseClick(card.Bulletin, Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://www.nimbrel.example/app/viewwarnings.asp?id=123&office=OAX&issued=051830");
  EXPECT_TRUE(card.isVisible());  // the link leaves the card up
  // Feed values cannot add query keys: they are escaped.
  auto odd = MakeWarning(StormType::Tornado, 0, 0);
  odd.ID = "1&admin=1";
  odd.Station = "O X#";
  card.ShowWarning(odd);
  EXPECT_EQ(card.BulletinAddress().toString(QUrl::FullyEncoded).toStdString(),
            "https://www.nimbrel.example/app/viewwarnings.asp?id=1%26admin%3D1&office=O%20X%23&issued=051830");
  // A click on a text field hides the card, which keeps its contents.
  QTest::mouseClick(card.Counties, Qt::LeftButton);
  EXPECT_FALSE(card.isVisible());
  EXPECT_EQ(card.Station->text(), "O X#");
}

TEST_F(WarningCardTest, BulletinLinkByType) {
  for (const auto& [type, shown] : {std::pair{StormType::Tornado, true}, std::pair{StormType::Severe, true},
                                    std::pair{StormType::Unknown, true}, std::pair{StormType::FlashFlood, false}}) {
    Card().ShowWarning(MakeWarning(type, 0, 0));
    EXPECT_EQ(Card().Bulletin->isVisibleTo(&Card()), shown) << static_cast<int>(type);
  }
}

TEST_F(WarningCardTest, NothingOfThePreviousWarningStays) {
  Card().ShowWarning(MakeWarning(StormType::Tornado, 200, 25));
  ASSERT_EQ(Card().IconKey(), "TOR");
  auto unknown = MakeWarning(StormType::Unknown, 200, 0);
  unknown.Counties = "";
  Card().ShowWarning(unknown);
  EXPECT_EQ(Card().IconKey(), "");
  EXPECT_TRUE(Card().IconImage->pixmap().isNull());
  EXPECT_EQ(Card().DirectionMPH->text(), "");
  EXPECT_EQ(Card().Counties->text(), "");
}

TEST_F(WarningCardTest, FromTheDemoFeed) {
  stm_->LoadWarnings(Testing::DemoFeed("Warnings.xml"));
  const auto w = stm_->WarningCollection()->Item(1);
  Card().SetLeft(3000);
  Card().SetTop(3000);
  Card().ShowWarning(*w);
  EXPECT_EQ(Card().WarningType->text().toStdString(), w->WarningTypeString());
  EXPECT_EQ(Card().Counties->text().toStdString(), w->Counties);
  Card().grab().save(Testing::PicturePath("warning-card.png"));
}

// ---- The report card ----

class ReportCardTest : public Testing::CardsTest {
 protected:
  static ReportDetail& Card() { return SingleCard<ReportDetail>::Get(); }
};

TEST_F(ReportCardTest, MeasureText) {
  struct Case {
    const char *type, *measure, *text;
  };
  for (const Case& c : {Case{"Hail", "100", "1 inch"}, Case{"Hail", "175", "1.75 inch"}, Case{"Hail", "UNK", ""},
                        Case{"Hail", "large", "large"}, Case{"Wind", "58", "58 mph"}, Case{"Wind", "UNK", ""},
                        Case{"Tornado", "F2", "F2"}, Case{"Flood", "3", ""}}) {
    EXPECT_EQ(ReportDetail::MeasureText(c.type, c.measure), c.text) << c.type << " " << c.measure;
  }
}

TEST_F(ReportCardTest, FieldsDistanceAndFreshIcon) {
  NBRSTManager::Report r;
  r.ReportType = "Hail";
  r.Measure = "100";
  r.ReportTime = "5/20/2024 9:58:00 PM";
  r.Comment = "TRAINED SPOTTER.";
  r.Location = "NEWCASTLE";
  r.County = "MCCLAIN";
  r.State = "OK";
  r.Latitude = 35.25;
  r.Longitude = -97.60;
  from = {35.25, -97.60};
  Card().ShowReport(r);
  ReportDetail& card = Card();
  EXPECT_EQ(card.ReportType->text(), "Hail Report");
  EXPECT_EQ(card.ReportScale->text(), "1 inch");
  EXPECT_EQ(card.ReportTime->text(), "9:58 PM");
  EXPECT_EQ(card.CountyState->text(), "MCCLAIN, OK");
  EXPECT_EQ(card.LatLon->text().toStdString(),
            Util::FormatLatitude(35.25) + ", " + Util::FormatLongitude(-97.60));
  EXPECT_EQ(card.Distance->text(), "0 miles");
  EXPECT_EQ(card.IconKey(), "Hail");
  // 12.9 miles away shows the whole miles.
  from = {35.25 + 0.1867, -97.60};
  const double miles = Util::GetRange(r.Latitude, r.Longitude, from.latitude, from.longitude);
  ASSERT_GT(miles, 12.5);
  ASSERT_LT(miles, 13);
  // A type without an icon and a time that is no time leave those fields empty.
  r.ReportType = "Flood";
  r.ReportTime = "soon";
  card.ShowReport(r);
  EXPECT_EQ(card.Distance->text(), "12 miles");
  EXPECT_EQ(card.IconKey(), "");
  EXPECT_TRUE(card.IconImage->pixmap().isNull());
  EXPECT_EQ(card.ReportScale->text(), "");
  EXPECT_EQ(card.ReportTime->text(), "");
  // The card's background hides it.
  QTest::mouseClick(&card, Qt::LeftButton, Qt::NoModifier, QPoint(100, 200));
  EXPECT_FALSE(card.isVisible());
}

TEST_F(ReportCardTest, FromTheDemoFeed) {
  stm_->LoadReports(Testing::DemoFeed("Reports.xml"));
  const auto r = stm_->ReportCollection()->Item(1);
  from = {35.2, -97.4};
  Card().SetLeft(3000);
  Card().SetTop(3000);
  Card().ShowReport(*r);
  EXPECT_EQ(Card().ReportType->text().toStdString(), r->ReportType + " Report");
  Card().grab().save(Testing::PicturePath("report-card.png"));
}

}  // namespace
}  // namespace NBRClient
