// The cards and the hover button on a real X server: each is cut to its shape, so the window
// beneath shows around the bubble and inside a hollow button. Runs only on the xcb platform
// (for example under xvfb-run with QT_QPA_PLATFORM=xcb); the offscreen platform has no masks.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include "CardsFixture.h"
#include "DetailButton.h"

namespace NBRClient {
namespace {

// A window of stripes that the cut-out parts let through.
class Stripes : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    for (int x = 0; x < width(); x += 20) p.fillRect(x, 0, 10, height(), QColor(40, 140, 60));
    for (int x = 10; x < width(); x += 20) p.fillRect(x, 0, 10, height(), QColor(230, 230, 230));
  }
};

class CardScreenTest : public Testing::CardsTest {};

TEST_F(CardScreenTest, ShapesOnTheScreen) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  WriteWeatherPictures();
  Stripes back;
  back.setWindowFlags(Qt::FramelessWindowHint);
  back.setGeometry(0, 0, 820, 340);
  back.show();
  QTest::qWait(200);

  stm_->LoadWarnings(Testing::DemoFeed("Warnings.xml"));
  stm_->LoadReports(Testing::DemoFeed("Reports.xml"));
  stm_->LoadMETAR(Testing::DemoFeed("Obs.xml"));
  WarningDetail& warning = SingleCard<WarningDetail>::Get();
  warning.SetLeft(20 * 15);
  warning.SetTop(40 * 15);
  warning.ShowWarning(*stm_->WarningCollection()->Item(1));
  ReportDetail& report = SingleCard<ReportDetail>::Get();
  report.SetLeft(260 * 15);
  report.SetTop(40 * 15);
  report.ShowReport(*stm_->ReportCollection()->Item(1));
  ObsDetail& obs = SingleCard<ObsDetail>::Get();
  obs.SetLeft(500 * 15);
  obs.SetTop(40 * 15);
  obs.ShowObs(*stm_->METARCollection()->Item(1));
  DetailButton filled;
  filled.ShowButton(760 * 15, 80 * 15, 10, 10, true, "Storm Warning", "");
  filled.Timer1_Timer();
  DetailButton hollow;
  hollow.ShowButton(760 * 15, 200 * 15, 30, 30, false, "Storm Report", "");
  QTest::qWait(400);
  QCoreApplication::processEvents();

  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 820, 340).toImage();
  screen.save(Testing::PicturePath("cards-on-x.png"));
  const auto stripe = [&screen](int x, int y) {
    const QRgb c = screen.pixel(x, y);
    return c == qRgb(40, 140, 60) || c == qRgb(230, 230, 230);
  };
  // Each card: the corner away from its pointer lets the stripes through, its middle does not.
  for (const CardFrame* card : {static_cast<const CardFrame*>(&warning), static_cast<const CardFrame*>(&report),
                                static_cast<const CardFrame*>(&obs)}) {
    const QPoint at = card->pos();
    EXPECT_TRUE(stripe(at.x() + card->width() - 1, at.y())) << card->PictureKey();
    EXPECT_FALSE(stripe(at.x() + card->width() / 2, at.y() + card->height() / 2));
  }
  // The hollow button: its inside is the window beneath; no key colour anywhere.
  const QPoint inside = hollow.geometry().topLeft() + QPoint(10, hollow.height() - 12);
  EXPECT_TRUE(stripe(inside.x(), inside.y()));
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x) ASSERT_NE(screen.pixel(x, y), qRgb(0, 0, 255)) << x << "," << y;
}

}  // namespace
}  // namespace NBRClient
