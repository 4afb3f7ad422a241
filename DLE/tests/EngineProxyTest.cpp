// The real engine program behind a real forward proxy on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <utility>
#include <vector>

#include "ChildProcessLauncher.h"
#include "Peers.h"
#include "Protocol.h"
#include "ThisHost.h"
#include "Utils.h"

namespace {

namespace fs = std::filesystem;
namespace Protocol = NBRDownload::Protocol;
using namespace NBRDownloadTest;
using namespace NBRDLETest;
using NBRDownload::Envelope;

// How the engine is told of the proxy: `inSettings` its own setting, else the environment it
// starts with (`environment`, set over the test's own).
struct ProxyWay {
  std::string name;
  bool inSettings;
  std::vector<std::pair<const char*, std::string>> environment;
};

// The test build of the engine, which takes 127.0.0.2 for another machine.
class EngineBehindProxy {
 public:
  EngineBehindProxy(const ProxyWay& way, std::uint16_t proxyPort) {
    const std::uint16_t port = FreeUdpPort();
    WriteAppConfig(home_.Path(), "127.0.0.1", port, way.inSettings ? proxyPort : 0);
    const std::string secret = Envelope::NewSecret();
    std::vector<std::unique_ptr<ScopedEnv>> environment;
    environment.push_back(std::make_unique<ScopedEnv>("NBR_TEST_ELSEWHERE", "127.0.0.2"));
    // Nothing of the test's own environment decides the engine's way to the sites.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      environment.push_back(std::make_unique<ScopedEnv>(name, ""));
    for (const auto& [name, value] : way.environment) environment.push_back(std::make_unique<ScopedEnv>(name, value));
    launcher_.Start(EngineForTestsProgram(), home_.Path(), secret);
    client_ = std::make_unique<EngineClient>(port, secret);
  }
  EngineClient& Client() { return *client_; }
  fs::path Target() const { return home_.Path() / "Temp" / "w"; }

  // The final reply to a GET of `url` into Target().
  Protocol::Reply Download(const std::string& url) {
    std::error_code ignored;
    fs::remove(Target(), ignored);
    const std::uint32_t tag = client_->Send(Protocol::BuildGet({url, "w", 0, "", "", ""}));
    std::optional<Envelope::Opened> reply;
    while ((reply = client_->Receive()) && Protocol::ReadReply(reply->Text).Kind == Protocol::ReplyKind::Progress) {
    }
    if (!reply) {
      ADD_FAILURE() << "no final reply";
      return {};
    }
    EXPECT_EQ(reply->Tag, tag);
    return Protocol::ReadReply(reply->Text);
  }

 private:
  TempFolder home_;
  NBRDownload::ChildProcessLauncher launcher_;
  std::unique_ptr<EngineClient> client_;
};

std::string At(const std::string& host, std::uint16_t port) { return "http://" + host + ":" + std::to_string(port); }

std::string Redirect(const std::string& from, const std::string& to) {
  return from + "/redirect?to=" + NBRDownload::Utils::URLEncode(to);
}

}  // namespace

