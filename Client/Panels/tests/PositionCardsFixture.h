#pragma once
// The position and webcam cards against a real HTTP server on loopback: the cards' fixture
// with a Temp folder, and link handlers that record instead of opening anything.
#include <filesystem>
#include <string>
#include <vector>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QElapsedTimer>
#include <QUrl>

#include "CardsFixture.h"
#include "Core/tests/LoopbackHttpServer.h"
#include "PositionCard.h"
#include "WebcamCard.h"

namespace NBRClient::Testing {

// A picture file's bytes: `width` x `height` of one colour.
inline QByteArray Png(int width, int height, const QColor& color) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A photograph-like picture: a sky over a field, with a sun, so that a screenshot shows scaling.
inline QByteArray Photo(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixelColor(x, y, y < height * 2 / 3 ? QColor(90 + 100 * y / height, 140 + 80 * y / height, 230)
                                                   : QColor(70, 120 + 40 * x / width, 50));
  for (int y = -12; y <= 12; ++y)
    for (int x = -12; x <= 12; ++x)
      if (x * x + y * y <= 144) image.setPixelColor(width * 3 / 4 + x, height / 4 + y, QColor(255, 220, 90));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class PositionCardsTest : public CardsTest {
 protected:
  void SetUp() override {
    CardsTest::SetUp();
    std::filesystem::create_directories(folder_ / "Temp");
    // The positions feed is served from this machine too, so its pictures may be.
    CardHost host = GetCardHost();
    host.PositionsFeed = [this] { return server_.Url("/PosTrack.xml").toStdString(); };
    SetCardHost(host);
    PositionDetail::SetLinks({[this](const QUrl& url) {
                                links.push_back(url.toString().toStdString());
                                return linkHandled;
                              },
                              [this](const QString& title, const QString& text) {
                                warnings.push_back(title.toStdString() + "|" + text.toStdString());
                              }});
  }
  void TearDown() override {
    SingleCard<PositionDetail>::Unload();
    SingleCard<WebcamDetail>::Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PositionDetail::SetLinks({});
    CardsTest::TearDown();
  }

  // Runs the event loop until `done` (a guard against a hang, not a measure of time).
  template <typename Done>
  static bool WaitUntil(Done done) {
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
  }
  // Lets queued network events run, so that anything late would have arrived.
  static void Settle() {
    for (int i = 0; i < 30; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  LoopbackHttpServer server_;
  std::vector<std::string> links;
  std::vector<std::string> warnings;
  bool linkHandled = true;
};

}  // namespace NBRClient::Testing
