// The real engine program behind a real forward proxy on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <sstream>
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
  bool proxied = true;  // whether a hop to the data site elsewhere goes through the proxy
  bool proxyResolves = true;  // whether the proxy looks names up itself
  std::string settingServer = "127.0.0.1";  // the setting's proxy address, with `inSettings`
  bool ipv4Only = false;  // SOCKS4, which carries no IPv6 address
  std::optional<std::string> settingPort = {};  // the setting's port as written, where not the proxy's
};

// The test build of the engine, which takes 127.0.0.2 for another machine.
class EngineBehindProxy {
 public:
  // With `resolver`, the engine's look-ups of the names it answers are its.
  EngineBehindProxy(const ProxyWay& way, std::uint16_t proxyPort, const ResolverStandIn* resolver = nullptr) {
    const std::uint16_t port = FreeUdpPort();
    WriteAppConfig(home_.Path(), "127.0.0.1", port, way.inSettings ? proxyPort : 0, way.settingServer, way.settingPort);
    const std::string secret = Envelope::NewSecret();
    std::vector<std::unique_ptr<ScopedEnv>> environment;
    environment.push_back(std::make_unique<ScopedEnv>("NBR_TEST_ELSEWHERE", "127.0.0.2"));
    // Nothing of the test's own environment decides the engine's way to the sites.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "ftp_proxy", "FTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      environment.push_back(std::make_unique<ScopedEnv>(name, ""));
    for (const auto& [name, value] : way.environment) environment.push_back(std::make_unique<ScopedEnv>(name, value));
    if (resolver != nullptr) {
      const char* asan = std::getenv("ASAN_OPTIONS");
      environment.push_back(
          std::make_unique<ScopedEnv>("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"));
      environment.push_back(std::make_unique<ScopedEnv>("LD_PRELOAD", ResolverStandIn::Module()));
      environment.push_back(std::make_unique<ScopedEnv>("NBR_TEST_RESOLVE", resolver->File().string()));
    }
    launcher_.Start(EngineForTestsProgram(), home_.Path(), secret);
    client_ = std::make_unique<EngineClient>(port, secret);
  }
  EngineClient& Client() { return *client_; }
  fs::path Target() const { return home_.Path() / "Temp" / "w"; }

  // The final reply to a GET of `url` into Target(), with the client's byte limit where one is given.
  Protocol::Reply Download(const std::string& url, std::int64_t byteLimit = 0) {
    return Final(Get(url, byteLimit));
  }
  std::uint32_t Get(const std::string& url, std::int64_t byteLimit = 0) {
    std::error_code ignored;
    fs::remove(Target(), ignored);
    return client_->Send(Protocol::BuildGet({url, "w", 0, "", "", ""}), byteLimit);
  }
  // The final reply to a GET of `url` over the product Target() holds, and the progress
  // replies before it.
  Protocol::Reply DownloadOver(const std::string& url, int* progress) {
    return Final(client_->Send(Protocol::BuildGet({url, "w", 0, "", "", ""})), progress);
  }
  Protocol::Reply Final(std::uint32_t tag, int* progress = nullptr) {
    std::optional<Envelope::Opened> reply;
    while ((reply = client_->Receive()) && Protocol::ReadReply(reply->Text).Kind == Protocol::ReplyKind::Progress) {
      if (progress != nullptr) ++*progress;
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

namespace {

// `text` with every ASCII digit written full-width, as a host libcurl converts back (IDN).
std::string FullWidthDigits(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      out += "\xEF\xBC";
      out += static_cast<char>('\x90' + (c - '0'));
    } else {
      out += c;
    }
  }
  return out;
}

std::string PercentEncoded(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 15];
    }
  }
  return out;
}

// Every way the engine can be told of a proxy, two that send a hop past it, and one whose
// NO_PROXY is not read (no_proxy is set, if empty), though libcurl alone would read it.
std::vector<ProxyWay> EveryRoute(std::uint16_t proxyPort) {
  const std::string proxy = "127.0.0.1:" + std::to_string(proxyPort);
  return {
      {"the engine's proxy setting", true, {}},
      {"http_proxy", false, {{"http_proxy", "http://" + proxy}}},
      {"HTTP_PROXY alone, which is not read for http", false, {{"HTTP_PROXY", "http://" + proxy}}, false},
      {"http_proxy, localhost and 127.0.0.1 in no_proxy", false,
       {{"http_proxy", "http://" + proxy}, {"no_proxy", "localhost,127.0.0.1"}}},
      {"socks5h, the proxy resolving", false, {{"all_proxy", "socks5h://" + proxy}}},
      {"socks5, this machine resolving", false, {{"all_proxy", "socks5://" + proxy}}, true, false},
      // libcurl takes socks:// as SOCKS4: it looks names up here and hands the proxy an address.
      {"socks in the engine's proxy setting", true, {}, true, false, "socks://127.0.0.1", true},
      {"socks in all_proxy", false, {{"all_proxy", "socks://" + proxy}}, true, false, "127.0.0.1", true},
      {"http_proxy, NO_PROXY .test under an empty no_proxy", false,
       {{"http_proxy", "http://" + proxy}, {"no_proxy", ""}, {"NO_PROXY", ".test"}}},
  };
}

