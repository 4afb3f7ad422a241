// Every kind of download the program makes, side by side against real peers on loopback: a
// picture, a legend, the update check's version file and the engine's download. Each names the
// program alike, and each tells a proxy that asks for a password as the proxy asking.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "DownloadController.h"
#include "Fixture.h"
#include "HopWalk.h"
#include "LegendDownload.h"
#include "Peers.h"
#include "PictureDownload.h"
#include "PollEventPump.h"

namespace NBRClient::Testing {
namespace {

namespace fs = std::filesystem;

// A host that answers 403 to a request without a User-Agent, as some large picture hosts do,
// and serves its folder to the others; it logs "<path>\t<User-Agent>" of every request ("-"
// where none came).
constexpr const char* kAgentHost = R"(
import http.server, sys, threading
folder, log = sys.argv[1], sys.argv[2]
lock = threading.Lock()
class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=folder, **kwargs)
    def do_GET(self):
        agent = self.headers.get("User-Agent")
        with lock, open(log, "a") as out:
            out.write(self.path + "\t" + (agent if agent is not None else "-") + "\n")
        if agent is None:
            self.send_response(403)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        super().do_GET()
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

class ClientDownloadsTest : public MainFormTest {
 protected:
  // The picture fetched into Temp: empty where it came, else the error's code and words.
  std::string Picture(const std::string& url) {
    PictureDownload picture;
    std::string error;
    bool ended = false;
    QObject::connect(&picture, &PictureDownload::Error, [&error](int code, const QString& why) {
      error = std::to_string(code) + ": " + why.toStdString();
    });
    QObject::connect(&picture, &PictureDownload::Disconnected, [&ended](int) { ended = true; });
    const fs::path target = folder / "Temp" / "avatar.png";
    picture.Get(QUrl(QString::fromStdString(url)), target);
    if (!QTest::qWaitFor([&ended] { return ended; }, 60000)) return "the picture never ended";
    if (error.empty() && !fs::is_regular_file(target)) return "no picture stored";
    return error;
  }
  // The legend fetched through `proxy` (the environment's where none): its error, empty where
  // it was stored.
  std::string Legend(const std::string& url, std::unique_ptr<LegendDownload::Proxy> proxy = nullptr) {
    LegendDownload legend;
    bool ended = false;
    QObject::connect(&legend, &LegendDownload::Disconnected, [&ended] { ended = true; });
    legend.Start(url, folder / "Temp" / "legend.png", std::move(proxy));
    if (!QTest::qWaitFor([&ended] { return ended; }, 60000)) return "the legend never ended";
    return legend.LastError();
  }
  // The update check the user asks for, against the site at `website`: its console lines.
  std::string UpdateCheck(const std::string& website) {
    WriteText(folder / "stormtracking.config", "<products><website>" + website + "</website></products>");
    const std::size_t before = ConsoleText().size();
    global->CheckUpdates(true);
    // Its answer: a notice, or an error line on the console.
    const bool answered = QTest::qWaitFor(
        [&] { return !prompt->notices.empty() || ConsoleText().find("Global:CheckUpdates", before) != std::string::npos; },
        60000);
    return answered ? ConsoleText().substr(before) : "the update check never answered";
  }
  // The engine's download of `url` into the program folder `home`, through a proxy on
  // 127.0.0.1 at `proxyPort` where that is above 0: empty where it completed, else its error.
  static std::string EngineDownload(const std::string& url, std::uint16_t proxyPort = 0) {
    NBRDownloadTest::TempFolder home;
    const std::uint16_t port = NBRDownloadTest::FreeUdpPort();
    NBRDownloadTest::WriteAppConfig(home.Path(), "127.0.0.1", port, proxyPort);
    auto config = std::make_shared<NBRConfig::ConfigurationManager>();
    config->Load((home.Path() / "app.config").string());
    config->AppConfig->AppPath = home.Path().string();
    NBRDownload::PollEventPump pump;
    NBRDownload::DownloadController controller(NBRDownload::DownloadController::Host{&pump, nullptr, nullptr});
    controller.SetEngineProgram(NBRDownloadTest::EngineProgram());
    std::string outcome = "no answer";
    controller.OnDownloadComplete.Connect([&outcome](Platform::Date) { outcome.clear(); });
    controller.OnDownloadError.Connect([&outcome](std::int16_t code, const std::string& why) {
      outcome = std::to_string(code) + ": " + why;
    });
    controller.Initialize(config);
    NBRMap::Map map;
    map.ID = "EngineFile";
    map.URL = url;
    controller.DownloadMap(map);
    if (!pump.RunUntil([&controller] { return controller.Status() == NBRDownload::DownloadStatus::Ready; },
                       std::chrono::seconds(120)))
      return "the engine never ended";
    if (outcome.empty() && !fs::is_regular_file(home.Path() / "Temp" / "EngineFile")) return "no file stored";
    return outcome;
  }
};

// A plain square picture, as a site serves one.
bool WriteSmallPicture(const fs::path& file) {
  QImage picture(16, 16, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  return picture.save(QString::fromStdString(file.string()));
}

std::map<std::string, std::string> AgentsByPath(const fs::path& log) {
  std::map<std::string, std::string> agents;
  std::istringstream lines(ReadText(log));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) agents[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return agents;
}

// A host that refuses requests without a User-Agent serves every kind of download, and each
// names the program with the one User-Agent.
TEST_F(ClientDownloadsTest, EveryKindOfDownloadNamesTheProgramAlike) {
  const fs::path site = folder / "site", log = folder / "agents.log";
  fs::create_directories(site);
  ASSERT_TRUE(WriteSmallPicture(site / "avatar.png"));
  ASSERT_TRUE(WriteSmallPicture(site / "legend.png"));
  WriteText(site / "version.xml", "<version version=\"2.5\"><url>http://127.0.0.1:1/</url></version>");
  WriteText(site / "warnings.xml", "<warnings/>");
  const NBRDownloadTest::PeerProcess host({"python3", "-c", kAgentHost, site.string(), log.string()});
  const std::string at = "http://127.0.0.1:" + std::to_string(host.Port());
  const struct {
    std::string kind;
    std::string path;
    std::function<std::string()> fetch;  // the error, empty where it was served
  } table[] = {
      {"a picture", "/avatar.png", [&] { return Picture(at + "/avatar.png"); }},
      {"a legend", "/legend.png", [&] { return Legend(at + "/legend.png"); }},
      {"the update check's version file", "/version.xml",
       [&]() -> std::string {
         const std::string console = UpdateCheck(at);
         return prompt->notices == std::vector<QString>{"You have the latest version."} ? "" : console;
       }},
      {"the engine's download", "/warnings.xml", [&] { return EngineDownload(at + "/warnings.xml"); }},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.kind);
    EXPECT_EQ(row.fetch(), "");
  }
  const std::map<std::string, std::string> agents = AgentsByPath(log);
  for (const auto& row : table) {
    SCOPED_TRACE(row.kind);
    ASSERT_TRUE(agents.count(row.path)) << ReadText(log);
    EXPECT_EQ(agents.at(row.path), NBRDownload::kUserAgent);
  }
}

// A proxy that asks for a user name and password is told as the proxy asking, by its address,
// wherever the download's failure is told: the legend's error, the picture's error, the update
// check's console line. The engine, which names an HTTP failure by its status, names the 407.
TEST_F(ClientDownloadsTest, AProxyAskingForAPasswordIsToldAsTheProxyAsking) {
  const NBRDownloadTest::PasswordAskingProxyPeer proxy;
  const std::string asks =
      "The proxy 127.0.0.1:" + std::to_string(proxy.Port()) + " asks for a user name and password (407), and none is set";
  auto& connection = *global->g_ConfigurationManager->ConnConfig;
  connection.UseProxy = true;
  connection.ProxyServer = "127.0.0.1";
  connection.ProxyPort = std::to_string(proxy.Port());
  const std::string site = "http://127.0.0.2:1";
  const struct {
    std::string kind;
    std::function<std::string()> fetch;  // the words the failure is told in
    std::string told;
  } table[] = {
      {"a legend",
       [&] {
         return Legend(site + "/legend.png",
                       std::make_unique<LegendDownload::Proxy>(LegendDownload::Proxy{"127.0.0.1", proxy.Port(), {}, {}}));
       },
       "Download failed: " + asks},
      {"a picture", [&] { return Picture(site + "/avatar.png"); }, std::to_string(CURLE_LOGIN_DENIED) + ": " + asks},
      {"the update check", [&] { return UpdateCheck(site); }, "Download failed: " + asks},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.kind);
    const std::string told = row.fetch();
    EXPECT_NE(told.find(row.told), std::string::npos) << told;
    EXPECT_EQ(told.find("server answered"), std::string::npos) << told;
  }
  for (const std::string& url : {site + "/warnings.xml", std::string("https://127.0.0.2:1/warnings.xml")}) {
    const std::string engine = EngineDownload(url, proxy.Port());
    EXPECT_NE(engine.find("407"), std::string::npos) << engine;
    std::cout << "The engine's error for a proxy's 407 to " << url << ": " << engine << "\n";
  }
}

