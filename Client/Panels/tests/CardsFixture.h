#pragma once
// The map cards on the panels' fixture: a card host that records keys and opened pages,
// weather pictures in the program folder's Icons, and the cards unloaded after each test.
#include <filesystem>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>

#include "CardFrame.h"
#include "ObservationCard.h"
#include "PanelsFixture.h"
#include "ReportCard.h"
#include "WarningCard.h"

namespace NBRClient::Testing {

class CardsTest : public PanelsTest {
 protected:
  void SetUp() override {
    PanelsTest::SetUp();
    CardHost host;
    host.StormTracking = stm_;
    host.Clock = &clock_;
    host.WebSite = "https://www.nimbrel.example";
    host.ProgramFolder = folder_;
    host.OpenURL = [this](const std::string& url) { opened.push_back(url); };
    host.Window_KeyDown = [this](int key, int shift) { keys.emplace_back(key, shift); };
    host.UserPosition = [this] { return from; };
    SetCardHost(host);
  }
  void TearDown() override {
    SingleCard<WarningDetail>::Unload();
    SingleCard<ReportDetail>::Unload();
    SingleCard<ObsDetail>::Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetCardHost({});
    PanelsTest::TearDown();
  }

  // Writes the weather pictures into Icons, each a distinct colour, their names in lower case
  // so that the look-up has to ignore case.
  void WriteWeatherPictures() {
    const std::filesystem::path icons = folder_ / "Icons";
    std::filesystem::create_directories(icons);
    int hue = 0;
    for (const char* name : {"CLR", "CLR_NGT", "FEW", "FEW_NGT", "SCT", "SCT_NGT", "BKN", "BKN_NGT", "OVC", "NR", "FOG",
                             "THUNDER", "RAIN", "THUNDER_RAIN", "FUNNEL", "MIXED", "SNOW", "THUNDER_HEAVY"}) {
      QImage picture(48, 42, QImage::Format_RGB32);
      picture.fill(QColor::fromHsv(hue, 120, 230));
      QPainter p(&picture);
      p.drawText(picture.rect(), Qt::AlignCenter | Qt::TextWordWrap, QString(name).replace('_', ' '));
      p.end();
      hue += 19;
      const std::string file = "metar_graphic_" + QString(name).toLower().toStdString() + ".bmp";
      picture.save(QString::fromStdString((icons / file).string()), "BMP");
    }
  }

  std::vector<std::string> opened;
  std::vector<std::pair<int, int>> keys;
  SummaryWindow::GPSFix from;
};

}  // namespace NBRClient::Testing