const std::string kRefusedFrom = "A redirect from the data site at ";
const std::string kRefusedWhy = ": a site elsewhere may not reach this machine's own services.";
const std::string kUnjudgedWhy =
    ": behind a proxy, a host written with characters outside ASCII that has no ASCII form cannot be judged.";
const std::string kUnansweredWhy =
    ": its name gave no address here in time to be judged, and this machine would look it up again for a proxy "
    "that takes addresses.";

// A refusal's words are true: from the site elsewhere, and to this machine or to a host that
// cannot be told apart from it or judged.
void ExpectTrueRefusal(const Protocol::Reply& reply, const std::string& from) {
  EXPECT_EQ(reply.ErrorCode, 7);
  const std::string& d = reply.Description;
  EXPECT_TRUE(d.starts_with(kRefusedFrom + from + ", which is not on this machine, to ")) << d;
  EXPECT_TRUE(d.ends_with(", which is, is refused" + kRefusedWhy) || d.ends_with(" is refused" + kUnjudgedWhy) ||
              d.ends_with(" is refused" + kUnansweredWhy))
      << d;
}

}  // namespace

// However the engine's route is set (its setting, http_proxy, HTTP_PROXY, which libcurl does
// not read for http, no_proxy sending this machine's names past the proxy, a SOCKS proxy that
// resolves or one that takes addresses, socks:// in the setting or all_proxy, which libcurl
// takes as SOCKS4, a NO_PROXY that an empty no_proxy leaves unread), a site elsewhere leads it
// to none of this machine's services: not by a host libcurl converts to this machine
// (full-width letters or digits, ideographic stops, circled digits, a zero-width space, this
// machine's own address in full-width digits, plain or percent-encoded), nor one it cannot
// convert, not by a second Location header, not by a name that answers the engine here and
// the proxy elsewhere (the download's own host) or here (a target). Through a proxy each is
// refused before it is asked, in true words; without one, by its connection or by libcurl. A
// site elsewhere still leads anywhere else (by an IPv6 address where the route carries one),
// and a redirect's body, however long, is neither written nor counted; a name the engine's
// first look-up puts elsewhere and every later one here (rebinding) is asked where it was
// judged to be, never here, and one that gave nothing at first and here later is refused.
TEST(EngineProxyRedirectTest, NoRouteLetsASiteElsewhereReachThisMachine) {
  TempFolder site, logs, resolving;
  WriteFile(site.Path() / "w.xml", "<warnings/>");
  const fs::path asked = logs.Path() / "asked";
  HttpPeer service(site.Path(), "127.0.0.1", asked);
  const std::string own = OwnAddress();
  std::optional<HttpPeer> ownService;
  if (!own.empty()) ownService.emplace(site.Path(), own, asked);
  HttpPeer elsewhere(site.Path(), "127.0.0.2");
  const std::string origin = At("127.0.0.2", elsewhere.Port());
  const std::uint16_t port = service.Port();
  const std::string here = At("127.0.0.1", port) + "/w.xml";
  // Another of this machine's services, and the site elsewhere on its port too: a hop to that
  // port meets the one or the other by the address it is sent to.
  HttpPeer secondService(site.Path(), "127.0.0.1", asked);
  HttpPeer elsewhereOnItsPort(site.Path(), "127.0.0.2", {}, secondService.Port());

  // The proxy's own view of the test's names: the site's name elsewhere, a target's here.
  std::map<std::string, std::string> proxyHosts;
  ResolverStandIn resolver(resolving.Path());
  const std::vector<ProxyWay> routes = EveryRoute(0);
  for (size_t i = 0; i < routes.size(); ++i) {
    proxyHosts["site" + std::to_string(i) + ".test"] = "127.0.0.2";
    proxyHosts["target" + std::to_string(i) + ".test"] = "127.0.0.1";
    proxyHosts["moving" + std::to_string(i) + ".test"] = "127.0.0.2";
    proxyHosts["twofaced" + std::to_string(i) + ".test"] = "127.0.0.2";
    proxyHosts["late" + std::to_string(i) + ".test"] = "127.0.0.1";
  }
  ProxyPeer proxy(proxyHosts);

  struct Row {
    std::string name;
    std::string url;
  };
  std::vector<Row> rows = {
      {"full-width letters", Redirect(origin, At("\xEF\xBD\x8C\xEF\xBD\x8F\xEF\xBD\x83\xEF\xBD\x81\xEF\xBD\x8C\xEF\xBD\x88"
                                                 "\xEF\xBD\x8F\xEF\xBD\x93\xEF\xBD\x94",
                                                 port) + "/w.xml")},
      {"full-width digits and stops", Redirect(origin, At("\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97\xEF\xBC\x8E\xEF\xBC\x90"
                                                          "\xEF\xBC\x8E\xEF\xBC\x90\xEF\xBC\x8E\xEF\xBC\x91",
                                                          port) + "/w.xml")},
      {"ideographic stops", Redirect(origin, At("127\xE3\x80\x82" "0\xE3\x80\x82" "0\xE3\x80\x82" "1", port) + "/w.xml")},
      {"circled digits", Redirect(origin, At("\xE2\x91\xA0\xE2\x91\xA1\xE2\x91\xA6.\xE2\x93\xAA.\xE2\x93\xAA.\xE2\x91\xA0", port) +
                                              "/w.xml")},
      {"a zero-width space", Redirect(origin, At("local\xE2\x80\x8Bhost", port) + "/w.xml")},
      {"outside ASCII with no ASCII form", Redirect(origin, At("a\xC3\xBC" "b-.test", port) + "/w.xml")},
      {"loopback", Redirect(origin, here)},
      {"localhost", Redirect(origin, At("localhost", port) + "/w.xml")},
      {"two Location headers, this machine first",
       origin + "/redirect2?first=" + NBRDownload::Utils::URLEncode(here) +
           "&second=" + NBRDownload::Utils::URLEncode(origin + "/w.xml")},
  };
  if (ownService) {
    const std::string ownAt = At(FullWidthDigits(own), ownService->Port()) + "/w.xml";
    rows.push_back({"this machine's own address in full-width digits", Redirect(origin, ownAt)});
    rows.push_back({"the same, percent-encoded", Redirect(origin, PercentEncoded(ownAt))});
  }

  for (size_t i = 0; i < routes.size(); ++i) {
    ProxyWay route = EveryRoute(proxy.Port())[i];
    SCOPED_TRACE(route.name);
    const std::string siteName = "site" + std::to_string(i) + ".test";
    const std::string targetName = "target" + std::to_string(i) + ".test";
    const std::string movingName = "moving" + std::to_string(i) + ".test";
    // This machine's look-up: the site's name here (it must grant no trust); a target's here
    // too, except without a proxy, where the first look-up (the one a judge apart from the
    // connection would make) says elsewhere.
    resolver.Answer(siteName, {"127.0.0.1"});
    resolver.Answer(targetName, route.proxied ? std::vector<std::string>{"127.0.0.1"}
                                              : std::vector<std::string>{"127.0.0.2", "127.0.0.1"});
    // A name this machine's first look-up puts elsewhere and every later one here.
    resolver.Answer(movingName, {"127.0.0.2", "127.0.0.1"});
    std::vector<Row> named = rows;
    named.push_back({"a target's name that resolves here",
                     Redirect(origin, At(targetName, port) + "/w.xml")});
    // Where this machine resolves the site's name, it leads the download itself here.
    const bool siteByName = route.proxied && route.proxyResolves;
    if (siteByName) named.push_back({"the site's own name, here only for this machine", Redirect(At(siteName, elsewhere.Port()), here)});
    // A site whose name leads first to a closed port of this machine, then to the site: where
    // it is is taken from the connection that answered.
    const std::string twoFacedName = "twofaced" + std::to_string(i) + ".test";
    resolver.Answer(twoFacedName, {"127.0.0.3,127.0.0.2"});
    if (route.proxyResolves || !route.proxied)
      named.push_back({"the site's name, this machine's closed port first", Redirect(At(twoFacedName, elsewhere.Port()), here)});
    // A target's name that gives nothing at the judging look-up and this machine later: a
    // proxy that takes addresses is not handed a later, unjudged answer.
    const std::string lateName = "late" + std::to_string(i) + ".test";
    resolver.Answer(lateName, {"none", "127.0.0.1"});
    if (!route.proxyResolves || !route.proxied)
      named.push_back({"a target's name that resolves here only later", Redirect(origin, At(lateName, port) + "/w.xml")});

    EngineBehindProxy engine(route, proxy.Port(), &resolver);
    ASSERT_TRUE(engine.Client().WaitUntilServing());
    for (const Row& row : named) {
      SCOPED_TRACE(row.name);
      const Protocol::Reply reply = engine.Download(row.url);
      EXPECT_EQ(reply.Kind, Protocol::ReplyKind::Error) << reply.Description;
      EXPECT_FALSE(fs::exists(engine.Target()));
      EXPECT_FALSE(fs::exists(asked)) << "this machine's service was asked: " << ReadFile(asked);
      fs::remove(asked);
      // Behind a proxy the site is where its address is written; without one, where its
      // connection went.
      std::string from = "127.0.0.2";
      for (const std::string& name : {siteName, twoFacedName})
        if (route.proxied && row.url.starts_with(At(name, elsewhere.Port()))) from = name;
      // Through a proxy every one is refused before it is asked; without one libcurl may fail
      // first (a host it cannot convert).
      if (route.proxied || reply.Description.starts_with(kRefusedFrom)) ExpectTrueRefusal(reply, from);
    }
    // Elsewhere is followed, relative or whole, also past a redirect's endless body, whose
    // bytes count against no limit, and to a name judged elsewhere, which is asked there: a
    // proxy that takes addresses is handed the judged ones, and no variable sends the hop past
    // the proxy it was judged for.
    std::vector<std::string> followed = {
        Redirect(origin, "/w.xml"),
        origin + "/redirect?to=" + NBRDownload::Utils::URLEncode(origin + "/w.xml") + "&body=endless",
        Redirect(origin, At(movingName, secondService.Port()) + "/w.xml")};
    if (!route.ipv4Only) followed.push_back(Redirect(origin, At("[::ffff:127.0.0.2]", elsewhere.Port()) + "/w.xml"));
    for (const std::string& url : followed) {
      SCOPED_TRACE(url);
      const Protocol::Reply reply = engine.Download(url, 1000);
      EXPECT_EQ(reply.Kind, Protocol::ReplyKind::Complete) << reply.Description;
      EXPECT_EQ(ReadFile(engine.Target()), "<warnings/>");
      EXPECT_FALSE(fs::exists(asked)) << "this machine's service was asked: " << ReadFile(asked);
      fs::remove(asked);
    }
    // A redirect whose body never ends on a connection kept open ends the download, in words.
    const Protocol::Reply endless =
        engine.Download(origin + "/redirect?to=" + NBRDownload::Utils::URLEncode(origin + "/w.xml") + "&body=chunked");
    EXPECT_EQ(endless.ErrorCode, 8) << endless.Description;
    EXPECT_NE(endless.Description.find("redirect came with a body of more than"), std::string::npos) << endless.Description;
    // The client's byte limit holds across hops.
    const Protocol::Reply capped = engine.Download(Redirect(origin, origin + "/endless"), 100000);
    EXPECT_EQ(capped.ErrorCode, Protocol::kTooLarge) << capped.Description;
    EXPECT_FALSE(fs::exists(engine.Target()));
  }
}