// A proxy port setting that is no port number is told in the console once, with the port used
// instead, however often the downloads read it; a blank one, which the settings dialog writes,
// is not told. The downloads go through the proxy at the port its address names.
TEST_F(ClientDownloadsTest, AProxyPortSettingThatIsNoPortNumberIsToldOnce) {
  const fs::path site = folder / "site", proxyLog = folder / "proxy.log";
  fs::create_directories(site);
  ASSERT_TRUE(WriteSmallPicture(site / "avatar.png"));
  WriteText(site / "version.xml", "<version version=\"2.5\"><url>http://127.0.0.1:1/</url></version>");
  const NBRDownloadTest::HttpPeer host(site);
  const NBRDownloadTest::ProxyPeer proxy({}, proxyLog);
  const std::string proxyAt = "127.0.0.1:" + std::to_string(proxy.Port());
  auto& connection = *global->g_ConfigurationManager->ConnConfig;
  connection.UseProxy = true;
  connection.ProxyServer = proxyAt;
  const std::string notPort = "is not a port number";
  const std::string told = "The proxy port setting \"8080x\" " + notPort + ": the proxy is reached at " + proxyAt +
                           ", the port its address names.";
  const auto times = [this](const std::string& part) {
    std::size_t n = 0;
    const std::string text = ConsoleText();
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  for (const std::string port : {"", "8080x"}) {
    SCOPED_TRACE("\"" + port + "\"");
    connection.ProxyPort = port;
    fs::remove(proxyLog);
    EXPECT_EQ(Picture(host.Url("/avatar.png")), "");
    EXPECT_EQ(Picture(host.Url("/avatar.png")), "");
    prompt->notices.clear();
    UpdateCheck(host.Url(""));
    EXPECT_EQ(prompt->notices, std::vector<QString>{"You have the latest version."}) << ConsoleText();
    EXPECT_EQ(ReadText(proxyLog), host.Url("/avatar.png\n") + host.Url("/avatar.png\n") + host.Url("/version.xml\n"));
    EXPECT_EQ(times(notPort), port.empty() ? 0u : 1u) << ConsoleText();
  }
  EXPECT_EQ(times(told), 1u) << ConsoleText();
}

}  // namespace
}  // namespace NBRClient::Testing
