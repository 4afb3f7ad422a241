// Symbols by file stem, drawn by us, and picture files.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>

#include "Color.h"
#include "SymbolList.h"
#include "TestSupport.h"
#include "VectorLayer.h"
#include "Viewer.h"

using namespace MapKit;

namespace {

TEST(SymbolTest, SystemSymbolsAreFoundByStemWithoutCase) {
  auto& list = SymbolList::Shared();
  // Slashes, backslashes, letter case, folder and extension all vary here. The folders need not
  // exist, because a known stem alone selects the drawing.
  for (const char* path : {"/opt/nimbrel/Symbols/gps.cgm", "C:\\Nimbrel\\Symbols\\GPS.CGM", "Symbols/METAR_BARB_15.cgm",
                           "METAR_SKY_OVC.cgm", "StormReports_Hail.wmf", "home.cgm", "mobile.cgm",
                           "/x/Icons/METAR_GRAPHIC_THUNDER_RAIN.BMP", "METAR_WEATHER_SNOW_HVY.cgm", "METAR_PRES_FALLING.cgm",
                           "METAR_VECTOR.cgm"})
    EXPECT_TRUE(list.Prepare(path)) << path;
  EXPECT_EQ(list.Prepare("a/gps.cgm"), list.Prepare("b/GPS.cgm"));  // one drawing per stem
  EXPECT_EQ(list.Prepare("/nowhere/unknown.cgm"), nullptr);
  // The folder b.c has a dot of its own, so the extension may be looked for only after the last
  // separator. The stem keeps its letter case, and ignoring case is left to the lookup.
  EXPECT_EQ(SymbolList::Stem("C:\\a\\b.c\\METAR_SKY_CLR.cgm"), "METAR_SKY_CLR");
}

TEST(SymbolTest, EveryBarbAndWeatherSymbolDrawsSomething) {
  std::vector<std::string> stems;
  for (int k : {0, 1, 5, 10, 15, 20, 25, 30, 40, 50}) stems.push_back("METAR_BARB_" + std::to_string(k));
  for (const char* w : {"SMOKE", "HAZE", "FOG_LGT", "LIGHTNING", "PRECIP_NEAR", "THUNDER", "SQUALL", "FOG", "RAIN_LGT",
                        "RAIN_MOD", "RAIN_HVY", "SNOW_LGT", "SNOW_MOD", "SNOW_HVY", "SHOWER_RAIN", "SHOWER_RAIN_HVY",
                        "SHOWER_HAIL", "THUNDER_RAIN", "THUNDER_RAIN_HVY"})
    stems.push_back(std::string("METAR_WEATHER_") + w);
  for (const char* g : {"FOG", "THUNDER", "RAIN", "THUNDER_RAIN", "FUNNEL", "MIXED", "SNOW", "THUNDER_HEAVY", "CLR",
                        "CLR_NGT", "FEW", "FEW_NGT", "SCT", "SCT_NGT", "BKN", "BKN_NGT", "OVC"})
    stems.push_back(std::string("METAR_GRAPHIC_") + g);
  for (const auto& stem : stems) {
    auto symbol = SymbolList::Shared().Prepare(stem + ".cgm");
    // A stem without a drawing ends the whole test, since the null symbol could not be drawn. A
    // symbol that draws too little only records a failure, and the loop goes on.
    ASSERT_TRUE(symbol) << stem;
    QImage img(48, 48, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    // Symbols draw around the origin, so it is moved to the middle of the picture. A size of 40
    // leaves 4 pixels free on each side of the 48.
    p.translate(24, 24);
    symbol->Draw(p, 40, QColor(255, 255, 255));
    p.end();
    // The background is fully transparent, so each pixel with some alpha was put there by the
    // symbol, whatever its colour. More than 8 such pixels are required, which rules out a stray
    // dot.
    int drawn = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) drawn += qAlpha(img.pixel(x, y)) > 0;
    EXPECT_GT(drawn, 8) << stem;
  }
}

TEST(SymbolTest, WindBarbPointsWhereTheWindComesFrom) {
  // The overlay turns a barb by the wind direction plus 180 degrees: a west wind (270)
  // turns it by 90, and its staff must then reach west of the station.
  Viewer viewer;
  viewer.resize(200, 200);
  viewer.SetVisibleExtent(Extent::Of(-1, -1, 1, 1));
  auto layer = std::make_shared<VectorLayer>();
  layer->SetName("_METAR");
  auto s = layer->CreateShape(XgisShapeTypePoint);
  s->AddPoint({0, 0});
  s->Params().Marker.Symbol = SymbolList::Shared().Prepare("METAR_BARB_10.cgm");
  s->Params().Marker.Size = -80;
  s->Params().Marker.Color = 0;
  // The rotation is in radians: 270 + 180 = 450, which modulo 360 is 90 degrees, or about 1.57.
  s->Params().Marker.SymbolRotate = (270 + 180) % 360 * M_PI / 180;
  viewer.Add(layer);
  QImage img = viewer.RenderImage();
  MapKitTest::SaveShot(img, "barb_west_wind");
  QPoint c = viewer.MapToScreen({0, 0});
  // The station is at pixel (100, 100). The 5 by 5 square around (72, 100) must contain some of
  // the staff, with a wide tolerance so that smoothed edges count. The mirrored square to the east
  // must have none, which catches a barb turned the wrong way round.
  EXPECT_GT(MapKitTest::CountNear(img, c + QPoint(-28, 0), 2, Qt::black, 100), 0);
  EXPECT_EQ(MapKitTest::CountNear(img, c + QPoint(28, 0), 2, Qt::black, 100), 0);
}

TEST(SymbolTest, ReportSymbolsKeepTheirOwnColours) {
  auto tornado = SymbolList::Shared().Prepare("StormReports_Tornado.wmf");
  QImage img(40, 40, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.translate(20, 20);
  tornado->Draw(p, 30, QColor(0, 255, 0));  // the marker colour is not used
  p.end();
  // The probe is 6 pixels above the centre. Had the green marker colour been used, the green
  // channel would differ by 255, far beyond the tolerance of 20.
  EXPECT_TRUE(MapKitTest::PixelNear(img, {20, 14}, QColor(190, 0, 0), 20));
}

TEST(SymbolTest, PictureFilesAreShownAsTheyAre) {
  QTemporaryDir dir;
  QString path = dir.filePath("webcam.png");
  QImage pic(10, 10, QImage::Format_RGB32);
  pic.fill(QColor(10, 20, 200));
  // The picture must be on disk before Prepare is called, since its stem is not a built-in one and
  // the file itself is read.
  ASSERT_TRUE(pic.save(path));
  auto symbol = SymbolList::Shared().Prepare(path.toStdString());
  ASSERT_TRUE(symbol);
  QImage img(30, 30, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.translate(15, 15);
  symbol->Draw(p, 20, QColor(255, 0, 0));
  p.end();
  EXPECT_TRUE(MapKitTest::PixelNear(img, {15, 15}, QColor(10, 20, 200), 5));
  // Size 20 around (15, 15) reaches from 5 to 25, so (2, 2) lies outside the picture and keeps the
  // white fill.
  EXPECT_TRUE(MapKitTest::PixelNear(img, {2, 2}, QColor(255, 255, 255), 5));
  EXPECT_EQ(SymbolList::Shared().Prepare(dir.filePath("missing.png").toStdString()), nullptr);
}

}  // namespace