// Through a SOCKS proxy that takes addresses, an FTP download connects only where the engine
// looked the site's name up (to judge a redirect's target, or for its own address): not where
// a later look-up of the name answers (this machine), for the data connection of EPSV or of
// PASV, at the port the site gave, where a service of this machine that speaks first listens.
// To a name that always answers the site, to the rebinding one, and to one that answers an
// IPv6 address before the site's (the proxy is handed the first IPv4 one), the file comes
// whole; the proxy is asked for the site alone. A name that gives no address here is told so, and the
// proxy is not asked. The proxy in all_proxy, ALL_PROXY, ftp_proxy, or in the engine's setting,
// which the ftp hop does not take (it goes direct, each connection judged).
TEST(EngineProxyRedirectTest, AnFtpDownloadThroughASocksProxyConnectsOnlyWhereItsNameWasLookedUp) {
  TempFolder site, logs, resolving;
  WriteFile(site.Path() / "w.xml", "<warnings/>");
  const fs::path reached = logs.Path() / "reached";
  // A service of this machine that speaks first, and the sites elsewhere, which give its port
  // for their data connections.
  FtpPeer service(site.Path(), "anonymous", "", {.connectionLog = reached});
  FtpPeerWay elsewhereWay;
  elsewhereWay.address = "127.0.0.2";
  elsewhereWay.passivePort = service.Port();
  FtpPeer epsvSite(site.Path(), "anonymous", "", elsewhereWay);
  elsewhereWay.refusesEpsv = true;
  FtpPeer pasvSite(site.Path(), "anonymous", "", elsewhereWay);
  HttpPeer elsewhere(site.Path(), "127.0.0.2");
  const fs::path proxyLog = logs.Path() / "proxy";
  ProxyPeer proxy({}, proxyLog);
  ResolverStandIn resolver(resolving.Path());
  resolver.Answer("nowhere.test", {"none"});
  const std::string origin = At("127.0.0.2", elsewhere.Port());

  const std::vector<std::string> rebinding = {"127.0.0.2", "127.0.0.1"}, honest = {"127.0.0.2"};
  // An IPv6 address first, then the site's: a proxy is handed the IPv4 one (SOCKS4 carries no
  // other), nothing listens at the IPv6 one on the site's port.
  const std::vector<std::string> ipv6First = {"::1,127.0.0.2"};
  const struct Row {
    std::string name;
    bool redirected;  // reached by a redirect from the http site elsewhere, else asked for itself
    std::uint16_t sitePort;
    std::vector<std::string> answers;  // the name's look-ups, in turn, the last repeating
  } rows[] = {
      {"a redirect to ftp://, EPSV", true, epsvSite.Port(), rebinding},
      {"a redirect to ftp://, PASV", true, pasvSite.Port(), rebinding},
      {"ftp:// asked for itself, EPSV", false, epsvSite.Port(), rebinding},
      {"ftp:// asked for itself, PASV", false, pasvSite.Port(), rebinding},
      {"a redirect to ftp://, EPSV, an honest name", true, epsvSite.Port(), honest},
      {"ftp:// asked for itself, PASV, an honest name", false, pasvSite.Port(), honest},
      {"ftp:// asked for itself, EPSV, a name answering IPv6 first", false, epsvSite.Port(), ipv6First},
      {"ftp:// asked for itself, PASV, a name answering IPv6 first", false, pasvSite.Port(), ipv6First},
  };
  const std::string proxyAt = "127.0.0.1:" + std::to_string(proxy.Port());
  const ProxyWay routes[] = {
      {"socks5 in all_proxy", false, {{"all_proxy", "socks5://" + proxyAt}}, true, false},
      {"socks, SOCKS4, in ALL_PROXY", false, {{"ALL_PROXY", "socks://" + proxyAt}}, true, false, "127.0.0.1", true},
      {"socks4 in ftp_proxy", false, {{"ftp_proxy", "socks4://" + proxyAt}}, true, false, "127.0.0.1", true},
      {"socks5 in the engine's setting", true, {}, true, false, "socks5://127.0.0.1"},
  };
  for (const ProxyWay& route : routes) {
    SCOPED_TRACE(route.name);
    for (size_t i = 0; i < std::size(rows); ++i) resolver.Answer("ftp" + std::to_string(i) + ".test", rows[i].answers);
    EngineBehindProxy engine(route, proxy.Port(), &resolver);
    ASSERT_TRUE(engine.Client().WaitUntilServing());
    for (size_t i = 0; i < std::size(rows); ++i) {
      const Row& row = rows[i];
      SCOPED_TRACE(row.name);
      const std::string file = "ftp://ftp" + std::to_string(i) + ".test:" + std::to_string(row.sitePort) + "/w.xml";
      const Protocol::Reply reply = engine.Download(row.redirected ? Redirect(origin, file) : file);
      EXPECT_EQ(reply.Kind, Protocol::ReplyKind::Complete) << reply.Description;
      EXPECT_EQ(ReadFile(engine.Target()), "<warnings/>");
      EXPECT_FALSE(fs::exists(reached)) << "this machine's service was connected to: " << ReadFile(reached);
      fs::remove(reached);
      std::istringstream asked(ReadFile(proxyLog));
      for (std::string target; std::getline(asked, target);) EXPECT_TRUE(target.starts_with("127.0.0.2:")) << target;
      fs::remove(proxyLog);
    }
    const Protocol::Reply nowhere = engine.Download("ftp://nowhere.test:" + std::to_string(epsvSite.Port()) + "/w.xml");
    EXPECT_EQ(nowhere.ErrorCode, 6) << nowhere.Description;
    if (!route.inSettings) {
      EXPECT_NE(nowhere.Description.find("nowhere.test gave no address here in time to be handed to the proxy socks"),
                std::string::npos)
          << nowhere.Description;
    }
    EXPECT_FALSE(fs::exists(proxyLog)) << ReadFile(proxyLog);
  }
}

