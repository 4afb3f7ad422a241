// The download controller inside a Qt program: the program keeps running its own events
// while the controller waits for the engine, and replies arrive through the event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "DownloadController.h"
#include "Peers.h"
#include "QtEventPump.h"

using namespace NBRDownloadTest;
using NBRDownload::DownloadController;
using NBRDownload::DownloadStatus;

namespace {

TEST(ControllerQtTest, HostStaysResponsiveAndRepliesArriveThroughTheEventLoop) {
  int argc = 1;
  char name[] = "NBRDLETests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  TempFolder home, site;
  WriteFile(site.Path() / "obs.xml", std::string(50000, 'o'));
  HttpPeer http(site.Path());
  const std::uint16_t port = FreeUdpPort();
  WriteAppConfig(home.Path(), "127.0.0.1", port);
  auto config = std::make_shared<NBRConfig::ConfigurationManager>();
  config->ConnConfig->UDPServerHost = "127.0.0.1";
  config->ConnConfig->UDPServerPort = port;
  config->AppConfig->AppPath = home.Path().string();

  QtEventPump pump;
  auto controller = std::make_unique<DownloadController>(DownloadController::Host{&pump, nullptr, nullptr});
  controller->SetEngineProgram(EngineProgram());

  // A timer of the host that is due at once: it runs while the controller waits.
  bool hostEventRan = false;
  QTimer::singleShot(0, [&] { hostEventRan = true; });
  controller->Initialize(config);
  EXPECT_TRUE(hostEventRan);

  std::vector<std::string> finals, messages;
  controller->OnMessageReceived.Connect([&](const std::string& m) { messages.push_back(m); });
  controller->OnDownloadComplete.Connect([&](Platform::Date) { finals.push_back("complete"); });
  controller->OnDownloadError.Connect([&](std::int16_t code, const std::string&) { finals.push_back(std::to_string(code)); });
  NBRMap::Map m;
  m.ID = "STOBS";
  m.URL = http.Url("/obs.xml");
  controller->DownloadMap(m);
  EXPECT_EQ(controller->Status(), DownloadStatus::Busy);

  QEventLoop loop;
  QTimer check;
  const QMetaObject::Connection untilReady = QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (!controller || controller->Status() == DownloadStatus::Ready) loop.quit();
  });
  check.start(20);
  QTimer::singleShot(120000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(finals, (std::vector<std::string>{"complete"})) << ::testing::PrintToString(messages);
  EXPECT_EQ(ReadFile(home.Path() / "Temp" / "STOBS"), std::string(50000, 'o'));

  // Released from a handler of its own event, inside the event loop: nothing breaks. (The
  // status is Ready already: the first loop's condition would end this one at once.)
  QObject::disconnect(untilReady);
  controller->OnMessageReceived.Connect([&](const std::string&) { controller.reset(); });
  controller->Broadcast("STATUS");
  QTimer::singleShot(120000, &loop, &QEventLoop::quit);
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (!controller) loop.quit();
  });
  loop.exec();
  EXPECT_EQ(controller, nullptr);
}

}  // namespace
