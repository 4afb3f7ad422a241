// The observation card: the texts of each row, the rows that move, the weather picture by
// day and night from the Icons folder, and the forecast link.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>

#include <QImage>
#include <QLabel>
#include <QTest>

#include "CardsFixture.h"
#include "Util.h"

namespace NBRClient {
namespace {

using NBRSTManager::SkyType;
using NBRSTManager::WeatherType;

class ObservationCardTest : public Testing::CardsTest {
 protected:
  void SetUp() override {
    // Local time is UTC, so that the station at Greenwich has its sun at known clock times.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    CardsTest::SetUp();
    WriteWeatherPictures();
  }
  static NBRSTManager::METAR Greenwich() {
    NBRSTManager::METAR m;
    m.Station = "EGLC";
    m.Latitude = 51.5;
    m.Longitude = "0.0";
    m.Temperature = 70;
    m.Dewpoint = 50;
    m.WindSpeed = 10;
    m.WindDirection = 315;
    m.Pressure = 1013.2;
    m.Visibility = 10;
    m.Sky = SkyType::Clear;
    m.ObsTime = Platform::MakeDate(2024, 5, 20, 2, 50);
    return m;
  }
  static ObsDetail& Card() { return SingleCard<ObsDetail>::Get(); }
};

TEST_F(ObservationCardTest, RowTexts) {
  struct Wind {
    std::int16_t knots, direction;
    const char* text;
  };
  for (const Wind& w : {Wind{10, 315, "From NW at 11 mph"}, Wind{-1, 315, "Calm"}, Wind{0, 90, "Calm"}})
    EXPECT_EQ(ObsDetail::WindText(w.knots, w.direction), w.text) << w.knots;
  EXPECT_EQ(ObsDetail::DewText(70, 50), "50\u00B0F (49% Humidity)");
  EXPECT_EQ(ObsDetail::DewText(70, 0), "--");
  EXPECT_EQ(ObsDetail::DewText(0, 50), "50\u00B0F");
  struct Sight {
    float visibility;
    double ceiling;
    const char* text;
  };
  for (const Sight& s : {Sight{0, 800, "-- (800 ft Ceiling)"}, Sight{10, 12000, "10 mi (12,000 ft Ceiling)"},
                         Sight{1.5f, 0, "1.5 mi"}, Sight{-1, 0, "--"}})
    EXPECT_EQ(ObsDetail::VisibilityText(s.visibility, s.ceiling), s.text) << s.visibility;
}

TEST_F(ObservationCardTest, PictureTable) {
  // Present weather wins over the sky, day or night; only four skies have a night picture.
  EXPECT_EQ(ObsDetail::PictureFor(WeatherType::ContinuousRainLight, SkyType::Clear, false), "METAR_GRAPHIC_RAIN.BMP");
  EXPECT_EQ(ObsDetail::PictureFor(WeatherType::ContinuousRainLight, SkyType::Overcast, true), "METAR_GRAPHIC_RAIN.BMP");
  EXPECT_EQ(ObsDetail::PictureFor(WeatherType::ThunderstormHail, SkyType::Few, true),
            "METAR_GRAPHIC_THUNDER_RAIN.BMP");
  EXPECT_EQ(ObsDetail::PictureFor(static_cast<WeatherType>(7), SkyType::Clear, true), "METAR_GRAPHIC_NR.BMP");
  EXPECT_EQ(ObsDetail::PictureFor(WeatherType::Other, SkyType::Broken, false), "METAR_GRAPHIC_BKN_NGT.BMP");
  EXPECT_EQ(ObsDetail::PictureFor(WeatherType::NoneReported, SkyType::Overcast, false), "METAR_GRAPHIC_OVC.BMP");
  EXPECT_EQ(ObsDetail::PictureFor(WeatherType::NoneReported, SkyType::Overcast, true), "METAR_GRAPHIC_OVC.BMP");
  EXPECT_EQ(ObsDetail::PictureFor(WeatherType::NoneReported, SkyType::NotReported, true), "METAR_GRAPHIC_NR.BMP");
}

TEST_F(ObservationCardTest, NightBeforeSunriseDayAfter) {
  // 02:50 UTC on 20 May is before the sunrise at Greenwich (about 4:00 AM).
  clock_.Set(Platform::MakeDate(2024, 5, 20, 2, 50));
  Card().ShowObs(Greenwich());
  EXPECT_EQ(Card().PictureName(), "METAR_GRAPHIC_CLR_NGT.BMP");
  EXPECT_FALSE(Card().IconImage->pixmap().isNull());  // found in lower case
  const std::string rise = Card().SunriseTime->text().toStdString();
  EXPECT_TRUE(rise.rfind("3:", 0) == 0 || rise.rfind("4:", 0) == 0) << rise;
  EXPECT_EQ(rise.substr(rise.size() - 2), "AM");
  clock_.Set(Platform::MakeDate(2024, 5, 20, 12, 0));
  Card().ShowObs(Greenwich());
  EXPECT_EQ(Card().PictureName(), "METAR_GRAPHIC_CLR.BMP");
  // Rain shows its own picture at night too.
  clock_.Set(Platform::MakeDate(2024, 5, 20, 2, 50));
  auto rain = Greenwich();
  rain.Weather = WeatherType::ContinuousRainLight;
  Card().ShowObs(rain);
  EXPECT_EQ(Card().PictureName(), "METAR_GRAPHIC_RAIN.BMP");
}

TEST_F(ObservationCardTest, FieldsAndRows) {
  clock_.Set(Platform::MakeDate(2024, 5, 20, 12, 0));
  Card().ShowObs(Greenwich());
  ObsDetail& card = Card();
  EXPECT_EQ(card.Temp->text(), "70\u00B0F");
  EXPECT_EQ(card.ObsTime->text(), "at 2:50 AM");
  EXPECT_EQ(card.Wind->text(), "From NW at 11 mph");
  EXPECT_EQ(card.Dew->text(), "50\u00B0F (49% Humidity)");
  EXPECT_EQ(card.Pressure->text().toStdString(), Util::FormatPressure(1013.2) + " (Steady)");
  EXPECT_EQ(card.Visibility->text(), "10 mi");
  EXPECT_EQ(card.Station->text(), "EGLC");
  // No present weather: the time and the temperature move down.
  EXPECT_EQ(card.ObsTime->y(), 405 / 15);
  EXPECT_EQ(card.Temp->y(), 510 / 15);
  EXPECT_FALSE(card.WaveHeight->isVisibleTo(&card));
  EXPECT_EQ(card.SunriseTime->y(), 2385 / 15);
  EXPECT_EQ(card.SunsetLabel->y(), 2610 / 15);

  // A buoy: the wave row shows and the sun rows move down one row.
  auto buoy = Greenwich();
  buoy.WaveHeight = 1.6f;
  buoy.Temperature = 0;
  buoy.PressureChange = -1.2;
  buoy.Weather = WeatherType::ContinuousRainLight;
  card.ShowObs(buoy);
  EXPECT_TRUE(card.WaveHeight->isVisibleTo(&card));
  EXPECT_EQ(card.WaveHeight->text(), "1.6 ft");
  EXPECT_EQ(card.SunriseLabel->y(), 2610 / 15);
  EXPECT_EQ(card.SunsetTime->y(), 2835 / 15);
  EXPECT_EQ(card.Temp->text(), "");
  EXPECT_TRUE(card.Pressure->text().endsWith(" (Falling)"));
  EXPECT_EQ(card.ObsTime->y(), 315 / 15);
  // Weather text of 11 characters or fewer is bold, longer is not.
  EXPECT_EQ(card.Weather->font().bold(), buoy.WeatherString().size() <= 11) << buoy.WeatherString();
  card.grab().save(Testing::PicturePath("observation-card-buoy.png"));
}

TEST_F(ObservationCardTest, ForecastLinkAndClicks) {
  auto m = Greenwich();
  m.Station = "K&X=1";
  Card().ShowObs(m);
  QTest::mouseClick(Card().ForecastLink, Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://www.nimbrel.example/app/viewforecast.asp?station=K%26X%3D1");
  EXPECT_TRUE(Card().isVisible());
  QTest::mouseClick(Card().Wind, Qt::LeftButton);
  EXPECT_FALSE(Card().isVisible());
}

TEST_F(ObservationCardTest, FromTheDemoFeed) {
  // The pictures the program ships, not the test's labelled ones.
  std::filesystem::remove_all(folder_ / "Icons");
  std::filesystem::copy(std::filesystem::path(NBR_SOURCE_DIR) / "demo" / "Icons", folder_ / "Icons");
  stm_->LoadMETAR(Testing::DemoFeed("Obs.xml"));
  const auto m = stm_->METARCollection()->Item(1);
  Card().SetLeft(3000);
  Card().SetTop(3000);
  Card().ShowObs(*m);
  EXPECT_EQ(Card().Station->text().toStdString(), m->Station);
  EXPECT_FALSE(Card().IconImage->pixmap().isNull());
  const QImage shot = Testing::Shot(Card(), "observation-card.png");
  // The station's name and the weather picture are drawn on the card.
  EXPECT_TRUE(Testing::DrawnIn(shot, Card(), *Card().Station));
  EXPECT_TRUE(Testing::DrawnIn(shot, Card(), *Card().IconImage));
}

// The program folder ships a picture for every choice the card can make, in a form Qt reads,
// with a clear background so that it sits on the card's shading.
TEST_F(ObservationCardTest, TheProgramShipsEveryPicture) {
  const std::filesystem::path icons = std::filesystem::path(NBR_SOURCE_DIR) / "demo" / "Icons";
  std::set<std::string> chosen;
  for (int weather = 0; weather <= 100; ++weather)
    for (int sky = 0; sky <= 5; ++sky)
      for (const bool day : {true, false})
        chosen.insert(ObsDetail::PictureFor(static_cast<WeatherType>(weather), static_cast<SkyType>(sky), day));
  EXPECT_EQ(chosen.size(), 18u);
  for (const std::string& name : chosen) {
    const QImage picture(QString::fromStdString((icons / name).string()));
    ASSERT_FALSE(picture.isNull()) << name;
    EXPECT_EQ(picture.size(), QSize(50, 45)) << name;
    EXPECT_TRUE(picture.hasAlphaChannel()) << name;
    EXPECT_EQ(qAlpha(picture.pixel(0, picture.height() - 1)), 0) << name;
  }
  std::size_t shipped = 0;
  for (const auto& entry : std::filesystem::directory_iterator(icons)) shipped += chosen.count(entry.path().filename().string());
  EXPECT_EQ(shipped, chosen.size());
}

}  // namespace
}  // namespace NBRClient
