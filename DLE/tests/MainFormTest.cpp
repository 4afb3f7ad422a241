// The engine's window under the offscreen platform: what it shows, saved as a picture.
#include "MainForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <chrono>

#include "Engine.h"
#include "Envelope.h"
#include "Peers.h"
#include "Protocol.h"
#include "Utils.h"

using namespace NBRDownloadTest;

namespace {

TEST(MainFormTest, ShowsQueueLogTotalsAndStatusWithoutPasswords) {
  int argc = 1;
  char name[] = "NBRDLETests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  TempFolder home;
  NBRDLE::EngineSettings settings{"127.0.0.1", 0, NBRDownload::WebProxy{"http://pu:serverpassword@proxy.example", 8080, "pu", "proxypassword"},
                                  NBRDLE::kDefaultMaxDownloadSize, {}};
  const std::string secret = NBRDownload::Envelope::NewSecret();
  NBRDLE::Engine engine(settings, secret, home.Path());
  engine.Start();
  NBRDLE::MainForm form(engine);
  form.show();

  auto client = NBRDownload::UdpPort::ForPeer(engine.LocalEndpoint());
  const std::string get = NBRDownload::Protocol::BuildGet(
      {"ftp://joe:urlpassword@127.0.0.1:1/f.xml", "m1", 0, "joe", "getpassword", ""});
  client.SendTo(engine.LocalEndpoint(), NBRDownload::Envelope::Seal(secret, 1, get));
  client.SendTo(engine.LocalEndpoint(), NBRDownload::Envelope::Seal(secret, 2, "STATUS"));
  client.SendTo(engine.LocalEndpoint(), "STATUS");  // not from the client: dropped, and said so
  int replies = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (replies < 2 && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    while (client.Receive()) ++replies;
  }
  ASSERT_EQ(replies, 2);
  form.Refresh();

  const QString log = form.findChild<QPlainTextEdit*>("NetCommText")->toPlainText();
  EXPECT_TRUE(log.contains("> GET ")) << log.toStdString();
  EXPECT_TRUE(log.contains("> ERROR ")) << log.toStdString();
  EXPECT_TRUE(log.contains("> Ready")) << log.toStdString();
  EXPECT_TRUE(log.contains("Dropped a datagram")) << log.toStdString();
  for (const char* secretText : {"urlpassword", "getpassword", "proxypassword", "serverpassword"}) {
    EXPECT_FALSE(log.contains(secretText)) << secretText;
  }
  EXPECT_EQ(form.findChild<QLabel*>("StatusLabel")->text(), "Ready");
  EXPECT_EQ(form.findChild<QLabel*>("FilesLabel")->text(), "0");
  EXPECT_EQ(form.findChild<QLabel*>("BytesValueLabel")->text(), "0 KB");
  // The proxy's address as libcurl uses it, without the user name and password it holds.
  EXPECT_EQ(form.findChild<QLabel*>("lblProxy")->text(), "http://proxy.example:8080");
  for (const char* name : {"StatusLabel", "lblProxy"}) {
    EXPECT_EQ(form.findChild<QLabel*>(name)->textFormat(), Qt::PlainText) << name;
  }
  EXPECT_EQ(form.windowTitle(), "Nimbrel Download Engine");
  EXPECT_TRUE(form.grab().save(NBR_BINARY_DIR "/DLE-MainForm.png"));

  // The button queues "SHUTDOWN" like a command from the client.
  QSignalSpy shutdown(&engine, &NBRDLE::Engine::shutdownRequested);
  form.findChild<QPushButton*>("ShutdownButton")->click();
  EXPECT_TRUE(shutdown.wait(10000));
}

}  // namespace