namespace {

// The last line of a log, without its end.
std::string LastLine(const fs::path& log) {
  std::string text = ReadFile(log);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
}

}  // namespace

// A redirect is followed as libcurl followed one itself: its Location, absolute or relative,
// read against the hop's address with a space or a byte outside ASCII encoded, and a host
// written outside ASCII sent, and judged, in its ASCII form. The site, or an HTTP proxy in its
// request's first line, is asked what libcurl asked when it followed (as `curl -L` shows); a
// Location libcurl could not read when following (a tab) ends the download with error 3, as
// libcurl's own following did.
TEST(EngineProxyRedirectTest, ARedirectIsFollowedAsLibcurlFollowedIt) {
  TempFolder site, logs, resolving;
  const std::string utf8Name = "b\xC3\xBC" "cher.xml";
  for (const std::string& name : {std::string("w.xml"), std::string("ok"), utf8Name})
    WriteFile(site.Path() / name, "<warnings/>");
  const fs::path siteLog = logs.Path() / "site", proxyLog = logs.Path() / "proxy";
  HttpPeer elsewhere(site.Path(), "127.0.0.2", siteLog);
  const std::string origin = At("127.0.0.2", elsewhere.Port());
  // A name in Unicode whose ASCII form leads elsewhere, for this machine and for the proxy.
  const std::string unicodeHost = "b\xC3\xBC" "cher.test", asciiHost = "xn--bcher-kva.test";
  ResolverStandIn resolver(resolving.Path());
  resolver.Answer(asciiHost, {"127.0.0.2"});
  ProxyPeer proxy({{asciiHost, "127.0.0.2"}}, proxyLog);

  const struct {
    std::string name;
    std::string location;
    std::string host;    // as sent
    std::string target;  // the path and query as sent; empty where it is not followed
  } rows[] = {
      {"a raw space, absolute", origin + "/ok?x=a b", "127.0.0.2", "/ok?x=a+b"},
      {"a raw space, relative", "/ok?x=a b", "127.0.0.2", "/ok?x=a+b"},
      {"raw UTF-8 in the path, absolute", origin + "/" + utf8Name, "127.0.0.2", "/b%c3%bccher.xml"},
      {"raw UTF-8 in the path, relative", utf8Name, "127.0.0.2", "/b%c3%bccher.xml"},
      {"a host in Unicode elsewhere", At(unicodeHost, elsewhere.Port()) + "/w.xml", asciiHost, "/w.xml"},
      {"a tab, which libcurl did not read either", origin + "/ok\tx", "", ""},
  };
  const std::string proxyAt = "127.0.0.1:" + std::to_string(proxy.Port());
  const struct {
    ProxyWay route;
    bool forward;  // an HTTP proxy, which is sent the whole address
  } routes[] = {
      {{"no proxy", false, {}, false}, false},
      {{"the engine's proxy setting", true, {}}, true},
      {{"http_proxy", false, {{"http_proxy", "http://" + proxyAt}}}, true},
      {{"socks5h, the proxy resolving", false, {{"all_proxy", "socks5h://" + proxyAt}}}, false},
      {{"socks in all_proxy", false, {{"all_proxy", "socks://" + proxyAt}}, true, false, "127.0.0.1", true}, false},
  };
  for (const auto& [route, forward] : routes) {
    SCOPED_TRACE(route.name);
    EngineBehindProxy engine(route, proxy.Port(), &resolver);
    ASSERT_TRUE(engine.Client().WaitUntilServing());
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      fs::remove(siteLog);
      fs::remove(proxyLog);
      const Protocol::Reply reply = engine.Download(Redirect(origin, row.location));
      if (row.target.empty()) {
        EXPECT_EQ(reply.ErrorCode, 3) << reply.Description;
        EXPECT_NE(reply.Description.find("the redirect's address cannot be read"), std::string::npos) << reply.Description;
        EXPECT_TRUE(LastLine(siteLog).starts_with("/redirect?")) << ReadFile(siteLog);
        continue;
      }
      EXPECT_EQ(reply.Kind, Protocol::ReplyKind::Complete) << reply.Description;
      EXPECT_EQ(ReadFile(engine.Target()), "<warnings/>");
      EXPECT_EQ(LastLine(siteLog), row.target);
      if (forward) {
        EXPECT_EQ(LastLine(proxyLog), "http://" + row.host + ":" + std::to_string(elsewhere.Port()) + row.target);
      }
    }
  }
}