// Behind a proxy every connection is the proxy's, so a redirect's target is judged by its
// address before it is asked for: a data site elsewhere leads the engine to no form of this
// machine's address (as written or as this machine resolves it), with the words and error of the
// direct check, and this machine's service is never asked; a redirect elsewhere, or from a site on
// this machine, is followed. The proxy is the engine's own setting, or http_proxy in its
// environment, also where no_proxy sends the data site's request past it.
TEST(EngineProxyRedirectTest, ASiteElsewhereCannotLeadTheEngineToThisMachineThroughAProxy) {
  TempFolder site, logs;
  WriteFile(site.Path() / "w.xml", "<warnings/>");
  const fs::path asked = logs.Path() / "asked";
  // This machine's services, which note every request they are asked.
  HttpPeer service(site.Path(), "127.0.0.1", asked);
  HttpPeer service6(site.Path(), "::1", asked);
  const std::string own = OwnAddress();
  std::optional<HttpPeer> ownService;
  if (!own.empty()) ownService.emplace(site.Path(), own, asked);
  HttpPeer here(site.Path());
  HttpPeer elsewhere(site.Path(), "127.0.0.2");
  ProxyPeer proxy;

  const std::string origin = At("127.0.0.2", elsewhere.Port());
  const std::uint16_t port = service.Port(), port6 = service6.Port();
  const struct Row {
    std::string name;
    std::string url;
    std::vector<std::string> to;  // the address the refusal names (any of these), empty where it is followed
  } table[] = {
      {"loopback", Redirect(origin, At("127.0.0.1", port) + "/w.xml"), {"127.0.0.1"}},
      {"another loopback address", Redirect(origin, At("127.1.2.3", port) + "/w.xml"), {"127.1.2.3"}},
      {"localhost", Redirect(origin, At("localhost", port) + "/w.xml"), {"127.0.0.1", "::1"}},
      {"LOCALHOST., fully qualified", Redirect(origin, At("LOCALHOST.", port) + "/w.xml"), {"127.0.0.1", "::1"}},
      {"a .localhost name", Redirect(origin, At("feed.localhost", port) + "/w.xml"),
       {"127.0.0.1", "::1", "feed.localhost"}},
      {"decimal", Redirect(origin, At("2130706433", port) + "/w.xml"), {"127.0.0.1"}},
      {"hexadecimal", Redirect(origin, At("0x7f000001", port) + "/w.xml"), {"127.0.0.1"}},
      {"octal", Redirect(origin, At("0177.0.0.1", port) + "/w.xml"), {"127.0.0.1"}},
      {"short", Redirect(origin, At("127.1", port) + "/w.xml"), {"127.0.0.1"}},
      {"short hexadecimal", Redirect(origin, At("0x7f.1", port) + "/w.xml"), {"127.0.0.1"}},
      {"unspecified", Redirect(origin, At("0.0.0.0", port) + "/w.xml"), {"0.0.0.0"}},
      {"unspecified, short", Redirect(origin, At("0", port) + "/w.xml"), {"0.0.0.0"}},
      {"IPv6 loopback", Redirect(origin, At("[::1]", port6) + "/w.xml"), {"::1"}},
      {"IPv6 loopback, written out", Redirect(origin, At("[0:0:0:0:0:0:0:1]", port6) + "/w.xml"), {"::1"}},
      {"IPv6 unspecified", Redirect(origin, At("[::]", port6) + "/w.xml"), {"::"}},
      {"IPv4-mapped", Redirect(origin, At("[::ffff:127.0.0.1]", port) + "/w.xml"), {"::ffff:127.0.0.1"}},
      {"IPv4-mapped, in hexadecimal", Redirect(origin, At("[::ffff:7f00:1]", port) + "/w.xml"), {"::ffff:127.0.0.1"}},
      {"without a scheme", Redirect(origin, "//127.0.0.1:" + std::to_string(port) + "/w.xml"), {"127.0.0.1"}},
      {"scheme in capitals", Redirect(origin, "HTTP://127.0.0.1:" + std::to_string(port) + "/w.xml"), {"127.0.0.1"}},
      {"through a second site elsewhere", Redirect(origin, Redirect(At("127.0.0.2", elsewhere.Port()), At("127.0.0.1", port) + "/w.xml")),
       {"127.0.0.1"}},
      {"elsewhere to elsewhere", Redirect(origin, At("[::ffff:127.0.0.2]", elsewhere.Port()) + "/w.xml"), {}},
      {"this machine to this machine", Redirect(At("127.0.0.1", here.Port()), At("localhost", here.Port()) + "/w.xml"), {}},
  };
  std::vector<Row> rows(std::begin(table), std::end(table));
  if (ownService) {
    rows.push_back({"this machine's own address", Redirect(origin, At(own, ownService->Port()) + "/w.xml"), {own}});
    rows.push_back({"this machine's own address, IPv4-mapped",
                    Redirect(origin, At("[::ffff:" + own + "]", ownService->Port()) + "/w.xml"), {"::ffff:" + own}});
  } else {
    std::cout << "no own address but loopback: the rows of this machine's own address are left out\n";
  }

  const std::string proxyAddress = At("127.0.0.1", proxy.Port());
  const ProxyWay ways[] = {
      {"the engine's proxy setting", true, {}},
      {"http_proxy", false, {{"http_proxy", proxyAddress}}},
      {"http_proxy, the data site in no_proxy", false, {{"http_proxy", proxyAddress}, {"no_proxy", "127.0.0.2"}}},
  };
  for (const ProxyWay& way : ways) {
    SCOPED_TRACE(way.name);
    EngineBehindProxy engine(way, proxy.Port());
    ASSERT_TRUE(engine.Client().WaitUntilServing());
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      const Protocol::Reply reply = engine.Download(row.url);
      if (row.to.empty()) {
        EXPECT_EQ(reply.Kind, Protocol::ReplyKind::Complete) << reply.Description;
        EXPECT_EQ(ReadFile(engine.Target()), "<warnings/>");
        continue;
      }
      EXPECT_EQ(reply.Kind, Protocol::ReplyKind::Error);
      EXPECT_EQ(reply.ErrorCode, 7);
      const std::string prefix = "A redirect from the data site at 127.0.0.2, which is not on this machine, to ";
      const std::string suffix = ", which is, is refused: a site elsewhere may not reach this machine's own services.";
      const bool named = std::any_of(row.to.begin(), row.to.end(),
                                     [&](const std::string& to) { return reply.Description == prefix + to + suffix; });
      EXPECT_TRUE(named) << reply.Description;
      EXPECT_FALSE(fs::exists(engine.Target()));
      EXPECT_FALSE(fs::exists(asked)) << "this machine's service was asked: " << ReadFile(asked);
      fs::remove(asked);
    }
  }
}