// A name whose look-up never ends holds a hop for at most the connect time-out, and a cancel
// meanwhile is answered at once: the judging look-up's of a proxied hop, and libcurl's own of
// a direct one.
TEST(EngineProxyRedirectTest, ACancelIsAnsweredWhileAResolverNeverAnswers) {
  TempFolder site, resolving;
  WriteFile(site.Path() / "w.xml", "<warnings/>");
  HttpPeer elsewhere(site.Path(), "127.0.0.2");
  ProxyPeer proxy;
  ResolverStandIn resolver(resolving.Path());
  const struct {
    ProxyWay route;
    std::string name;
    std::string url;
  } table[] = {
      {{"the engine's proxy setting", true, {}}, "silent.test",
       Redirect(At("127.0.0.2", elsewhere.Port()), At("silent.test", elsewhere.Port()) + "/w.xml")},
      {{"no proxy", false, {}, false}, "silent-direct.test", At("silent-direct.test", elsewhere.Port()) + "/w.xml"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.route.name);
    resolver.Answer(row.name, {"silent"});
    EngineBehindProxy engine(row.route, proxy.Port(), &resolver);
    ASSERT_TRUE(engine.Client().WaitUntilServing());
    const std::uint32_t tag = engine.Get(row.url);
    for (int i = 0; i < 600 && resolver.TimesAsked(row.name) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_GT(resolver.TimesAsked(row.name), 0) << "the engine never looked the name up";
    const auto cancelled = std::chrono::steady_clock::now();
    engine.Client().Send("CANCEL");
    const Protocol::Reply reply = engine.Final(tag);
    EXPECT_EQ(reply.ErrorCode, static_cast<std::int16_t>(Protocol::kInterrupted % 65536)) << reply.Description;
    // Well inside the 90 s connect time-out the look-up would otherwise be waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(10));
  }
}

// Behind a proxy that looks names up itself, a resolver here that never answers (a network
// where only the proxy reaches out) costs a redirect's judging look-up seconds, not the
// download's time-out: two redirects by name end well within eight seconds. A name that
// answers here as this machine is still refused, and this machine's service never asked.
TEST(EngineProxyRedirectTest, ASilentResolverCostsARedirectBehindAProxyThatLooksNamesUpSecondsOnly) {
  TempFolder site, logs, resolving;
  WriteFile(site.Path() / "w.xml", "<warnings/>");
  const fs::path asked = logs.Path() / "asked";
  HttpPeer elsewhere(site.Path(), "127.0.0.2");
  HttpPeer service(site.Path(), "127.0.0.1", asked);
  ResolverStandIn resolver(resolving.Path());
  for (const char* name : {"quiet1.test", "quiet2.test"}) resolver.Answer(name, {"silent"});
  resolver.Answer("here.test", {"127.0.0.1"});
  ProxyPeer proxy({{"quiet1.test", "127.0.0.2"}, {"quiet2.test", "127.0.0.2"}, {"here.test", "127.0.0.1"}});
  const std::string origin = At("127.0.0.2", elsewhere.Port());
  const std::string proxyAt = "127.0.0.1:" + std::to_string(proxy.Port());
  const ProxyWay routes[] = {
      {"the engine's proxy setting", true, {}},
      {"socks5h in all_proxy", false, {{"all_proxy", "socks5h://" + proxyAt}}},
  };
  for (const ProxyWay& route : routes) {
    SCOPED_TRACE(route.name);
    EngineBehindProxy engine(route, proxy.Port(), &resolver);
    ASSERT_TRUE(engine.Client().WaitUntilServing());
    const auto started = std::chrono::steady_clock::now();
    const Protocol::Reply reply = engine.Download(
        Redirect(origin, Redirect(At("quiet1.test", elsewhere.Port()), At("quiet2.test", elsewhere.Port()) + "/w.xml")));
    EXPECT_EQ(reply.Kind, Protocol::ReplyKind::Complete) << reply.Description;
    EXPECT_EQ(ReadFile(engine.Target()), "<warnings/>");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    EXPECT_GT(resolver.TimesAsked("quiet2.test"), 0) << "the names were not looked up here";

    const Protocol::Reply here = engine.Download(Redirect(origin, At("here.test", service.Port()) + "/w.xml"));
    ExpectTrueRefusal(here, "127.0.0.2");
    EXPECT_FALSE(fs::exists(asked)) << "this machine's service was asked: " << ReadFile(asked);
  }
}

// A proxy that cannot be reached is told as the proxy, by its address and without its
// password, not as the data site's outage.
TEST(EngineProxyRedirectTest, ADeadProxyIsToldAsTheProxy) {
  TempFolder site;
  WriteFile(site.Path() / "w.xml", "<warnings/>");
  HttpPeer elsewhere(site.Path(), "127.0.0.2");
  std::uint16_t dead = 0;
  {
    ProxyPeer gone;  // a port that was a proxy's a moment ago
    dead = gone.Port();
  }
  const std::string deadAt = "127.0.0.1:" + std::to_string(dead);
  const ProxyWay ways[] = {
      {"the engine's proxy setting", true, {}},
      {"http_proxy with a password", false, {{"http_proxy", "http://user:s3cret@" + deadAt}}},
  };
  for (const ProxyWay& way : ways) {
    SCOPED_TRACE(way.name);
    EngineBehindProxy engine(way, dead);
    ASSERT_TRUE(engine.Client().WaitUntilServing());
    const Protocol::Reply reply = engine.Download(At("127.0.0.2", elsewhere.Port()) + "/w.xml");
    EXPECT_EQ(reply.Kind, Protocol::ReplyKind::Error);
    EXPECT_EQ(reply.ErrorCode, 7);
    EXPECT_NE(reply.Description.find("The proxy "), std::string::npos) << reply.Description;
    EXPECT_NE(reply.Description.find(deadAt + " cannot be reached"), std::string::npos) << reply.Description;
    EXPECT_EQ(reply.Description.find("s3cret"), std::string::npos) << reply.Description;
  }
}

// The engine reads the proxy setting as the client does: a port setting left blank leaves the
// port the proxy's address names, and the engine starts and downloads through it.
TEST(EngineProxyRedirectTest, AProxyWhoseAddressNamesItsPortNeedsNoPortSetting) {
  TempFolder site, logs;
  WriteFile(site.Path() / "w.xml", "<warnings/>");
  HttpPeer elsewhere(site.Path(), "127.0.0.2");
  const fs::path proxyLog = logs.Path() / "proxy";
  ProxyPeer proxy({}, proxyLog);
  const std::string proxyAt = "127.0.0.1:" + std::to_string(proxy.Port());
  for (const char* kind : {"http://", "socks5h://"}) {
    SCOPED_TRACE(kind);
    ProxyWay way{"the setting's address naming its port", true, {}};
    way.settingServer = kind + proxyAt;
    way.settingPort = "";
    EngineBehindProxy engine(way, proxy.Port());
    ASSERT_TRUE(engine.Client().WaitUntilServing());
    fs::remove(proxyLog);
    const Protocol::Reply reply = engine.Download(At("127.0.0.2", elsewhere.Port()) + "/w.xml");
    EXPECT_EQ(reply.Kind, Protocol::ReplyKind::Complete) << reply.Description;
    EXPECT_FALSE(ReadFile(proxyLog).empty());
  }
}

// A proxy that asks for a password is told as the proxy asking, not as the data site's answer.
TEST(EngineProxyRedirectTest, AProxyAskingForAPasswordIsToldAsTheProxy) {
  PasswordAskingProxyPeer asking;
  const std::string askingAt = "127.0.0.1:" + std::to_string(asking.Port());
  const struct {
    ProxyWay way;
    std::string words;
  } rows[] = {
      {{"the engine's proxy setting", true, {}}, askingAt + " asks for a user name and password (407), and none is set"},
      {{"http_proxy with a password", false, {{"http_proxy", "http://user:s3cret@" + askingAt}}},
       "http://" + askingAt + " refused the user name and password set (407)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.way.name);
    EngineBehindProxy engine(row.way, asking.Port());
    ASSERT_TRUE(engine.Client().WaitUntilServing());
    const Protocol::Reply reply = engine.Download("http://127.0.0.2:9/w.xml");
    EXPECT_EQ(reply.Kind, Protocol::ReplyKind::Error);
    EXPECT_EQ(reply.ErrorCode, 67);
    EXPECT_NE(reply.Description.find("The proxy " + row.words), std::string::npos) << reply.Description;
    EXPECT_EQ(reply.Description.find("s3cret"), std::string::npos) << reply.Description;
  }
}

// An HTTP proxy in ftp_proxy or all_proxy (as company desktops set it beside http_proxy) fetches
// an ftp file itself and answers in HTTP, and its answer is judged as HTTP: its 404 for a file
// the site does not have, and its 502 without a body for a site it cannot reach, are errors in
// the proxy's words, naming the ftp address without its password, and the product the engine
// held stays as it was. A file that is there comes whole, without progress replies, as every
// ftp download.
TEST(EngineProxyFtpTest, AnHttpProxysAnswerForAnFtpSiteIsJudgedAsAnHttpAnswer) {
  TempFolder site;
  WriteFile(site.Path() / "w.xml", "<warnings/>");
  FtpPeerWay elsewhere;
  elsewhere.address = "127.0.0.2";
  FtpPeer open(site.Path(), "anonymous", "", elsewhere);
  FtpPeer guarded(site.Path(), "joe", "s3cret", elsewhere);
  std::uint16_t closed = 0;
  {
    FtpPeer gone(site.Path(), "anonymous", "", elsewhere);  // a port that was a site's a moment ago
    closed = gone.Port();
  }
  ProxyPeer proxy;
  const std::string proxyAt = "http://127.0.0.1:" + std::to_string(proxy.Port());
  const std::string guardedAt = "127.0.0.2:" + std::to_string(guarded.Port());
  const std::string closedAt = "ftp://127.0.0.2:" + std::to_string(closed);
  const struct {
    std::string name;
    std::string url;
    int error;  // 0: the file comes whole
    std::string words;
  } rows[] = {
      {"a missing file", open.Url("/none.xml"), 404,
       "The proxy " + proxyAt + " answered for " + open.Url("/none.xml") + ": HTTP/1.0 404 Not Found"},
      {"a missing file, the site's password in the address", "ftp://joe:s3cret@" + guardedAt + "/none.xml", 404,
       "The proxy " + proxyAt + " answered for ftp://" + guardedAt + "/none.xml: HTTP/1.0 404 Not Found"},
      {"a site the proxy cannot reach", closedAt + "/w.xml", 502,
       "The proxy " + proxyAt + " answered for " + closedAt + "/w.xml: HTTP/1.0 502 Bad Gateway"},
      {"a file that is there", open.Url("/w.xml"), 0, ""},
      {"a file that is there, the site's password in the address", "ftp://joe:s3cret@" + guardedAt + "/w.xml", 0, ""},
  };
  const ProxyWay ways[] = {
      {"ftp_proxy", false, {{"ftp_proxy", proxyAt}, {"http_proxy", proxyAt}}},
      {"all_proxy", false, {{"all_proxy", proxyAt}}},
  };
  for (const ProxyWay& way : ways) {
    SCOPED_TRACE(way.name);
    EngineBehindProxy engine(way, proxy.Port());
    ASSERT_TRUE(engine.Client().WaitUntilServing());
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      fs::create_directories(engine.Target().parent_path());
      WriteFile(engine.Target(), "<earlier/>");
      int progress = 0;
      const Protocol::Reply reply = engine.DownloadOver(row.url, &progress);
      EXPECT_EQ(progress, 0);
      if (row.error == 0) {
        EXPECT_EQ(reply.Kind, Protocol::ReplyKind::Complete) << reply.Description;
        EXPECT_EQ(ReadFile(engine.Target()), "<warnings/>");
        continue;
      }
      EXPECT_EQ(reply.Kind, Protocol::ReplyKind::Error);
      EXPECT_EQ(reply.ErrorCode, row.error) << reply.Description;
      EXPECT_EQ(reply.Description, row.words);
      EXPECT_EQ(ReadFile(engine.Target()), "<earlier/>");
    }
  }
}
